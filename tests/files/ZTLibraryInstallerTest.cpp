/*
 * Runs the library installer against archives and bundles built inside a temporary home, then
 * checks the returned result, the disk and the database together. Archives go through
 * unpackArchive, which either installs them into the library folder or unpacks them to a temporary
 * folder. Bundles go through installBundle, which copies a folder and returns where the copy
 * landed. The fixture supplies an empty library, a separate downloads folder and a database, so
 * each test can tell an item brought in from outside from one that already sits in the library.
 */
#include "ZTFileManagerTestSupport.h"
#include "ZTLibraryFixtures.h"

#include "database/ZTDatabase.h"
#include "files/ZTLibraryInstaller.h"
#include "foundation/ZTFolders.h"

namespace
{
struct ZTLibraryInstallerTest : ::testing::Test
{
    // Must stay the first member: the library and downloads paths below are computed from it, and
    // members are built in the order they are declared.
    ZTScopedTemporaryHome home;
    ZTDatabase database { nullptr };
    juce::File library = home.getHome().getChildFile ("Sample Libraries");
    juce::File downloads = home.getHome().getChildFile ("Downloads");

    void SetUp() override
    {
        library.createDirectory();
        downloads.createDirectory();
    }

    juce::File makeArchive (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        // The archive has one real top folder, "Strings", plus a "__MACOSX" entry. The tests
        // expect Violins.ztpreset directly in the installed folder, so the top folder must be
        // dropped and the "__MACOSX" entry must not count as a second one.
        EXPECT_TRUE (writeArchive (file, { { "Strings/Violins.ztpreset", "<Zentaro/>" }, { "__MACOSX/x", "m" } }));
        return file;
    }
};
} // namespace

TEST_F (ZTLibraryInstallerTest, ArchiveFromOutsideInstallsUnderAFreeName)
{
    const auto archive = makeArchive (downloads.getChildFile ("Strings.ztlibrary"));

    // The same archive is installed three times without clearing the library, so each pass finds
    // the earlier names taken. Numbering of unpacked archives starts at 2.
    for (const auto* expected : { "Strings", "Strings (2)", "Strings (3)" })
    {
        const auto result = ZTLibraryInstaller::unpackArchive (juce::URL (archive), true, library, &database);
        EXPECT_EQ (result.folder, library.getChildFile (expected));
        EXPECT_EQ (result.canonicalUrl, juce::URL (library.getChildFile (expected)));
        EXPECT_FALSE (result.isTemporary);
        EXPECT_TRUE (library.getChildFile (expected).getChildFile ("Violins.ztpreset").existsAsFile());
        EXPECT_TRUE (library.getChildFile (expected).getChildFile ("ZTLibraryInfo.xml").existsAsFile());
        // The number belongs to the folder only; the name recorded in the database stays "Strings"
        // for each copy.
        EXPECT_EQ (database.getSampleLibraryByFileUrl (juce::URL (library.getChildFile (expected))).name, "Strings");
    }
    // An archive from outside the library is left where it was, and an installed one leaves
    // neither a temporary folder nor a database record of one.
    EXPECT_TRUE (archive.existsAsFile());
    EXPECT_TRUE (database.getAllTempDirectories().isEmpty());
    EXPECT_TRUE (listTree (getTemporaryFilesFolder()).isEmpty());

    // Each installed copy is found by a search at once, without a rescan of the library folder.
    const auto found = database.searchIndex ("Strings", ZTDatabase::libraryKind, library.getFullPathName());
    juce::StringArray paths;
    for (const auto& row : found)
        paths.add (juce::String::fromUTF8 (row.path.c_str ()));
    for (const auto* expected : { "Strings", "Strings (2)", "Strings (3)" })
        EXPECT_TRUE (paths.contains (library.getChildFile (expected).getFullPathName())) << expected << " in " << paths.joinIntoString (", ");
}

TEST_F (ZTLibraryInstallerTest, ArchiveInsideTheLibraryUnpacksBesideItselfAndGoes)
{
    const auto archive = makeArchive (library.getChildFile ("Vendor/Strings.ztlibrary"));
    // These rows stand for an earlier scan of the packed archive. The preset's URL runs through
    // the archive file as if it were a folder, so it names no real file until the archive is
    // unpacked.
    const auto rowId = database.addOrUpdateSampleLibraryRow ("Strings", juce::URL (archive), "", {}, {}, {});
    database.addOrUpdatePreset ("Violins", juce::URL (archive.getChildFile ("Violins.ztpreset")), rowId, "", {});

    const auto result = ZTLibraryInstaller::unpackArchive (juce::URL (archive), true, library, &database);
    const auto target = library.getChildFile ("Vendor/Strings");
    // The target is the archive's own parent, "Vendor", and not the top of the library folder that
    // was passed in.
    EXPECT_EQ (result.folder, target);
    EXPECT_FALSE (archive.exists());
    EXPECT_TRUE (target.getChildFile ("Violins.ztpreset").existsAsFile());

    // The rows recorded under the archive now point into the folder.
    EXPECT_EQ (database.getSampleLibraryById (rowId).fileUrl, juce::URL (target));
    // The preset is looked up by its new URL and must still carry the old row id, so the rows were
    // moved and not replaced by fresh ones.
    EXPECT_EQ (database.getPresetByFileUrl (juce::URL (target.getChildFile ("Violins.ztpreset"))).sampleLibraryId, rowId);
}

