/*
 * Keeps libraries, presets, products, temporary folders and a searchable path index in one SQLite
 * file. Public calls reach the storage through guarded(), which holds storageLock and turns an
 * exception into a log line and a fallback value. Folder walks register what they find and fill
 * one of two index generations, while searches read the generation named in the settings. Long
 * walks run as jobs on the worker, take searchIndexLock before storageLock, and write in batches
 * that let others in. Listeners hear of added rows and favourite changes on the message thread,
 * but of removals on the thread that removes.
 */
#include "database/ZTDatabase.h"

#include "database/ZTDatabaseStorage.h"
#include "database/ZTStoredForm.h"
#include "foundation/ZTFolders.h"
#include "model/ZTLibraryInfoFile.h"
#include "foundation/ZTLog.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <unordered_map>
#include <unordered_set>

using Outcome = ZTSchemaSync::Outcome;

namespace
{
    template <typename Record>
    juce::Array<Record> toArray (const std::vector<Record>& rows)
    {
        // The storage layer works with std::vector and the public interface with juce::Array; the
        // rows are copied, with one allocation for the whole list.
        juce::Array<Record> array;
        array.ensureStorageAllocated ((int) rows.size());

        for (auto& row : rows)
            array.add (row);

        return array;
    }

    template <typename Record>
    std::vector<Record> toVector (const juce::Array<Record>& rows)
    {
        return std::vector<Record> (rows.begin(), rows.end());
    }

    template <typename Record>
    Record firstOr (const std::vector<Record>& rows, Record none = {})
    {
        // No row gives a default record. Callers tell it from a stored one by its key, testing for
        // 0 or above, so a record type's default key has to stay negative.
        return rows.empty() ? none : rows.front();
    }

    void logWarning (const juce::String& text)
    {
        ZTLog::getInstance()->logWarning (text);
    }

    const char* const byNameIgnoringCase = "ORDER BY \"name\" COLLATE NOCASE ASC";

    // How long a walk leaves the database file free between two batches.
    constexpr int batchPauseMilliseconds = 5;

    // Runs the writes as one transaction, or inside the one a batch has open.
    template <typename Writes>
    void inOneTransaction (ZTSqlConnection& connection, Writes&& writes)
    {
        // Only the outermost caller begins and ends the transaction. SQLite does not nest BEGIN,
        // so inside an open batch the writes simply join it and are committed with it.
        const bool own = ! connection.isInTransaction();

        // An immediate transaction takes the write lock at its start. A deferred one would first
        // read and could then be refused the lock at its first write.
        if (own)
            connection.beginImmediateTransaction();

        try
        {
            writes();

            if (own)
                connection.commit();
        }
        catch (...)
        {
            // Inside somebody else's transaction nothing is rolled back here: that would also undo
            // the earlier writes of the batch. The exception goes on in both cases, so guarded()
            // can report the failure.
            if (own)
                connection.rollback();
            throw;
        }
    }
}

//==============================================================================
// Whether the database still exists, for notifications posted to the message thread: the
// destructor clears it, under its mutex, before anything else goes.
struct ZTDatabase::LifeToken
{
    // Held for the whole of a delivery, so the destructor waits for a notification that is under
    // way on another thread and later ones find a null pointer.
    std::recursive_mutex mutex;
    ZTDatabase* database = nullptr;
};

// One listener call on its way to the message thread. It shares ownership of the token, not of the
// database, so it can arrive after the database is gone and then does nothing.
class ZTDatabase::NotificationMessage : public juce::MessageManager::MessageBase
{
public:
    NotificationMessage (std::shared_ptr<LifeToken> tokenToUse, std::function<void (Listener&)> callToMake)
        : token (std::move (tokenToUse)), call (std::move (callToMake))
    {
    }

    void messageCallback() override
    {
        const std::lock_guard<std::recursive_mutex> alive (token->mutex);

        if (token->database != nullptr)
            token->database->callListeners (call);
    }

private:
    std::shared_ptr<LifeToken> token;
    std::function<void (Listener&)> call;
};

//==============================================================================
ZTDatabase::ZTDatabase (Owner* ownerToUse)
    : TaskRunner (juce::String()), owner (ownerToUse), lifeToken (std::make_shared<LifeToken>())
{
    // Set before open(), so the token is complete before anything can post a notification.
    lifeToken->database = this;
    open();
}

ZTDatabase::~ZTDatabase()
{
    // Raised before anything is waited for, since it is what makes a running walk return early;
    // without it the wait below would last for the rest of the walk.
    shuttingDown = true;

    {
        const std::lock_guard<std::recursive_mutex> alive (lifeToken->mutex);
        lifeToken->database = nullptr;
    }

    // Queued jobs are dropped; a running walk sees shuttingDown at its next entry and ends.
    // Its thread is never killed (it could hold the search-index lock), and the job works on
    // this object: one stalled on its file is waited for, with a warning at each time-out.
    while (! stop (shutdownTimeoutMs))
        ZTLog::getInstance()->logWarning ("ZTDatabase: the worker is still busy; waiting for it before the database goes");

    {
        // Walks may also run on a caller's own thread, which stopping the worker does not cover.
        // Taking the lock and letting it go waits for such a walk to end while the storage is
        // still there.
        const juce::ScopedLock waitForWalks (searchIndexLock);
    }

    const juce::ScopedLock sl (storageLock);
    storage.reset();
}

juce::File ZTDatabase::getDatabaseFile()
{
    return getAppDataFolder().getChildFile (databaseFileName);
}

bool ZTDatabase::isUsable() const
{
    const juce::ScopedLock sl (storageLock);
    return opened;
}

//==============================================================================
template <typename Result, typename Operation>
Result ZTDatabase::guarded (Result failureResult, Operation&& operation, bool logNotFound)
{
    // The common frame of the storage calls. The lock is re-entrant, so an operation may call
    // other guarded methods, and its reads and writes then form one step for the other threads. An
    // exception leaves the try block first, which frees the lock before the failure is logged; the
    // caller gets failureResult and never sees the exception.
    try
    {
        const juce::ScopedLock sl (storageLock);
        return operation (requireStorage());
    }
    catch (const std::system_error& error)
    {
        logFailure (error, logNotFound);
    }
    catch (...)
    {
        logWarning ("Unknown SQLite unknown error");
    }

    return failureResult;
}

void ZTDatabase::logFailure (const std::system_error& error, bool logNotFound)
{
    const auto text = juce::String::fromUTF8 (error.what());

    // Finding nothing is an ordinary answer for some look-ups; those pass false for logNotFound to
    // keep it out of the log.
    if (! logNotFound && text == ZTSqlError::notFoundText)
        return;

    logWarning ("SQLite error: " + (text.isEmpty() ? juce::String ("Unknown exception") : text));
}

ZTDatabaseStorage& ZTDatabase::requireStorage()
{
    // The storage is null after a failed open. Throwing here lets each guarded call end in its own
    // fallback value without a check of its own.
    if (storage == nullptr)
        throw ZTSqlError ("The sample-library database could not be opened");

    return *storage;
}

