// The database file that a first start creates: its tables, their stored creation statements
// (existing files hold exactly this text) and what a second start changes (nothing).

#include "ZTDatabaseTestSupport.h"

#include "database/ZTDatabaseStorage.h"
#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
    // The comparison covers the whole text that SQLite keeps in sqlite_master, so a changed space,
    // quote or column order counts as a difference. The sqlite_sequence table, which SQLite adds
    // itself for AUTOINCREMENT, is absent here because storedTableStatements filters it out.
    const std::map<std::string, std::string> expectedStatements {
        { "schema_version", R"(CREATE TABLE "schema_version" ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "version" INTEGER NOT NULL))" },
        { "sample_libraries", R"(CREATE TABLE "sample_libraries" ("sample_library_id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" TEXT NOT NULL, "file_url" TEXT NOT NULL, "product_id" TEXT NOT NULL, "cover_art_url" TEXT NOT NULL, "apple_bookmark" TEXT NOT NULL, "is_favorite" INTEGER DEFAULT (0) NOT NULL, "version" TEXT NOT NULL))" },
        { "presets", R"(CREATE TABLE "presets" ("preset_id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "sample_library_id" INTEGER DEFAULT (-1) NOT NULL, "name" TEXT NOT NULL, "file_url" TEXT NOT NULL, "product_id" TEXT NOT NULL, "cover_art_url" TEXT NOT NULL, "apple_bookmark" TEXT NOT NULL, "is_favorite" INTEGER DEFAULT (0) NOT NULL))" },
        { "products", R"(CREATE TABLE "products" ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "product_id" INTEGER UNIQUE NOT NULL, "name" TEXT NOT NULL, "short_description" TEXT NOT NULL, "long_description" TEXT NOT NULL, "cover_art_url" TEXT NOT NULL, "price" REAL NOT NULL, "publisher_name" TEXT NOT NULL, "publisher_id" INTEGER NOT NULL, "release_date" INTEGER NOT NULL, "online_url" TEXT NOT NULL, "latest_version" TEXT NOT NULL, "downloaded_version" TEXT NOT NULL, "for_patrons_only" INTEGER DEFAULT (0) NOT NULL, "installation_directory" TEXT NOT NULL, "preserve_archive_hierarchy" INTEGER DEFAULT (0) NOT NULL, "sort_order" INTEGER DEFAULT (0) NOT NULL))" },
        { "temp_directories", R"(CREATE TABLE "temp_directories" ("temp_directory_id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "path" TEXT NOT NULL, "created_at" INTEGER NOT NULL))" },
        { "search_index", R"(CREATE TABLE "search_index" ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "search_index" INTEGER DEFAULT (0) NOT NULL, "path" TEXT NOT NULL, "name" TEXT NOT NULL, "is_preset" INTEGER DEFAULT (0) NOT NULL))" },
        { "settings", R"(CREATE TABLE "settings" ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" TEXT NOT NULL, "value" TEXT NOT NULL))" },
    };

    // Comparing whole files instead of rows also shows a write that leaves the rows equal, for
    // example one that only raises the change counter in the SQLite header.
    juce::MemoryBlock fileBytes (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }
}

TEST (ZTDatabaseSchema, StorageDeclaresTheSevenTablesInOrder)
{
    auto storage = makeDatabaseStorage ("/nonexistent/never-opened.db");

    std::vector<std::string> names;
    for (auto* shape : storage->getTableShapes())
        names.push_back (shape->getName());

    // The vector keeps the order of declaration, which expectedStatements cannot check because a
    // map sorts by name.
    EXPECT_EQ (names, (std::vector<std::string> { "schema_version", "sample_libraries", "presets", "products",
                                                   "temp_directories", "search_index", "settings" }));
    EXPECT_FALSE (juce::File ("/nonexistent/never-opened.db").exists()) << "making the storage touches no file";
}

