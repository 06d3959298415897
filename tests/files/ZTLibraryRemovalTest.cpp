/*
 * Removes sample libraries on a real temporary disk and checks both the files and the database
 * rows afterwards. The fixture's removal object works on the same database and library folder the
 * tests fill, so a test registers products and libraries, calls the removal, then reads rows and
 * files back. A product is keyed by a number in its own row but by text in a library row, so 7 and
 * "7" name the same product. A last test, outside the fixture, covers the folder copy.
 */
#include "ZTFileManagerTestSupport.h"
#include "ZTLibraryFixtures.h"

#include "foundation/ZTFolderCopy.h"
#include "files/ZTLibraryRemoval.h"

namespace
{
struct ZTLibraryRemovalTest : ::testing::Test
{
    // Members are built in this order: the data home and the library folder need the home, and the
    // removal needs the database and the folder. Moving one above what it uses would hand it an
    // object that is not built yet.
    ZTScopedTemporaryHome home;
    ZTScopedDataHome dataHome { home.getHome() };
    juce::File library = home.getHome().getChildFile ("Sample Libraries");
    ZTDatabase database { nullptr };
    ZTLibraryRemoval removal { database, library };

    // An ASSERT needs a void function and leaves only this helper when it fails, so the calling
    // test goes on. The call is expected to return the same product number it was given.
    void addProduct (int number, const juce::String& installationDirectory)
    {
        ASSERT_EQ (database.addOrUpdateProduct (number, "Product " + juce::String (number), {}, {}, {}, {}, {}, 0.0f, {},
                                                -1, 0, {}, false, installationDirectory, false, 0),
                   number);
    }

    /** A library folder with one preset, registered under the product id text. */
    int addLibrary (const juce::File& folder, const juce::String& productId, const juce::URL& cover = {})
    {
        // The preset is written to disk as well as registered, so a test can check file and row
        // separately. The library row comes first because its id goes into the preset row.
        writePreset (folder.getChildFile ("a.ztpreset"));
        const auto id = database.addOrUpdateSampleLibraryRow (folder.getFileName(), juce::URL (folder), productId, {},
                                                              cover, {});
        database.addOrUpdatePreset ("a", juce::URL (folder.getChildFile ("a.ztpreset")), id, productId, {});
        return id;
    }

    // The freedesktop trash layout keeps the trashed items themselves below "files", so a library
    // folder is looked up there by its own name.
    bool trashHolds (const juce::String& name) { return dataHome.getTrash().getChildFile ("files/" + name).exists(); }
};
} // namespace

TEST_F (ZTLibraryRemovalTest, DeletesAProductsLibrariesFolderAndRow)
{
    addProduct (7, "Strings Collection");
    const auto folder = library.getChildFile ("Strings Collection");
    const auto cover = folder.getChildFile ("Violins/cover.png");
    // The library lies one level below the product's installation directory. That lets the test
    // see that the outer folder goes too, while the trash receives "Violins" directly.
    const auto id = addLibrary (folder.getChildFile ("Violins"), "7", juce::URL (cover));
    // Without a real file here, the later check that the cover is not in the trash would pass for
    // nothing.
    cover.create();

    EXPECT_TRUE (removal.deleteSampleLibrary ("7"));
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (trashHolds ("Violins"));
    EXPECT_FALSE (dataHome.getTrash().getChildFile ("files/Violins/cover.png").exists()); // deleted, not trashed
    // A lookup that finds no row answers with the id -1, for libraries and products alike.
    EXPECT_EQ (database.getSampleLibraryById (id).sampleLibraryId, -1);
    EXPECT_TRUE (database.getPresetsOfSampleLibrary (id).isEmpty());
    EXPECT_EQ (database.getProductByProductId (7).id, -1);
}

TEST_F (ZTLibraryRemovalTest, AnIdThatNamesNoProductTouchesNothing)
{
    // Each id is also the text of a registered library row. A removal that matched the text alone
    // would find that row and delete it, so the false result shows that the id is refused before
    // that.
    for (const auto* productId : { "", "abc", "0", "-3" })
    {
        const auto folder = library.getChildFile (juce::String ("Lib ") + productId);
        const auto id = addLibrary (folder, productId);
        EXPECT_FALSE (removal.deleteSampleLibrary (productId)) << productId;
        EXPECT_TRUE (folder.getChildFile ("a.ztpreset").existsAsFile()) << productId;
        EXPECT_EQ (database.getSampleLibraryById (id).sampleLibraryId, id);
        EXPECT_EQ (database.getPresetsOfSampleLibrary (id).size(), 1);
    }
    // Leading digits are enough: the letters after 42 are ignored.
    EXPECT_EQ (ZTLibraryRemoval::productNumberOf ("42abc"), 42);
    // Fourteen nines come back as nine nines. The value is capped, and so stays within a 32-bit
    // int, whose largest value is 2147483647.
    EXPECT_EQ (ZTLibraryRemoval::productNumberOf ("99999999999999"), 999999999);
}

