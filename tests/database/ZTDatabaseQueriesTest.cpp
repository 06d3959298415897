// The queries on libraries, presets, products and temporary folders: what they read, the rules by
// which they merge what callers know into stored rows, favourites, and the operations on the
// libraries inside a folder.

#include "ZTDatabaseTestSupport.h"

#include "model/ZTLibraryInfoFile.h"
#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
    // Keeps the keys in the order they were announced, so a repeated or missing notification shows
    // up as well as a wrong key.
    struct CountingListener : public ZTDatabase::Listener
    {
        void favoritesChanged() override               { ++favouriteChanges; }
        void rowAdded (int key) override               { added.push_back (key); }
        void sampleLibraryRemoved (int key) override   { removedLibraries.push_back (key); }
        void presetRemoved (int key) override          { removedPresets.push_back (key); }

        int favouriteChanges = 0;
        std::vector<int> added, removedLibraries, removedPresets;
    };

    // The listener is declared after the database and is therefore destroyed before it. The
    // destructor's body unregisters it while both still exist.
    struct QueriesTest : public ::testing::Test
    {
        ZTScopedTemporaryHome home;
        ZTTestDatabaseOwner owner;
        ZTDatabase database { &owner };
        CountingListener listener;
        juce::File libraries = home.getHome().getChildFile ("Libs");

        QueriesTest()    { database.addListener (&listener); }
        ~QueriesTest()   { database.removeListener (&listener); }

        // Builds the URL from a file, so characters such as spaces are escaped as in any file URL.
        // The file itself need not exist.
        juce::URL urlOf (const juce::String& relative) const   { return juce::URL (libraries.getChildFile (relative)); }

        // Stores a row without touching the disk and returns its key. The URL identifies the
        // library: a second call with the same `relative` returns the existing row's key whatever
        // the name.
        int addLibrary (const juce::String& name, const juce::String& relative, const juce::String& productId = {})
        {
            return database.addOrUpdateSampleLibraryRow (name, urlOf (relative), productId, {}, {}, {});
        }

        // Keeps the order in which the database returns the rows, so it can be used to check
        // sorting too.
        juce::StringArray libraryNames()
        {
            juce::StringArray names;
            for (auto& row : database.getAllSampleLibraries())
                names.add (row.name);
            return names;
        }
    };
}

TEST_F (QueriesTest, ReadsFindWhatIsStored)
{
    const auto strings = addLibrary ("strings", "Strings");
    addLibrary ("Brass", "Brass", "12");
    addLibrary ("alto", "Alto", "12");

    // A plain byte comparison would put "Brass" before "alto", since capitals sort first.
    EXPECT_EQ (libraryNames(), juce::StringArray ("alto", "Brass", "strings")) << "by name, case ignored";
    EXPECT_EQ (database.getSampleLibraryById (strings).name, "strings");
    EXPECT_EQ (database.getSampleLibraryByFileUrl (urlOf ("Strings")).sampleLibraryId, strings);
    EXPECT_EQ (database.getSampleLibraryByFileUrl (urlOf ("strings")).sampleLibraryId, -1) << "URLs compare with case";
    EXPECT_EQ (database.getSampleLibrariesByProductId ("12").size(), 2);
    // The text may match anywhere in the URL: "Libs/Br" is found in the middle of the path of
    // Brass.
    EXPECT_EQ (database.findSampleLibrariesByUrlText ("Libs/Br").size(), 1);
    // The underscore stands for any one character, so "_lto" finds "Alto".
    EXPECT_EQ (database.findSampleLibrariesByUrlText ("Libs/_lto").size(), 1) << "the search text keeps LIKE's wildcards";

    const auto preset = database.addOrUpdatePreset ("Lead", urlOf ("Strings/Lead.ztpreset"), strings, {}, {});
    EXPECT_EQ (database.getPresetById (preset).name, "Lead");
    EXPECT_EQ (database.getPresetByFileUrl (urlOf ("Strings/Lead.ztpreset")).sampleLibraryId, strings);
    EXPECT_EQ (database.getPresetsOfSampleLibrary (strings).size(), 1);
}

