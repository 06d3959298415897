#include "processor/ZTPresetStateSnapshot.h"

#include "support/ZTMessageLoop.h"

#include <gtest/gtest.h>

TEST (ZTPresetStateSnapshot, HostThreadsGetTheLastPublishedCopyWhichFollowsTheTreeAndNeverChangesUnderThem)
{
    juce::ValueTree tree ("Zentaro");
    tree.setProperty ("volume", 1, nullptr);
    int copies = 0;
    ZTPresetStateSnapshot snapshot ([&] {
        ++copies;
        return tree.createCopy();
    });
    EXPECT_FALSE (snapshot.get().isValid());

    snapshot.follow (tree);
    snapshot.publish();
    const auto published = snapshot.get();
    EXPECT_TRUE (published.isEquivalentTo (tree));

    // A burst of edits leaves the published copy alone and brings one fresh copy soon after.
    copies = 0;
    for (int i = 2; i <= 20; ++i)
        tree.setProperty ("volume", i, nullptr);
    tree.appendChild (juce::ValueTree ("groups"), nullptr);
    EXPECT_EQ ((int) published["volume"], 1);
    EXPECT_EQ ((int) snapshot.get()["volume"], 1);
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return snapshot.get().isEquivalentTo (tree); }));
    EXPECT_EQ (copies, 1);
    EXPECT_EQ ((int) published["volume"], 1);

    // A replaced tree is followed from then on; the old one no longer counts.
    juce::ValueTree replaced ("Zentaro");
    snapshot.follow (replaced);
    tree = replaced;
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return snapshot.get().isEquivalentTo (replaced); }));
    tree.setProperty ("name", "Second", nullptr);
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return snapshot.get()["name"] == juce::var ("Second"); }));
}
