/*
 * Exercises copying, moving and installing a whole folder when some of its files cannot be copied.
 * Each test starts from the small source tree that SetUp writes, spoils it with a dangling link or
 * a blocked target, and compares folder listings before and after. A plain copy carries on past a
 * failure and reports it, whereas a move or an install that cannot finish leaves nothing at the
 * target and keeps its source.
 */
#include "ZTFileManagerTestSupport.h"
#include "ZTLibraryFixtures.h"

#include "foundation/ZTFolderCopy.h"
#include "files/ZTLibraryInstaller.h"

namespace
{
struct ZTWholeFolderCopyTest : ::testing::Test
{
    ZTScopedTemporaryHome home;
    juce::File source = home.getHome().getChildFile ("Source/Strings");
    juce::File destination = home.getHome().getChildFile ("Copy");

    void SetUp() override
    {
        source.getChildFile ("Samples").createDirectory();
        source.getChildFile ("Violins.ztpreset").replaceWithText ("<Zentaro/>");
        source.getChildFile ("Samples/a.wav").replaceWithText ("sample data");
        source.getChildFile ("~notes.txt").replaceWithText ("a name that begins like a home folder");
    }

    /** A file that lists like any other and cannot be read: a link to nothing. */
    void addUnreadableFile (const juce::String& name)
    {
        // The link's target is never created and lies outside source, so it does not show up in
        // the listings of source.
        ASSERT_TRUE (home.getHome().getChildFile ("nothing").createSymbolicLink (source.getChildFile (name), true));
    }
};
} // namespace

TEST_F (ZTWholeFolderCopyTest, ACompleteCopyHoldsEveryFileUnderItsOwnName)
{
    juce::StringArray failures;
    ASSERT_TRUE (ZTFolderCopy::copyFolder (source, destination, &failures));
    EXPECT_TRUE (failures.isEmpty());
    EXPECT_EQ (listTree (destination), listTree (source));
    EXPECT_EQ (destination.getChildFile ("Samples/a.wav").loadFileAsString(), "sample data");
}

TEST_F (ZTWholeFolderCopyTest, EveryFileThatFailsIsReportedAndFailsTheCopy)
{
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        // In the order the failures are reported, because they are compared index by index.
        // Broken.wav at the top therefore comes before b.wav in Samples.
        juce::StringArray failedNames;
    };
    const Case cases[] = {
        { "a file that cannot be read", [this] { addUnreadableFile ("Broken.wav"); }, { "Broken.wav" } },
        { "two that cannot be read", [this] { addUnreadableFile ("Broken.wav"); addUnreadableFile ("Samples/b.wav"); },
          { "Broken.wav", "b.wav" } },
        // A folder already standing where a file must go cannot be written over.
        { "a target that cannot be written", [this] { destination.getChildFile ("Violins.ztpreset/x").create(); },
          { "Violins.ztpreset" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.arrange();
        juce::StringArray failures;
        // A new capture for each case, so the count of log lines below leaves out those of earlier
        // cases.
        ZTLogCapture log;
        EXPECT_FALSE (ZTFolderCopy::copyFolder (source, destination, &failures));
        // Stops the test on a mismatch, since the loop below uses one index for both arrays.
        ASSERT_EQ (failures.size(), c.failedNames.size()) << failures.joinIntoString ("\n");
        for (int i = 0; i < failures.size(); ++i)
            EXPECT_TRUE (failures[i].contains (c.failedNames[i])) << failures[i];
        EXPECT_EQ (log.linesContaining ("copyFolder(): unable to copy").size(), c.failedNames.size());

        // What could be copied still was.
        EXPECT_EQ (destination.getChildFile ("Samples/a.wav").loadFileAsString(), "sample data");

        // Clears what this case arranged, including a folder standing in a file's place, so that
        // the next one starts from the tree SetUp made. Names the case did not use are simply
        // absent.
        destination.deleteRecursively();
        source.getChildFile ("Broken.wav").deleteFile();
        source.getChildFile ("Samples/b.wav").deleteFile();
    }
}

TEST_F (ZTWholeFolderCopyTest, AMoveThatCannotCopyEverythingKeepsItsSource)
{
    // The destination's parent is missing, so no rename can do the move and it has to copy.
    const auto target = home.getHome().getChildFile ("Elsewhere/Library/Strings");
    // Taken before the broken link is added, so it serves twice: with Broken.wav added as the
    // source expected after the failed move, and unchanged as the target expected after the good
    // one.
    const auto before = listTree (source);
    addUnreadableFile ("Broken.wav");

    EXPECT_FALSE (ZTFolderCopy::moveFolder (source, target));
    EXPECT_EQ (listTree (source), [&] { auto all = before; all.add ("Broken.wav"); all.sort (false); return all; }());
    EXPECT_FALSE (target.exists()) << "no partial library is left behind";

    // With the link gone the same move to the same target succeeds, which also shows that the
    // failed attempt left nothing in its way.
    source.getChildFile ("Broken.wav").deleteFile();
    ASSERT_TRUE (ZTFolderCopy::moveFolder (source, target));
    EXPECT_FALSE (source.exists());
    EXPECT_EQ (listTree (target), before);
}

TEST_F (ZTWholeFolderCopyTest, ABundleThatCannotBeCopiedWholeIsNotInstalled)
{
    const auto library = home.getHome().getChildFile ("Sample Libraries");
    library.createDirectory();
    addUnreadableFile ("Broken.wav");

    ZTLogCapture log;
    // An empty juce::File is how the installer reports that nothing was installed.
    EXPECT_EQ (ZTLibraryInstaller::installBundle (juce::URL (source), library), juce::File());
    EXPECT_EQ (log.linesContaining ("Unable to copy directory").size(), 1);
    EXPECT_TRUE (listTree (library).isEmpty()) << listTree (library).joinIntoString (", ");
    EXPECT_TRUE (source.getChildFile ("Violins.ztpreset").existsAsFile());
}
