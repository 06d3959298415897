#pragma once

#include "database/ZTDatabaseRows.h"
#include "foundation/TaskRunner.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

class ZTDatabaseStorage;

/**
    The sample-library database: the SQLite file "SampleLibrary.db" in the program's data
    folder, holding the installed libraries, their presets, the store's products, the temporary
    extraction folders, a two-generation search index of the library folder and a few settings.

    Threads. Queries run on the caller's thread (the message thread, the database's own worker,
    any other) under one recursive storage lock, so a query may call another. Only the rebuild of
    the search index runs on the worker thread of the `TaskRunner` this object is. Every
    processor instance owns its own database object over the same file; the instances meet only
    through SQLite's file locking, and each connection waits a few seconds for a lock another
    instance holds.

    Errors. No error leaves a query: a failure of the database layer is logged at warning level
    as "SQLite error: " followed by SQLite's message and the query returns its failure result
    (an empty list, a record whose key is -1, false, -1 or an empty text).

    Construction never throws. When the file cannot be opened or migrated, the failure is logged,
    the object stays unusable, and every query returns its failure result.

    Listeners. `rowAdded` and `favoritesChanged` always reach the listeners on the message thread:
    at once when the change happened there, posted otherwise. The removals call their
    listeners at once on the caller's thread. Listeners are called in registration order; one
    removed during a call is not called again in it. A notification still on its way when the
    database is destroyed does nothing.
*/
class ZTDatabase : public TaskRunner
{
public:
    using SchemaVersionRow = ZTDatabaseRows::SchemaVersionRow;
    using SampleLibraryRow = ZTDatabaseRows::SampleLibraryRow;
    using PresetRow = ZTDatabaseRows::PresetRow;
    using ProductRow = ZTDatabaseRows::ProductRow;
    using TempDirectoryRow = ZTDatabaseRows::TempDirectoryRow;
    using SearchIndexRow = ZTDatabaseRows::SearchIndexRow;
    using SettingRow = ZTDatabaseRows::SettingRow;

