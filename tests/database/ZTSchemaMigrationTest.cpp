// Opening database files written by other versions of the program: the stored tables are brought
// in line with the declared ones, keeping their rows wherever the declared columns allow it.

#include "ZTDatabaseTestSupport.h"

#include "database/ZTSchemaSync.h"
#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
    // This text serves twice: it creates files that are already in sync, and it is what a rebuilt
    // table must have as its stored statement.
    const std::string declaredLibraries = R"(CREATE TABLE "sample_libraries" ("sample_library_id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" TEXT NOT NULL, "file_url" TEXT NOT NULL, "product_id" TEXT NOT NULL, "cover_art_url" TEXT NOT NULL, "apple_bookmark" TEXT NOT NULL, "is_favorite" INTEGER DEFAULT (0) NOT NULL, "version" TEXT NOT NULL))";
    const std::string declaredProducts = R"(CREATE TABLE "products" ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "product_id" INTEGER UNIQUE NOT NULL, "name" TEXT NOT NULL, "short_description" TEXT NOT NULL, "long_description" TEXT NOT NULL, "cover_art_url" TEXT NOT NULL, "price" REAL NOT NULL, "publisher_name" TEXT NOT NULL, "publisher_id" INTEGER NOT NULL, "release_date" INTEGER NOT NULL, "online_url" TEXT NOT NULL, "latest_version" TEXT NOT NULL, "downloaded_version" TEXT NOT NULL, "for_patrons_only" INTEGER DEFAULT (0) NOT NULL, "installation_directory" TEXT NOT NULL, "preserve_archive_hierarchy" INTEGER DEFAULT (0) NOT NULL, "sort_order" INTEGER DEFAULT (0) NOT NULL))";

    // Libraries with the keys 3 and 8, written in the column set of the table the fixture made.
    const std::string insertTwoLibraries = R"(
        INSERT INTO sample_libraries (sample_library_id, name, file_url, product_id, cover_art_url, apple_bookmark, version)
            VALUES (3, 'Strings', 'file:///Libs/Strings', '', '', '0.', '1.0.0');
        INSERT INTO sample_libraries (sample_library_id, name, file_url, product_id, cover_art_url, apple_bookmark, version)
            VALUES (8, 'Pads', 'file:///Libs/Pads', '12', '', '0.', '2.1.0');)";

    // The fixed order makes the result comparable with twoLibraries. The gap between keys 3 and 8
    // matters, because rows that were renumbered on the way would come back as 1 and 2.
    const std::string keysAndNames = "SELECT sample_library_id, name FROM sample_libraries ORDER BY sample_library_id";
    const std::vector<std::vector<std::string>> twoLibraries { { "3", "Strings" }, { "8", "Pads" } };

    // The members are initialised from top to bottom, and the file path depends on the temporary
    // home, so home must stay first. The fixture makes no ZTDatabase: each test first writes its
    // old file and then constructs one, which runs the migration.
    struct MigrationTest : public ::testing::Test
    {
        ZTScopedTemporaryHome home;
        ZTTestDatabaseOwner owner;
        juce::File file = ZTDatabase::getDatabaseFile();

        // A products table whose price may be NULL, with rows given as (id, number, name, price).
        void writeProductsWithNullablePrice (const std::string& rows)
        {
            auto nullablePrice = declaredProducts;
            // The number 21 is the length of the searched text, "price" with its quotes followed
            // by REAL NOT NULL. If the declaration changes so that the text is not found, replace
            // throws std::out_of_range instead of quietly leaving the column as it was.
            nullablePrice.replace (nullablePrice.find ("\"price\" REAL NOT NULL"), 21, "\"price\" REAL");
            // The untyped helper table lets callers give four values per row, and the SELECT fills
            // in the rest, 17 values in the column order of products. It is dropped again so that
            // the migration does not meet a table of the fixture's own.
            runSql (file, nullablePrice + "; CREATE TABLE fixture (id, product_id, name, price); INSERT INTO fixture VALUES " + rows
                          + "; INSERT INTO products SELECT id, product_id, name, '', '', '', price, '', 1, 0, '', '1.0.0', '1.0.0', 0, '', 0, 0"
                            " FROM fixture; DROP TABLE fixture;");
        }
    };
}

