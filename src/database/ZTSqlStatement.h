#pragma once

#include <cstdint>
#include <string>

struct sqlite3_stmt;
class ZTSqlConnection;

/**
    One prepared SQL statement of a `ZTSqlConnection`, with bound parameters and typed column
    reads. Values only ever reach SQLite as bound parameters; the SQL text itself is fixed by the
    code that prepares it.

    Parameter indices start at 1 and column indices at 0, as in SQLite. The statement is
    borrowed from its connection's cache and handed back, reset and unbound, when it goes; it
    must not outlive the connection. Every failure raises a `ZTSqlError` with SQLite's message.
*/
class ZTSqlStatement
{
public:
    ZTSqlStatement (ZTSqlConnection& owner, sqlite3_stmt* statement, std::string sqlText) noexcept;
    ~ZTSqlStatement();

    ZTSqlStatement (ZTSqlStatement&& other) noexcept;
    ZTSqlStatement& operator= (ZTSqlStatement&&) = delete;
    ZTSqlStatement (const ZTSqlStatement&) = delete;
    ZTSqlStatement& operator= (const ZTSqlStatement&) = delete;

    void bind (int index, int value);
    void bind (int index, long long value);
    void bind (int index, double value);
    void bind (int index, const std::string& utf8Text);

    /** Advances to the next row: true when a row is ready, false once the statement is done. */
    bool step();

    /** Runs a statement that returns no rows; any result other than "done" is an error. */
    void run();

    /** Column reads of the current row. A stored NULL reads as 0 or as the empty text. */
    int getInt (int column) const;
    long long getInt64 (int column) const;
    double getDouble (int column) const;
    std::string getText (int column) const;
    bool isNull (int column) const;
    int getColumnCount() const;

private:
    [[noreturn]] void fail (int resultCode) const;

    ZTSqlConnection* connection;
    sqlite3_stmt* handle;
    std::string sql;
};
