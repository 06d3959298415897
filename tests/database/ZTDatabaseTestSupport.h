#pragma once

// Helpers of the database tests: plain SQL on a database file, the log lines written since a
// point, and an owner that names a library folder.

#include "database/ZTDatabase.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

/** Runs one or more SQL statements on the file with SQLite directly. */
void runSql (const juce::File& databaseFile, const std::string& sql);

/** Every row of a query, each column as text ("NULL" for a stored NULL). */
std::vector<std::vector<std::string>> querySql (const juce::File& databaseFile, const std::string& sql);

/** The first column of the first row of a query, or "" when there is none. */
std::string querySqlValue (const juce::File& databaseFile, const std::string& sql);

/** The CREATE TABLE text of every stored table, keyed by table name. */
std::map<std::string, std::string> storedTableStatements (const juce::File& databaseFile);

/** The lines the process log has written since the watch was made, oldest first. */
class ZTLogWatch
{
public:
    ZTLogWatch();

    juce::StringArray getNewLines() const;
    int countLinesContaining (const juce::String& text) const;

private:
    juce::String marker;
};

/** An owner whose library folder the test chooses. */
class ZTTestDatabaseOwner : public ZTDatabase::Owner
{
public:
    explicit ZTTestDatabaseOwner (juce::File folder = {}) : libraryFolder (std::move (folder)) {}

    juce::File getSampleLibraryFolder() override { return libraryFolder; }

    juce::File libraryFolder;
};
