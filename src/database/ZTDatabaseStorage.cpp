/*
 * Declares the seven tables of the database as mappings between record fields and SQLite columns,
 * and owns the one connection that reads and writes them. Fields whose stored form differs pass
 * through converter columns on the way in and out. The connection is made on first use;
 * `syncSchema` then brings all tables in line within one transaction. After that, batches may
 * group writes: a depth count, a pause mark and a start time, shared by the batch methods, decide
 * when a transaction begins and commits. Nothing here takes a lock, so callers must serialise
 * their calls.
 */
#include "database/ZTDatabaseStorage.h"

#include "database/ZTStoredForm.h"

using Rows = ZTDatabaseRows;

namespace
{
    // Columns whose stored form differs from the field: a getter gives the stored form, a setter
    // takes it back, both through ZTStoredForm.
    template <typename Stored, typename Record, typename Field, typename ToStored, typename ReadStored>
    typename ZTSqlTable<Record>::Column convertedColumn (std::string name, Field Record::* member,
                                                         ToStored toStored, ReadStored readStored)
    {
        // The lambdas capture by value because the column keeps them after this function's
        // parameters are gone.
        return ZTSqlTable<Record>::template accessors<Stored> (std::move (name),
            [member, toStored] (const Record& r) { return toStored (r.*member); },
            [member, readStored] (Record& r, const Stored& s) { readStored (s, r.*member); });
    }

    template <typename Record>
    auto stringColumn (std::string name, juce::String Record::* member)
    {
        return convertedColumn<std::string> (std::move (name), member, ZTStoredForm::fromString,
                                             [] (const std::string& s, juce::String& f) { f = ZTStoredForm::toString (s); });
    }

    template <typename Record>
    auto urlColumn (std::string name, juce::URL Record::* member)
    {
        return convertedColumn<std::string> (std::move (name), member, ZTStoredForm::fromUrl,
                                             [] (const std::string& s, juce::URL& f) { f = ZTStoredForm::toUrl (s); });
    }

    template <typename Record>
    auto versionColumn (std::string name, ZTVersionNumber Record::* member)
    {
        return convertedColumn<std::string> (std::move (name), member, ZTStoredForm::fromVersion,
                                             [] (const std::string& s, ZTVersionNumber& f) { f = ZTStoredForm::toVersion (s); });
    }

    template <typename Record>
    auto bookmarkColumn (std::string name, juce::MemoryBlock Record::* member)
    {
        // `readBookmark` goes in directly, since it already takes the stored text and the field to
        // fill, in the order `convertedColumn` calls it.
        return convertedColumn<std::string> (std::move (name), member, ZTStoredForm::fromBookmark, ZTStoredForm::readBookmark);
    }

    // The 64-bit columns pass their value through unchanged.
    template <typename Record>
    auto int64Column (std::string name, juce::int64 Record::* member)
    {
        // Both types are 64 bits wide, so the casts change the type only and lose no digits.
        return convertedColumn<long long> (std::move (name), member, [] (juce::int64 v) { return (long long) v; },
                                           [] (long long s, juce::int64& f) { f = (juce::int64) s; });
    }

    ZTSqlTable<Rows::SchemaVersionRow> declareSchemaVersion()
    {
        using T = ZTSqlTable<Rows::SchemaVersionRow>;
        return T ("schema_version", {
            T::field ("id", &Rows::SchemaVersionRow::id).key(),
            T::field ("version", &Rows::SchemaVersionRow::version) });
    }

    ZTSqlTable<Rows::SampleLibraryRow> declareSampleLibraries()
    {
        using R = Rows::SampleLibraryRow;
        using T = ZTSqlTable<R>;
        // Each column finds its field by member pointer, so the order here need not follow the
        // struct: product_id stands before cover_art_url, the reverse of the record.
        return T ("sample_libraries", {
            T::field ("sample_library_id", &R::sampleLibraryId).key(),
            stringColumn ("name", &R::name),
            urlColumn ("file_url", &R::fileUrl),
            stringColumn ("product_id", &R::productId),
            urlColumn ("cover_art_url", &R::coverArtUrl),
            bookmarkColumn ("apple_bookmark", &R::appleBookmark),
            T::field ("is_favorite", &R::isFavorite).withDefault ("0"),
            versionColumn ("version", &R::version) });
    }