    /** Told about changes of the tables. Every operation has an empty default. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A library row or a preset row was inserted (the key may belong to either table). */
        virtual void rowAdded (int key)                       { juce::ignoreUnused (key); }
        virtual void sampleLibraryRemoved (int sampleLibraryId) { juce::ignoreUnused (sampleLibraryId); }
        virtual void presetRemoved (int presetId)             { juce::ignoreUnused (presetId); }
        /** Sent by no operation of the database; kept for listeners that answer it. */
        virtual void databaseCleared()                        {}
        virtual void favoritesChanged()                       {}
    };

    /** What the database needs of the object that owns it (the processor): where the sample
        libraries are, for a rebuild of the search index. */
    class Owner
    {
    public:
        virtual ~Owner() = default;

        /** The current sample-library folder; called on the thread that asks for a rebuild. */
        virtual juce::File getSampleLibraryFolder() = 0;
    };

    static constexpr const char* databaseFileName = "SampleLibrary.db";

    /** Opens the database file at once, on the calling thread. Never throws. */
    explicit ZTDatabase (Owner* owner);

    /** Drops queued jobs, asks a running rebuild to stop and waits for it, then closes the file.
        Must not be called from a job of this database. */
    ~ZTDatabase() override;

    /**
        Creates the storage over the file, reads the library and product rows, brings the
        stored tables in line with the declared schema and, when the migration had to recreate
        the libraries' or products' table empty, writes the saved rows back. A second call on an
        opened database changes nothing. Always returns true; a failure leaves the database
        unusable (see `isUsable`).
    */
    bool open();

    /** True once an open has completed; false while the file could not be opened or migrated. */
    bool isUsable() const;

    /** True once destruction has begun: a long job of the worker thread stops at its next step. */
    bool isShuttingDown() const noexcept  { return shuttingDown.load(); }

    /** "SampleLibrary.db" in the program's data folder. */
    static juce::File getDatabaseFile();

    //==============================================================================
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Calls `rowAdded` on the listeners on the message thread (at once when called there). */
    void notifyRowAdded (int key);

    /** Calls `favoritesChanged` on the listeners on the message thread (at once when called there). */
    void notifyFavoritesChanged();

    //==============================================================================
    // Reads. A single row comes back with key -1 when nothing matches; lists by name ignore the
    // case of A to Z. Conditions on URLs and texts compare their stored form byte for byte.
    juce::Array<SampleLibraryRow> getAllSampleLibraries();
    juce::Array<SampleLibraryRow> getFavoriteSampleLibraries();
    SampleLibraryRow getSampleLibraryById (int sampleLibraryId);
    SampleLibraryRow getSampleLibraryByFileUrl (const juce::URL& fileUrl);
    juce::Array<SampleLibraryRow> getSampleLibrariesByProductId (const juce::String& productId);
    /** Libraries whose URL text contains the text; "%" and "_" in it act as wildcards. */
    juce::Array<SampleLibraryRow> findSampleLibrariesByUrlText (const juce::String& text);

    juce::Array<PresetRow> getFavoritePresets();
    PresetRow getPresetById (int presetId);
    PresetRow getPresetByFileUrl (const juce::URL& fileUrl);
    juce::Array<PresetRow> getPresetsOfSampleLibrary (int sampleLibraryId);

    juce::Array<ProductRow> getAllProducts();
    /** The row of a store product number; key -1 and number -1 when there is none. */
    ProductRow getProductByProductId (int productId);

    TempDirectoryRow getTempDirectoryByPath (const juce::String& path);
    juce::Array<TempDirectoryRow> getAllTempDirectories();

    //==============================================================================
    // Single-field updates of a library row: false when the key has no row.
    bool setSampleLibraryName (int sampleLibraryId, const juce::String& name);
    bool setSampleLibraryProductId (int sampleLibraryId, const juce::String& productId);
    bool setSampleLibraryBookmark (int sampleLibraryId, const juce::MemoryBlock& bookmark);
    bool setSampleLibraryFileUrl (int sampleLibraryId, const juce::URL& fileUrl);

    //==============================================================================
    // Removals. A key without a row deletes nothing and still counts as done.
    /** Deletes the row (its presets stay) and tells the listeners at once. */
    bool removeSampleLibrary (int sampleLibraryId);
    void removePreset (int presetId);
    bool removeProductRow (int id);
    bool removeProductByProductId (int productId);
    bool removeTempDirectory (int tempDirectoryId);

    /**
        Removes the library rows stored in the folder or below it. The folder's text matches only
        itself ("%" and "_" are no wildcards), and on systems whose file names tell letter case
        apart, so does the case of its letters: a sibling folder differing only in case keeps
        its rows.
    */
    bool removeSampleLibrariesUnderFolder (const juce::String& folderPath);

    /** Moves the stored locations of the libraries below a library folder that moved, and those
        of the preset rows below it, so favourite presets survive the move. */
    bool relocateSampleLibraries (const juce::String& oldRoot, const juce::String& newRoot);

    //==============================================================================
    // Writes that insert or update.
    /** The row as stored after inverting its favourite mark; key -1 when there is none. When the
        write fails, the row as it is still stored. */
    SampleLibraryRow toggleSampleLibraryFavorite (int sampleLibraryId);
    PresetRow togglePresetFavorite (int presetId);

    /** The key of the library row of that URL, inserted when missing. A known row only takes a
        non-empty bookmark and product id; its name, cover art and version stay. */
    int addOrUpdateSampleLibraryRow (const juce::String& name, const juce::URL& fileUrl, const juce::String& productId,
                                     const juce::MemoryBlock& bookmark, const juce::URL& coverArtUrl,
                                     const ZTVersionNumber& version);

    /** Registers a library folder or archive, reading and rewriting its library info file and
        keeping its product row's cover and downloaded version in step. `name` and `productId`
        come back as the info file gives them. */
    int addOrUpdateSampleLibrary (const juce::File& folder, juce::String& name, juce::String& productId,
                                  const ZTVersionNumber& version);

    /** The key of the preset row of that URL, inserted when missing; -1 for an empty URL. */
    int addOrUpdatePreset (const juce::String& name, const juce::URL& fileUrl, int sampleLibraryId,
                           const juce::String& productId, const juce::MemoryBlock& bookmark);

    /** Records a preset file found on disk, registering the library folder it lies in. */
    int addOrUpdatePresetFile (const juce::File& presetFile, const juce::String& presetName, juce::String& libraryName,
                               int& sampleLibraryId, juce::String& productId);

    /** Merges what the caller gives into the row of a store product; values left at their unset
        form (empty, -1, 0, 0.0.0) keep the stored ones. Returns the number, -1 on failure. */
    int addOrUpdateProduct (int productId, const juce::String& name, const juce::URL& coverArtUrl,
                            const ZTVersionNumber& latestVersion, const ZTVersionNumber& downloadedVersion,
                            const juce::String& shortDescription, const juce::String& longDescription, float price,
                            const juce::String& publisherName, int publisherId, juce::int64 releaseDate,
                            const juce::URL& onlineUrl, bool forPatronsOnly, const juce::String& installationDirectory,
                            bool preserveArchiveHierarchy, int sortOrder);

    /** Brings the products table in step with the store's list in one transaction: each given
        row is merged into the stored row of its number as `addOrUpdateProduct` merges (a row
        the merge leaves as it was is not written), then the rows of numbers not given are
        deleted, unless none was given or that would delete half the table or more (a partial
        or empty list is never taken for the whole store). False when the transaction failed;
        the table is then as it was. */
    bool syncProducts (const std::vector<ProductRow>& products);

    /** The library rows of each product id, in the order of the ids, read in one query. */
    std::vector<juce::Array<SampleLibraryRow>> getSampleLibrariesOfProducts (const juce::StringArray& productIds);

    bool addOrUpdateTempDirectory (const juce::String& path);

    //==============================================================================
    // The search index: two generations side by side; "current_index" in the settings names the
    // live one, which every search and preset step reads. A rebuild fills the other and then
    // makes it live.
    int getCurrentSearchIndex();
    bool setCurrentSearchIndex (int generation);
    void clearSearchIndexGeneration (int generation);
    int addToSearchIndex (int generation, const juce::String& path, const juce::String& name, int kind);
    bool removeFromSearchIndex (int generation, const juce::String& path);

    static constexpr int folderKind = 0;
    static constexpr int libraryKind = 1;
    static constexpr int presetKind = 2;
    static constexpr int scanDepth = 10;
    static constexpr int shutdownTimeoutMs = 10000;

    /** Entries of the live generation of that kind whose path starts with the folder's text and
        whose name contains the text, by name ignoring case. LIKE rules: A to Z match without
        case, "%" and "_" act as wildcards. */
    juce::Array<SearchIndexRow> searchIndex (const juce::String& text, int kind, const juce::String& folder);

    /** The preset path after (before) the given one in the live generation, by byte order;
        empty after the last (before the first). */
    juce::String getNextPresetPath (const juce::String& path);
    juce::String getPreviousPresetPath (const juce::String& path);

    /** Walks a folder into a generation, registering libraries and presets on the way. */
    void scanFolderIntoSearchIndex (int generation, const juce::File& folder, int depth, const juce::String& productId);
    void scanLibraryFolderIntoSearchIndex (int generation, const juce::File& libraryFolder, int depth, int sampleLibraryId);

    /** Walks a folder into the live generation; waits for a rebuild that is running, so the
        entries land in the generation that rebuild leaves live. */
    void scanFolderIntoCurrentSearchIndex (const juce::File& folder, const juce::String& productId);

    /** Replaces the live entry of one path and, for a folder, indexes its content. */
    void reindexPath (const juce::String& path, const juce::String& name, int kind);

    /** Queues `reindexPath` on the worker thread and returns at once: neither the walk of a
        folder nor a rebuild that holds the index keeps the caller waiting. */
    void reindexPathInBackground (const juce::String& path, const juce::String& name, int kind);

    /** Queues on the worker thread the move of the live entries of a file or folder that moved:
        its own entry takes the new path, name and kind, and the entries below it the new start
        of their paths; nothing is walked. Queued behind a running rebuild, the move lands in
        the generation that the rebuild leaves live. */
    void relocateSearchIndexInBackground (const juce::String& oldPath, const juce::String& newPath,
                                          const juce::String& newName, int kind);

    /** Queues on the worker thread the replacing of the live entries of these preset files, all
        in one batch, and returns at once: a library of thousands of presets opens without
        waiting for its index. */
    void reindexPresetsInBackground (juce::Array<juce::File> presetFiles);

    /** Queues a rebuild of the whole library folder on the worker thread and returns at once. */
    void rebuildSearchIndex();

    /** While it lives, the writes of this database (of any caller) are grouped into shared
        transactions instead of each waiting for its own commit: for a caller that registers
        many rows at once. */
    class ScanBatch
    {
    public:
        explicit ScanBatch (ZTDatabase& databaseToUse);
        ~ScanBatch();

        ScanBatch (const ScanBatch&) = delete;
        ScanBatch& operator= (const ScanBatch&) = delete;

    private:
        ZTDatabase& database;
    };

