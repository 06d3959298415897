// How each kind of value is stored in the database file and read back. Stored texts are what
// files written by earlier versions hold, so they are checked as the file holds them.

#include "ZTDatabaseTestSupport.h"

#include "database/ZTDatabaseStorage.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using Library = ZTDatabase::SampleLibraryRow;
using Product = ZTDatabase::ProductRow;

namespace
{
    struct StorageOnFile
    {
        StorageOnFile()
        {
            // Creates the tables in the new file; the inserts of the tests need them.
            storage->syncSchema();
        }

        // The order of the members matters: the file lies in the folder, and the storage opens the
        // file. Destruction runs the other way round, so the storage is gone before the folder
        // that holds its file.
        ZTScopedTempFolder folder;
        juce::File file = folder / "forms.db";
        std::unique_ptr<ZTDatabaseStorage> storage = makeDatabaseStorage (file.getFullPathName().toStdString());
    };

    // Each value has to lie between 0 and 255. append copies the first byte of the int, which on a
    // little-endian machine is its lowest, so 255 becomes the single byte 0xff.
    juce::MemoryBlock bytes (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;
        for (auto v : values)
            block.append (&v, 1);
        return block;
    }
}

// Writing: a record's field as the file stores it.
TEST (ZTStoredForm, RecordsAreWrittenInTheirStoredForm)
{
    struct Case
    {
        const char* what;
        // Sets the one field under test on a default record; an empty function tests the default
        // itself.
        std::function<void (Library&)> fill;
        const char* column;
        std::string stored;
    };

    // The bookmark text is JUCE's own base64 form: the number of bytes, a point, then six bits per
    // character starting with the lowest. The bytes 1, 2, 255 split into 1, 8, 48 and 63, written
    // "AHv+", which gives "3.AHv+". A standard base64 decoder would not read it.
    const Case cases[] = {
        { "URL without its query", [] (Library& r) { r.fileUrl = juce::URL ("file:///Libs/Pads?token=1&x=2"); }, "file_url", "file:///Libs/Pads" },
        { "escaped file URL of a folder", [] (Library& r) { r.fileUrl = juce::URL (juce::File ("/Libs/My Pads")); }, "file_url", "file:///Libs/My%20Pads" },
        { "version", [] (Library& r) { r.version = { 1, 22, 0 }; }, "version", "1.22.0" },
        { "unset version", [] (Library&) {}, "version", "0.0.0" },
        { "bookmark bytes", [] (Library& r) { r.appleBookmark = bytes ({ 1, 2, 255 }); }, "apple_bookmark", "3.AHv+" },
        { "empty bookmark", [] (Library&) {}, "apple_bookmark", "0." },
        { "favourite", [] (Library& r) { r.isFavorite = true; }, "is_favorite", "1" },
        { "not favourite", [] (Library&) {}, "is_favorite", "0" },
        { "UTF-8 name", [] (Library& r) { r.name = juce::String (juce::CharPointer_UTF8 ("Fl\xc3\xbcgel \xe2\x99\xaa")); }, "name", "Fl\xc3\xbcgel \xe2\x99\xaa" },
        { "empty product id", [] (Library&) {}, "product_id", "" },
    };

    for (auto& c : cases)
    {
        StorageOnFile db;
        Library row;
        c.fill (row);
        // The key returned by the insert selects the row again in the raw query, which reads the
        // column without the conversions of the storage.
        const auto key = db.storage->insert (row);

        EXPECT_EQ (querySqlValue (db.file, std::string ("SELECT \"") + c.column + "\" FROM sample_libraries WHERE sample_library_id = "
                                               + std::to_string (key)), c.stored) << c.what;
    }
}