TEST_F (ZTLibraryInstallerTest, ArchiveNotInstalledStaysTemporaryAndIsRecorded)
{
    const auto archive = makeArchive (downloads.getChildFile ("Strings.zip"));

    const auto result = ZTLibraryInstaller::unpackArchive (juce::URL (archive), false, library, &database);
    EXPECT_TRUE (result.isTemporary);
    // The canonical URL stays that of the archive, while the folder is the temporary place its
    // content was unpacked to.
    EXPECT_EQ (result.canonicalUrl, juce::URL (archive));
    EXPECT_EQ (result.folder.getParentDirectory(), getTemporaryFilesFolder());
    EXPECT_TRUE (result.folder.getChildFile ("Violins.ztpreset").existsAsFile());
    EXPECT_GE (database.getTempDirectoryByPath (result.folder.getFullPathName()).tempDirectoryId, 0);
    EXPECT_TRUE (listTree (library).isEmpty());

    // A missing archive yields an empty File as the folder, which is how a caller recognises
    // failure.
    const auto failed = ZTLibraryInstaller::unpackArchive (juce::URL (downloads.getChildFile ("none.zip")), true,
                                                           library, &database);
    EXPECT_EQ (failed.folder, juce::File());
}

TEST_F (ZTLibraryInstallerTest, BundleCopiesAreNumberedBeforeTheExtension)
{
    const auto source = downloads.getChildFile ("Piano.ztbundle");
    writePreset (source.getChildFile ("Grand.ztpreset"));

    // Bundle copies number differently from unpacked archives: the first repeat is "(0)", and the
    // number goes before ".ztbundle" so the copy keeps its extension.
    for (const auto* expected : { "Piano.ztbundle", "Piano (0).ztbundle", "Piano (1).ztbundle" })
    {
        const auto copy = ZTLibraryInstaller::installBundle (juce::URL (source), library);
        EXPECT_EQ (copy, library.getChildFile (expected));
        EXPECT_TRUE (copy.getChildFile ("Grand.ztpreset").existsAsFile());
    }
    EXPECT_TRUE (source.getChildFile ("Grand.ztpreset").existsAsFile());
}

TEST_F (ZTLibraryInstallerTest, BundleThatCannotBeCopiedLogsAndFails)
{
    const auto source = downloads.getChildFile ("Drums.ztbundle");
    writePreset (source.getChildFile ("Kit.ztpreset"));
    // A plain file holds the wanted name. It is not treated as a taken name to be numbered around,
    // as an existing bundle folder is; the install fails instead.
    library.getChildFile ("Drums.ztbundle").replaceWithText ("a file in the way");
    {
        // The inner scope ends this capture before the second one below begins, so each count
        // covers one attempt.
        ZTLogCapture capture;
        EXPECT_EQ (ZTLibraryInstaller::installBundle (juce::URL (source), library), juce::File());
        // The message names the source bundle, not the folder that could not be created.
        EXPECT_EQ (capture.linesContaining ("Unable to create directory " + juce::URL (source).toString (false) + ".").size(), 1);
    }

    // A folder that holds the library folder is never copied into it.
    ZTLogCapture capture;
    // The library lies inside this source, so a copy would keep meeting its own output. The
    // refusal must come before anything is created, which the last check confirms.
    EXPECT_EQ (ZTLibraryInstaller::installBundle (juce::URL (home.getHome()), library), juce::File());
    EXPECT_EQ (capture.linesContaining ("Unable to copy directory " + juce::URL (home.getHome()).toString (false)).size(), 1);
    EXPECT_FALSE (library.getChildFile (home.getHome().getFileName()).exists());
}

TEST_F (ZTLibraryInstallerTest, NamesThatBeginLikeAHomeFolderInstallInsideTheLibrary)
{
    // The working directory is where such names used to land.
    const auto workingFolder = home.getHome().getChildFile ("Working");
    workingFolder.createDirectory();
    // The working directory belongs to the whole process, so the old one is kept here and put back
    // at the end for the tests that follow.
    const auto previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
    workingFolder.setAsCurrentWorkingDirectory();

    struct Case
    {
        const char* source;
        const char* installed;
    };
    // Archives lose their extension and bundles keep it, so "~.ztlibrary" ends up as the bare name
    // "~", the same as the plain folder in the last row.
    const Case cases[] = {
        { "~Strings.zip", "~Strings" },
        { "~.ztlibrary", "~" },
        { "~Piano.ztbundle", "~Piano.ztbundle" },
        { "~", "~" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        const juce::File item (downloads.getFullPathName() + "/" + c.source); // the framework would read "~"
        juce::File installed;
        // The extension picks the route: archives are built and unpacked, anything else becomes a
        // folder with one preset and is copied as a bundle.
        if (item.hasFileExtension ("zip;ztlibrary"))
        {
            installed = ZTLibraryInstaller::unpackArchive (juce::URL (makeArchive (item)), true, library, &database).folder;
        }
        else
        {
            writePreset (juce::File (item.getFullPathName() + "/Grand.ztpreset"));
            installed = ZTLibraryInstaller::installBundle (juce::URL (item), library);
        }

        // The expected path is joined as text because getChildFile would take a name starting with
        // "~" for an absolute path.
        EXPECT_EQ (installed.getFullPathName(), library.getFullPathName() + "/" + c.installed);
        EXPECT_TRUE (installed.isDirectory());
        EXPECT_TRUE (listTree (workingFolder).isEmpty()) << listTree (workingFolder).joinIntoString (", ");
        // Delete only what really landed inside the library. If an install went astray, the
        // returned folder could be an unrelated one, and this call removes whole trees. Clearing
        // it also frees the name "~", which two cases share.
        if (installed.isAChildOf (library))
            installed.deleteRecursively();
        workingFolder.deleteRecursively();
        workingFolder.createDirectory();
    }
    previousWorkingFolder.setAsCurrentWorkingDirectory();
}