TEST_F (MigrationTest, FileInSyncKeepsItsRowsAndKeys)
{
    runSql (file, declaredLibraries + ";" + declaredProducts + ";" + insertTwoLibraries
                  + "INSERT INTO products (id, product_id, name, short_description, long_description, cover_art_url, price,"
                    " publisher_name, publisher_id, release_date, online_url, latest_version, downloaded_version,"
                    " installation_directory) VALUES (4, 12, 'Pads', '', '', '', 9.5, '', 1, 0, '', '1.0.0', '1.0.0', '');");
    // The statements are recorded before the database is opened, so the checks below show that
    // neither table was given a new definition.
    const auto before = storedTableStatements (file);

    const ZTLogWatch log;
    ZTDatabase database (&owner);

    EXPECT_TRUE (database.isUsable());
    EXPECT_EQ (querySql (file, keysAndNames), twoLibraries);
    EXPECT_EQ (querySql (file, "SELECT id, product_id FROM products"), (std::vector<std::vector<std::string>> { { "4", "12" } }));
    EXPECT_EQ (storedTableStatements (file).at ("sample_libraries"), before.at ("sample_libraries"));
    EXPECT_EQ (storedTableStatements (file).at ("products"), before.at ("products"));
    // Both counts are equal only if every SQLite error line is about a missing table. Such lines
    // are tolerated, since this file holds just two of the seven tables, but any other error
    // raises only the first count.
    EXPECT_EQ (log.countLinesContaining ("SQLite error"), log.countLinesContaining ("SQLite error: no such table"))
        << log.getNewLines().joinIntoString ("\n");
}

TEST_F (MigrationTest, MissingColumnWithDefaultIsAddedInPlace)
{
    // This table lacks only is_favorite. The column is declared with DEFAULT (0), so existing rows
    // can receive a value although it is NOT NULL.
    runSql (file, R"(CREATE TABLE "sample_libraries" ("sample_library_id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" TEXT NOT NULL, "file_url" TEXT NOT NULL, "product_id" TEXT NOT NULL, "cover_art_url" TEXT NOT NULL, "apple_bookmark" TEXT NOT NULL, "version" TEXT NOT NULL);)"
                  + insertTwoLibraries);

    const ZTLogWatch log;
    ZTDatabase database (&owner);

    EXPECT_EQ (log.countLinesContaining ("SQLite error: no such column: is_favorite"), 1) << "the saved read fails";
    EXPECT_EQ (querySql (file, "SELECT sample_library_id, name, is_favorite FROM sample_libraries ORDER BY sample_library_id"),
               (std::vector<std::vector<std::string>> { { "3", "Strings", "0" }, { "8", "Pads", "0" } }))
        << "every library keeps its key, gets 0 and nothing is written back";

    const auto libraries = database.getAllSampleLibraries();
    // The size check is fatal because the lines below index into the list. The library with key 8
    // is expected first, and its stored text 2.1.0 must come back as the three numbers 2, 1 and 0.
    ASSERT_EQ (libraries.size(), 2);
    EXPECT_EQ (libraries[0].name, "Pads");
    EXPECT_EQ (libraries[0].version, (ZTVersionNumber { 2, 1, 0 }));
}

TEST_F (MigrationTest, MissingRequiredColumnEmptiesTheTable)
{
    // Here version is missing, which is NOT NULL and has no default, so there is no value the
    // existing row could take. Reading the declared columns also fails on this table, as in the
    // test above, so no saved row can be written back.
    runSql (file, R"(CREATE TABLE "sample_libraries" ("sample_library_id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" TEXT NOT NULL, "file_url" TEXT NOT NULL, "product_id" TEXT NOT NULL, "cover_art_url" TEXT NOT NULL, "apple_bookmark" TEXT NOT NULL, "is_favorite" INTEGER DEFAULT (0) NOT NULL);
                     INSERT INTO sample_libraries (name, file_url, product_id, cover_art_url, apple_bookmark, is_favorite)
                         VALUES ('Strings', 'file:///Libs/Strings', '', '', '0.', 1);)");

    ZTDatabase database (&owner);

    EXPECT_TRUE (database.isUsable());
    EXPECT_EQ (querySqlValue (file, "SELECT count(*) FROM sample_libraries"), "0");
    // Losing the rows is accepted in this case, but the table itself must end up exactly as
    // declared and the database usable.
    EXPECT_EQ (storedTableStatements (file).at ("sample_libraries"), declaredLibraries);
}

