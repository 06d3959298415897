/*
 * Turns catalog entries and database rows into product records, merges newer catalog entries into
 * them, and loads their thumbnails. JSON fields are read through valueOf, so an absent or null key
 * can be told from an empty text. A thumbnail travels from getThumbnailAsync to a task on the
 * runner, where loadThumbnail reads the cache file or fetches the address, and then back to the
 * message thread, which stores the picture. The task and the message thread share
 * thumbnailLoading, which keeps a second load from being queued, and thumbnailGeneration, which
 * tells a finished load that its picture is no longer wanted.
 */
#include "online/ZTStoreProduct.h"

#include "foundation/ZTFolders.h"
#include "foundation/ZTImageCheck.h"
#include "foundation/ZTLog.h"
#include "foundation/ZTOutsideJson.h"
#include "foundation/ZTTextParsing.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
// The catalog's keys, made once: a key made from its text looks it up in the framework's shared
// string pool, under its lock, and a catalog of thousands of entries asks for each several times.
struct CatalogKeys
{
    const juce::Identifier id { "id" }, title { "title" }, shortDescription { "short_description" },
        longDescription { "long_description" }, price { "price" }, priceRaw { "price_raw" },
        thumbnail { "thumbnail" }, url { "url" }, publisherName { "publisher_name" },
        publisherId { "publisher_id" }, releaseDate { "release_date" }, version { "version" },
        installationDirectory { "installation_directory" },
        preserveArchiveHierarchy { "preserve_archive_hierarchy" }, sortOrder { "sort_order" };
};

const CatalogKeys& keys()
{
    // Made on the first call, not at program start. C++ runs this initialisation once even when
    // several threads arrive together, so no lock is needed here.
    static const CatalogKeys catalogKeys;
    return catalogKeys;
}

/** The entry's value for the key, or nullptr when it is missing, void or undefined. */
const juce::var* valueOf (const juce::DynamicObject& entry, const juce::Identifier& key)
{
    // The reference points into the entry itself (or to the framework's shared empty value), so
    // the returned pointer holds only while the entry lives and the property is left alone.
    const auto& value = entry.getProperty (key);
    return value.isVoid() || value.isUndefined() ? nullptr : &value;
}

bool holds (const juce::DynamicObject& entry, const juce::Identifier& key)
{
    return valueOf (entry, key) != nullptr;
}

juce::String text (const juce::DynamicObject& entry, const juce::Identifier& key)
{
    // A missing key and an empty text both come out as an empty string. Code that must tell them
    // apart, as applyCatalogEntry does, asks valueOf instead.
    const auto* value = valueOf (entry, key);
    return value != nullptr ? value->toString() : juce::String();
}
} // namespace

// sortOrder and installedLibraries are not parameters: they start at 0 and empty, and both factory
// functions set sortOrder afterwards.
ZTStoreProduct::ZTStoreProduct (juce::String id_, juce::String title_, juce::String shortDescription_,
                                juce::String longDescription_, juce::String price_, float priceRaw_,
                                juce::String thumbnail_, juce::String url_, juce::String publisherName_,
                                juce::String publisherId_, juce::int64 releaseDate_, ZTVersionNumber version_,
                                ZTVersionNumber downloadedVersion_, juce::String installationDirectory_,
                                bool preserveArchiveHierarchy_)
    : id (std::move (id_)),
      title (std::move (title_)),
      price (std::move (price_)),
      priceRaw (priceRaw_),
      thumbnail (std::move (thumbnail_)),
      shortDescription (std::move (shortDescription_)),
      longDescription (std::move (longDescription_)),
      url (std::move (url_)),
      version (version_),
      downloadedVersion (downloadedVersion_),
      publisherName (std::move (publisherName_)),
      publisherId (std::move (publisherId_)),
      releaseDate (releaseDate_),
      installationDirectory (std::move (installationDirectory_)),
      preserveArchiveHierarchy (preserveArchiveHierarchy_)
{
}

namespace
{
/** The catalog sends whole seconds; a number beyond any date must not overflow the product. */
juce::int64 millisecondsFromSeconds (const juce::var& seconds)
{
    // Clamping before the multiplication keeps the product in range: the limit is
    // 9223372036854775, and a thousand times that still fits in 64 bits. An ordinary value passes
    // unchanged, so 1700000000 seconds become 1700000000000 milliseconds.
    constexpr auto limit = std::numeric_limits<juce::int64>::max() / 1000;
    return juce::jlimit (-limit, limit, ZTOutsideJson::toInt64 (seconds)) * 1000;
}
} // namespace

