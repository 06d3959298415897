#pragma once

#include "database/ZTDatabaseRows.h"
#include "engine/TaskRunner.h"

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
    // Libraries
    juce::Array<SampleLibraryRow> getAllSampleLibraries();

    // Products
    juce::Array<ProductRow> getAllProducts();

    // Temporary folders
    TempDirectoryRow getTempDirectoryByPath (const juce::String& path);
    juce::Array<TempDirectoryRow> getAllTempDirectories();
    bool addOrUpdateTempDirectory (const juce::String& path);
    bool removeTempDirectory (int tempDirectoryId);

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
