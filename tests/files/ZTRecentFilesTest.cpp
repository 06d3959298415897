/*
 * Keeps a list of recent presets in the user's settings and checks its order, its stored form and
 * its notifications. The list reads its entries from the settings object when it is built and
 * writes changes back to it. Opening a second settings object of the same name in the same
 * temporary home plays the part of a restart. Listeners are local variables that are destroyed
 * before the list, so each test removes its own at the end.
 */
#include "files/ZTRecentFiles.h"
#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
    struct CountingListener : ZTRecentFiles::Listener
    {
        void recentFilesChanged() override { ++calls; }
        int calls = 0;
    };

    // No test creates these files, so the list takes URLs without needing anything on disk.
    juce::URL fileUrl (int n) { return juce::URL (juce::File ("/presets/Preset" + juce::String (n) + ".ztpreset")); }

    juce::StringArray namesOf (const ZTRecentFiles& recent)
    {
        juce::StringArray names;
        for (const auto& entry : recent.getEntries())
            names.add (entry.friendlyName);
        return names;
    }

    class ZTRecentFilesTest : public ::testing::Test
    {
    protected:
        // Both ends are included, and the highest number is added last, so it ends up at the
        // front.
        void addNumbered (ZTRecentFiles& recent, int from, int to)
        {
            for (int n = from; n <= to; ++n)
                recent.add ("Preset" + juce::String (n), fileUrl (n), {});
        }

        // The home comes before the settings so that it is already in place when they are built.
        const ZTScopedTemporaryHome home;
        ZTSettingsFiles settings { "Zentaro.xml" };
    };
}

TEST_F (ZTRecentFilesTest, KeepsTenNewestFirstAndDropsTheOldest)
{
    ZTRecentFiles recent (settings);
    CountingListener listener;
    recent.addListener (&listener);

    // Eleven entries go into a list of ten, so Preset1 drops out and Preset2 becomes the last.
    addNumbered (recent, 1, 11);

    ASSERT_EQ (recent.getEntries().size(), 10);
    EXPECT_EQ (recent.getEntries().getFirst().friendlyName, "Preset11");
    EXPECT_EQ (recent.getEntries().getLast().friendlyName, "Preset2");
    // One notification for each add: the eleventh also drops an entry, yet it tells only once.
    EXPECT_EQ (listener.calls, 11);

    auto* stored = settings.getUserSettings();
    EXPECT_EQ (stored->getValue ("numRecentFiles"), "10");
    EXPECT_EQ (stored->getValue ("recentFile00FriendlyName"), "Preset11");
    EXPECT_EQ (stored->getValue ("recentFile00Url"), fileUrl (11).toString (true));
    EXPECT_EQ (stored->getValue ("recentFile09FriendlyName"), "Preset2");
    recent.removeListener (&listener);
}

TEST_F (ZTRecentFilesTest, AFileAlreadyListedChangesNothing)
{
    ZTRecentFiles recent (settings);
    addNumbered (recent, 1, 3);
    // The listener joins after the three adds, so any call it counts comes from the repeated file.
    CountingListener listener;
    recent.addListener (&listener);

    // The URL decides what is already listed. The new name is not taken over, and Preset1 is not
    // moved to the front.
    recent.add ("Another name", fileUrl (1), {});

    EXPECT_EQ (namesOf (recent), juce::StringArray ({ "Preset3", "Preset2", "Preset1" }));
    EXPECT_EQ (listener.calls, 0);
    recent.removeListener (&listener);
}

TEST_F (ZTRecentFilesTest, SurvivesARestartWithItsBookmarks)
{
    // The zero at the start and the 0xff show that a bookmark is kept as binary: read as C text,
    // it would end before its first byte.
    const char bytes[] = { 0, 1, 2, (char) 0xff, 42 };
    const juce::MemoryBlock bookmark (bytes, sizeof (bytes));
    {
        // The block destroys the first list before the settings are opened again.
        ZTRecentFiles recent (settings);
        addNumbered (recent, 1, 2);
        recent.add ("Marked", fileUrl (3), bookmark);
    }

    ZTSettingsFiles reopened { "Zentaro.xml" };
    EXPECT_EQ (reopened.getUserSettings()->getValue ("recentFile00Bookmark"), juce::Base64::toBase64 (bytes, sizeof (bytes)));

    ZTRecentFiles restored (reopened);
    EXPECT_EQ (namesOf (restored), juce::StringArray ({ "Marked", "Preset2", "Preset1" }));
    EXPECT_EQ (restored.getEntries()[0].url, fileUrl (3));
    EXPECT_EQ (restored.getEntries()[0].bookmark, bookmark);
    EXPECT_TRUE (restored.getEntries()[1].bookmark.isEmpty());
}

TEST_F (ZTRecentFilesTest, LoadSkipsEntriesWithoutUrlAndKeepsMalformedBookmarksEmpty)
{
    // The values are set by hand before the list is built, because it reads them at that moment.
    auto* stored = settings.getUserSettings();
    // A count of 3 covers positions 00 to 02. Position 01 has no URL and is skipped without ending
    // the load, and 03 is not read although it is complete.
    stored->setValue ("numRecentFiles", "3");
    stored->setValue ("recentFile00FriendlyName", "First");
    stored->setValue ("recentFile00Url", fileUrl (1).toString (true));
    stored->setValue ("recentFile00Bookmark", "not base 64 !!");
    stored->setValue ("recentFile01FriendlyName", "No URL");
    stored->setValue ("recentFile02FriendlyName", "Third");
    stored->setValue ("recentFile02Url", fileUrl (3).toString (true));
    stored->setValue ("recentFile03FriendlyName", "Past the count");
    stored->setValue ("recentFile03Url", fileUrl (4).toString (true));

    ZTRecentFiles recent (settings);

    EXPECT_EQ (namesOf (recent), juce::StringArray ({ "First", "Third" }));
    EXPECT_TRUE (recent.getEntries()[0].bookmark.isEmpty());
}

TEST_F (ZTRecentFilesTest, ClearEmptiesSavesAndTellsEvenWhenEmpty)
{
    ZTRecentFiles recent (settings);
    CountingListener listener;
    recent.addListener (&listener);

    // Clearing a list that is already empty still notifies.
    recent.clear();
    EXPECT_EQ (listener.calls, 1);

    addNumbered (recent, 1, 2);
    recent.clear();

    EXPECT_TRUE (recent.getEntries().isEmpty());
    // One call from the first clear, two from the adds and one from the second clear make 4.
    EXPECT_EQ (listener.calls, 4);
    // The first settings object is still alive here, so the count of 0 must already have been
    // written to disk.
    ZTSettingsFiles reopened { "Zentaro.xml" };
    EXPECT_EQ (reopened.getUserSettings()->getValue ("numRecentFiles"), "0");
    EXPECT_TRUE (ZTRecentFiles (reopened).getEntries().isEmpty());
    recent.removeListener (&listener);
}

TEST (ZTRecentFilesKeys, PositionsHaveAtLeastTwoDigits)
{
    EXPECT_EQ (ZTRecentFiles::keyFor (0, "Url"), "recentFile00Url");
    EXPECT_EQ (ZTRecentFiles::keyFor (9, "Bookmark"), "recentFile09Bookmark");
    EXPECT_EQ (ZTRecentFiles::keyFor (123, "FriendlyName"), "recentFile123FriendlyName");
}