std::shared_ptr<ZTStoreProduct> ZTStoreProduct::fromJson (const juce::DynamicObject& entry)
{
    const auto& k = keys();
    // The entry says nothing about what is installed, so the downloaded version starts as a
    // default one. The empty directory and the false are the defaults that the optional keys below
    // may replace.
    auto product = std::make_shared<ZTStoreProduct> (
        text (entry, k.id), text (entry, k.title), text (entry, k.shortDescription), text (entry, k.longDescription),
        text (entry, k.price), holds (entry, k.priceRaw) ? ZTOutsideJson::toFloat (entry.getProperty (k.priceRaw)) : 0.0f,
        text (entry, k.thumbnail), text (entry, k.url), text (entry, k.publisherName), text (entry, k.publisherId),
        holds (entry, k.releaseDate) ? millisecondsFromSeconds (entry.getProperty (k.releaseDate)) : 0,
        ZTVersionNumber::fromString (text (entry, k.version)), ZTVersionNumber(), juce::String(), false);

    if (const auto* value = valueOf (entry, k.installationDirectory))
        product->installationDirectory = value->toString();
    if (const auto* value = valueOf (entry, k.preserveArchiveHierarchy))
        product->preserveArchiveHierarchy = (bool) *value;
    if (const auto* value = valueOf (entry, k.sortOrder))
        product->sortOrder = ZTOutsideJson::toInt (*value);
    return product;
}

std::shared_ptr<ZTStoreProduct> ZTStoreProduct::fromProductRow (const ZTDatabase::ProductRow& row)
{
    // The display price is rebuilt from the number with two decimals, so a row price of 9.5 shows
    // as "$9.50". A later catalog entry with a "price" text replaces it.
    auto product = std::make_shared<ZTStoreProduct> (
        juce::String (row.productId), row.name, row.shortDescription, row.longDescription,
        "$" + juce::String (row.price, 2), row.price, row.coverArtUrl.toString (false), row.onlineUrl.toString (false),
        row.publisherName, juce::String (row.publisherId), row.releaseDate, row.latestVersion, row.downloadedVersion,
        row.installationDirectory, row.preserveArchiveHierarchy);
    product->sortOrder = row.sortOrder;
    return product;
}

void ZTStoreProduct::applyCatalogEntry (const juce::DynamicObject& entry)
{
    const auto& k = keys();
    const auto setText = [&entry] (const juce::Identifier& key, juce::String& field)
    {
        // An absent or null key leaves the field as it was, while an empty text in the entry does
        // overwrite it. That lets a partial entry update a record without wiping the rest.
        if (const auto* value = valueOf (entry, key))
            field = value->toString();
    };

    setText (k.thumbnail, thumbnail);
    setText (k.longDescription, longDescription);
    setText (k.title, title);
    setText (k.price, price);
    if (const auto* value = valueOf (entry, k.priceRaw))                 priceRaw = ZTOutsideJson::toFloat (*value);
    setText (k.publisherName, publisherName);
    setText (k.publisherId, publisherId);
    if (const auto* value = valueOf (entry, k.releaseDate))              releaseDate = millisecondsFromSeconds (*value);
    setText (k.shortDescription, shortDescription);
    setText (k.url, url);
    if (const auto* value = valueOf (entry, k.version))                  version = ZTVersionNumber::fromString (value->toString());
    setText (k.installationDirectory, installationDirectory);
    if (const auto* value = valueOf (entry, k.preserveArchiveHierarchy)) preserveArchiveHierarchy = (bool) *value;
    if (const auto* value = valueOf (entry, k.sortOrder))                sortOrder = ZTOutsideJson::toInt (*value);
}

bool ZTStoreProduct::isUpdateAvailable() const
{
    // Major 0 stands for "no version known". With a library installed, 1.2 against a store version
    // of 1.3 is an update, but a downloaded 0.9 never is.
    return ! installedLibraries.isEmpty() && downloadedVersion.major != 0 && downloadedVersion < version;
}

juce::String ZTStoreProduct::thumbnailCacheName (const juce::String& imageAddress)
{
    // The same address gives the same name, 64 hex digits and ".img", so products sharing a
    // picture share its file. A changed address leads to a new file, not to the old picture. The
    // extension says nothing about the image format.
    return juce::SHA256 (imageAddress.toUTF8()).toHexString() + ".img";
}

juce::File ZTStoreProduct::getThumbnailCacheFile() const
{
    if (thumbnail.isEmpty())
        return {};
    // An empty File is a valid answer for callers: loadThumbnail then neither reads nor writes a
    // cache.
    const auto folder = getThumbnailCacheFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile (thumbnailCacheName (thumbnail));
}

juce::Image ZTStoreProduct::getThumbnail()
{
    // The empty address makes this a cache-only load: even if the file vanishes after the check,
    // loadThumbnail returns before any network access. Reading and decoding happen on the calling
    // thread, and the result is kept for the next call.
    if (thumbnailImage.isNull())
        if (const auto cached = getThumbnailCacheFile(); cached.existsAsFile())
            thumbnailImage = loadThumbnail ({}, cached, 0);
    return thumbnailImage;
}