TEST_F (ZTLibraryRemovalTest, DeletesOnlyInsideTheLibraryFolder)
{
    // The folder and the cover lie beside the library folder, not in it. "../Documents" leads from
    // the library folder exactly here.
    const auto outsideFolder = home.getHome().getChildFile ("Documents");
    outsideFolder.getChildFile ("keep.txt").create();
    const auto outsideCover = home.getHome().getChildFile ("Pictures/cover.png");
    outsideCover.create();

    struct Case
    {
        const char* installationDirectory;
        int number;
    };
    // None of these names a folder strictly inside the library folder: ".." is its parent, "." is
    // the folder itself, and JUCE takes paths beginning with "/" or "~" as absolute.
    const Case cases[] = { { "..", 11 }, { "../Documents", 12 }, { "/", 13 }, { ".", 14 }, { "~", 15 }, { "~/Documents", 16 } };
    for (const auto& c : cases)
    {
        addProduct (c.number, c.installationDirectory);
        // The library's own folder is inside while its cover is outside, so one call has to delete
        // the first and leave the second.
        addLibrary (library.getChildFile ("Lib" + juce::String (c.number)), juce::String (c.number),
                    juce::URL (outsideCover));
        // An installation directory that must not be deleted does not fail the removal: the
        // library inside still goes and the result is true.
        EXPECT_TRUE (removal.deleteSampleLibrary (juce::String (c.number))) << c.installationDirectory;
        EXPECT_TRUE (library.isDirectory()) << c.installationDirectory;
        EXPECT_TRUE (outsideFolder.getChildFile ("keep.txt").existsAsFile()) << c.installationDirectory;
        EXPECT_TRUE (outsideCover.existsAsFile()) << c.installationDirectory;
        EXPECT_FALSE (library.getChildFile ("Lib" + juce::String (c.number)).exists());
    }

    // A library row that points outside is refused whole: its row stays too.
    const auto id = addLibrary (outsideFolder, "21");
    // No product 21 exists, and none is needed: this call takes the library row itself instead of
    // looking it up by product.
    EXPECT_FALSE (removal.deleteLibraryFiles ({}, database.getSampleLibraryById (id)));
    EXPECT_TRUE (outsideFolder.getChildFile ("a.ztpreset").existsAsFile());
    EXPECT_EQ (database.getSampleLibraryById (id).sampleLibraryId, id);
    // Removal by folder has the same limit. The folder still holds a preset from the refused call
    // above, so it is the location that decides, not a lack of content.
    EXPECT_FALSE (removal.removeLibraryFolder (outsideFolder));
    EXPECT_TRUE (outsideFolder.isDirectory());
}

TEST_F (ZTLibraryRemovalTest, SharedInstallationFolderStays)
{
    addProduct (7, "Shared");
    addProduct (8, "Other");
    const auto shared = library.getChildFile ("Shared");
    // Product 7's library is a subfolder of the shared folder, so it can go while the folder
    // around it stays.
    const auto own = addLibrary (shared.getChildFile ("Seven"), "7");
    // Product 8's library lies elsewhere, but one of its presets lies in the shared folder.
    const auto other = addLibrary (library.getChildFile ("Other/Eight"), "8");
    writePreset (shared.getChildFile ("Extra/b.ztpreset"));
    database.addOrUpdatePreset ("b", juce::URL (shared.getChildFile ("Extra/b.ztpreset")), other, "8", {});

    // The result is true although the installation folder stays. Product 7 loses its library
    // folder, its library row and its product row; only the folder that still holds product 8's
    // preset is kept.
    EXPECT_TRUE (removal.deleteSampleLibrary ("7"));
    EXPECT_TRUE (shared.getChildFile ("Extra/b.ztpreset").existsAsFile());
    EXPECT_FALSE (shared.getChildFile ("Seven").exists());
    EXPECT_EQ (database.getSampleLibraryById (own).sampleLibraryId, -1);
    EXPECT_EQ (database.getProductByProductId (7).id, -1);
    EXPECT_NE (database.getProductByProductId (8).id, -1);
}