// Reading: a stored value as the record holds it, and how it is written back.
TEST (ZTStoredForm, StoredValuesAreReadIntoRecords)
{
    struct Case
    {
        const char* what;
        const char* column;
        // Goes into the UPDATE as it stands, so texts bring their own quotes and numbers have
        // none.
        std::string storedSql;     // an SQL literal
        std::function<void (const Library&)> check;
        std::string writtenBack;
    };

    // Reading accepts more forms than writing produces, so storing an unchanged record can alter
    // the file: "1.2" becomes "1.2.0", "abc" becomes "0.0.0", and a favourite of 5 becomes 1. The
    // query of a URL is still in the record as a parameter, but it is lost once the record is
    // written.
    const Case cases[] = {
        { "URL with a query", "file_url", "'file:///Libs/Pads?a=1'",
          [] (const Library& r) { EXPECT_EQ (r.fileUrl.toString (false), "file:///Libs/Pads");
                                  EXPECT_EQ (r.fileUrl.getParameterNames(), juce::StringArray ("a")); },
          "file:///Libs/Pads" },
        { "full version", "version", "'1.22.0'", [] (const Library& r) { EXPECT_EQ (r.version, (ZTVersionNumber { 1, 22, 0 })); }, "1.22.0" },
        { "short version", "version", "'1.2'", [] (const Library& r) { EXPECT_EQ (r.version, (ZTVersionNumber { 1, 2, 0 })); }, "1.2.0" },
        { "no version", "version", "''", [] (const Library& r) { EXPECT_EQ (r.version, ZTVersionNumber()); }, "0.0.0" },
        { "letters as version", "version", "'abc'", [] (const Library& r) { EXPECT_EQ (r.version, ZTVersionNumber()); }, "0.0.0" },
        { "bookmark", "apple_bookmark", "'" + bytes ({ 0, 7, 128, 9 }).toBase64Encoding().toStdString() + "'",
          [] (const Library& r) { EXPECT_TRUE (r.appleBookmark == bytes ({ 0, 7, 128, 9 })); },
          bytes ({ 0, 7, 128, 9 }).toBase64Encoding().toStdString() },
        { "empty bookmark", "apple_bookmark", "'0.'", [] (const Library& r) { EXPECT_EQ (r.appleBookmark.getSize(), 0u); }, "0." },
        { "bookmark text without a point", "apple_bookmark", "''", [] (const Library& r) { EXPECT_EQ (r.appleBookmark.getSize(), 0u); }, "0." },
        { "favourite stored as 5", "is_favorite", "5", [] (const Library& r) { EXPECT_TRUE (r.isFavorite); }, "1" },
        { "favourite stored as 0", "is_favorite", "0", [] (const Library& r) { EXPECT_FALSE (r.isFavorite); }, "0" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StorageOnFile db;
        const auto key = db.storage->insert (Library());
        // Overwrites the column past the storage, which would itself never write some of these
        // forms. No WHERE is needed, as the table holds just the row inserted above.
        runSql (db.file, std::string ("UPDATE sample_libraries SET \"") + c.column + "\" = " + c.storedSql);

        const auto row = db.storage->get<Library> (key);
        c.check (row);

        // The record is written back untouched, so any change in the column comes from the
        // conversions alone.
        db.storage->update (row);
        EXPECT_EQ (querySqlValue (db.file, std::string ("SELECT \"") + c.column + "\" FROM sample_libraries"), c.writtenBack);
    }
}

TEST (ZTStoredForm, NumbersKeepTheirPrecision)
{
    StorageOnFile db;
    Product product;
    product.productId = 5;
    product.price = 19.99f;
    product.releaseDate = 1735689600123LL; // beyond 32 bits, as every present-day time in milliseconds
    const auto key = db.storage->insert (product);

    // Compared inside SQLite, because a price printed as text could be rounded and hide the
    // difference. The nearest float to 19.99 is about 19.98999977, and 17 decimal places are
    // enough to write its double value exactly enough to match.
    EXPECT_EQ (querySqlValue (db.file, "SELECT price = " + juce::String ((double) 19.99f, 17).toStdString()
                                           + " AND price <> 19.99 FROM products"), "1")
        << "the float widened to a double, not the decimal 19.99";
    EXPECT_EQ (querySqlValue (db.file, "SELECT release_date FROM products"), "1735689600123");

    const auto read = db.storage->get<Product> (key);
    // Narrowing the stored double gives back the same float, so the detour through the wider type
    // loses nothing.
    EXPECT_EQ (read.price, 19.99f);
    EXPECT_EQ (read.releaseDate, 1735689600123LL);
}

TEST (ZTStoredForm, DefaultRecordsStoreEmptyValues)
{
    StorageOnFile db;
    db.storage->insert (Library());
    db.storage->insert (ZTDatabase::PresetRow());

    EXPECT_EQ (querySql (db.file, "SELECT name, file_url, product_id, cover_art_url, apple_bookmark, is_favorite, version FROM sample_libraries"),
               (std::vector<std::vector<std::string>> { { "", "", "", "", "0.", "0", "0.0.0" } }));
    // The same -1 that marks a preset outside any library, so a default record does not point to a
    // library by accident.
    EXPECT_EQ (querySqlValue (db.file, "SELECT sample_library_id FROM presets"), "-1");
    EXPECT_EQ (querySqlValue (db.file, "SELECT sample_library_id FROM sample_libraries"), "1") << "the key comes from SQLite";
}

TEST (ZTStoredForm, StoredNullsReadAsEmptyValues)
{
    StorageOnFile db;
    // A table of its own, with columns that allow NULL, made outside the declared schema.
    runSql (db.file, "CREATE TABLE loose (id INTEGER, name TEXT)");
    runSql (db.file, "INSERT INTO loose VALUES (NULL, NULL)");

    auto& connection = db.storage->getConnection();
    auto statement = connection.prepare ("SELECT id, name FROM loose");
    // Column values can be read only while the statement stands on a row, so the test ends here if
    // there is none.
    ASSERT_TRUE (statement.step());
    EXPECT_EQ (statement.getInt (0), 0);
    // SQLite turns a NULL into 0 for an integer by itself, but for text it returns a null pointer.
    // The empty string therefore has to come from getText, since a std::string must not be built
    // from a null pointer.
    EXPECT_EQ (statement.getText (1), "");
}