    ZTSqlTable<Rows::PresetRow> declarePresets()
    {
        using R = Rows::PresetRow;
        using T = ZTSqlTable<R>;
        // The default of -1 equals the record's own mark for "no library"; a default of 0 would
        // read as a key.
        return T ("presets", {
            T::field ("preset_id", &R::presetId).key(),
            T::field ("sample_library_id", &R::sampleLibraryId).withDefault ("-1"),
            stringColumn ("name", &R::name),
            urlColumn ("file_url", &R::fileUrl),
            stringColumn ("product_id", &R::productId),
            urlColumn ("cover_art_url", &R::coverArtUrl),
            bookmarkColumn ("apple_bookmark", &R::appleBookmark),
            T::field ("is_favorite", &R::isFavorite).withDefault ("0") });
    }

    ZTSqlTable<Rows::ProductRow> declareProducts()
    {
        using R = Rows::ProductRow;
        using T = ZTSqlTable<R>;
        // product_id is unique, so a store number has one row at most. The unset value -1 counts
        // like any other number: a second row left at -1 would be refused too.
        return T ("products", {
            T::field ("id", &R::id).key(),
            T::field ("product_id", &R::productId).unique(),
            stringColumn ("name", &R::name),
            stringColumn ("short_description", &R::shortDescription),
            stringColumn ("long_description", &R::longDescription),
            urlColumn ("cover_art_url", &R::coverArtUrl),
            T::field ("price", &R::price),
            stringColumn ("publisher_name", &R::publisherName),
            T::field ("publisher_id", &R::publisherId),
            int64Column ("release_date", &R::releaseDate),
            urlColumn ("online_url", &R::onlineUrl),
            versionColumn ("latest_version", &R::latestVersion),
            versionColumn ("downloaded_version", &R::downloadedVersion),
            T::field ("for_patrons_only", &R::forPatronsOnly).withDefault ("0"),
            stringColumn ("installation_directory", &R::installationDirectory),
            T::field ("preserve_archive_hierarchy", &R::preserveArchiveHierarchy).withDefault ("0"),
            T::field ("sort_order", &R::sortOrder).withDefault ("0") });
    }

    ZTSqlTable<Rows::TempDirectoryRow> declareTempDirectories()
    {
        using R = Rows::TempDirectoryRow;
        using T = ZTSqlTable<R>;
        return T ("temp_directories", {
            T::field ("temp_directory_id", &R::tempDirectoryId).key(),
            stringColumn ("path", &R::path),
            int64Column ("created_at", &R::createdAt) });
    }

    ZTSqlTable<Rows::SearchIndexRow> declareSearchIndex()
    {
        using R = Rows::SearchIndexRow;
        using T = ZTSqlTable<R>;
        // Path and name are already UTF-8 `std::string` in the record and need no converter. The
        // is_preset column holds the kind, 0 to 2, not a yes or no.
        return T ("search_index", {
            T::field ("id", &R::id).key(),
            T::field ("search_index", &R::searchIndex).withDefault ("0"),
            T::field ("path", &R::path),
            T::field ("name", &R::name),
            T::field ("is_preset", &R::isPreset).withDefault ("0") });
    }

    ZTSqlTable<Rows::SettingRow> declareSettings()
    {
        using R = Rows::SettingRow;
        using T = ZTSqlTable<R>;
        return T ("settings", {
            T::field ("id", &R::id).key(),
            T::field ("name", &R::name),
            T::field ("value", &R::value) });
    }

    // Index names start with "zt_" so that they can never take a name the migration's copies use.
    const char* const queryIndexStatements[] = {
        "CREATE INDEX IF NOT EXISTS \"zt_sample_libraries_file_url\" ON \"sample_libraries\" (\"file_url\")",
        "CREATE INDEX IF NOT EXISTS \"zt_presets_file_url\" ON \"presets\" (\"file_url\")",
        "CREATE INDEX IF NOT EXISTS \"zt_search_index_kind_path\" ON \"search_index\" (\"search_index\", \"is_preset\", \"path\")",
        "CREATE INDEX IF NOT EXISTS \"zt_search_index_path\" ON \"search_index\" (\"path\")",
    };
}

ZTDatabaseStorage::ZTDatabaseStorage (std::string utf8Path)
    : path (std::move (utf8Path)),
      tables (declareSchemaVersion(), declareSampleLibraries(), declarePresets(), declareProducts(),
              declareTempDirectories(), declareSearchIndex(), declareSettings())
{
}

// If making the connection throws, the pointer stays null and the next call tries again.
ZTSqlConnection& ZTDatabaseStorage::getConnection()
{
    if (connection == nullptr)
        connection = std::make_unique<ZTSqlConnection> (path);

    return *connection;
}

// The pointers are borrowed, not owned, and come in the order the tables are declared.
std::vector<const ZTSqlTableShape*> ZTDatabaseStorage::getTableShapes() const
{
    return std::apply ([] (const auto&... t) { return std::vector<const ZTSqlTableShape*> { &t.getShape()... }; }, tables);
}