TEST_F (ZTLibraryRemovalTest, InUseWhileTheCurrentPresetIsInsideOneOfTheLibraries)
{
    const auto folder = library.getChildFile ("Piano.ztbundle");
    addLibrary (folder, "5");
    const juce::URL preset (folder.getChildFile ("a.ztpreset"));

    // With no current preset, given as two empty URLs, nothing is in use.
    EXPECT_FALSE (removal.isLibraryInUse ("5", {}, {}));
    EXPECT_TRUE (removal.isLibraryInUse ("5", preset, {}));
    // Either URL is enough. The first lies elsewhere, but the second names the library folder
    // itself, which counts as inside.
    EXPECT_TRUE (removal.isLibraryInUse ("5", juce::URL ("file:///elsewhere.ztpreset"), juce::URL (folder)));
    EXPECT_FALSE (removal.isLibraryInUse ("6", preset, preset));
    // "Piano.ztbundle2" begins with the text "Piano.ztbundle", so a plain prefix comparison of the
    // paths would wrongly call the library in use.
    EXPECT_FALSE (removal.isLibraryInUse ("5", juce::URL (library.getChildFile ("Piano.ztbundle2/a.ztpreset")), {}));
}

TEST_F (ZTLibraryRemovalTest, LibraryFoldersAndTheirRemoval)
{
    // Either mark makes a library folder: an info file, or a preset directly in it. A preset one
    // level down, as in "Deeper", does not count.
    const auto withInfo = library.getChildFile ("Info");
    withInfo.getChildFile ("ZTLibraryInfo.xml").create();
    const auto withPreset = library.getChildFile ("Preset");
    writePreset (withPreset.getChildFile ("a.ztpreset"));
    const auto deeper = library.getChildFile ("Deeper");
    writePreset (deeper.getChildFile ("sub/a.ztpreset"));

    EXPECT_TRUE (ZTLibraryRemoval::isLibraryFolder (withInfo));
    EXPECT_TRUE (ZTLibraryRemoval::isLibraryFolder (withPreset));
    EXPECT_FALSE (ZTLibraryRemoval::isLibraryFolder (deeper));
    EXPECT_FALSE (ZTLibraryRemoval::isLibraryFolder (withPreset.getChildFile ("a.ztpreset")));

    // The row has no product id, and deleteSampleLibrary refuses an empty one. removeLibraryFolder
    // goes by the folder, so it can still delete both the files and the row.
    const auto id = addLibrary (withPreset, "");
    EXPECT_TRUE (removal.removeLibraryFolder (withPreset));
    EXPECT_FALSE (withPreset.exists());
    EXPECT_EQ (database.getSampleLibraryById (id).sampleLibraryId, -1);
}

TEST (ZTFolderCopyTest, CopiesTheTreeWithoutEnteringLinkedFolders)
{
    ZTScopedTemporaryHome home;
    const auto source = home.getHome().getChildFile ("Source.ztbundle");
    source.getChildFile ("Samples/Deep").createDirectory();
    source.getChildFile ("Samples/Deep/c4.wav").replaceWithText ("wave");
    source.getChildFile ("a.ztpreset").replaceWithText ("preset");
    // The link inside "Samples" points back at the source, so a copy that followed it would go
    // through Samples/loop/Samples/loop without end. The expected tree has no "Samples/loop" at
    // all.
    ASSERT_TRUE (source.createSymbolicLink (source.getChildFile ("Samples/loop"), true)); // a cycle

    const auto destination = home.getHome().getChildFile ("Copy.ztbundle");
    ASSERT_TRUE (ZTFolderCopy::copyFolder (source, destination));
    EXPECT_EQ (listTree (destination), juce::StringArray ({ "Samples", "Samples/Deep", "Samples/Deep/c4.wav", "a.ztpreset" }));
    EXPECT_EQ (destination.getChildFile ("Samples/Deep/c4.wav").loadFileAsString(), "wave");

    // A source that is a file and a source that does not exist are both refused with false.
    EXPECT_FALSE (ZTFolderCopy::copyFolder (source.getChildFile ("a.ztpreset"), destination.getChildFile ("x")));
    EXPECT_FALSE (ZTFolderCopy::copyFolder (home.getHome().getChildFile ("missing"), destination.getChildFile ("x")));
}
