#include "database/ZTDatabase.h"

#include "database/ZTDatabaseStorage.h"
#include "database/ZTStoredForm.h"
#include "model/ZTFolders.h"
#include "processor/ZTLog.h"

#include <juce_events/juce_events.h>

#include <algorithm>

using Outcome = ZTSchemaSync::Outcome;

namespace
{
    template <typename Record>
    juce::Array<Record> toArray (const std::vector<Record>& rows)
    {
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
        return rows.empty() ? none : rows.front();
    }

    void logWarning (const juce::String& text)
    {
        ZTLog::getInstance()->logWarning (text);
    }

    const char* const byNameIgnoringCase = "ORDER BY \"name\" COLLATE NOCASE ASC";
}

//==============================================================================
// Whether the database still exists, for notifications posted to the message thread: the
// destructor clears it, under its mutex, before anything else goes.
struct ZTDatabase::LifeToken
{
    std::recursive_mutex mutex;
    ZTDatabase* database = nullptr;
};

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
    lifeToken->database = this;
    open();
}

ZTDatabase::~ZTDatabase()
{
    shuttingDown = true;

    {
        const std::lock_guard<std::recursive_mutex> alive (lifeToken->mutex);
        lifeToken->database = nullptr;
    }

    // Queued jobs are dropped; a running rebuild sees shuttingDown at its next entry and ends.
    // Its thread is never killed: it could hold the search-index lock.
    while (! stop (1000))
    {
    }

    {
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

    if (! logNotFound && text == ZTSqlError::notFoundText)
        return;

    logWarning ("SQLite error: " + (text.isEmpty() ? juce::String ("Unknown exception") : text));
}

ZTDatabaseStorage& ZTDatabase::requireStorage()
{
    if (storage == nullptr)
        throw ZTSqlError ("The sample-library database could not be opened");

    return *storage;
}

//==============================================================================
bool ZTDatabase::open()
{
    const juce::ScopedLock sl (storageLock);

    if (opened)
        return true;

    const auto file = getDatabaseFile();
    storage = makeDatabaseStorage (file.getFullPathName().toStdString());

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

        if (! recreated || rows.empty() || ! storage->select<Record> ("LIMIT 1").empty())
            return;

        for (auto& row : rows)
        {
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

    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void ZTDatabase::removeListener (Listener* listener)
{
    const std::lock_guard<std::recursive_mutex> sl (listenerLock);
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void ZTDatabase::callListeners (const std::function<void (Listener&)>& call)
{
    const std::lock_guard<std::recursive_mutex> sl (listenerLock);
    const auto registered = listeners;

    for (auto* listener : registered)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            call (*listener);
}

void ZTDatabase::deliverOnMessageThread (std::function<void (Listener&)> call)
{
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
juce::Array<ZTDatabase::SampleLibraryRow> ZTDatabase::getAllSampleLibraries()
{
    return guarded (juce::Array<SampleLibraryRow>(), [] (ZTDatabaseStorage& s)
    {
        return toArray (s.select<SampleLibraryRow> (byNameIgnoringCase));
    });
}

juce::Array<ZTDatabase::ProductRow> ZTDatabase::getAllProducts()
{
    return guarded (juce::Array<ProductRow>(), [] (ZTDatabaseStorage& s)
    {
        return toArray (s.select<ProductRow> (byNameIgnoringCase));
    });
}

//==============================================================================
ZTDatabase::TempDirectoryRow ZTDatabase::getTempDirectoryByPath (const juce::String& path)
{
    return guarded (TempDirectoryRow(), [&] (ZTDatabaseStorage& s)
    {
        return firstOr (s.select<TempDirectoryRow> ("WHERE \"path\" = ? LIMIT 1",
                                                    [&] (ZTSqlStatement& q) { q.bind (1, ZTStoredForm::fromString (path)); }));
    });
}

juce::Array<ZTDatabase::TempDirectoryRow> ZTDatabase::getAllTempDirectories()
{
    return guarded (juce::Array<TempDirectoryRow>(), [] (ZTDatabaseStorage& s)
    {
        return toArray (s.select<TempDirectoryRow> ("ORDER BY \"created_at\" ASC"));
    });
}

bool ZTDatabase::addOrUpdateTempDirectory (const juce::String& path)
{
    return guarded (false, [&] (ZTDatabaseStorage& s)
    {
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

bool ZTDatabase::removeTempDirectory (int tempDirectoryId)
{
    return guarded (false, [&] (ZTDatabaseStorage& s)
    {
        s.removeByKey<TempDirectoryRow> (tempDirectoryId);
        return true;
    });
}