//==============================================================================
bool ZTDatabase::open()
{
    const juce::ScopedLock sl (storageLock);

    // A repeated call must not replace a storage that is already in use.
    if (opened)
        return true;

    const auto file = getDatabaseFile();
    // The storage has to be in place before the two reads below, which go through guarded() and
    // requireStorage().
    storage = makeDatabaseStorage (file.getFullPathName().toStdString());

    // Read before the schema is synced, because the migration may drop a table and create it anew.
    // A read that fails, for instance because the table does not exist yet, is logged and gives an
    // empty list.
    const auto savedLibraries = toVector (getAllSampleLibraries());
    const auto savedProducts = toVector (getAllProducts());

    try
    {
        storage->syncSchema ([&] (const ZTDatabaseStorage::Outcomes& outcomes)
        {
            writeBackSavedRows (savedLibraries, savedProducts,
                                outcomes.at ("sample_libraries") == Outcome::droppedAndRecreated,
                                outcomes.at ("products") == Outcome::droppedAndRecreated);
        });

        // Reached only when the schema sync and the write-back went through without an exception.
        // isUsable() reports this flag; the return value of open() is true in either case.
        opened = true;
    }
    catch (const std::system_error& error)
    {
        logFailure (error, true);
    }
    catch (...)
    {
        logWarning ("Unknown SQLite unknown error");
    }

    if (! opened)
    {
        // The program goes on without its library index rather than failing its host.
        ZTLog::getInstance()->logError ("ZTDatabase::open(): unable to open or migrate " + file.getFullPathName()
                                        + "; the sample-library database is not available");
        // With the storage gone, later calls take the path through requireStorage() and return
        // their fallback values.
        storage.reset();
    }

    return true;
}

void ZTDatabase::writeBackSavedRows (const std::vector<SampleLibraryRow>& libraries,
                                     const std::vector<ProductRow>& products,
                                     bool librariesRecreated, bool productsRecreated)
{
    // A table that the migration rebuilt may have kept its rows through the copy; writing the
    // saved rows into it again would double them (and break the products' unique number).
    auto writeBackIntoEmptyTable = [this] (bool recreated, const auto& rows)
    {
        using Record = typename std::decay_t<decltype (rows)>::value_type;

        // Rows are written back only into a table that was recreated and is now empty, and only
        // when there are saved ones. With 20 saved products and a rebuilt table that still holds
        // its 20, the one-row probe finds a row and nothing is written.
        if (! recreated || rows.empty() || ! storage->select<Record> ("LIMIT 1").empty())
            return;

        for (auto& row : rows)
        {
            // Each row has its own try block, so one that is refused costs only itself and the
            // rest are still saved.
            try
            {
                storage->insert (row);
            }
            catch (const std::system_error& error)
            {
                logFailure (error, true);
            }
        }
    };

    writeBackIntoEmptyTable (productsRecreated, products);
    writeBackIntoEmptyTable (librariesRecreated, libraries);
}

