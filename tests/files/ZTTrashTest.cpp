/*
 * Moves items into a freedesktop-style trash and starts system programs, then checks what is left
 * on disk. A trashed item has two halves that must carry matching names: the data under "files"
 * and a record under "info" that holds the original path and the deletion date. Tests that move
 * something build it under a temporary home, call ZTTrash and read both halves back, or check that
 * a refused move left the item alone. The launcher test passes awkward file names as arguments and
 * looks for files that only a shell would have made.
 */
#include "ZTLibraryFixtures.h"

#include "files/ZTSystemFileBrowser.h"
#include "files/ZTTrash.h"

#include <gtest/gtest.h>

namespace
{
struct ZTTrashTest : ::testing::Test
{
    // Members are built in this order and depend on it: dataHome takes the home folder, and trash
    // is asked of dataHome.
    ZTScopedTemporaryHome home;
    ZTScopedDataHome dataHome { home.getHome() };
    juce::File trash = dataHome.getTrash();

    juce::StringArray infoLines (const juce::String& name)
    {
        // A missing info file loads as an empty string and gives no lines, so a size check tells a
        // missing record from a wrong one.
        return juce::StringArray::fromLines (trash.getChildFile ("info/" + name + ".trashinfo").loadFileAsString());
    }
};
} // namespace

TEST_F (ZTTrashTest, MovesItemsIntoTheFreedesktopLayout)
{
    // The space and the percent sign matter: both stay as they are in the names inside the trash,
    // but become %20 and %25 in the recorded path.
    const auto library = home.getHome().getChildFile ("Sample Libraries/Grand Piano%.ztbundle");
    library.getChildFile ("a.ztpreset").create();
    const auto before = juce::Time::getCurrentTime();

    ASSERT_TRUE (ZTTrash::moveToTrash (library));
    EXPECT_FALSE (library.exists());
    EXPECT_TRUE (trash.getChildFile ("files/Grand Piano%.ztbundle/a.ztpreset").existsAsFile());

    const auto lines = infoLines ("Grand Piano%.ztbundle");
    ASSERT_GE (lines.size(), 3);
    EXPECT_EQ (lines[0], "[Trash Info]");
    EXPECT_EQ (lines[1], "Path=" + ZTTrash::encodePath (library.getFullPathName()));
    EXPECT_TRUE (lines[1].endsWith ("/Sample%20Libraries/Grand%20Piano%25.ztbundle")) << lines[1];
    // Only the day and the "T" after it are compared, since the time of day moves on between
    // taking "before" and the move.
    EXPECT_TRUE (lines[2].startsWith ("DeletionDate=" + before.formatted ("%Y-%m-%dT"))) << lines[2];

    // A second item of the same name gets a name of its own, with its own info file.
    library.getChildFile ("b.ztpreset").create();
    ASSERT_TRUE (ZTTrash::moveToTrash (library));
    // The number goes in front of the extension, so the folder still ends in ".ztbundle".
    EXPECT_TRUE (trash.getChildFile ("files/Grand Piano%_1.ztbundle/b.ztpreset").existsAsFile());
    // The record keeps the original path without the "_1"; the new name exists only inside the
    // trash.
    EXPECT_EQ (infoLines ("Grand Piano%_1.ztbundle")[1], lines[1]);

    // An item that does not exist counts as moved: true means that nothing is left at that place.
    EXPECT_TRUE (ZTTrash::moveToTrash (home.getHome().getChildFile ("never there")));
}

TEST_F (ZTTrashTest, FailureIsReportedAndLeavesTheItemInPlace)
{
    const auto item = home.getHome().getChildFile ("Lib/a.ztpreset");
    item.create();

    // "files" cannot be made a folder.
    trash.createDirectory();
    trash.getChildFile ("files").replaceWithText ("in the way");
    EXPECT_FALSE (ZTTrash::moveToTrash (item.getParentDirectory()));
    EXPECT_TRUE (item.existsAsFile());
    // A failed move must not leave a record behind that describes an item the trash does not hold.
    EXPECT_TRUE (listTree (trash.getChildFile ("info")).isEmpty());
}

