#pragma once

#include "database/ZTSqlStatement.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

struct sqlite3;

/**
    One open SQLite connection to a database file, with a cache of prepared statements.

    The file is opened read-write and created when missing. Several program instances share one
    database file, so every connection waits up to `busyTimeoutMilliseconds` for a lock that
    another connection holds instead of failing at once.

    The connection has no lock of its own: its owner serialises all use of it. Every failure
    raises a `ZTSqlError` with SQLite's message.
*/
class ZTSqlConnection
{
public:
    static constexpr int busyTimeoutMilliseconds = 5000;

    explicit ZTSqlConnection (const std::string& utf8Path);
    ~ZTSqlConnection();

    ZTSqlConnection (const ZTSqlConnection&) = delete;
    ZTSqlConnection& operator= (const ZTSqlConnection&) = delete;

    /** A prepared statement for fixed SQL text; statements are cached by their text. */
    ZTSqlStatement prepare (const std::string& sql);

    /** Prepares and runs a statement that returns no rows. */
    void execute (const std::string& sql);

    long long getLastInsertRowId() const;
    int getChangeCount() const;

    /** True while an explicit transaction is open on this connection. */
    bool isInTransaction() const;

    /** BEGIN IMMEDIATE: takes the write lock at once, so the transaction cannot meet another
        writer halfway and fail without waiting. */
    void beginImmediateTransaction();
    void commit();
    void rollback() noexcept;

private:
    friend class ZTSqlStatement;
    void giveBack (std::string sql, struct sqlite3_stmt* statement) noexcept;
    static int waitForLock (void* context, int attempt);

    sqlite3* db = nullptr;
    std::multimap<std::string, struct sqlite3_stmt*> idleStatements;
    std::chrono::steady_clock::time_point waitingSince;
};