TEST_F (QueriesTest, MissingKeysLogNotFoundExceptForProducts)
{
    const ZTLogWatch log;

    EXPECT_EQ (database.getSampleLibraryById (99).sampleLibraryId, -1);
    EXPECT_EQ (database.getPresetById (99).presetId, -1);
    EXPECT_FALSE (database.setSampleLibraryName (99, "x"));
    // One line for each of the three calls above, the failed rename included.
    EXPECT_EQ (log.countLinesContaining ("SQLite error: Not found"), 3);

    const auto product = database.getProductByProductId (99);
    EXPECT_EQ (product.id, -1);
    EXPECT_EQ (product.productId, -1);
    EXPECT_EQ (database.getTempDirectoryByPath ("/nowhere").tempDirectoryId, -1);
    EXPECT_FALSE (database.removeProductByProductId (99));
    // The total is still three, so looking up or removing a missing product and looking up a
    // missing folder logged nothing. A caller learns of these only from the -1 or false it gets
    // back.
    EXPECT_EQ (log.getNewLines().size(), 3);
}

// Each case takes the database and the fixture as arguments, since its function captures nothing.
// A case may only rely on rows it has stored itself.
TEST_F (QueriesTest, MergeRules)
{
    struct Case
    {
        const char* what;
        std::function<void (ZTDatabase&, QueriesTest&)> run;
    };

    const Case cases[] = {
        { "a known library URL ignores a new name, cover art and version but takes bookmark and product id",
          [] (ZTDatabase& db, QueriesTest& t)
          {
              const auto key = db.addOrUpdateSampleLibraryRow ("Strings", t.urlOf ("S"), {}, {}, {}, { 1, 0, 0 });
              juce::MemoryBlock bookmark ("bm", 2);
              // The same URL leads to the same key. The stored name, cover and version win over
              // the new ones, while the bookmark and product id are filled in.
              EXPECT_EQ (db.addOrUpdateSampleLibraryRow ("Renamed", t.urlOf ("S"), "44", bookmark,
                                                         juce::URL ("file:///cover.png"), { 2, 0, 0 }), key);
              const auto row = db.getSampleLibraryById (key);
              EXPECT_EQ (row.name, "Strings");
              EXPECT_TRUE (row.coverArtUrl.isEmpty());
              EXPECT_EQ (row.version, (ZTVersionNumber { 1, 0, 0 }));
              EXPECT_EQ (row.productId, "44");
              EXPECT_TRUE (row.appleBookmark == bookmark);
              EXPECT_EQ (db.getAllSampleLibraries().size(), 1);
          } },
        { "a known preset URL keeps its library for key -1, takes key 7, never changes its name",
          [] (ZTDatabase& db, QueriesTest& t)
          {
              // No library is stored in this case, so keys 3 and 7 point to no row: a preset takes
              // its library key without a check that the library exists.
              const auto key = db.addOrUpdatePreset ("Lead", t.urlOf ("Lead.ztpreset"), 3, "5", {});
              EXPECT_EQ (db.addOrUpdatePreset ("Other", t.urlOf ("Lead.ztpreset"), -1, {}, {}), key);
              // A key of -1 and an empty product id mean "not known" and leave 3 and "5" in place.
              // The later call with 7 and "6" replaces both.
              EXPECT_EQ (db.getPresetById (key).sampleLibraryId, 3);
              EXPECT_EQ (db.getPresetById (key).productId, "5");
              EXPECT_EQ (db.addOrUpdatePreset ("Other", t.urlOf ("Lead.ztpreset"), 7, "6", {}), key);
              EXPECT_EQ (db.getPresetById (key).sampleLibraryId, 7);
              EXPECT_EQ (db.getPresetById (key).productId, "6");
              EXPECT_EQ (db.getPresetById (key).name, "Lead");
          } },
        { "an empty preset URL is refused with its warning",
          [] (ZTDatabase& db, QueriesTest&)
          {
              const ZTLogWatch log;
              // An empty URL could not identify a preset, so no row is made and the caller gets -1
              // in place of a key.
              EXPECT_EQ (db.addOrUpdatePreset ("Lead", juce::URL(), 1, {}, {}), -1);
              EXPECT_EQ (log.countLinesContaining ("Tried to call ZTDatabase::addOrUpdatePreset with an empty `fileUrl`. Tsk tsk."), 1);
          } },
        { "a negative product number is refused",
          [] (ZTDatabase& db, QueriesTest&)
          {
              EXPECT_EQ (db.addOrUpdateProduct (-5, "x", {}, {}, {}, {}, {}, 1.0f, {}, 1, 1, {}, false, {}, false, 0), -1);
              EXPECT_TRUE (db.getAllProducts().isEmpty());
          } },
        { "unset product values keep the stored ones; flags and sort order are always written",
          [] (ZTDatabase& db, QueriesTest&)
          {
              // The result is the product number 9 that was passed in, not the key of the row,
              // which is read through `id`.
              EXPECT_EQ (db.addOrUpdateProduct (9, "Pads", juce::URL ("https://x.invalid/p.png"), { 1, 1, 0 }, { 1, 0, 0 }, "short",
                                                "long", 19.5f, "Ann", 3, 1700000000000LL, juce::URL ("https://x.invalid/pads"),
                                                true, "Pads", true, 4), 9);
              // Empty texts, URLs and versions, -1 for price and publisher, and 0 for the date
              // count as unset. False and a sort order of 0 cannot be told from real values, so
              // these are written: a caller that updates a product must pass the flags and order
              // it wants to keep.
              EXPECT_EQ (db.addOrUpdateProduct (9, {}, {}, {}, {}, {}, {}, -1.0f, {}, -1, 0, {}, false, {}, false, 0), 9);
              const auto row = db.getProductByProductId (9);
              EXPECT_EQ (row.name, "Pads");
              EXPECT_EQ (row.price, 19.5f);
              EXPECT_EQ (row.publisherId, 3);
              EXPECT_EQ (row.releaseDate, 1700000000000LL);
              EXPECT_EQ (row.latestVersion, (ZTVersionNumber { 1, 1, 0 }));
              EXPECT_EQ (row.onlineUrl.toString (false), "https://x.invalid/pads");
              EXPECT_FALSE (row.forPatronsOnly);
              EXPECT_FALSE (row.preserveArchiveHierarchy);
              EXPECT_EQ (row.sortOrder, 0);
              EXPECT_EQ (db.getAllProducts().size(), 1);
          } },
        { "an info file naming product 123 without a product row gives the library that id and no product row",
          [] (ZTDatabase& db, QueriesTest& t)
          {
              const auto folder = t.libraries.getChildFile ("Choir");
              // The folder must exist before the info file can be written into it.
              folder.createDirectory();
              ASSERT_TRUE (writeLibraryInfoFile (folder, "Choir Deluxe", "123", {}, { 1, 0, 0 }));
              juce::String name ("Choir"), productId;
              // The name and product id are passed as variables because the call writes to them:
              // "Choir" goes in and "Choir Deluxe" from the info file comes out, with "123" in
              // place of the empty id.
              const auto key = db.addOrUpdateSampleLibrary (folder, name, productId, {});
              EXPECT_EQ (name, "Choir Deluxe");
              EXPECT_EQ (productId, "123");
              EXPECT_EQ (db.getSampleLibraryById (key).productId, "123");
              EXPECT_EQ (db.getSampleLibraryById (key).version, (ZTVersionNumber { 1, 0, 0 }));
              // Registering a library folder does not create the product it names, unlike
              // registering a preset file that lies directly in such a folder.
              EXPECT_TRUE (db.getAllProducts().isEmpty());
          } },
        { "a library without an info file gets one with the given name",
          [] (ZTDatabase& db, QueriesTest& t)
          {
              const auto folder = t.libraries.getChildFile ("Bells.ztbundle");
              folder.createDirectory();
              juce::String name ("Bells"), productId;
              // Registering writes to the disk as well as to the database: the folder is empty
              // before this call and holds ZTLibraryInfo.xml after it.
              db.addOrUpdateSampleLibrary (folder, name, productId, {});
              EXPECT_EQ (juce::parseXML (folder.getChildFile ("ZTLibraryInfo.xml"))->getStringAttribute ("name"), "Bells");
          } },
        { "a registered library takes the product's downloaded version and cover, and gives its own back",
          [] (ZTDatabase& db, QueriesTest& t)
          {
              // The fourth argument is the latest version and is left unset here. The fifth is the
              // downloaded one, 1.4.0, which the library is to take over.
              db.addOrUpdateProduct (31, "Harp", juce::URL ("https://x.invalid/harp.png"), {}, { 1, 4, 0 }, {}, {}, -1.0f, {}, -1, 0, {}, false, {}, false, 0);
              const auto folder = t.libraries.getChildFile ("Harp");
              folder.createDirectory();
              juce::String name ("Harp"), productId ("31");
              const auto key = db.addOrUpdateSampleLibrary (folder, name, productId, {});
              // The folder had no info file of its own, so the version and the cover come from
              // product 31.
              EXPECT_EQ (db.getSampleLibraryById (key).version, (ZTVersionNumber { 1, 4, 0 }));
              EXPECT_EQ (db.getSampleLibraryById (key).coverArtUrl.toString (false), "https://x.invalid/harp.png");

              // The info file now says 2.0.0. Registering the same folder again carries that
              // version the other way, from the library to the product row.
              ASSERT_TRUE (writeLibraryInfoFile (folder, "Harp", "31", {}, { 2, 0, 0 }));
              db.addOrUpdateSampleLibrary (folder, name, productId, {});
              EXPECT_EQ (db.getProductByProductId (31).downloadedVersion, (ZTVersionNumber { 2, 0, 0 }));
          } },
        { "a preset file whose folder names an unknown product creates a bare product row",
          [] (ZTDatabase& db, QueriesTest& t)
          {
              const auto folder = t.libraries.getChildFile ("Loose");
              folder.createDirectory();
              folder.getChildFile ("ZTLibraryInfo.xml").replaceWithText (R"(<ZentaroLibraryInfo name="Loose Lib" productId="77"/>)");
              const auto preset = folder.getChildFile ("Sub/P.ztpreset");
              // This also creates the folder "Sub", which has no info file of its own.
              preset.create();
              juce::String libraryName, productId;
              int libraryKey = -1;
              const auto key = db.addOrUpdatePresetFile (preset, "P", libraryName, libraryKey, productId);
              EXPECT_GE (key, 0);
              // Only the folder that directly holds the preset is looked at. The info file in
              // "Loose" is not found from "Sub", so the preset is stored without a library and
              // product 77 is not created.
              EXPECT_EQ (libraryKey, -1) << "the parent folder is no library";
              EXPECT_EQ (db.getProductByProductId (77).id, -1) << "the info file lies one level up";

              const auto direct = folder.getChildFile ("Direct.ztpreset");
              direct.create();
              // The call writes its findings into these variables, so they are cleared to make
              // sure that the values checked below come from the second preset.
              libraryName = {}; productId = {}; libraryKey = -1;
              db.addOrUpdatePresetFile (direct, "Direct", libraryName, libraryKey, productId);
              // For a preset directly inside "Loose" the call registers the folder as a library,
              // passes its key, name and product id back, and adds the missing product under the
              // library's name.
              EXPECT_GE (libraryKey, 0) << "a folder with an info file is a library";
              EXPECT_EQ (libraryName, "Loose Lib");
              EXPECT_EQ (productId, "77");
              EXPECT_EQ (db.getPresetById (db.getPresetByFileUrl (juce::URL (direct)).presetId).productId, "77");
              const auto product = db.getProductByProductId (77);
              EXPECT_GE (product.id, 0);
              EXPECT_EQ (product.name, "Loose Lib");
              EXPECT_EQ (product.price, 0.0f) << "the price -1 it is given counts as unset";
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QueriesTest::TearDown();
        // Empties the tables so that the row counts in a case hold whatever ran before it. Plain
        // SQL bypasses the database object, so the listener hears nothing of these deletions.
        runSql (ZTDatabase::getDatabaseFile(), "DELETE FROM sample_libraries; DELETE FROM presets; DELETE FROM products;");
        c.run (database, *this);
    }
}

// The second call for each URL finds the stored row and must stay silent. Libraries and presets
// are announced through the same function, which passes a key but not the kind of row.
TEST_F (QueriesTest, NewRowsAreAnnouncedOnce)
{
    const auto library = addLibrary ("Strings", "Strings");
    addLibrary ("Strings again", "Strings");
    const auto preset = database.addOrUpdatePreset ("Lead", urlOf ("Strings/Lead.ztpreset"), library, {}, {});
    database.addOrUpdatePreset ("Lead", urlOf ("Strings/Lead.ztpreset"), library, {}, {});

    EXPECT_EQ (listener.added, (std::vector<int> { library, preset }));
}

TEST_F (QueriesTest, FavouritesToggleStoreAndNotify)
{
    const auto library = addLibrary ("Strings", "Strings");
    const auto preset = database.addOrUpdatePreset ("Lead", urlOf ("Strings/Lead.ztpreset"), library, {}, {});

    // The returned row already shows the new state, so a caller need not read it again.
    EXPECT_TRUE (database.toggleSampleLibraryFavorite (library).isFavorite);
    EXPECT_EQ (database.getFavoriteSampleLibraries().size(), 1);
    EXPECT_FALSE (database.toggleSampleLibraryFavorite (library).isFavorite);
    EXPECT_TRUE (database.getFavoriteSampleLibraries().isEmpty());
    EXPECT_EQ (listener.favouriteChanges, 2);

    EXPECT_TRUE (database.togglePresetFavorite (preset).isFavorite);
    EXPECT_EQ (database.getFavoritePresets().size(), 1);
    EXPECT_EQ (database.toggleSampleLibraryFavorite (999).sampleLibraryId, -1);
    // Two changes from the library and one from the preset. The toggle of the missing key 999 adds
    // none.
    EXPECT_EQ (listener.favouriteChanges, 3) << "no row, no notification";
}

TEST_F (QueriesTest, AFavouriteWhoseWriteFailsReportsWhatIsStored)
{
    const auto library = addLibrary ("Strings", "Strings");
    // The trigger rejects updates only, so the library stored above stays readable while each
    // later write to its row fails.
    runSql (ZTDatabase::getDatabaseFile(),
            "CREATE TRIGGER refuse BEFORE UPDATE ON sample_libraries BEGIN SELECT RAISE(ABORT, 'disk says no'); END;");

    const ZTLogWatch log;
    const auto row = database.toggleSampleLibraryFavorite (library);

    // The row comes back with its real key, so a failed write differs from a missing row, which
    // has key -1. The caller has to look at `isFavorite` to learn that the toggle did not take
    // effect.
    EXPECT_EQ (row.sampleLibraryId, library);
    EXPECT_FALSE (row.isFavorite);
    EXPECT_FALSE (database.getSampleLibraryById (library).isFavorite);
    EXPECT_EQ (listener.favouriteChanges, 0);
    EXPECT_EQ (log.countLinesContaining ("SQLite error: disk says no"), 1);
}

TEST_F (QueriesTest, RemovalsTellTheListeners)
{
    const auto library = addLibrary ("Strings", "Strings");
    const auto preset = database.addOrUpdatePreset ("Lead", urlOf ("Strings/Lead.ztpreset"), library, {}, {});

    EXPECT_TRUE (database.removeSampleLibrary (library));
    // Removing a library that is not stored still succeeds and is still announced, so listeners
    // must cope with keys they do not know. Removing a missing product returns false instead.
    EXPECT_TRUE (database.removeSampleLibrary (4242));
    EXPECT_EQ (listener.removedLibraries, (std::vector<int> { library, 4242 }));
    // The preset goes on naming a library that has gone, so code that follows `sampleLibraryId`
    // has to expect not to find a row.
    EXPECT_EQ (database.getPresetById (preset).sampleLibraryId, library) << "the presets stay";

    database.removePreset (preset);
    EXPECT_EQ (listener.removedPresets, (std::vector<int> { preset }));
    EXPECT_EQ (database.getPresetByFileUrl (urlOf ("Strings/Lead.ztpreset")).presetId, -1);

    database.addOrUpdateProduct (5, "x", {}, {}, {}, {}, {}, -1.0f, {}, -1, 0, {}, false, {}, false, 0);
    EXPECT_TRUE (database.removeProductByProductId (5));
    EXPECT_TRUE (database.getAllProducts().isEmpty());
}

// The folder must match as whole path parts and letter for letter, although the rows store URLs
// and the name may hold characters that are special in a URL or in a LIKE pattern.
TEST_F (QueriesTest, RemovingAFolderRemovesOnlyWhatLiesInsideIt)
{
    struct Case
    {
        const char* folder;
        std::vector<const char*> stored;
        // Must be listed in byte order, because it is compared with the sorted names of the rows
        // that are left.
        std::vector<const char*> kept;
    };

    // For "Libs" the folder itself and both paths below it go, while "Libs2" only begins with the
    // same letters and stays. A folder really named "My%20Libs" is not "My Libs", although the URL
    // of the latter writes its space that way. The underscore of "Lib_1" must not match the X of
    // "LibX1", nor the percent sign of "100%" the rest of "100x".
    const Case cases[] = {
        { "Libs", { "Libs", "Libs/A", "Libs/Sub/B", "Libs2", "Libs2/C", "Lib" }, { "Lib", "Libs2", "Libs2/C" } },
        { "My Libs", { "My Libs/A", "My%20Libs/B", "MyXLibs/C" }, { "My%20Libs/B", "MyXLibs/C" } },
        { "Lib_1", { "Lib_1/A", "LibX1/B", "Lib_10/C" }, { "LibX1/B", "Lib_10/C" } },
        { "100%", { "100%/A", "100%25/B", "100x/C" }, { "100%25/B", "100x/C" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.folder);
        runSql (ZTDatabase::getDatabaseFile(), "DELETE FROM sample_libraries");

        // The path is also used as the name, so the names that are left tell which folders were
        // kept.
        for (auto* path : c.stored)
            database.addOrUpdateSampleLibraryRow (path, juce::URL (home.getHome().getChildFile (path)), {}, {}, {}, {});

        // The number of rows found is printed to standard output, so the output is captured around
        // this one call.
        testing::internal::CaptureStdout();
        EXPECT_TRUE (database.removeSampleLibrariesUnderFolder (home.getHome().getChildFile (c.folder).getFullPathName()));
        const auto printed = testing::internal::GetCapturedStdout();

        // The first case stores six rows and keeps three, so it must report 3. The others store
        // three, keep two and report 1.
        EXPECT_EQ (printed, "Found sample libraries to delete from the database: "
                                + std::to_string (c.stored.size() - c.kept.size()) + "\n");

        std::vector<std::string> kept (c.kept.begin(), c.kept.end()), left;
        for (auto& name : libraryNames())
            left.push_back (name.toStdString());
        std::sort (left.begin(), left.end());
        EXPECT_EQ (left, kept);
    }
}

TEST_F (QueriesTest, FolderPathsCompareWithLetterCaseWhereFileNamesDo)
{
    // Where file names ignore case, "Pads" and "pads" are the same folder and the expectations
    // below would not apply.
    if (! juce::File::areFileNamesCaseSensitive())
        GTEST_SKIP() << "file names ignore case on this system";

    addLibrary ("upper", "Pads/A");
    addLibrary ("lower", "pads/B");

    // The printed counts are captured only to keep them out of the test's output.
    testing::internal::CaptureStdout();
    database.removeSampleLibrariesUnderFolder (libraries.getChildFile ("Pads").getFullPathName());
    // The removal has already taken "Pads/A", so the move should find nothing. If it ignored case
    // it would move "pads/B", and the lookup by the old URL below would fail.
    database.relocateSampleLibraries (libraries.getChildFile ("Pads").getFullPathName(),
                                      libraries.getChildFile ("Moved").getFullPathName());
    testing::internal::GetCapturedStdout();

    EXPECT_EQ (libraryNames(), juce::StringArray ("lower"));
    EXPECT_EQ (database.getSampleLibraryByFileUrl (urlOf ("pads/B")).name, "lower");
}

TEST_F (QueriesTest, RelocationMovesLibrariesAndTheirPresets)
{
    const auto pads = addLibrary ("Pads", "Old/Pads");
    addLibrary ("Elsewhere", "Other/Keys");
    const auto preset = database.addOrUpdatePreset ("Warm", urlOf ("Old/Pads/Warm.ztpreset"), pads, {}, {});
    database.togglePresetFavorite (preset);

    testing::internal::CaptureStdout();
    // The target's name has a space, so the new URLs are right only if the path is escaped as in
    // any other file URL.
    EXPECT_TRUE (database.relocateSampleLibraries (libraries.getChildFile ("Old").getFullPathName(),
                                                   libraries.getChildFile ("New Place").getFullPathName()));
    // Only libraries are counted: the preset moves with its library but does not raise the number
    // to 2.
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "Found sample libraries to update in the database: 1\n");

    // The row is changed in place and keeps its key, so presets and other holders of that key stay
    // valid after the move.
    EXPECT_EQ (database.getSampleLibraryByFileUrl (urlOf ("New Place/Pads")).sampleLibraryId, pads);
    EXPECT_EQ (database.getSampleLibraryByFileUrl (urlOf ("Other/Keys")).name, "Elsewhere");

    const auto moved = database.getPresetByFileUrl (urlOf ("New Place/Pads/Warm.ztpreset"));
    // The same key under the new URL shows that the preset was not deleted and added again, which
    // would have lost its favourite mark.
    EXPECT_EQ (moved.presetId, preset);
    EXPECT_TRUE (moved.isFavorite) << "a favourite preset survives the move";
    EXPECT_EQ (database.getFavoritePresets()[0].fileUrl, urlOf ("New Place/Pads/Warm.ztpreset"));
}

TEST_F (QueriesTest, TemporaryFoldersKeepTheirKeyAndMoveTheirTime)
{
    ASSERT_TRUE (database.addOrUpdateTempDirectory ("/tmp/Zentaro/temp_1"));
    const auto first = database.getTempDirectoryByPath ("/tmp/Zentaro/temp_1");
    // Sets the stored time far back. Without this, a second call that left the time alone would
    // still pass the comparison below, as both times would be equal.
    runSql (ZTDatabase::getDatabaseFile(), "UPDATE temp_directories SET created_at = 1000");

    ASSERT_TRUE (database.addOrUpdateTempDirectory ("/tmp/Zentaro/temp_1"));
    const auto second = database.getTempDirectoryByPath ("/tmp/Zentaro/temp_1");

    // Adding a known path updates its row, so a key that a caller holds stays valid and no second
    // row appears.
    EXPECT_EQ (second.tempDirectoryId, first.tempDirectoryId);
    EXPECT_GE (second.createdAt, first.createdAt);
    EXPECT_EQ (database.getAllTempDirectories().size(), 1);

    EXPECT_TRUE (database.removeTempDirectory (first.tempDirectoryId));
    EXPECT_TRUE (database.getAllTempDirectories().isEmpty());
}