TEST_F (ZTTrashTest, ADrivesOwnTrashRecordsThePathFromTheDrive)
{
    // As on another drive: the trash sits in the drive's top folder and records relative paths.
    const auto drive = home.getHome().getChildFile ("drive");
    const auto item = drive.getChildFile ("Libraries/Strings");
    item.getChildFile ("a.ztpreset").create();
    const auto driveTrash = drive.getChildFile (".Trash-1000");

    // The third argument is the path to be recorded, here "Libraries/Strings", seen from the
    // drive's top folder.
    ASSERT_TRUE (ZTTrash::moveIntoTrash (driveTrash, item, item.getRelativePathFrom (drive)));
    EXPECT_TRUE (driveTrash.getChildFile ("files/Strings/a.ztpreset").existsAsFile());
    const auto lines = juce::StringArray::fromLines (driveTrash.getChildFile ("info/Strings.trashinfo").loadFileAsString());
    EXPECT_EQ (lines[1], "Path=Libraries/Strings");

    // A trash folder that is a link is never used.
    const auto linked = drive.getChildFile (".Trash-link");
    ASSERT_TRUE (home.getHome().getChildFile ("elsewhere").createDirectory());
    ASSERT_TRUE (home.getHome().getChildFile ("elsewhere").createSymbolicLink (linked, true));
    // The first move took the whole "Strings" folder away, so it is made again to give the refused
    // move something to leave in place.
    item.getChildFile ("b.ztpreset").create();
    EXPECT_FALSE (ZTTrash::moveIntoTrash (linked, item, "x"));
    EXPECT_TRUE (item.getChildFile ("b.ztpreset").existsAsFile());

    // The home and the drive folder share one file system here.
    EXPECT_EQ (ZTTrash::getMountPoint (drive), ZTTrash::getMountPoint (home.getHome()));
    EXPECT_TRUE (home.getHome().isAChildOf (ZTTrash::getMountPoint (home.getHome())));
}

TEST_F (ZTTrashTest, PathsAreEncodedByteForByte)
{
    // The u-umlaut is two bytes in UTF-8, C3 and BC, and each gets its own escape in capital hex
    // digits. The slashes stay, as they separate the parts of the path.
    EXPECT_EQ (ZTTrash::encodePath (juce::String::fromUTF8 ("/a b/\xc3\xbc#?.wav")), "/a%20b/%C3%BC%23%3F.wav");
    EXPECT_EQ (ZTTrash::encodePath ("/plain-name_1.~x"), "/plain-name_1.~x");
}

TEST (ZTSystemFileBrowserTest, ArgumentsReachTheProgramWithoutAShell)
{
    ZTScopedTemporaryHome home;
    const auto folder = home.getHome();
    // A shell would end the quoted text at the first quote and run all three touch commands.
    // Handed over as one argument, the whole text is just the name of one file.
    const auto hostile = folder.getChildFile ("a\"; touch injected; echo \"$(touch injected2)`touch injected3`");

    ASSERT_TRUE (ZTSystemFileBrowser::launch ({ "touch", hostile.getFullPathName() }, true));
    EXPECT_TRUE (hostile.existsAsFile());
    for (const auto* name : { "injected", "injected2", "injected3" })
    {
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;
        // A relative "touch" would write to the working directory of the process, so that place is
        // checked as well.
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile (name).exists()) << name;
    }

    EXPECT_EQ (ZTSystemFileBrowser::makeOpenCommand (hostile), juce::StringArray (juce::String ("xdg-open"), hostile.getFullPathName()));
    const auto shown = ZTSystemFileBrowser::makeShowItemCommand (folder.getChildFile ("a,b c\"$(x).wav"));
    EXPECT_EQ (shown[0], "dbus-send");
    // The comma has to be escaped because dbus-send splits the values of an array at commas; left
    // alone, one address would arrive as two.
    EXPECT_EQ (shown[shown.size() - 2], "array:string:file://" + ZTTrash::encodePath (folder.getFullPathName()) + "/a%2Cb%20c%22%24%28x%29.wav");
    EXPECT_FALSE (ZTSystemFileBrowser::launch ({ "zentaro-no-such-program" }, true));
    EXPECT_FALSE (ZTSystemFileBrowser::launch ({}, false));
}

TEST_F (ZTTrashTest, NamesThatBeginLikeAHomeFolderGoIntoTheTrash)
{
    // A "~" name that is taken as relative would end up in the working folder, so that is pointed
    // at an empty folder which must stay empty.
    const auto workingFolder = home.getHome().getChildFile ("Working");
    workingFolder.createDirectory();
    const auto previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
    workingFolder.setAsCurrentWorkingDirectory();

    for (const auto* name : { "~Strings", "~", "~Strings" })
    {
        SCOPED_TRACE (name);
        // Joined by hand: the framework would read the name as a home folder.
        const juce::File item (home.getHome().getFullPathName() + "/Sample Libraries/" + name);
        item.getChildFile ("a.ztpreset").create();
        ASSERT_TRUE (ZTTrash::moveToTrash (item));
        EXPECT_FALSE (item.exists());
        EXPECT_TRUE (listTree (workingFolder).isEmpty()) << listTree (workingFolder).joinIntoString (", ");
    }
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    previousWorkingFolder.setAsCurrentWorkingDirectory();

    EXPECT_TRUE (juce::File (trash.getFullPathName() + "/files/~Strings/a.ztpreset").existsAsFile());
    EXPECT_TRUE (juce::File (trash.getFullPathName() + "/files/~Strings_1/a.ztpreset").existsAsFile());
    EXPECT_TRUE (juce::File (trash.getFullPathName() + "/files/~/a.ztpreset").existsAsFile());
    EXPECT_TRUE (juce::File (trash.getFullPathName() + "/info/~Strings.trashinfo").existsAsFile());
}
