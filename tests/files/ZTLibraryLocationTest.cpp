/*
 * Checks how the stored library directory becomes a usable folder: the profile token is expanded,
 * the result is resolved with a status and an existence check, and the choice survives being
 * written to settings and read again. Each test sets up a temporary home first, because the token
 * expands to whatever the home folder is at that moment.
 */
#include "ZTLibraryFixtures.h"

#include "files/ZTLibraryLocation.h"
#include "foundation/ZTFolders.h"
#include "foundation/ZTSettingsFiles.h"

#include <gtest/gtest.h>

TEST (ZTLibraryLocationTest, ResolvesTheStoredDirectoryWithItsStatus)
{
    ZTScopedTemporaryHome home;
    const auto defaultFolder = getDefaultSampleLibraryFolder();
    const auto homePath = home.getHome().getFullPathName();
    home.getHome().getChildFile ("Libraries").createDirectory();

    struct Case
    {
        const char* what;
        juce::String stored;
        juce::String folder;
        int status;
        bool exists;
    };
    // A configured folder that is missing is still returned as it was configured, with
    // configuredFolderMissing; it does not fall back to the default. The lower-case token is not
    // expanded, so it is read as a relative path below the working directory.
    const Case cases[] = {
        { "nothing stored", "", defaultFolder.getFullPathName(), ZTLibraryLocation::noFolderConfigured, true },
        { "below the profile folder", "%USERPROFILE%/Libraries", homePath + "/Libraries",
          ZTLibraryLocation::configuredFolderInUse, true },
        { "the token only in its exact case", "%userprofile%/Libraries",
          juce::File::getCurrentWorkingDirectory().getChildFile ("%userprofile%/Libraries").getFullPathName(),
          ZTLibraryLocation::configuredFolderMissing, false },
        { "a configured folder that is missing", homePath + "/Unplugged/Drive", homePath + "/Unplugged/Drive",
          ZTLibraryLocation::configuredFolderMissing, false },
        { "the default folder named explicitly", defaultFolder.getFullPathName(), defaultFolder.getFullPathName(),
          ZTLibraryLocation::configuredFolderInUse, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removed before each case, so where the default folder is expected to exist, resolve
        // itself must have created it. This also holds when the default is named explicitly.
        defaultFolder.deleteRecursively();
        const auto resolved = ZTLibraryLocation::resolve (c.stored, defaultFolder);
        EXPECT_EQ (resolved.folder, c.folder);
        EXPECT_EQ (resolved.status, c.status);
        EXPECT_EQ (juce::File (resolved.folder).isDirectory(), c.exists);
        EXPECT_EQ (ZTLibraryLocation::getDefaultInstrument (resolved.folder),
                   juce::File (c.folder).getChildFile ("Tessaline.ztbundle"));
    }
    // Only the default folder is ever created.
    EXPECT_FALSE (home.getHome().getChildFile ("Unplugged").exists());
}

TEST (ZTLibraryLocationTest, TokenStandsForTheHomeFolderWhereverItIs)
{
    ZTScopedTemporaryHome home;
    EXPECT_EQ (ZTLibraryLocation::expandProfileToken ("%USERPROFILE%"), home.getHome().getFullPathName());
    // Both tokens are replaced, and the doubled slash collapses: with a home of /tmp/h the text
    // becomes /tmp/h/a//tmp/h, then /tmp/h/a/tmp/h.
    EXPECT_EQ (ZTLibraryLocation::expandProfileToken ("%USERPROFILE%/a/%USERPROFILE%"),
               home.getHome().getFullPathName() + "/a" + home.getHome().getFullPathName());
    // Empty input stays empty and does not turn into the working directory, as a relative path
    // would.
    EXPECT_EQ (ZTLibraryLocation::expandProfileToken (""), "");
    EXPECT_EQ (ZTLibraryLocation::expandProfileToken ("relative/Libraries"),
               juce::File::getCurrentWorkingDirectory().getChildFile ("relative/Libraries").getFullPathName());
}

TEST (ZTLibraryLocationTest, StoresTheChoiceWithItsTokenAndUrl)
{
    ZTScopedTemporaryHome home;
    const auto folder = ZTLibraryLocation::expandProfileToken ("%USERPROFILE%/Libraries");
    {
        ZTSettingsFiles settings ("Zentaro.xml");
        settings.openFiles();
        EXPECT_EQ (ZTLibraryLocation::readStoredDirectory (settings), "");
        // No URL is passed, so store has to derive one from the expanded folder, which is checked
        // after the reload.
        ZTLibraryLocation::store (settings, "%USERPROFILE%/Libraries", {}, folder);
    }

    // Read back from the file, as the next start does.
    ZTSettingsFiles settings ("Zentaro.xml");
    settings.openFiles();
    // The token is stored unexpanded, so the setting keeps following the home folder if that
    // moves.
    EXPECT_EQ (ZTLibraryLocation::readStoredDirectory (settings), "%USERPROFILE%/Libraries");
    EXPECT_EQ (settings.getUserSettings()->getValue (ZTLibraryLocation::urlKey), juce::URL (juce::File (folder)).toString (false));

    // When a URL is passed, it is the one stored, and it replaces the earlier choice.
    ZTLibraryLocation::store (settings, "/media/drive", "file:///media/drive", "/media/drive");
    EXPECT_EQ (settings.getUserSettings()->getValue (ZTLibraryLocation::urlKey), "file:///media/drive");
}
