// What the synchronisation decides for each way a stored table can differ from its declaration.

#include "ZTDatabaseTestSupport.h"

#include "database/ZTSchemaSync.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

using Outcome = ZTSchemaSync::Outcome;

namespace
{
    // The defaults describe a required column: NOT NULL and no default value. A call with just a
    // name and a type, as for "name", therefore declares a column that cannot be filled in for
    // rows already stored.
    ZTSqlTableShape::Column column (std::string name, ZTSqlTableShape::Type type, std::string defaultValue = {},
                                    bool notNull = true)
    {
        ZTSqlTableShape::Column c;
        c.name = std::move (name);
        c.type = type;
        c.defaultValue = std::move (defaultValue);
        c.notNull = notNull;
        return c;
    }

    // Holds one column of each sort the cases tell apart: the key, a required one (name), one with
    // a default (count) and a nullable one (note). The stored tables below each vary one or two of
    // these, so a change here needs the SQL of every case changed with it.
    ZTSqlTableShape declaredItems()
    {
        auto key = column ("id", ZTSqlTableShape::Type::integer);
        key.primaryKey = true;
        return ZTSqlTableShape ("items", { key,
                                           column ("name", ZTSqlTableShape::Type::text),
                                           column ("count", ZTSqlTableShape::Type::integer, "0"),
                                           column ("note", ZTSqlTableShape::Type::text, {}, false) });
    }
}

TEST (ZTSchemaSync, EachDifferenceHasItsOutcome)
{
    struct Case
    {
        const char* what;
        std::string stored;       // empty: no table
        std::string insert;       // the row the stored table holds
        Outcome expected;
        std::string rowsAfter;    // "id:name" of the rows after the synchronisation
    };

    // Serves twice: as the stored table of the "same table" case, and as the text that
    // sqlite_master must hold after the table was rebuilt.
    const std::string declared = declaredItems().getCreateStatement();
    // Column types, the value of a default and letter case do not count as differences: count as
    // TEXT DEFAULT (7) is still in sync. Losing NOT NULL, the default or the key does count. A
    // missing column can be added if it has a default or allows NULL. Where name is missing, the
    // stored row has no value for it, so that is the one case in which a row is lost; the other
    // recreated tables keep "1:a".
    const Case cases[] = {
        { "no table", "",
          "", Outcome::newTableCreated, "" },
        { "same table", declared,
          "INSERT INTO items (id, name, count) VALUES (1, 'a', 5)", Outcome::alreadyInSync, "1:a" },
        { "same columns, other types", R"(CREATE TABLE items ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" BLOB NOT NULL, "count" TEXT DEFAULT (7) NOT NULL, "note" INTEGER))",
          "INSERT INTO items (id, name, count) VALUES (1, 'a', 5)", Outcome::alreadyInSync, "1:a" },
        { "further column", R"(CREATE TABLE items ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" TEXT NOT NULL, "count" INTEGER DEFAULT (0) NOT NULL, "note" TEXT, "old" TEXT))",
          "INSERT INTO items (id, name, count) VALUES (1, 'a', 5)", Outcome::oldColumnsRemoved, "1:a" },
        { "missing column with default", R"(CREATE TABLE items ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" TEXT NOT NULL, "note" TEXT))",
          "INSERT INTO items (id, name) VALUES (1, 'a')", Outcome::newColumnsAdded, "1:a" },
        { "missing nullable column", R"(CREATE TABLE items ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" TEXT NOT NULL, "count" INTEGER DEFAULT (0) NOT NULL))",
          "INSERT INTO items (id, name, count) VALUES (1, 'a', 5)", Outcome::newColumnsAdded, "1:a" },
        { "missing column with default and a further one", R"(CREATE TABLE items ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" TEXT NOT NULL, "note" TEXT, "old" TEXT))",
          "INSERT INTO items (id, name) VALUES (1, 'a')", Outcome::newColumnsAddedAndOldColumnsRemoved, "1:a" },
        { "missing required column", R"(CREATE TABLE items ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "count" INTEGER DEFAULT (0) NOT NULL, "note" TEXT))",
          "INSERT INTO items (id, count) VALUES (1, 5)", Outcome::droppedAndRecreated, "" },
        { "column that lost NOT NULL", R"(CREATE TABLE items ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" TEXT, "count" INTEGER DEFAULT (0) NOT NULL, "note" TEXT))",
          "INSERT INTO items (id, name, count) VALUES (1, 'a', 5)", Outcome::droppedAndRecreated, "1:a" },
        { "column that lost its default", R"(CREATE TABLE items ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" TEXT NOT NULL, "count" INTEGER NOT NULL, "note" TEXT))",
          "INSERT INTO items (id, name, count) VALUES (1, 'a', 5)", Outcome::droppedAndRecreated, "1:a" },
        { "other primary key", R"(CREATE TABLE items ("id" INTEGER NOT NULL, "name" TEXT NOT NULL PRIMARY KEY, "count" INTEGER DEFAULT (0) NOT NULL, "note" TEXT))",
          "INSERT INTO items (id, name, count) VALUES (1, 'a', 5)", Outcome::droppedAndRecreated, "1:a" },
        { "column names in other letter case", R"(CREATE TABLE Items ("ID" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "Name" TEXT NOT NULL, "Count" INTEGER DEFAULT (0) NOT NULL, "Note" TEXT))",
          "INSERT INTO items (id, name) VALUES (1, 'a')", Outcome::alreadyInSync, "1:a" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new folder for each case, so that no table of the previous case is found in the file.
        ZTScopedTempFolder folder;
        const auto file = folder / "sync.db";

        // Without a stored table nothing is run beforehand, and the synchronisation starts on a
        // database that has no items table.
        if (! c.stored.empty())
            runSql (file, c.stored + ";" + c.insert);

        ZTSqlConnection connection (file.getFullPathName().toStdString());
        // Comparing the descriptions instead of the enum values makes a failure readable. The
        // std::string on one side has the texts compared by content, even where describe returns a
        // plain character pointer.
        EXPECT_EQ (ZTSchemaSync::describe (ZTSchemaSync::syncTable (connection, declaredItems())),
                   std::string (ZTSchemaSync::describe (c.expected)));

        // The pairs are joined without a separator, which is enough because each case stores one
        // row at most. No rows give an empty string.
        std::string rows;
        for (auto& row : querySql (file, "SELECT id, name FROM items"))
            rows += row[0] + ":" + row[1];
        EXPECT_EQ (rows, c.rowsAfter);

        // A table already in sync keeps the text it was created with, which may name other types
        // or letter case. A column added with ALTER TABLE stands at the end of the stored
        // statement, not at its declared place. For the remaining outcomes the stored statement
        // has to equal the declared one to the letter.
        if (c.expected != Outcome::alreadyInSync && c.expected != Outcome::newColumnsAdded)
        {
            EXPECT_EQ (querySqlValue (file, "SELECT sql FROM sqlite_master WHERE name = 'items'"), declared);
        }

        // Runs on the table as the first call left it, so an outcome that leaves any difference
        // behind shows up here, even if its rows were right.
        EXPECT_EQ (ZTSchemaSync::describe (ZTSchemaSync::syncTable (connection, declaredItems())),
                   std::string ("already in sync")) << "a second synchronisation finds nothing to do";
    }
}
