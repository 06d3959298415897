/*
 * Wraps one SQLite statement handle: values are bound, the statement is stepped, columns are read
 * from the current row, and the destructor hands the handle back to the connection for reuse.
 * Failing binds and steps all end in one function that throws with the connection's message.
 */
#include "database/ZTSqlStatement.h"

#include "database/ZTSqlConnection.h"
#include "database/ZTSqlError.h"

#include <sqlite3.h>

ZTSqlStatement::ZTSqlStatement (ZTSqlConnection& owner, sqlite3_stmt* statement, std::string sqlText) noexcept
    : connection (&owner), handle (statement), sql (std::move (sqlText))
{
}

ZTSqlStatement::ZTSqlStatement (ZTSqlStatement&& other) noexcept
    : connection (other.connection), handle (other.handle), sql (std::move (other.sql))
{
    // Without this, both objects would give the same handle back and the cache would hold it
    // twice.
    other.handle = nullptr;
}

ZTSqlStatement::~ZTSqlStatement()
{
    // The SQL text goes along because it is the key under which the cache files the statement.
    if (handle != nullptr)
        connection->giveBack (std::move (sql), handle);
}

void ZTSqlStatement::fail (int resultCode) const
{
    // SQLite keeps only the latest message per connection, so it is read before any further call.
    throw ZTSqlError (resultCode, sqlite3_errmsg (sqlite3_db_handle (handle)));
}

void ZTSqlStatement::bind (int index, int value)
{
    if (auto rc = sqlite3_bind_int (handle, index, value); rc != SQLITE_OK)
        fail (rc);
}

void ZTSqlStatement::bind (int index, long long value)
{
    if (auto rc = sqlite3_bind_int64 (handle, index, (sqlite3_int64) value); rc != SQLITE_OK)
        fail (rc);
}

void ZTSqlStatement::bind (int index, double value)
{
    if (auto rc = sqlite3_bind_double (handle, index, value); rc != SQLITE_OK)
        fail (rc);
}

void ZTSqlStatement::bind (int index, const std::string& utf8Text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's string may go before
    // the statement runs.
    if (auto rc = sqlite3_bind_text (handle, index, utf8Text.data(), (int) utf8Text.size(), SQLITE_TRANSIENT);
        rc != SQLITE_OK)
        fail (rc);
}

bool ZTSqlStatement::step()
{
    auto rc = sqlite3_step (handle);

    if (rc == SQLITE_ROW)
        return true;

    if (rc == SQLITE_DONE)
        return false;

    fail (rc);
}

void ZTSqlStatement::run()
{
    if (auto rc = sqlite3_step (handle); rc != SQLITE_DONE)
    {
        // A row is no SQLite failure and has no error message, so the SQL text is reported
        // instead.
        if (rc == SQLITE_ROW)
            throw ZTSqlError (SQLITE_MISUSE, "A statement expected to change rows returned a row: " + sql);

        fail (rc);
    }
}

int ZTSqlStatement::getInt (int column) const               { return sqlite3_column_int (handle, column); }
long long ZTSqlStatement::getInt64 (int column) const    { return sqlite3_column_int64 (handle, column); }
double ZTSqlStatement::getDouble (int column) const         { return sqlite3_column_double (handle, column); }
bool ZTSqlStatement::isNull (int column) const              { return sqlite3_column_type (handle, column) == SQLITE_NULL; }
int ZTSqlStatement::getColumnCount() const                  { return sqlite3_column_count (handle); }

std::string ZTSqlStatement::getText (int column) const
{
    auto* text = reinterpret_cast<const char*> (sqlite3_column_text (handle, column));

    if (text == nullptr)
        return {};

    // The byte count is asked for after the text, since fetching the text may convert the value.
    // It also keeps embedded zero characters.
    return std::string (text, (size_t) sqlite3_column_bytes (handle, column));
}