TEST_F (MigrationTest, ExtraColumnIsDroppedByCopyKeepingKeysAndCounter)
{
    // Row 20 is inserted and deleted again to push the AUTOINCREMENT counter to 20 while the
    // highest key still in the table is 8. Only a migration that carries the counter over, and not
    // just the rows, can pass the last check.
    runSql (file, R"(CREATE TABLE "sample_libraries" ("sample_library_id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" TEXT NOT NULL, "file_url" TEXT NOT NULL, "product_id" TEXT NOT NULL, "cover_art_url" TEXT NOT NULL, "apple_bookmark" TEXT NOT NULL, "is_favorite" INTEGER DEFAULT (0) NOT NULL, "version" TEXT NOT NULL, "legacy_rating" INTEGER);)"
                  + insertTwoLibraries
                  + "INSERT INTO sample_libraries (sample_library_id, name, file_url, product_id, cover_art_url, apple_bookmark, version)"
                    " VALUES (20, 'Gone', '', '', '', '0.', ''); DELETE FROM sample_libraries WHERE sample_library_id = 20;");

    const ZTLogWatch log;
    ZTDatabase database (&owner);

    EXPECT_EQ (querySql (file, keysAndNames), twoLibraries) << "nothing written back, keys kept";
    EXPECT_EQ (storedTableStatements (file).at ("sample_libraries"), declaredLibraries);
    // The table used for copying must be gone afterwards, whatever number its name ended with.
    EXPECT_EQ (querySqlValue (file, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%backup%'"), "0");
    EXPECT_EQ (log.countLinesContaining ("SQLite error"), log.countLinesContaining ("SQLite error: no such table"))
        << log.getNewLines().joinIntoString ("\n");

    runSql (file, "INSERT INTO sample_libraries (name, file_url, product_id, cover_art_url, apple_bookmark, version) VALUES ('New', '', '', '', '0.', '')");
    // The carried counter gives 20 + 1 = 21. A counter restarted from the copied rows would give 8
    // + 1 = 9.
    EXPECT_EQ (querySqlValue (file, "SELECT max(sample_library_id) FROM sample_libraries"), "21")
        << "a key used before the migration is not handed out again";
}

TEST_F (MigrationTest, TakenBackupNameMovesToTheNextNumber)
{
    // The extra legacy_rating column forces a copy, while the plain backup name already belongs to
    // an unrelated table whose content must survive.
    runSql (file, R"(CREATE TABLE "sample_libraries" ("sample_library_id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" TEXT NOT NULL, "file_url" TEXT NOT NULL, "product_id" TEXT NOT NULL, "cover_art_url" TEXT NOT NULL, "apple_bookmark" TEXT NOT NULL, "is_favorite" INTEGER DEFAULT (0) NOT NULL, "version" TEXT NOT NULL, "legacy_rating" INTEGER);
                     CREATE TABLE sample_libraries_backup (anything TEXT);
                     INSERT INTO sample_libraries_backup VALUES ('left alone');)"
                  + insertTwoLibraries);

    {
        // The block closes this connection before the database opens the same file for its
        // migration.
        ZTSqlConnection connection (file.getFullPathName().toStdString());
        // The plain name is taken, so the number 1 is appended. For presets nothing is in the way
        // and the name stays without a number, even though this file has no presets table.
        EXPECT_EQ (ZTSchemaSync::findFreeBackupName (connection, "sample_libraries"), "sample_libraries_backup1");
        EXPECT_EQ (ZTSchemaSync::findFreeBackupName (connection, "presets"), "presets_backup");
    }

    ZTDatabase database (&owner);

    EXPECT_EQ (querySql (file, keysAndNames), twoLibraries);
    EXPECT_EQ (querySqlValue (file, "SELECT anything FROM sample_libraries_backup"), "left alone");
    // The migration's own backup table is removed, while the unrelated one checked above stays.
    EXPECT_EQ (querySqlValue (file, "SELECT count(*) FROM sqlite_master WHERE name = 'sample_libraries_backup1'"), "0");
}

TEST_F (MigrationTest, ChangedColumnKeepsRowsWithoutWritingThemTwice)
{
    // A nullable price: the column differs, so the table is rebuilt; its rows come through the
    // copy and must not be inserted again (the product number is unique).
    writeProductsWithNullablePrice ("(4, 12, 'Pads', 9.5), (6, 13, 'Keys', 1.0)");

    const ZTLogWatch log;
    ZTDatabase database (&owner);

    // Both prices are set, so the rows satisfy the stricter NOT NULL declaration and can be copied
    // with their keys 4 and 6.
    EXPECT_EQ (querySql (file, "SELECT id, product_id FROM products ORDER BY id"),
               (std::vector<std::vector<std::string>> { { "4", "12" }, { "6", "13" } }));
    EXPECT_EQ (storedTableStatements (file).at ("products"), declaredProducts);
    // Inserting product number 12 or 13 a second time would break the UNIQUE constraint. That
    // could leave the rows looking right, so the log is checked for such an error as well.
    EXPECT_EQ (log.countLinesContaining ("SQLite error"), log.countLinesContaining ("SQLite error: no such table"))
        << log.getNewLines().joinIntoString ("\n");
}

TEST_F (MigrationTest, ChangedColumnWhoseValuesBreakTheDeclarationComesBackEmpty)
{
    // The NULL price is valid in the old table but not under the declared NOT NULL, so this row
    // cannot be carried over by a plain copy.
    writeProductsWithNullablePrice ("(1, 12, 'Pads', NULL)");

    ZTDatabase database (&owner);

    EXPECT_TRUE (database.isUsable());
    EXPECT_EQ (storedTableStatements (file).at ("products"), declaredProducts);
    // The row returns by way of the values read before the migration, where the missing price has
    // become the number 0, stored as REAL and read here as "0.0". The query leaves out id, so the
    // test makes no demand on the key.
    EXPECT_EQ (querySql (file, "SELECT product_id, name, price FROM products"),
               (std::vector<std::vector<std::string>> { { "12", "Pads", "0.0" } }))
        << "the saved row is written back into the empty table";
}

TEST_F (MigrationTest, FileThatIsNoDatabaseLeavesTheObjectUnusableWithoutThrowing)
{
    // The content matters: SQLite takes an empty file for an empty database and would simply
    // create the tables in it, whereas this text fails the check of the file header.
    file.replaceWithText ("this is not an SQLite file, just some text that is long enough to have a header");

    const ZTLogWatch log;
    // The pointer is declared outside the macro so that the object built inside it can still be
    // examined afterwards.
    std::unique_ptr<ZTDatabase> database;
    EXPECT_NO_THROW (database = std::make_unique<ZTDatabase> (&owner));

    EXPECT_FALSE (database->isUsable());
    EXPECT_EQ (log.countLinesContaining ("unable to open or migrate"), 1);
    // An unusable object still answers calls: lists are empty, writes report false, and a lookup
    // returns a row whose id is -1, so callers need no exception handling for these calls.
    EXPECT_TRUE (database->getAllSampleLibraries().isEmpty());
    EXPECT_FALSE (database->addOrUpdateTempDirectory ("/tmp/x"));
    EXPECT_EQ (database->getTempDirectoryByPath ("/tmp/x").tempDirectoryId, -1);
    // The failed open must neither replace nor overwrite the file, since it may be something the
    // user still needs.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("this is not")) << "the user's file is left as it was";
}
