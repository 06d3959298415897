#pragma once

#include "database/ZTDatabase.h"
#include "foundation/TaskRunner.h"
#include "foundation/ZTVersionNumber.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>

/**
    One product of the store catalog: a sample library the user can download, with its texts,
    price, versions and what the installer needs to know.

    Records are always made with std::make_shared and shared with the screens that show them;
    the online manager changes their fields in place on the message thread when a newer catalog
    arrives, so every holder sees the change. Only the thumbnail state is touched by background
    loads, which is why its flags are atomic.
*/
struct ZTStoreProduct : std::enable_shared_from_this<ZTStoreProduct>
{
    ZTStoreProduct (juce::String id, juce::String title, juce::String shortDescription, juce::String longDescription,
                    juce::String price, float priceRaw, juce::String thumbnail, juce::String url,
                    juce::String publisherName, juce::String publisherId, juce::int64 releaseDate,
                    ZTVersionNumber version, ZTVersionNumber downloadedVersion, juce::String installationDirectory,
                    bool preserveArchiveHierarchy);

    /** A record from one catalog entry; missing or null keys leave their defaults. */
    static std::shared_ptr<ZTStoreProduct> fromJson (const juce::DynamicObject& entry);

    /** A record from a row of the products table (no installed libraries yet). */
    static std::shared_ptr<ZTStoreProduct> fromProductRow (const ZTDatabase::ProductRow& row);

    /** Overwrites every field the entry holds with a non-null value, as fromJson reads it; the
        id and the downloaded version stay. */
    void applyCatalogEntry (const juce::DynamicObject& entry);

    /** At least one library is installed, the installed version is set (major above 0) and
        the store has a later one. */
    bool isUpdateAvailable() const;

    /** Where the thumbnail is cached: a file in the thumbnail cache named after a hash of the
        image address, never after anything the server names, so no address can steer the
        path. An empty File when the cache folder is unavailable or there is no address. */
    juce::File getThumbnailCacheFile() const;

    /** The decoded thumbnail: the one in memory, else the cached file's, else empty. */
    juce::Image getThumbnail();

    /** The thumbnail for a tile: the one in memory, else the shared "Loading..." placeholder.
        When the picture is not in memory yet and no load is pending, one load is queued on the
        runner: it reads the cache file, or fetches the address (at most `timeoutMs` per read)
        and caches what decodes; on the message thread the picture is then stored and onLoaded
        called, unless the product's thumbnailGeneration changed meanwhile (a page was left).
        Message thread. */
    juce::Image getThumbnailAsync (TaskRunner& runner, std::function<void()> onLoaded,
                                   int timeoutMs = defaultThumbnailTimeoutMs);

    /** Drops the picture from memory and cancels the storing of a pending load. Message thread. */
    void releaseThumbnail();

    /** The picture a tile shows while its thumbnail loads: 200 x 200, "Loading..." centred. */
    static juce::Image getPlaceholderImage();

    /** Reads a thumbnail (the cache file, else the address) on the calling thread; what the
        background load runs. Damaged pictures and error answers give an invalid image and are
        never cached. */
    static juce::Image loadThumbnail (const juce::String& address, const juce::File& cacheFile, int timeoutMs);

    static constexpr int defaultThumbnailTimeoutMs = 30000;
    static constexpr size_t maximumThumbnailBytes = 32 * 1024 * 1024;

    /** The cache file's name for an image address (the hash and ".img"). */
    static juce::String thumbnailCacheName (const juce::String& imageAddress);

    juce::String id;
    juce::String title;
    juce::String price;
    float priceRaw = 0.0f;
    juce::String thumbnail;
    juce::String shortDescription;
    juce::String longDescription;
    juce::String url;
    ZTVersionNumber version;
    ZTVersionNumber downloadedVersion;
    juce::Array<ZTDatabase::SampleLibraryRow> installedLibraries;
    juce::String publisherName;
    juce::String publisherId;
    juce::int64 releaseDate = 0; // milliseconds since 1970
    juce::String installationDirectory;
    bool preserveArchiveHierarchy = false;
    int sortOrder = 0;

    std::atomic<bool> thumbnailLoading { false };
    std::atomic<int> thumbnailGeneration { 0 };
    juce::Image thumbnailImage;

    JUCE_DECLARE_NON_COPYABLE (ZTStoreProduct)
};