private:
    struct LifeToken;
    class NotificationMessage;

    /** Runs an operation on the storage under the storage lock, applying the error rule. */
    template <typename Result, typename Operation>
    Result guarded (Result failureResult, Operation&& operation, bool logNotFound = true);

    void logFailure (const std::system_error& error, bool logNotFound);
    ZTDatabaseStorage& requireStorage();
    void writeBackSavedRows (const std::vector<SampleLibraryRow>& libraries, const std::vector<ProductRow>& products,
                             bool librariesRecreated, bool productsRecreated);
    void callListeners (const std::function<void (Listener&)>& call);
    void continueScanBatch();
    void runRebuild (const juce::File& libraryFolder);
    void scanFolderEntries (int generation, const juce::File& folder, int depth, const juce::String& productId);
    void scanLibraryEntries (int generation, const juce::File& folder, int depth, int sampleLibraryId);
    juce::String findNeighbourPresetPath (const juce::String& path, bool next);
    bool shouldStopWalking() const noexcept  { return shuttingDown.load(); }

    /** Every row a fixed condition chooses, or the first of them (key -1 when none), under the
        error rule; `bindParameters (statement)` binds the condition's values. */
    template <typename Record, typename Binder>
    juce::Array<Record> selectList (const std::string& tail, Binder&& bindParameters);
    template <typename Record, typename Binder>
    Record selectFirst (const std::string& tail, Binder&& bindParameters, bool logNotFound = true);

    template <typename Change>
    bool changeSampleLibrary (int sampleLibraryId, Change&& change);

    template <typename Record>
    Record toggleFavorite (int key);
    void deliverOnMessageThread (std::function<void (Listener&)> call);

    static juce::int64 currentTimeMilliseconds();

    // Registered listeners, called in registration order; guarded by listenerLock, which is
    // held while they are called so that none is destroyed halfway through its call.
    std::vector<Listener*> listeners;
    std::recursive_mutex listenerLock;

    Owner* owner;
    std::unique_ptr<ZTDatabaseStorage> storage;
    juce::CriticalSection storageLock;
    bool opened = false;
    juce::CriticalSection searchIndexLock;

    // Set by the destructor: long walks stop between entries.
    std::atomic<bool> shuttingDown { false };
    std::shared_ptr<LifeToken> lifeToken;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTDatabase)
};