TEST (ZTDatabaseSchema, FirstStartCreatesEveryTableWithItsExactStatement)
{
    // The home must stand before the database is made, because the database file lies below it.
    // The log watch must also come first, so that the lines written while opening count as new.
    ZTScopedTemporaryHome home;
    ZTTestDatabaseOwner owner;
    const ZTLogWatch log;

    ZTDatabase database (&owner);
    const auto file = home.getAppDataFolder().getChildFile ("Quenfold/Zentaro/SampleLibrary.db");

    // This check has to be fatal: the queries below use sqlite3_open, which would create a missing
    // file and hide that the start had made none.
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (ZTDatabase::getDatabaseFile(), file);
    EXPECT_TRUE (database.isUsable());
    // Map equality works both ways, so an extra table fails the test just as a missing or altered
    // one does.
    EXPECT_EQ (storedTableStatements (file), expectedStatements);

    // Both reads of the first start fail on the missing tables and say which.
    EXPECT_EQ (log.countLinesContaining ("SQLite error: no such table: sample_libraries"), 1);
    EXPECT_EQ (log.countLinesContaining ("SQLite error: no such table: products"), 1);

    for (auto& [table, statement] : expectedStatements)
    {
        EXPECT_EQ (querySqlValue (file, "SELECT count(*) FROM \"" + table + "\""), "0") << table;

        // The quotes around notnull are needed because NOTNULL is an SQLite keyword. Each row
        // holds a column name and a flag, "1" when the column refuses NULL.
        for (auto& column : querySql (file, "SELECT name, \"notnull\" FROM pragma_table_info('" + table + "')"))
            EXPECT_EQ (column[1], "1") << table << "." << column[0] << " must be NOT NULL";
    }
}

TEST (ZTDatabaseSchema, KeysAreAssignedOnceAndOnlyProductNumbersAreUnique)
{
    ZTScopedTemporaryHome home;
    ZTTestDatabaseOwner owner;
    { ZTDatabase database (&owner); }
    const auto file = ZTDatabase::getDatabaseFile();

    // The database object above is already closed. This storage works on the same file directly,
    // so the constraints are tested without going through the methods of ZTDatabase.
    auto storage = makeDatabaseStorage (file.getFullPathName().toStdString());

    ZTDatabase::ProductRow product;
    product.productId = 42;
    EXPECT_GE (storage->insert (product), 0);
    // The second row repeats product number 42, which the UNIQUE constraint on product_id rejects.
    EXPECT_THROW (storage->insert (product), ZTSqlError);

    ZTDatabase::SampleLibraryRow library;
    library.fileUrl = juce::URL ("file:///libs/same");
    library.productId = "7";
    const auto first = storage->insert (library);
    const auto second = storage->insert (library);
    EXPECT_GT (second, first) << "a second library with the same URL and product id is allowed";

    storage->removeByKey<ZTDatabase::SampleLibraryRow> (second);
    // AUTOINCREMENT makes the difference here. With keys 1 and 2 and row 2 deleted, a plain
    // integer key would take the highest remaining key plus one and return 2 again, while the
    // stored counter remembers 2 and gives 3.
    EXPECT_GT (storage->insert (library), second) << "the key of a deleted row is never handed out again";
}

TEST (ZTDatabaseSchema, SecondStartChangesNothing)
{
    ZTScopedTemporaryHome home;
    ZTTestDatabaseOwner owner;
    const auto file = ZTDatabase::getDatabaseFile();

    {
        ZTDatabase database (&owner);
        // This row gives the second start some content to preserve, so the test does not compare
        // empty tables only.
        EXPECT_TRUE (database.addOrUpdateTempDirectory ("/tmp/Zentaro/temp_1"));
        EXPECT_TRUE (database.open()) << "a second open of an opened object";
    }

    // The bytes are read after the block has destroyed the first database, so nothing that object
    // writes while closing can be mistaken for a change by the second start.
    const auto before = fileBytes (file);

    {
        const ZTLogWatch log;
        ZTDatabase database (&owner);
        EXPECT_TRUE (database.isUsable());
        // No new line at all is allowed, so the missing-table errors of a first start must not
        // appear again.
        EXPECT_TRUE (log.getNewLines().isEmpty()) << log.getNewLines().joinIntoString ("\n");
    }

    EXPECT_TRUE (fileBytes (file) == before) << "the second start wrote to the file";
    EXPECT_EQ (storedTableStatements (file), expectedStatements);
}