//==============================================================================
void ZTDatabase::addListener (Listener* listener)
{
    const std::lock_guard<std::recursive_mutex> sl (listenerLock);

    // Null is ignored, and a listener added twice is kept once, so it gets each notification once
    // and a single removeListener() is enough.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void ZTDatabase::removeListener (Listener* listener)
{
    // callListeners() holds the same lock during its calls. When another thread is in the middle
    // of one, this waits, so the listener gets no further call from callListeners() once this
    // returns and may then be deleted.
    const std::lock_guard<std::recursive_mutex> sl (listenerLock);
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void ZTDatabase::callListeners (const std::function<void (Listener&)>& call)
{
    const std::lock_guard<std::recursive_mutex> sl (listenerLock);
    // The loop runs over a copy, because a listener may add or remove listeners from inside its
    // call; the lock is recursive for that reason. The second look-up skips one that was removed
    // meanwhile, and one added meanwhile is first called next time.
    const auto registered = listeners;

    for (auto* listener : registered)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            call (*listener);
}

void ZTDatabase::deliverOnMessageThread (std::function<void (Listener&)> call)
{
    // Asks for the manager without creating one, since a worker thread must not become the message
    // thread by accident. On the message thread the listeners are called before this returns, with
    // the locks the caller holds; from elsewhere the call is posted and runs later.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
    {
        callListeners (call);
        return;
    }

    (new NotificationMessage (lifeToken, std::move (call)))->post();
}

void ZTDatabase::notifyRowAdded (int key)
{
    deliverOnMessageThread ([key] (Listener& l) { l.rowAdded (key); });
}

void ZTDatabase::notifyFavoritesChanged()
{
    deliverOnMessageThread ([] (Listener& l) { l.favoritesChanged(); });
}

juce::int64 ZTDatabase::currentTimeMilliseconds()
{
    return juce::Time::currentTimeMillis();
}

//==============================================================================
namespace
{
    std::string stored (const juce::String& text)   { return ZTStoredForm::fromString (text); }
    std::string urlText (const juce::URL& url)      { return ZTStoredForm::fromUrl (url); }

    /** The file URL text of a folder or file path. */
    std::string fileUrlText (const juce::String& path)
    {
        // An empty path stays an empty text instead of going through juce::File and becoming some
        // URL.
        return path.isEmpty() ? std::string() : urlText (juce::URL (juce::File (path)));
    }

    /** The store product number a product id text starts with (0 when it names none). */
    int leadingProductNumber (const juce::String& productId)
    {
        // Reads the digits at the start: "123-abc" gives 123 and "abc" gives 0. Callers go on only
        // with a number above 0.
        return productId.getIntValue();
    }

    /** The text with LIKE's wildcards and its escape character made literal (escape "\"). */
    std::string escapeLikeWildcards (const std::string& text)
    {
        std::string escaped;

        for (auto c : text)
        {
            // File URLs need this often, as they write a space as "%20": unescaped, that percent
            // sign would match any run of characters. "My_Kit%20A" becomes "My\_Kit\%20A".
            if (c == '\\' || c == '%' || c == '_')
                escaped += '\\';

            escaped += c;
        }

        return escaped;
    }

    /**
        The rows whose file URL is the folder's URL or lies below it. The folder's text is taken
        literally. Where file names tell letter case apart, so does the comparison: a folder that
        differs only in case is another folder, whose rows must stay.
    */
    template <typename Record>
    std::vector<Record> rowsInsideFolder (ZTDatabaseStorage& storage, const std::string& folderUrlText)
    {
        // The slash keeps neighbours out: for ".../Lib" it lets ".../Lib/Kit" match but not
        // ".../Library". The folder's own row has no slash after it and so needs the separate
        // equality test.
        const auto below = folderUrlText + "/";

        if (juce::File::areFileNamesCaseSensitive())
            return storage.select<Record> ("WHERE \"file_url\" = ?1 OR substr(\"file_url\", 1, length(?2)) = ?2",
                                           [&] (ZTSqlStatement& q) { q.bind (1, folderUrlText); q.bind (2, below); });

        // LIKE ignores the case of ASCII letters, which fits file systems that do so too. The
        // first pattern holds no wildcard and works as an equality test without case; only the
        // second ends in an open "%".
        return storage.select<Record> ("WHERE \"file_url\" LIKE ?1 ESCAPE '\\' OR \"file_url\" LIKE ?2 ESCAPE '\\'",
                                       [&] (ZTSqlStatement& q)
                                       {
                                           q.bind (1, escapeLikeWildcards (folderUrlText));
                                           q.bind (2, escapeLikeWildcards (below) + "%");
                                       });
    }

    /** The text with its first occurrence of `from` (case counts) replaced by `to`; none when
        that changes nothing. An empty `from` puts `to` in front. */
    std::optional<juce::String> replaceFirst (const juce::String& text, const juce::String& from, const juce::String& to)
    {
        const auto index = text.indexOf (from);

        if (index < 0)
            return std::nullopt;

        auto replaced = text.replaceSection (index, from.length(), to);
        // An unchanged text counts as no replacement, which spares the caller a write that would
        // store the same row again.
        return replaced != text ? std::optional<juce::String> (replaced) : std::nullopt;
    }

    juce::Array<juce::File> listEntriesSorted (const juce::File& folder)
    {
        // The file system promises no order. Sorting without regard to case makes each walk visit
        // the entries, and so add their rows, in the same order.
        auto entries = findFilesToDepth (folder, 0, juce::File::findFilesAndDirectories, "*");
        std::sort (entries.begin(), entries.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
        return entries;
    }

    bool isPresetFile (const juce::File& entry)
    {
        // A folder can carry the preset extension in its name too; it is then not taken for a
        // preset, and the walks go on to test it as a folder.
        return entry.hasFileExtension ("ztpreset") && ! entry.isDirectory();
    }

    void printLine (const std::string& text, size_t count)
    {
        std::cout << text << count << std::endl;
    }

    // The name of the settings row that holds the number of the live search-index generation.
    constexpr const char* currentIndexName = "current_index";
    constexpr const char* whereFileUrl = "WHERE \"file_url\" = ? LIMIT 1";
}

// Groups the statements of one walk into short transactions (see ZTDatabaseStorage::beginBatch).
ZTDatabase::ScanBatch::ScanBatch (ZTDatabase& databaseToUse) : database (databaseToUse)
{
    // The storage may be null when the database did not open; the walk then runs without a batch
    // and its guarded calls return their fallback values.
    const juce::ScopedLock sl (database.storageLock);

    if (database.storage != nullptr)
        database.storage->beginBatch();
}

ZTDatabase::ScanBatch::~ScanBatch()
{
    // Being a destructor, this ends the batch on each way out of a walk, including the early
    // returns at shutdown.
    const juce::ScopedLock sl (database.storageLock);

    if (database.storage != nullptr)
        database.storage->endBatch();
}

void ZTDatabase::continueScanBatch()
{
    {
        // This first hold of the lock only asks whether a pause is due; mostly it is not and the
        // walk goes on at once. The lock is let go before the sleep, so other threads of this
        // program can use the storage in the gap as well.
        const juce::ScopedLock sl (storageLock);

        if (storage == nullptr || ! storage->pauseBatchIfDue())
            return;
    }

    // Long enough for another instance's waiting statement to take the file (its busy handler
    // looks again every millisecond or two).
    juce::Thread::sleep (batchPauseMilliseconds);

    const juce::ScopedLock sl (storageLock);

    // Checked again because the lock was free during the sleep and the storage may have changed
    // hands in between.
    if (storage != nullptr)
        storage->resumeBatch();
}

//==============================================================================
template <typename Record, typename Binder>
juce::Array<Record> ZTDatabase::selectList (const std::string& tail, Binder&& bindParameters)
{
    // A failed query gives an empty list, just as a query without matches does; the difference
    // shows only in the log.
    return guarded (juce::Array<Record>(), [&] (ZTDatabaseStorage& s) { return toArray (s.select<Record> (tail, bindParameters)); });
}

template <typename Record, typename Binder>
Record ZTDatabase::selectFirst (const std::string& tail, Binder&& bindParameters, bool logNotFound)
{
    // Several matches give the first, and none gives a default record with a negative key.
    return guarded (Record(), [&] (ZTDatabaseStorage& s) { return firstOr (s.select<Record> (tail, bindParameters)); }, logNotFound);
}

namespace
{
    const auto noParameters = [] (ZTSqlStatement&) {};

    // The text is captured by value: the argument is often a temporary, which is gone by the time
    // the statement is bound.
    auto bindingText (const std::string& text)  { return [text] (ZTSqlStatement& q) { q.bind (1, text); }; }
    auto bindingNumber (int number)             { return [number] (ZTSqlStatement& q) { q.bind (1, number); }; }

    const std::string favouritesByName = std::string ("WHERE \"is_favorite\" = 1 ") + byNameIgnoringCase;
}

juce::Array<ZTDatabase::SampleLibraryRow> ZTDatabase::getAllSampleLibraries()
{
    return selectList<SampleLibraryRow> (byNameIgnoringCase, noParameters);
}

juce::Array<ZTDatabase::SampleLibraryRow> ZTDatabase::getFavoriteSampleLibraries()
{
    return selectList<SampleLibraryRow> (favouritesByName, noParameters);
}

ZTDatabase::SampleLibraryRow ZTDatabase::getSampleLibraryById (int sampleLibraryId)
{
    return guarded (SampleLibraryRow(), [&] (ZTDatabaseStorage& s) { return s.get<SampleLibraryRow> (sampleLibraryId); });
}

ZTDatabase::SampleLibraryRow ZTDatabase::getSampleLibraryByFileUrl (const juce::URL& fileUrl)
{
    // Looks for the exact URL text as it is stored. The add-or-update methods use this look-up to
    // decide between a new row and an existing one, so the URL acts as a row's identity.
    return selectFirst<SampleLibraryRow> (whereFileUrl, bindingText (urlText (fileUrl)));
}

juce::Array<ZTDatabase::SampleLibraryRow> ZTDatabase::getSampleLibrariesByProductId (const juce::String& productId)
{
    return selectList<SampleLibraryRow> ("WHERE \"product_id\" = ?", bindingText (stored (productId)));
}

juce::Array<ZTDatabase::SampleLibraryRow> ZTDatabase::findSampleLibrariesByUrlText (const juce::String& text)
{
    return selectList<SampleLibraryRow> ("WHERE \"file_url\" LIKE ?", bindingText ("%" + stored (text) + "%"));
}

juce::Array<ZTDatabase::PresetRow> ZTDatabase::getFavoritePresets()
{
    return selectList<PresetRow> (favouritesByName, noParameters);
}

ZTDatabase::PresetRow ZTDatabase::getPresetById (int presetId)
{
    return guarded (PresetRow(), [&] (ZTDatabaseStorage& s) { return s.get<PresetRow> (presetId); });
}

ZTDatabase::PresetRow ZTDatabase::getPresetByFileUrl (const juce::URL& fileUrl)
{
    return selectFirst<PresetRow> (whereFileUrl, bindingText (urlText (fileUrl)));
}

juce::Array<ZTDatabase::PresetRow> ZTDatabase::getPresetsOfSampleLibrary (int sampleLibraryId)
{
    return selectList<PresetRow> ("WHERE \"sample_library_id\" = ?", bindingNumber (sampleLibraryId));
}

juce::Array<ZTDatabase::ProductRow> ZTDatabase::getAllProducts()
{
    return selectList<ProductRow> (byNameIgnoringCase, noParameters);
}

ZTDatabase::ProductRow ZTDatabase::getProductByProductId (int productId)
{
    // productId is the product's number, not the key of its row, which is `id`. Not finding one is
    // normal here, so it is kept out of the log.
    return selectFirst<ProductRow> ("WHERE \"product_id\" = ? LIMIT 1", bindingNumber (productId), false);
}

ZTDatabase::TempDirectoryRow ZTDatabase::getTempDirectoryByPath (const juce::String& path)
{
    return selectFirst<TempDirectoryRow> ("WHERE \"path\" = ? LIMIT 1", bindingText (stored (path)));
}

juce::Array<ZTDatabase::TempDirectoryRow> ZTDatabase::getAllTempDirectories()
{
    return selectList<TempDirectoryRow> ("ORDER BY \"created_at\" ASC", noParameters);
}

//==============================================================================
template <typename Change>
bool ZTDatabase::changeSampleLibrary (int sampleLibraryId, Change&& change)
{
    // Reading, changing and writing back happen under one hold of storageLock, so no other thread
    // can alter the row in between and have its change overwritten. An exception on the way gives
    // false.
    return guarded (false, [&] (ZTDatabaseStorage& s)
    {
        auto row = s.get<SampleLibraryRow> (sampleLibraryId);
        change (row);
        s.update (row);
        return true;
    });
}

bool ZTDatabase::setSampleLibraryName (int sampleLibraryId, const juce::String& name)
{
    return changeSampleLibrary (sampleLibraryId, [&] (SampleLibraryRow& row) { row.name = name; });
}

bool ZTDatabase::setSampleLibraryProductId (int sampleLibraryId, const juce::String& productId)
{
    return changeSampleLibrary (sampleLibraryId, [&] (SampleLibraryRow& row) { row.productId = productId; });
}

bool ZTDatabase::setSampleLibraryBookmark (int sampleLibraryId, const juce::MemoryBlock& bookmark)
{
    return changeSampleLibrary (sampleLibraryId, [&] (SampleLibraryRow& row) { row.appleBookmark = bookmark; });
}

bool ZTDatabase::setSampleLibraryFileUrl (int sampleLibraryId, const juce::URL& fileUrl)
{
    return changeSampleLibrary (sampleLibraryId, [&] (SampleLibraryRow& row) { row.fileUrl = fileUrl; });
}

//==============================================================================
bool ZTDatabase::removeSampleLibrary (int sampleLibraryId)
{
    return guarded (false, [&] (ZTDatabaseStorage& s)
    {
        s.removeByKey<SampleLibraryRow> (sampleLibraryId);
        // Runs only when the delete did not throw. The listeners are called directly, on whichever
        // thread removes the row and with storageLock still held, and not through the message
        // thread as for an added row.
        callListeners ([sampleLibraryId] (Listener& l) { l.sampleLibraryRemoved (sampleLibraryId); });
        return true;
    });
}

void ZTDatabase::removePreset (int presetId)
{
    // Follows the same order as removeSampleLibrary(): first the delete, then the listeners, on
    // the calling thread. A failure is only logged, as there is no result to carry it.
    guarded (false, [&] (ZTDatabaseStorage& s)
    {
        s.removeByKey<PresetRow> (presetId);
        callListeners ([presetId] (Listener& l) { l.presetRemoved (presetId); });
        return true;
    });
}

bool ZTDatabase::removeProductRow (int id)
{
    return guarded (false, [&] (ZTDatabaseStorage& s)
    {
        s.removeByKey<ProductRow> (id);
        return true;
    });
}

bool ZTDatabase::removeProductByProductId (int productId)
{
    const auto row = getProductByProductId (productId);
    // An unknown product gives a default row with a negative id, which ends here as false without
    // a delete.
    return row.id >= 0 && removeProductRow (row.id);
}

bool ZTDatabase::removeTempDirectory (int tempDirectoryId)
{
    return guarded (false, [&] (ZTDatabaseStorage& s)
    {
        s.removeByKey<TempDirectoryRow> (tempDirectoryId);
        return true;
    });
}

bool ZTDatabase::removeSampleLibrariesUnderFolder (const juce::String& folderPath)
{
    return guarded (false, [&] (ZTDatabaseStorage& s)
    {
        // The rows are collected before the first delete, so the loop does not run over a query
        // whose table is changing. Each goes through removeSampleLibrary(), which takes the
        // re-entrant lock again and tells the listeners about that library.
        const auto rows = rowsInsideFolder<SampleLibraryRow> (s, fileUrlText (folderPath));
        printLine ("Found sample libraries to delete from the database: ", rows.size());

        for (auto& row : rows)
            removeSampleLibrary (row.sampleLibraryId);

        return true;
    });
}

bool ZTDatabase::relocateSampleLibraries (const juce::String& oldRoot, const juce::String& newRoot)
{
    return guarded (false, [&] (ZTDatabaseStorage& s)
    {
        // The same old root is needed twice: as stored text for the query and as a juce::String
        // for the replacement. Moving /a/Lib to /b/Lib turns the path part /a/Lib/Kit of a row's
        // URL into /b/Lib/Kit.
        const auto oldText = fileUrlText (oldRoot);
        const auto newText = ZTStoredForm::toString (fileUrlText (newRoot));
        const auto from = ZTStoredForm::toString (oldText);

        const auto libraries = rowsInsideFolder<SampleLibraryRow> (s, oldText);
        printLine ("Found sample libraries to update in the database: ", libraries.size());

        // One commit for the whole move: a commit per row waits for the disk each time, which
        // for a folder of a few hundred presets is seconds.
        inOneTransaction (s.getConnection(), [&]
        {
            // An exception in either loop undoes the whole move when the transaction was begun
            // here, so libraries and presets do not end up under different roots.
            for (auto row : libraries)
            {
                if (auto moved = replaceFirst (row.fileUrl.toString (false), from, newText))
                {
                    row.fileUrl = juce::URL (*moved);
                    s.update (row);
                }
            }

            // The preset rows below the old root move with their libraries; their favourite
            // marks and library keys stay with them.
            for (auto& preset : rowsInsideFolder<PresetRow> (s, oldText))
            {
                if (auto moved = replaceFirst (preset.fileUrl.toString (false), from, newText))
                {
                    preset.fileUrl = juce::URL (*moved);
                    s.update (preset);
                }
            }
        });

        return true;
    });
}

//==============================================================================
template <typename Record>
Record ZTDatabase::toggleFavorite (int key)
{
    return guarded (Record(), [&] (ZTDatabaseStorage& s)
    {
        const auto found = s.find<Record> (key);

        // An unknown key gives a default record with a negative key, and no listener is called.
        if (! found)
            return Record();

        auto toggled = *found;
        toggled.isFavorite = ! toggled.isFavorite;

        // Caught here and not left to guarded(), which could only return a default record: the
        // caller would then show an item without name or key.
        try
        {
            s.update (toggled);
        }
        catch (const std::system_error& error)
        {
            logFailure (error, true);
            return *found; // what is stored, not what was asked for
        }

        // Sent only after the update succeeded, so a listener that reads the favourites again
        // finds the new state.
        notifyFavoritesChanged();
        return toggled;
    });
}

ZTDatabase::SampleLibraryRow ZTDatabase::toggleSampleLibraryFavorite (int sampleLibraryId)
{
    return toggleFavorite<SampleLibraryRow> (sampleLibraryId);
}

ZTDatabase::PresetRow ZTDatabase::togglePresetFavorite (int presetId)
{
    return toggleFavorite<PresetRow> (presetId);
}

int ZTDatabase::addOrUpdateSampleLibraryRow (const juce::String& name, const juce::URL& fileUrl, const juce::String& productId,
                                             const juce::MemoryBlock& bookmark, const juce::URL& coverArtUrl,
                                             const ZTVersionNumber& version)
{
    return guarded (-1, [&] (ZTDatabaseStorage& s)
    {
        // Look-up and insert share the outer lock, so two threads that register the same folder at
        // once cannot both find it missing and add it twice.
        const auto existing = getSampleLibraryByFileUrl (fileUrl);

        if (existing.sampleLibraryId >= 0)
        {
            // Of a known library only the bookmark and the product id can change here, and only
            // when given. An empty one means "not known" and leaves the stored value; name, cover
            // art and version are not touched.
            if (bookmark.getSize() > 0)
                setSampleLibraryBookmark (existing.sampleLibraryId, bookmark);

            if (productId.isNotEmpty())
                setSampleLibraryProductId (existing.sampleLibraryId, productId);

            return existing.sampleLibraryId;
        }

        SampleLibraryRow row;
        row.name = name;
        row.fileUrl = fileUrl;
        row.productId = productId;
        row.appleBookmark = bookmark;
        row.coverArtUrl = coverArtUrl;
        row.version = version;

        const auto key = s.insert (row);

        // Only a new row is announced; registering a known library again stays silent, which keeps
        // a repeated scan from flooding the listeners.
        if (key >= 0)
            notifyRowAdded (key);

        return key;
    });
}

int ZTDatabase::addOrUpdateSampleLibrary (const juce::File& folder, juce::String& name, juce::String& productId,
                                          const ZTVersionNumber& version)
{
    juce::URL coverArt;
    auto localVersion = version;

    // The product's row supplies the first values: its cover art, and its downloaded version when
    // the caller gave none. This comes before the info file is read, so that the read starts from
    // what the database knows.
    if (const auto number = leadingProductNumber (productId); number > 0)
    {
        if (const auto product = getProductByProductId (number); product.id >= 0)
        {
            if (localVersion.isZero() && ! product.downloadedVersion.isZero())
                localVersion = product.downloadedVersion;

            if (product.coverArtUrl.toString (false).isNotEmpty())
                coverArt = product.coverArtUrl;
        }
    }

    // Read first and then written, so that what the file holds is taken in before it is written
    // again. name and productId are the caller's own variables, so the caller sees what the read
    // changed in them.
    readLibraryInfoFile (folder, name, productId, coverArt, localVersion);
    writeLibraryInfoFile (folder, name, productId, coverArt, localVersion);

    // The number is worked out a second time because the read may have filled in or changed
    // productId; the product meant now can be another one than above.
    if (const auto number = leadingProductNumber (productId); number > 0)
    {
        if (auto product = getProductByProductId (number); product.id >= 0)
        {
            bool changed = false;

            // An empty cover art or a zero version is "not known" and must not wipe what the
            // product has. Equal values are skipped too, so scanning an unchanged library again
            // writes nothing to its product.
            if (coverArt.toString (false).isNotEmpty() && coverArt != product.coverArtUrl)
            {
                product.coverArtUrl = coverArt;
                changed = true;
            }

            if (! localVersion.isZero() && localVersion != product.downloadedVersion)
            {
                product.downloadedVersion = localVersion;
                changed = true;
            }

            if (changed)
                guarded (false, [&] (ZTDatabaseStorage& s) { s.update (product); return true; });
        }
    }

    // The empty bookmark leaves the one of a known library alone.
    return addOrUpdateSampleLibraryRow (name, juce::URL (folder), productId, {}, coverArt, localVersion);
}

int ZTDatabase::addOrUpdatePreset (const juce::String& name, const juce::URL& fileUrl, int sampleLibraryId,
                                   const juce::String& productId, const juce::MemoryBlock& bookmark)
{
    // The URL is what tells presets apart. Without this test each preset lacking one would be
    // taken for the same row.
    if (fileUrl.toString (false).isEmpty())
    {
        logWarning ("Tried to call ZTDatabase::addOrUpdatePreset with an empty `fileUrl`. Tsk tsk.");
        return -1;
    }

    return guarded (-1, [&] (ZTDatabaseStorage& s)
    {
        auto row = getPresetByFileUrl (fileUrl);

        if (row.presetId >= 0)
        {
            // Unset values (an empty bookmark, an empty product id, a library key below 0) leave
            // the stored ones in place. The name given is used for a new row only.
            if (bookmark.getSize() > 0)
                row.appleBookmark = bookmark;

            if (productId.isNotEmpty() && productId != row.productId)
                row.productId = productId;

            if (sampleLibraryId >= 0)
                row.sampleLibraryId = sampleLibraryId;

            // A failed update is logged here so that the key can still be returned: the preset
            // exists, and -1 from guarded() would say that it does not.
            try
            {
                s.update (row);
            }
            catch (const std::system_error& error)
            {
                logFailure (error, true);
            }

            return row.presetId;
        }

        // `row` is the default record of the failed look-up, so its key is still unset and the
        // insert gives it one.
        row.name = name;
        row.fileUrl = fileUrl;
        row.sampleLibraryId = sampleLibraryId;
        row.productId = productId;
        row.appleBookmark = bookmark;

        const auto key = s.insert (row);

        if (key >= 0)
            notifyRowAdded (key);

        return key;
    });
}

int ZTDatabase::addOrUpdatePresetFile (const juce::File& presetFile, const juce::String& presetName,
                                       juce::String& libraryName, int& sampleLibraryId, juce::String& productId)
{
    juce::URL coverArt;
    ZTVersionNumber version;

    // When the product or the library is unknown, the folder around the preset is asked. If that
    // folder is a library, it is registered and its key and product id go back to the caller
    // through the references; otherwise only its info file is read and sampleLibraryId keeps its
    // value.
    if (productId.isEmpty() || sampleLibraryId == -1)
    {
        const auto parent = presetFile.getParentDirectory();

        if (isSampleLibraryPath (parent))
            sampleLibraryId = addOrUpdateSampleLibrary (parent, libraryName, productId, {});
        else
            readLibraryInfoFile (parent, libraryName, productId, coverArt, version);
    }

    // A preset may name a product that the table does not hold yet. It then gets a row with the
    // little that is known: number, library name, cover art and downloaded version. The other
    // arguments are in their unset form, so a later merge can fill them in.
    if (const auto number = leadingProductNumber (productId); number > 0 && getProductByProductId (number).id < 0)
        addOrUpdateProduct (number, libraryName, coverArt, {}, version, {}, {}, -1.0f, {}, -1, 0, {}, false, {}, false, 0);

    return addOrUpdatePreset (presetName, juce::URL (presetFile), sampleLibraryId, productId, {});
}

namespace
{
    // Values left at their unset form (empty, -1, 0, 0.0.0) keep the stored ones.
    void mergeProduct (ZTDatabase::ProductRow& row, const ZTDatabase::ProductRow& given)
    {
        // These four have no unset form and are taken from each call: a given forPatronsOnly of
        // false replaces a stored true, and a sortOrder of 0 replaces a stored 7.
        row.productId = given.productId;
        row.forPatronsOnly = given.forPatronsOnly;
        row.preserveArchiveHierarchy = given.preserveArchiveHierarchy;
        row.sortOrder = given.sortOrder;

        auto setText = [] (juce::String& field, const juce::String& value) { if (value.isNotEmpty()) field = value; };
        auto setUrl = [] (juce::URL& field, const juce::URL& value) { if (value.toString (false).isNotEmpty()) field = value; };
        auto setVersion = [] (ZTVersionNumber& field, const ZTVersionNumber& value) { if (! value.isZero()) field = value; };

        setText (row.name, given.name);
        setText (row.shortDescription, given.shortDescription);
        setText (row.longDescription, given.longDescription);
        setText (row.publisherName, given.publisherName);
        setText (row.installationDirectory, given.installationDirectory);
        setUrl (row.coverArtUrl, given.coverArtUrl);
        setUrl (row.onlineUrl, given.onlineUrl);
        setVersion (row.latestVersion, given.latestVersion);
        setVersion (row.downloadedVersion, given.downloadedVersion);

        // Here -1 stands for "not given", so that a price of 0 can be stored.
        if (given.price != -1.0f) // a NaN price counts as a value
            row.price = given.price;

        if (given.publisherId != -1)
            row.publisherId = given.publisherId;

        if (given.releaseDate != 0)
            row.releaseDate = given.releaseDate;
    }

    // Compared as they are stored: a URL keeps no query parameters in the table.
    bool storeTheSame (const ZTDatabase::ProductRow& a, const ZTDatabase::ProductRow& b)
    {
        using namespace ZTStoredForm;
        // Row keys are left out of the comparison. A NaN price is unequal even to itself, so a row
        // with one counts as changed each time.
        return a.productId == b.productId && a.name == b.name && a.latestVersion == b.latestVersion
            && a.downloadedVersion == b.downloadedVersion && fromUrl (a.coverArtUrl) == fromUrl (b.coverArtUrl)
            && a.shortDescription == b.shortDescription && a.longDescription == b.longDescription
            && a.price == b.price && a.publisherName == b.publisherName && a.publisherId == b.publisherId
            && a.releaseDate == b.releaseDate && fromUrl (a.onlineUrl) == fromUrl (b.onlineUrl)
            && a.forPatronsOnly == b.forPatronsOnly && a.installationDirectory == b.installationDirectory
            && a.preserveArchiveHierarchy == b.preserveArchiveHierarchy && a.sortOrder == b.sortOrder;
    }

    // Brings the table in line with a full product list: merges or inserts each given product,
    // then removes the rows the list no longer names. It runs inside the transaction its caller
    // opens, so a failure half way leaves no mixed table.
    void writeProductList (ZTDatabaseStorage& s, const std::vector<ZTDatabase::ProductRow>& given)
    {
        const auto storedRows = s.select<ZTDatabase::ProductRow>();

        // The first stored row of each product number, as a look-up by number would find it.
        std::unordered_map<int, ZTDatabase::ProductRow> current;
        // emplace keeps the entry that is already there, so the first of several rows with one
        // number wins and later ones do not replace it.
        for (const auto& row : storedRows)
            current.emplace (row.productId, row);

        std::unordered_set<int> written;
        size_t inserted = 0;

        for (const auto& product : given)
        {
            // Noted even for a negative number, for which nothing is written: a stored row with
            // that number is then not counted as stale.
            written.insert (product.productId);

            if (product.productId < 0)
                continue;

            const auto found = current.find (product.productId);
            auto row = found != current.end() ? found->second : ZTDatabase::ProductRow();
            // The copy from before the merge shows whether anything changed. On a usual sync most
            // of the work then ends at this comparison instead of in a write.
            const auto before = row;
            mergeProduct (row, product);

            if (found == current.end())
            {
                // The new key is kept in the row because the row goes into `current` below. A
                // second entry with the same number in the list then finds it and updates it
                // instead of inserting a double.
                row.id = s.insert (row);
                ++inserted;
            }
            else if (! storeTheSame (row, before))
            {
                s.update (row);
            }

            current[product.productId] = row;
        }

        // Compared by product number, so several stored rows with a listed number all stay. Take
        // 10 stored rows and 2 inserted ones, 12 in all: 5 stale rows give 10, which is below 12,
        // and are removed; 6 give 12 and all stay.
        std::vector<int> stale;
        for (const auto& row : storedRows)
            if (written.count (row.productId) == 0)
                stale.push_back (row.id);

        // A list that would leave half the table or more stale is taken for a partial answer:
        // then no row goes.
        if (stale.empty() || written.empty() || stale.size() * 2 >= storedRows.size() + inserted)
            return;

        for (auto key : stale)
            s.removeByKey<ZTDatabase::ProductRow> (key);
    }
}

int ZTDatabase::addOrUpdateProduct (int productId, const juce::String& name, const juce::URL& coverArtUrl,
                                    const ZTVersionNumber& latestVersion, const ZTVersionNumber& downloadedVersion,
                                    const juce::String& shortDescription, const juce::String& longDescription, float price,
                                    const juce::String& publisherName, int publisherId, juce::int64 releaseDate,
                                    const juce::URL& onlineUrl, bool forPatronsOnly, const juce::String& installationDirectory,
                                    bool preserveArchiveHierarchy, int sortOrder)
{
    // Negative numbers are refused, since a default record uses a negative value for "no product"
    // and could otherwise be matched.
    if (productId < 0)
        return -1;

    auto row = getProductByProductId (productId);
    const bool exists = row.id >= 0;

    // The arguments are packed into a record so that a single product and a whole list follow the
    // same merge rules.
    ProductRow given;
    given.productId = productId;
    given.name = name;
    given.coverArtUrl = coverArtUrl;
    given.latestVersion = latestVersion;
    given.downloadedVersion = downloadedVersion;
    given.shortDescription = shortDescription;
    given.longDescription = longDescription;
    given.price = price;
    given.publisherName = publisherName;
    given.publisherId = publisherId;
    given.releaseDate = releaseDate;
    given.onlineUrl = onlineUrl;
    given.forPatronsOnly = forPatronsOnly;
    given.installationDirectory = installationDirectory;
    given.preserveArchiveHierarchy = preserveArchiveHierarchy;
    given.sortOrder = sortOrder;

    return guarded (-1, [&] (ZTDatabaseStorage& s)
    {
        mergeProduct (row, given);

        if (exists)
            s.update (row);
        else
            s.insert (row);

        // The result is the product's number, as passed in, and not the key of its row.
        return productId;
    });
}

bool ZTDatabase::syncProducts (const std::vector<ProductRow>& products)
{
    return guarded (false, [&] (ZTDatabaseStorage& s)
    {
        // One transaction for the list makes it one commit instead of one per product. An
        // exception undoes the part already written and gives false.
        inOneTransaction (s.getConnection(), [&] { writeProductList (s, products); });
        return true;
    });
}

std::vector<juce::Array<ZTDatabase::SampleLibraryRow>>
ZTDatabase::getSampleLibrariesOfProducts (const juce::StringArray& productIds)
{
    // One query fetches the libraries of all products, which are then sorted into groups in
    // memory; asking per product would cost a query for each id.
    std::unordered_map<juce::String, juce::Array<SampleLibraryRow>> byProduct;
    for (const auto& row : selectList<SampleLibraryRow> ("WHERE \"product_id\" != '' ORDER BY rowid", noParameters))
        byProduct[row.productId].add (row);

    std::vector<juce::Array<SampleLibraryRow>> result;
    result.reserve ((size_t) productIds.size());

    // The result runs parallel to productIds: entry 2 holds the libraries of id 2, and an id
    // without any gets an empty array, so the positions never shift. The length stays the same
    // even when the query failed.
    for (const auto& id : productIds)
    {
        const auto found = byProduct.find (id);
        result.push_back (found != byProduct.end() ? found->second : juce::Array<SampleLibraryRow>());
    }

    return result;
}

bool ZTDatabase::addOrUpdateTempDirectory (const juce::String& path)
{
    return guarded (false, [&] (ZTDatabaseStorage& s)
    {
        // A known path only gets a new time, which moves it to the end of getAllTempDirectories(),
        // where the oldest come first. An unknown one comes back as a default row, and its path is
        // filled in before the insert.
        auto row = getTempDirectoryByPath (path);
        row.createdAt = currentTimeMilliseconds();

        if (row.tempDirectoryId < 0)
        {
            row.path = path;
            s.insert (row);
        }
        else
        {
            s.update (row);
        }

        return true;
    });
}

//==============================================================================
int ZTDatabase::getCurrentSearchIndex()
{
    return guarded (1, [&] (ZTDatabaseStorage& s)
    {
        const auto rows = s.select<SettingRow> ("WHERE \"name\" = ? LIMIT 1", [] (ZTSqlStatement& q) { q.bind (1, std::string (currentIndexName)); });

        // On first use the setting does not exist yet; it is written as generation 1, the same
        // number a failed read falls back to.
        if (rows.empty())
        {
            setCurrentSearchIndex (1);
            return 1;
        }

        return ZTStoredForm::toString (rows.front().value).getIntValue();
    });
}

bool ZTDatabase::setCurrentSearchIndex (int generation)
{
    return guarded (false, [&] (ZTDatabaseStorage& s)
    {
        auto rows = s.select<SettingRow> ("WHERE \"name\" = ? LIMIT 1", [] (ZTSqlStatement& q) { q.bind (1, std::string (currentIndexName)); });
        // An existing row keeps its key, which the update needs; without one this is a default row
        // for the insert. Since the live generation is this single value, changing it moves all
        // searches to the other generation at once.
        auto row = firstOr (rows);
        row.name = currentIndexName;
        row.value = std::to_string (generation);

        if (rows.empty())
            s.insert (row);
        else
            s.update (row);

        return true;
    });
}

void ZTDatabase::clearSearchIndexGeneration (int generation)
{
    guarded (false, [&] (ZTDatabaseStorage& s)
    {
        // The table has a column of its own name: the first "search_index" is the table, the
        // second the generation number of a row.
        s.execute ("DELETE FROM \"search_index\" WHERE \"search_index\" = ?", [&] (ZTSqlStatement& q) { q.bind (1, generation); });
        return true;
    });
}

int ZTDatabase::addToSearchIndex (int generation, const juce::String& path, const juce::String& name, int kind)
{
    return guarded (-1, [&] (ZTDatabaseStorage& s)
    {
        SearchIndexRow row;
        row.searchIndex = generation;
        row.path = stored (path);
        row.name = stored (name);
        // Despite its name the column holds the kind of the entry and not a yes or no;
        // findNeighbourPresetPath() looks for presets with the value 2. Nothing here checks for an
        // existing row, so a caller that renews an entry removes the old one first.
        row.isPreset = kind;
        return s.insert (row);
    });
}

bool ZTDatabase::removeFromSearchIndex (int generation, const juce::String& path)
{
    return guarded (false, [&] (ZTDatabaseStorage& s)
    {
        s.execute ("DELETE FROM \"search_index\" WHERE \"search_index\" = ? AND \"path\" = ?",
                   [&] (ZTSqlStatement& q) { q.bind (1, generation); q.bind (2, stored (path)); });
        return true;
    });
}

juce::Array<ZTDatabase::SearchIndexRow> ZTDatabase::searchIndex (const juce::String& text, int kind, const juce::String& folder)
{
    return guarded (juce::Array<SearchIndexRow>(), [&] (ZTDatabaseStorage& s)
    {
        // Read under the same lock hold as the query, so the generation cannot be switched and
        // cleared by another thread between the two.
        const auto generation = getCurrentSearchIndex();

        return toArray (s.select<SearchIndexRow> ("WHERE \"search_index\" = ? AND \"is_preset\" = ? AND \"path\" LIKE ? AND \"name\" LIKE ? "
                                                  "ORDER BY \"name\" COLLATE NOCASE ASC",
                                                  [&] (ZTSqlStatement& q)
                                                  {
                                                      q.bind (1, generation);
                                                      q.bind (2, kind);
                                                      // The folder is matched at the start of the path and
                                                      // the text anywhere in the name. Leaving either
                                                      // empty lifts its condition, as the pattern is then
                                                      // made of "%" alone.
                                                      q.bind (3, stored (folder) + "%");
                                                      q.bind (4, "%" + stored (text) + "%");
                                                  }));
    });
}

juce::String ZTDatabase::findNeighbourPresetPath (const juce::String& path, bool next)
{
    return guarded (juce::String(), [&] (ZTDatabaseStorage& s)
    {
        const auto generation = getCurrentSearchIndex();
        // The nearest path on the wanted side is the first one in that sort order. The given path
        // need not be indexed itself: with A and C stored, B gives C as next and A as previous.
        // Past either end the result is empty.
        const auto rows = s.select<SearchIndexRow> (next ? "WHERE \"search_index\" = ? AND \"is_preset\" = 2 AND \"path\" > ? ORDER BY \"path\" ASC LIMIT 1"
                                                         : "WHERE \"search_index\" = ? AND \"is_preset\" = 2 AND \"path\" < ? ORDER BY \"path\" DESC LIMIT 1",
                                                    [&] (ZTSqlStatement& q) { q.bind (1, generation); q.bind (2, stored (path)); });

        return rows.empty() ? juce::String() : ZTStoredForm::toString (rows.front().path);
    });
}

juce::String ZTDatabase::getNextPresetPath (const juce::String& path)      { return findNeighbourPresetPath (path, true); }
juce::String ZTDatabase::getPreviousPresetPath (const juce::String& path)  { return findNeighbourPresetPath (path, false); }

//==============================================================================
void ZTDatabase::scanFolderIntoSearchIndex (int generation, const juce::File& folder, int depth, const juce::String& productId)
{
    // Opens the batch for the whole walk and leaves the recursion to scanFolderEntries(), which
    // opens none. A caller that already has a batch uses that method directly, as runRebuild()
    // does.
    const ScanBatch batch (*this);
    scanFolderEntries (generation, folder, depth, productId);
}

void ZTDatabase::scanLibraryFolderIntoSearchIndex (int generation, const juce::File& libraryFolder, int depth, int sampleLibraryId)
{
    const ScanBatch batch (*this);
    scanLibraryEntries (generation, libraryFolder, depth, sampleLibraryId);
}

void ZTDatabase::scanFolderEntries (int generation, const juce::File& folder, int depth, const juce::String& productId)
{
    for (auto& entry : listEntriesSorted (folder))
    {
        // Tested for each entry, so that at shutdown the destructor waits for one entry at most
        // and not for the rest of the tree.
        if (shouldStopWalking())
            return;

        // A batch may be committed here, between two entries, so a preset's own row and its index
        // row are not parted by the pause.
        continueScanBatch();

        const auto path = entry.getFullPathName();
        const auto shownName = entry.getFileNameWithoutExtension();

        // The order of the tests matters: a library folder is a folder too and would be indexed as
        // a plain one if that test came first.
        if (isPresetFile (entry))
        {
            // Each entry starts from the folder's product id: what one library's info file says
            // must not spill into its siblings.
            juce::String libraryName, entryProductId (productId);
            // -1 means that no library is known, which makes addOrUpdatePresetFile() look at the
            // folder around the preset.
            int libraryKey = -1;
            addOrUpdatePresetFile (entry, shownName, libraryName, libraryKey, entryProductId);
            addToSearchIndex (generation, path, shownName, presetKind);
        }
        else if (isSampleLibraryPath (entry))
        {
            juce::String libraryName (shownName), entryProductId (productId);
            const auto libraryKey = addOrUpdateSampleLibrary (entry, libraryName, entryProductId, {});
            // Indexed under libraryName, not shownName: it starts as the file name, and
            // registering the library may have replaced it.
            addToSearchIndex (generation, path, libraryName, libraryKind);

            if (entry.isDirectory() && depth > 0)
                scanLibraryEntries (generation, entry, depth - 1, libraryKey);
        }
        else if (entry.isDirectory())
        {
            addToSearchIndex (generation, path, shownName, folderKind);

            // A depth of 1 reads this folder and the ones directly in it; the folders inside those
            // are still indexed, at depth 0, but not opened. The product id handed down is the one
            // this call was given, not one found in an entry.
            if (depth > 0)
                scanFolderEntries (generation, entry, depth - 1, productId);
        }
    }
}

// Inside a library only presets get index rows; its subfolders are walked but not listed.
// sampleLibraryId is a copy, so a key changed here reaches the deeper calls made afterwards but
// not the caller.
void ZTDatabase::scanLibraryEntries (int generation, const juce::File& folder, int depth, int sampleLibraryId)
{
    for (auto& entry : listEntriesSorted (folder))
    {
        if (shouldStopWalking())
            return;

        continueScanBatch();

        if (isPresetFile (entry))
        {
            // A preset lying directly in the library re-registers it; the key it gives is kept
            // for the following entries and the subfolders.
            const auto shownName = entry.getFileNameWithoutExtension();
            // The empty product id makes addOrUpdatePresetFile() look at the parent folder each
            // time. For a preset in a plain subfolder that parent is no library, and the key
            // passed in stays.
            juce::String libraryName, productId;
            addOrUpdatePresetFile (entry, shownName, libraryName, sampleLibraryId, productId);
            addToSearchIndex (generation, entry.getFullPathName(), shownName, presetKind);
        }
        else if (entry.isDirectory() && depth > 0)
        {
            scanLibraryEntries (generation, entry, depth - 1, sampleLibraryId);
        }
    }
}

void ZTDatabase::scanFolderIntoCurrentSearchIndex (const juce::File& folder, const juce::String& productId)
{
    // Keeps a rebuild from switching generations during the walk; otherwise the rows could land in
    // a generation that searches have already left.
    const juce::ScopedLock walk (searchIndexLock);
    scanFolderIntoSearchIndex (getCurrentSearchIndex(), folder, scanDepth, productId);
}

void ZTDatabase::reindexPath (const juce::String& path, const juce::String& name, int kind)
{
    const juce::ScopedLock walk (searchIndexLock);
    const auto generation = getCurrentSearchIndex();

    // Removed first, because the insert does not look for an existing row and the entry would show
    // up twice.
    removeFromSearchIndex (generation, path);

    if (addToSearchIndex (generation, path, name, kind) < 0)
    {
        ZTLog::getInstance()->logError ("The database class was unable to add preset to the search index.");
        return;
    }

    // A folder brings its contents along. The path is tested because juce::File expects an
    // absolute one.
    if (kind == folderKind && juce::File::isAbsolutePath (path))
        scanFolderIntoSearchIndex (generation, juce::File (path), scanDepth, {});
}

void ZTDatabase::reindexPathInBackground (const juce::String& path, const juce::String& name, int kind)
{
    // The strings are copied into the job, since the caller's may be gone when it runs. Using
    // `this` is possible because the destructor waits for a running job and drops the queued ones.
    addTask ([this, path, name, kind] { reindexPath (path, name, kind); });
}

void ZTDatabase::relocateSearchIndexInBackground (const juce::String& oldPath, const juce::String& newPath,
                                                  const juce::String& newName, int kind)
{
    addTask ([this, oldPath, newPath, newName, kind]
    {
        const juce::ScopedLock walk (searchIndexLock);
        const auto generation = getCurrentSearchIndex();

        // The moved entry itself may get a new name, so its row is replaced as a whole; the rows
        // below it are handled by the UPDATE.
        removeFromSearchIndex (generation, oldPath);
        addToSearchIndex (generation, newPath, newName, kind);

        // The entries below keep their names; only the start of their paths changes.
        const auto oldPrefix = oldPath + "/";
        guarded (false, [&] (ZTDatabaseStorage& s)
        {
            // With /a/Lib moved to /b/Lib the old prefix "/a/Lib/" has 7 characters, so the rest
            // is taken from character 8, as substr counts from 1: "/a/Lib/Kit/x" becomes "/b/Lib/"
            // plus "Kit/x". Comparing by substr takes "%" and "_" in a folder name literally,
            // which LIKE would not.
            s.execute ("UPDATE \"search_index\" SET \"path\" = ? || substr (\"path\", ?) "
                       "WHERE \"search_index\" = ? AND substr (\"path\", 1, ?) = ?",
                       [&] (ZTSqlStatement& q)
                       {
                           q.bind (1, stored (newPath + "/"));
                           q.bind (2, oldPrefix.length() + 1);
                           q.bind (3, generation);
                           // Counted in characters and not in bytes, which is also how SQLite's
                           // substr counts in a text; a byte count would cut names with accents in
                           // the wrong place.
                           q.bind (4, oldPrefix.length());
                           q.bind (5, stored (oldPrefix));
                       });
            return true;
        });
    });
}

void ZTDatabase::reindexPresetsInBackground (juce::Array<juce::File> presetFiles)
{
    if (presetFiles.isEmpty())
        return;

    addTask ([this, presets = std::move (presetFiles)] {
        // Held for the whole list, so all presets go into the same generation; reindexPath() takes
        // the re-entrant lock again for each. As presets start no folder scan there, no second
        // batch is opened inside this one.
        const juce::ScopedLock walk (searchIndexLock);
        const ScanBatch batch (*this);
        for (const auto& preset : presets)
        {
            if (shouldStopWalking())
                return;

            continueScanBatch();
            reindexPath (preset.getFullPathName(), preset.getFileNameWithoutExtension(), presetKind);
        }
    });
}

void ZTDatabase::rebuildSearchIndex()
{
    if (owner == nullptr)
    {
        logWarning ("ZTDatabase::rebuildSearchIndex(): no sample-library folder is known");
        return;
    }

    // The folder is asked for now, on the caller's thread, and copied into the job, so the worker
    // does not have to call the owner.
    addTask ([this, folder = owner->getSampleLibraryFolder()] { runRebuild (folder); });
}

void ZTDatabase::runRebuild (const juce::File& libraryFolder)
{
    // Held from the choice of the generation until the switch. A reindex in between would write
    // into the old generation, and its change would vanish from the searches with the switch.
    const juce::ScopedLock walk (searchIndexLock);

    if (shouldStopWalking())
        return;

    // The two generations take turns: 1 is followed by 2, and any other value by 1. Searches keep
    // reading the complete old one while the other is filled.
    const auto generation = getCurrentSearchIndex() == 1 ? 2 : 1;

    {
        // The inner block ends the batch before the switch below, so the new generation's rows are
        // written before searches are pointed at them.
        const ScanBatch batch (*this);
        // Clears what the rebuild before last, or a walk that was cut short, left under this
        // number. The generation being replaced now keeps its rows until the next rebuild gets
        // here.
        clearSearchIndexGeneration (generation);
        scanFolderEntries (generation, libraryFolder, scanDepth, {});
    }

    // A walk cut short by destruction leaves the old generation live.
    if (! shouldStopWalking())
        setCurrentSearchIndex (generation);
}