// Either every table change, index and write of the callback is kept, or none is; a failure
// reaches the caller as the original exception.
ZTDatabaseStorage::Outcomes ZTDatabaseStorage::syncSchema (const std::function<void (const Outcomes&)>& afterSyncInSameTransaction)
{
    auto& db = getConnection();
    Outcomes outcomes;

    // An immediate transaction takes the write lock before any table is examined, so no other
    // instance can change the schema between the look and the change. It begins outside the try
    // block: if it fails, there is nothing to roll back.
    db.beginImmediateTransaction();

    try
    {
        auto shapes = getTableShapes();

        for (auto shape = shapes.rbegin(); shape != shapes.rend(); ++shape)
            outcomes[(*shape)->getName()] = ZTSchemaSync::syncTable (db, **shape);

        // Must follow the tables, which the statements name. SQLite drops a table's indexes along
        // with it, so a recreated table gets them back here.
        createQueryIndexes();

        // Runs before the commit so that rows written back to a recreated table are saved together
        // with it; if the callback throws, the old table returns with its rows.
        if (afterSyncInSameTransaction)
            afterSyncInSameTransaction (outcomes);

        db.commit();
    }
    catch (...)
    {
        db.rollback();
        throw;
    }

    return outcomes;
}

void ZTDatabaseStorage::createQueryIndexes()
{
    // IF NOT EXISTS lets this run at every sync without failing on indexes already there.
    for (auto* statement : queryIndexStatements)
        getConnection().execute (statement);
}

// A batch only speeds a walk up: when its transaction cannot be started or committed (another
// instance holding the file past the busy timeout), the statements simply commit one by one and
// report their own failures.
void ZTDatabaseStorage::beginBatch() noexcept
{
    // Only the step from 0 to 1 starts a transaction; a nested batch just raises the count. The
    // count rises even when the start fails, so each begin still pairs with one `endBatch`.
    if (batchDepth++ == 0)
        startBatchTransaction();
}

bool ZTDatabaseStorage::pauseBatchIfDue() noexcept
{
    // The unsigned subtraction stays right when the 32-bit counter wraps: started at 4294967290
    // and now at 10, it gives 16 milliseconds.
    if (batchDepth == 0 || batchPaused
        || juce::Time::getMillisecondCounter() - batchStartedAt < (juce::uint32) batchMilliseconds)
        return false;

    try
    {
        commitBatchIfOpen();
    }
    catch (...)
    {
        return false; // still open: the next step tries to commit again
    }

    // True tells the caller that the file is free for other instances and that `resumeBatch` must
    // follow; until then, statements commit singly.
    batchPaused = true;
    return true;
}

void ZTDatabaseStorage::resumeBatch() noexcept
{
    // Also covers a batch that ended during the pause: `endBatch` has cleared the mark, so no
    // transaction is started that nobody would close.
    if (! batchPaused)
        return;

    batchPaused = false;

    if (batchDepth > 0)
        startBatchTransaction();
}

void ZTDatabaseStorage::endBatch() noexcept
{
    // A call without a batch returns before the decrement, so the depth never falls below 0. With
    // two batches nested, the inner end takes 2 to 1 and returns; the outer takes 1 to 0 and
    // commits.
    if (batchDepth == 0 || --batchDepth > 0)
        return;

    batchPaused = false;

    try
    {
        commitBatchIfOpen();
    }
    catch (...)
    {
        // No later step will retry the commit, and a transaction left open would keep the file
        // locked for other instances. The connection exists here, because `commitBatchIfOpen` can
        // throw only after finding one.
        connection->rollback();
    }
}

void ZTDatabaseStorage::startBatchTransaction() noexcept
{
    // Set before the attempt, so each start, even a failed one, gets a full interval before the
    // next pause is due.
    batchStartedAt = juce::Time::getMillisecondCounter();

    try
    {
        // SQLite refuses a BEGIN inside a transaction, so one already open is taken over as the
        // batch's own.
        if (! getConnection().isInTransaction())
            getConnection().beginImmediateTransaction();
    }
    catch (...)
    {
    }
}

// Lets a failed commit throw, because its callers differ: `pauseBatchIfDue` keeps the transaction
// for another try, `endBatch` rolls it back.
void ZTDatabaseStorage::commitBatchIfOpen()
{
    // A failed statement of another caller may have rolled the transaction back already.
    if (connection != nullptr && connection->isInTransaction())
        connection->commit();
}

std::unique_ptr<ZTDatabaseStorage> makeDatabaseStorage (const std::string& utf8Path)
{
    // Only the table declarations are built here; a path that cannot be opened shows up at the
    // first `getConnection`.
    return std::make_unique<ZTDatabaseStorage> (utf8Path);
}
