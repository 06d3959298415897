#pragma once

#include "database/ZTDatabaseRows.h"
#include "database/ZTSchemaSync.h"
#include "database/ZTSqlConnection.h"
#include "database/ZTSqlError.h"
#include "database/ZTSqlTable.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

/**
    The typed storage of the sample-library database: the declarations of its seven tables
    (schema_version, sample_libraries, presets, products, temp_directories, search_index,
    settings, in that order), the file path and the connection to the file.

    Creating the storage does not touch the file; the first operation opens it. The connection
    then stays open until the storage goes: opening the file and reading its schema again for
    every statement would make a scan of thousands of presets crawl.

    Statements are typed by record: `select<PresetRow> (...)` reads every column of `presets`
    in declared order into records. Conditions, orderings and limits are fixed SQL text given by
    the caller with "?" placeholders; their values are bound by the caller's binder.

    The storage has no lock of its own: its owner (`ZTDatabase`) uses it only under its storage
    lock. Failures raise `ZTSqlError`.
*/
class ZTDatabaseStorage
{
public:
    using Outcomes = std::map<std::string, ZTSchemaSync::Outcome>;

    explicit ZTDatabaseStorage (std::string utf8Path);

    const std::string& getPath() const noexcept  { return path; }

    /** The connection, opened on first use. */
    ZTSqlConnection& getConnection();

    template <typename Record>
    const ZTSqlTable<Record>& table() const      { return std::get<ZTSqlTable<Record>> (tables); }

    /** The shapes of the seven tables, in declaration order. */
    std::vector<const ZTSqlTableShape*> getTableShapes() const;

    /** Rows chosen by a fixed tail ("WHERE ... ORDER BY ... LIMIT ..."), parameters bound by
        `bindParameters (statement)`. */
    template <typename Record, typename Binder>
    std::vector<Record> select (const std::string& tail, Binder&& bindParameters)
    {
        const auto& t = table<Record>();
        auto statement = getConnection().prepare (t.getSelectSql (tail));
        bindParameters (statement);

        std::vector<Record> rows;

        while (statement.step())
            rows.push_back (t.readRow (statement));

        return rows;
    }

    template <typename Record>
    std::vector<Record> select (const std::string& tail = {})
    {
        return select<Record> (tail, [] (ZTSqlStatement&) {});
    }

    /** The row with that key, or none. */
    template <typename Record>
    std::optional<Record> find (int key)
    {
        const auto& t = table<Record>();
        auto statement = getConnection().prepare (t.getSelectByKeySql());
        statement.bind (1, key);

        if (! statement.step())
            return std::nullopt;

        return t.readRow (statement);
    }

    /** The row with that key; a key without a row raises the error "Not found". */
    template <typename Record>
    Record get (int key)
    {
        if (auto row = find<Record> (key))
            return *row;

        throw ZTSqlError (ZTSqlError::notFoundText);
    }

    /** Inserts every column but the key and returns the key SQLite assigned. */
    template <typename Record>
    int insert (const Record& record)
    {
        auto& connection = getConnection();
        auto statement = connection.prepare (table<Record>().getInsertSql());
        table<Record>().bindValues (statement, record);
        statement.run();
        return (int) connection.getLastInsertRowId();
    }

    /** Writes every column of the row with the record's key. */
    template <typename Record>
    void update (const Record& record)
    {
        auto statement = getConnection().prepare (table<Record>().getUpdateSql());
        table<Record>().bindValuesAndKey (statement, record);
        statement.run();
    }

    template <typename Record>
    void removeByKey (int key)
    {
        auto statement = getConnection().prepare (table<Record>().getDeleteByKeySql());
        statement.bind (1, key);
        statement.run();
    }

    /** Runs fixed SQL that returns no rows, with bound parameters. */
    template <typename Binder>
    void execute (const std::string& sql, Binder&& bindParameters)
    {
        auto statement = getConnection().prepare (sql);
        bindParameters (statement);
        statement.run();
    }

    /** Brings every stored table in line with its declaration, from the last declared table to
        the first, as one transaction (another instance opening the same file at the same time
        waits instead of meeting a half-migrated file), then creates the look-up indexes. */
    Outcomes syncSchema (const std::function<void (const Outcomes&)>& afterSyncInSameTransaction = {});

    /** The indexes the look-ups by file URL and the search-index steps need. They are separate
        objects of the file: the tables stay exactly as declared. */
    void createQueryIndexes();

    /** Groups the statements of a long walk into transactions of at most
        `batchMilliseconds`, so that thousands of writes do not each wait for their own commit.
        Batches nest; statements of other callers made meanwhile join the open transaction.

        Between two transactions the walk pauses (`pauseBatchIfDue`, then `resumeBatch`) so that
        another instance waiting to write gets the file: without the gap a long walk would take
        the lock again at once and could keep the other instance waiting past its busy timeout. */
    void beginBatch() noexcept;
    bool pauseBatchIfDue() noexcept;
    void resumeBatch() noexcept;
    void endBatch() noexcept;

    static constexpr int batchMilliseconds = 100;

private:
    void startBatchTransaction() noexcept;
    void commitBatchIfOpen();

    std::string path;
    std::unique_ptr<ZTSqlConnection> connection;

    std::tuple<ZTSqlTable<ZTDatabaseRows::SchemaVersionRow>,
               ZTSqlTable<ZTDatabaseRows::SampleLibraryRow>,
               ZTSqlTable<ZTDatabaseRows::PresetRow>,
               ZTSqlTable<ZTDatabaseRows::ProductRow>,
               ZTSqlTable<ZTDatabaseRows::TempDirectoryRow>,
               ZTSqlTable<ZTDatabaseRows::SearchIndexRow>,
               ZTSqlTable<ZTDatabaseRows::SettingRow>> tables;

    int batchDepth = 0;
    bool batchPaused = false;
    juce::uint32 batchStartedAt = 0;
};

/** The storage over the database file at that path (UTF-8); the file is not touched yet. */
std::unique_ptr<ZTDatabaseStorage> makeDatabaseStorage (const std::string& utf8Path);
