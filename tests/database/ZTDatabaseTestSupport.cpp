/*
 * Lets the tests inspect and prepare database files through the SQLite C API, independently of the
 * storage code they test. Each SQL helper opens its own connection and closes it before returning,
 * and the value and schema helpers are built on querySql. SQL errors are recorded as non-fatal
 * test failures, so the caller carries on with whatever was returned. The log watch writes a
 * marker into the shared process log and later reads back to it, so it must be made before the
 * action it observes.
 */
#include "ZTDatabaseTestSupport.h"

#include "foundation/ZTLog.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

namespace
{
    struct RawConnection
    {
        explicit RawConnection (const juce::File& file)
        {
            if (sqlite3_open (file.getFullPathName().toRawUTF8(), &db) != SQLITE_OK)
                ADD_FAILURE() << "cannot open " << file.getFullPathName();

            sqlite3_busy_timeout (db, 5000);
        }

        // SQLite refuses to close a connection that still has unfinalized statements, so querySql
        // must finalize first. Closing a null handle does nothing.
        ~RawConnection() { sqlite3_close (db); }

        sqlite3* db = nullptr;
    };
}

// Statements run in order up to the first error; those before it stay in effect unless the SQL
// opened a transaction.
void runSql (const juce::File& databaseFile, const std::string& sql)
{
    RawConnection connection (databaseFile);
    char* error = nullptr;

    if (sqlite3_exec (connection.db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
    {
        ADD_FAILURE() << "SQL failed: " << (error != nullptr ? error : "?") << "\n" << sql;
        sqlite3_free (error);
    }
}

std::vector<std::vector<std::string>> querySql (const juce::File& databaseFile, const std::string& sql)
{
    RawConnection connection (databaseFile);
    sqlite3_stmt* statement = nullptr;
    std::vector<std::vector<std::string>> rows;

    if (sqlite3_prepare_v2 (connection.db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    {
        ADD_FAILURE() << "SQL failed: " << sqlite3_errmsg (connection.db) << "\n" << sql;
        return rows;
    }

    while (sqlite3_step (statement) == SQLITE_ROW)
    {
        std::vector<std::string> row;

        for (int c = 0; c < sqlite3_column_count (statement); ++c)
        {
            // SQLite converts numbers to text here, so a REAL zero reads "0.0". The pointer lasts
            // only until the next step, hence the copy into a string.
            auto* text = reinterpret_cast<const char*> (sqlite3_column_text (statement, c));
            row.push_back (text != nullptr ? text : "NULL");
        }

        rows.push_back (row);
    }

    sqlite3_finalize (statement);
    return rows;
}

std::string querySqlValue (const juce::File& databaseFile, const std::string& sql)
{
    auto rows = querySql (databaseFile, sql);
    return rows.empty() || rows.front().empty() ? std::string() : rows.front().front();
}

std::map<std::string, std::string> storedTableStatements (const juce::File& databaseFile)
{
    std::map<std::string, std::string> statements;

    for (auto& row : querySql (databaseFile, "SELECT name, sql FROM sqlite_master WHERE type = 'table' "
                                             "AND name NOT LIKE 'sqlite_%'"))
        statements[row[0]] = row[1];

    return statements;
}

// The random UUID keeps the markers of several watches apart in the one log.
ZTLogWatch::ZTLogWatch()
    : marker ("log watch " + juce::Uuid().toString())
{
    ZTLog::getInstance()->log (ZTLog::levelAlwaysWritten, marker);
}

juce::StringArray ZTLogWatch::getNewLines() const
{
    juce::StringArray newer;

    for (auto& line : ZTLog::getInstance()->getLines()) // newest first
    {
        if (line.endsWith (marker))
            break;

        // Inserting at the front turns the order round: reading C, then B, gives B, C.
        newer.insert (0, line);
    }

    return newer;
}

int ZTLogWatch::countLinesContaining (const juce::String& text) const
{
    int count = 0;

    for (auto& line : getNewLines())
        if (line.contains (text))
            ++count;

    return count;
}