juce::Image ZTStoreProduct::getThumbnailAsync (TaskRunner& runner, std::function<void()> onLoaded, int timeoutMs)
{
    if (thumbnailImage.isValid() && thumbnailImage.getWidth() > 0)
        return thumbnailImage;
    if (thumbnail.isEmpty())
        return getPlaceholderImage();

    // The task holds the product, so a record dropped from the catalog meanwhile stays whole; a
    // record not held by a shared pointer cannot be held, and loads nothing.
    auto self = weak_from_this().lock();
    bool expected = false;
    // Only the call that turns the flag from false to true queues a task. A call made while a load
    // is pending gets the placeholder, and its own onLoaded is not kept.
    if (self != nullptr && thumbnailLoading.compare_exchange_strong (expected, true))
    {
        // The address, cache file and generation are copied here, on the message thread, because
        // applyCatalogEntry may change the record's texts while the task runs.
        auto task = [address = thumbnail, cacheFile = getThumbnailCacheFile(), generation = thumbnailGeneration.load(),
                     product = std::move (self), onLoaded = std::move (onLoaded), timeoutMs]
        {
            auto image = loadThumbnail (address, cacheFile, timeoutMs);
            // A failed load stores nothing and does not call onLoaded. Clearing the flag lets a
            // later call try again.
            if (! image.isValid() || product->thumbnailGeneration.load() != generation)
            {
                product->thumbnailLoading = false;
                return;
            }
            // thumbnailImage has no lock, so it is written on the message thread alone.
            juce::MessageManager::callAsync ([product, image, generation, onLoaded]
            {
                product->thumbnailLoading = false;
                // The generation is compared again because releaseThumbnail may run while this
                // call waits in the message queue. A load begun at generation 3 is dropped once a
                // release has made it 4.
                if (product->thumbnailGeneration.load() != generation)
                    return;
                product->thumbnailImage = image;
                if (onLoaded)
                    onLoaded();
            });
        };
        runner.addTask (std::move (task));
    }
    return getPlaceholderImage();
}

void ZTStoreProduct::releaseThumbnail()
{
    // A running load is not stopped; the new number makes it discard its picture. Clearing the
    // flag lets the next getThumbnailAsync queue a fresh load without waiting for the old one.
    ++thumbnailGeneration;
    thumbnailImage = {};
    thumbnailLoading = false;
}

juce::Image ZTStoreProduct::getPlaceholderImage()
{
    // Drawn once and then shared. Copies of a juce::Image refer to the same pixels, so drawing
    // into the returned image would change the placeholder on every tile.
    static const juce::Image placeholder = []
    {
        juce::Image image (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xffeeeeee));
        g.setColour (juce::Colour (0xffcccccc));
        g.drawRect (image.getBounds(), 2);
        g.setColour (juce::Colour (0xff999999));
        g.setFont (14.0f);
        g.drawText ("Loading...", image.getBounds(), juce::Justification::centred, false);
        return image;
    }();
    return placeholder;
}

juce::Image ZTStoreProduct::loadThumbnail (const juce::String& address, const juce::File& cacheFile, int timeoutMs)
{
    // A cache file that exists settles the result, and the network is not tried. Its size is
    // checked before reading, so a file above 32 MiB never gets into memory.
    if (cacheFile.existsAsFile())
    {
        juce::MemoryBlock cached;
        if (cacheFile.getSize() > (juce::int64) maximumThumbnailBytes || ! cacheFile.loadFileAsData (cached))
            return {};
        return ZTImageCheck::decode (cached);
    }
    if (address.isEmpty())
        return {};

    // Starting at 0 makes an answer that reports no status fail the 200 to 299 check below.
    int status = 0;
    auto stream = juce::URL (address).createInputStream (
        juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
            .withConnectionTimeoutMs (juce::jmax (1, timeoutMs))
            .withStatusCode (&status));
    if (stream == nullptr || status < 200 || status >= 300)
        return {};

    // The whole transfer keeps to the time-out too: a picture that trickles in is given up.
    juce::MemoryBlock bytes;
    if (! readOutsideStreamWithinLimits (*stream, bytes, maximumThumbnailBytes, juce::jmax (1, timeoutMs)))
        return {};

    auto image = ZTImageCheck::decode (bytes);
    // Only a picture that decodes is cached: an error page or a cut-off answer would otherwise
    // stand in for the thumbnail until the cache is cleared.
    if (image.isValid() && cacheFile != juce::File() && cacheFile.getParentDirectory().isDirectory())
    {
        // JUCE opens an existing file for appending, and another load of the same address may have
        // written it since the check above; hence the move to 0 and the truncation.
        juce::FileOutputStream file (cacheFile, 32768);
        const bool written = file.openedOk() && file.setPosition (0) && file.truncate().wasOk()
                             && file.write (bytes.getData(), bytes.getSize());
        // Small writes may still sit in the 32768-byte buffer, so a full disk may show only after
        // the flush. The status is therefore read after it.
        file.flush();
        if (! written || file.getStatus().failed())
        {
            ZTLog::getInstance()->logError ("Unable to write image to cache: " + cacheFile.getFullPathName());
            cacheFile.deleteFile();
        }
    }
    // The picture is returned even when caching it failed.
    return image;
}
