/*
 * Checks which recorded temporary folders a cleanup removes from disk and which it merely forgets.
 * Each test records folders in a database under a temporary home, then calls the cleanup with a
 * made-up current time counted from a row's stored creation time, so nothing has to wait.
 */
#include "ZTFileManagerTestSupport.h"

#include "database/ZTDatabase.h"
#include "files/ZTTempFolderCleanup.h"
#include "foundation/ZTFolders.h"

namespace
{
constexpr juce::int64 hourMs = 3600 * 1000;

struct ZTTempFolderCleanupTest : ::testing::Test
{
    ZTScopedTemporaryHome home;
    ZTDatabase database { nullptr };

    // Registers the folder by path whether or not it exists.
    juce::File record (const juce::File& folder)
    {
        EXPECT_TRUE (database.addOrUpdateTempDirectory (folder.getFullPathName()));
        return folder;
    }

    juce::int64 createdAt (const juce::File& folder)
    {
        return database.getTempDirectoryByPath (folder.getFullPathName()).createdAt;
    }

    // A lookup without a match is recognised by a negative id.
    bool hasRow (const juce::File& folder)
    {
        return database.getTempDirectoryByPath (folder.getFullPathName()).tempDirectoryId >= 0;
    }
};
} // namespace

TEST_F (ZTTempFolderCleanupTest, DeletesOldFoldersAndForgetsVanishedOnes)
{
    const auto old = record (createTemporaryFolder());
    old.getChildFile ("Lib/a.ztpreset").create();
    const auto young = record (createTemporaryFolder());
    const auto vanished = record (getNonexistentTemporaryFolder());
    const auto now = createdAt (old);

    ZTLogCapture capture (ZTLog::levelInfo);
    // Age does not matter for a vanished folder: its row goes at once.
    ZTTempFolderCleanup::cleanUp (database, now + 2 * hourMs);
    EXPECT_TRUE (old.isDirectory()); // two hours are not yet 48
    EXPECT_TRUE (hasRow (old));
    EXPECT_TRUE (young.isDirectory());
    EXPECT_FALSE (hasRow (vanished));

    // Both folders were made moments apart, so the extra hour puts the young one past 48 as well.
    ZTTempFolderCleanup::cleanUp (database, now + 49 * hourMs);
    EXPECT_FALSE (old.exists());
    EXPECT_FALSE (hasRow (old));
    EXPECT_FALSE (young.exists());

    EXPECT_EQ (capture.linesContaining ("Cleaning up the temp folder").size(), 2);
    EXPECT_EQ (capture.linesContaining ("About to delete the temporary directory: " + old.getFullPathName()).size(), 1);
    EXPECT_EQ (capture.linesContaining ("The temporary directory " + vanished.getFullPathName()
                                        + "no longer exists. Removing record from database->").size(), 1);
}

TEST_F (ZTTempFolderCleanupTest, NeverDeletesAFolderOutsideTheTemporaryFilesFolder)
{
    const auto foreign = home.getHome().getChildFile ("Documents");
    foreign.getChildFile ("letter.txt").create();
    record (foreign);

    // Old enough to be deleted, yet only the row goes.
    ZTTempFolderCleanup::cleanUp (database, createdAt (foreign) + 49 * hourMs);
    EXPECT_TRUE (foreign.getChildFile ("letter.txt").existsAsFile());
    EXPECT_FALSE (hasRow (foreign));
}
