#include "database/ZTSqlConnection.h"

#include "database/ZTSqlError.h"

#include <sqlite3.h>

#include <thread>

ZTSqlConnection::ZTSqlConnection (const std::string& utf8Path)
{
    auto rc = sqlite3_open_v2 (utf8Path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);

    if (rc != SQLITE_OK)
    {
        std::string message = db != nullptr ? sqlite3_errmsg (db) : sqlite3_errstr (rc);
        sqlite3_close (db);
        db = nullptr;
        throw ZTSqlError (rc, message);
    }

    sqlite3_busy_handler (db, waitForLock, this);

    // A double-quoted name that matches no column must be an error, not a string literal:
    // reading a table that lacks a declared column has to fail rather than return the
    // column's name as its value.
    sqlite3_db_config (db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
}

// SQLite's own busy timeout sleeps longer and longer between its looks (up to 100 ms), so a
// connection that writes in quick succession can keep another one waiting until it gives up.
// Looking every millisecond lets the waiting connection in at the first gap.
int ZTSqlConnection::waitForLock (void* context, int attempt)
{
    auto& connection = *static_cast<ZTSqlConnection*> (context);
    const auto now = std::chrono::steady_clock::now();

    if (attempt == 0)
        connection.waitingSince = now;

    if (now - connection.waitingSince >= std::chrono::milliseconds (busyTimeoutMilliseconds))
        return 0;

    std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return 1;
}

ZTSqlConnection::~ZTSqlConnection()
{
    for (auto& idle : idleStatements)
        sqlite3_finalize (idle.second);

    sqlite3_close (db);
}

ZTSqlStatement ZTSqlConnection::prepare (const std::string& sql)
{
    if (auto idle = idleStatements.find (sql); idle != idleStatements.end())
    {
        auto* statement = idle->second;
        idleStatements.erase (idle);
        return ZTSqlStatement (*this, statement, sql);
    }

    sqlite3_stmt* statement = nullptr;
    auto rc = sqlite3_prepare_v3 (db, sql.c_str(), (int) sql.size(), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);

    if (rc != SQLITE_OK)
        throw ZTSqlError (rc, sqlite3_errmsg (db));

    if (statement == nullptr)
        throw ZTSqlError (SQLITE_MISUSE, "Empty SQL statement");

    return ZTSqlStatement (*this, statement, sql);
}

void ZTSqlConnection::giveBack (std::string sql, sqlite3_stmt* statement) noexcept
{
    sqlite3_reset (statement);
    sqlite3_clear_bindings (statement);

    try
    {
        idleStatements.emplace (std::move (sql), statement);
    }
    catch (...)
    {
        sqlite3_finalize (statement);
    }
}

void ZTSqlConnection::execute (const std::string& sql)
{
    prepare (sql).run();
}

long long ZTSqlConnection::getLastInsertRowId() const   { return (long long) sqlite3_last_insert_rowid (db); }
int ZTSqlConnection::getChangeCount() const                { return sqlite3_changes (db); }
bool ZTSqlConnection::isInTransaction() const              { return sqlite3_get_autocommit (db) == 0; }

void ZTSqlConnection::beginImmediateTransaction()   { execute ("BEGIN IMMEDIATE"); }
void ZTSqlConnection::commit()                      { execute ("COMMIT"); }

void ZTSqlConnection::rollback() noexcept
{
    if (isInTransaction())
        sqlite3_exec (db, "ROLLBACK", nullptr, nullptr, nullptr);
}
