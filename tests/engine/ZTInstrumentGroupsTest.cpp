/*
 * Runs an instrument with a real registry and real zones, and checks that its groups, load list,
 * mapped notes and render lists follow the tree. The instrument reaches zones and files through
 * the services object, which the fixture installs before a test loads anything. Tests put a groups
 * element under the root, call loadFromTree, and in some cases then edit the same nodes to see the
 * model follow.
 */
#include "engine/ZTSamplerSound.h"
#include "engine/ZTWaveCacheRegistry.h"
#include "model/ZTGroup.h"
#include "foundation/ZTIdentifiers.h"
#include "model/ZTInstrument.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

namespace ids = ZTIdentifiers;

namespace
{
/** Builds real zones for the instrument's groups and opens their files when asked to load. */
struct InstrumentServices : ZTGroupServices
{
    InstrumentServices (ZTWaveCacheRegistry& r, ZTInstrument& i) : registry (r), instrument (i) {}

    ZTSampleZone::Ptr createSampleZone (ZTGroup& group, const juce::ValueTree& sample, const juce::ValueTree& groupTree,
                                        const juce::ValueTree& groupsTree) override
    {
        // The returned Ptr takes over the new zone and counts its references.
        return new ZTSamplerSound (registry, instrument, &group, sample, groupTree, groupsTree);
    }

    void removeSoundFromEngine (ZTSampleZone&) override {}
    void removeSampleFile (ZTWaveCacheFile* file) override { registry.remove (file); }
    const ZTPresetFolders& getPresetFolders() const override { return registry.getFolders(); }

    void beginSampleLoad() override
    {
        // Works on a copy, because removeSampleToLoad changes the instrument's list during the
        // loop. The copy also keeps each zone alive until the loop ends.
        for (auto* zone : juce::ReferenceCountedArray<ZTSampleZone> (instrument.getSamplesToLoad()))
        {
            // The cast holds because createSampleZone makes nothing but ZTSamplerSound.
            static_cast<ZTSamplerSound*> (zone)->readAttribute (ids::path, true);
            // A zone without a file, or with one that didn't open, stays on the list.
            if (zone->getWaveCacheFile() != nullptr && zone->getWaveCacheFile()->isOpened())
                instrument.removeSampleToLoad (zone);
        }
    }

    ZTWaveCacheRegistry& registry;
    ZTInstrument& instrument;
};

struct InstrumentFixture : ::testing::Test
{
    ZTScopedTemporaryHome home;
    ZTScopedTempFolder temp;
    ZTTestFolders folders;
    juce::ValueTree root { "Zentaro" };
    // Members are built in declaration order, so folders and root must stand above the registry,
    // and the registry and instrument above the services that refer to them.
    ZTWaveCacheRegistry registry { folders, [this] { return root; } };
    ZTInstrument instrument { folders, nullptr, root };
    InstrumentServices services { registry, instrument };

    InstrumentFixture()
    {
        // Both folders point at the temporary one, so a bare name such as "Here.wav" finds the
        // file a test wrote there.
        folders.presetFolder = folders.sampleFolder = temp.get();
        instrument.setGroupServices (&services);
    }

    static juce::ValueTree group (std::initializer_list<juce::ValueTree> samples)
    {
        juce::ValueTree tree (ids::group);
        for (auto& s : samples)
            tree.appendChild (s, nullptr);
        return tree;
    }

    static juce::ValueTree sample (const juce::String& path, int rootNote)
    {
        return juce::ValueTree (ids::sample).setProperty (ids::path, path, nullptr).setProperty (ids::rootNote, rootNote, nullptr);
    }

    // Identifies a zone by its root note. The result is -1 when the entry is null or not a
    // ZTSamplerSound, which matches no root note used here.
    static int rootOf (ZTGroup& g, int zone)
    {
        auto* sound = dynamic_cast<ZTSamplerSound*> (g.getSampleSounds()[zone].get());
        return sound != nullptr ? sound->getRootNote() : -1;
    }
};
} // namespace

TEST_F (InstrumentFixture, LoadingAPresetBuildsItsGroupsAndListsTheirZones)
{
    writeSineFile (temp / "Here.wav", {});
    auto groups = juce::ValueTree (ids::groups).setProperty (ids::tags, "all", nullptr);
    groups.appendChild (group ({ sample ("Here.wav", 60), sample ("Missing.wav", 61) }), nullptr);
    groups.appendChild (group ({ sample ("Here.wav", 62) }), nullptr);
    root.appendChild (groups, nullptr);

    instrument.loadFromTree (root);
    ASSERT_EQ (instrument.getNumGroups(), 2);
    EXPECT_EQ (instrument.getGroup (1)->getGroupIndex(), 1);
    EXPECT_EQ (rootOf (*instrument.getGroup (0), 1), 61);
    // Zones are listed one by one, so the two that share Here.wav both count: two from the first
    // group and one from the second.
    EXPECT_EQ (instrument.getSamplesToLoad().size(), 3);
    EXPECT_EQ (instrument.getRenderLists()->groups.size(), 2u);
    // The samples set no key range, so a note that is nobody's root is mapped as well.
    EXPECT_TRUE (instrument.isNoteMapped (64));
    EXPECT_EQ (instrument.findTagIndex ("all"), 0); // a tag named by the zones becomes a tag

    // After the load only the zone whose file is missing is still listed.
    services.beginSampleLoad();
    ASSERT_EQ (instrument.getSamplesToLoad().size(), 1);
    EXPECT_EQ (instrument.getSamplesToLoad()[0]->getSampleTree()[ids::path].toString(), "Missing.wav");
    // One entry shared by both Here.wav zones, and one for Missing.wav although it never opened.
    EXPECT_EQ (registry.size(), 2);

    instrument.clear();
    EXPECT_EQ (instrument.getNumGroups(), 0);
    EXPECT_EQ (instrument.getSamplesToLoad().size(), 0);
}

TEST_F (InstrumentFixture, TheMappedNotesFollowANarrowedKeyRange)
{
    writeSineFile (temp / "Here.wav", {});
    // The handle shares its node with the loaded preset, so the later edits reach the instrument's
    // zone.
    auto zone = sample ("Here.wav", 60).setProperty (ids::loNote, 48, nullptr).setProperty (ids::hiNote, 72, nullptr);
    auto groups = juce::ValueTree (ids::groups);
    groups.appendChild (group ({ zone }), nullptr);
    root.appendChild (groups, nullptr);
    instrument.loadFromTree (root);
    ASSERT_TRUE (instrument.isNoteMapped (48));

    // Narrowing the range adds no marks and removes none; the rebuild takes the old keys away.
    zone.setProperty (ids::loNote, 60, nullptr).setProperty (ids::hiNote, 64, nullptr);
    EXPECT_TRUE (instrument.isNoteMapped (48));
    instrument.updateMappedNotes();
    // Checks all 128 notes, so leftovers from 48 to 59 and from 65 to 72 would show up.
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ (instrument.isNoteMapped (note), note >= 60 && note <= 64) << note;
}

TEST_F (InstrumentFixture, GroupElementsAddedAndRemovedFollowTheirPosition)
{
    // Loaded while still empty, so the groups below arrive as edits of the tree and not through
    // the load.
    root.appendChild (juce::ValueTree (ids::groups), nullptr);
    instrument.loadFromTree (root);
    auto groups = instrument.groupsTree;

    groups.appendChild (group ({ sample ("a.wav", 1) }), nullptr);
    groups.appendChild (group ({ sample ("c.wav", 3) }), nullptr);
    // Added last but placed between the others, so appending groups in order of arrival would give
    // 1, 3, 2.
    groups.addChild (group ({ sample ("b.wav", 2) }), 1, nullptr);
    ASSERT_EQ (instrument.getNumGroups(), 3);
    EXPECT_EQ (rootOf (*instrument.getGroup (0), 0), 1);
    EXPECT_EQ (rootOf (*instrument.getGroup (1), 0), 2);
    EXPECT_EQ (rootOf (*instrument.getGroup (2), 0), 3);
    // The stored index has to match the new position too, not just the order of the list.
    EXPECT_EQ (instrument.getGroup (1)->getGroupIndex(), 1);

    groups.removeChild (1, nullptr);
    ASSERT_EQ (instrument.getNumGroups(), 2);
    // The group with root note 3 has moved from index 2 to 1.
    EXPECT_EQ (rootOf (*instrument.getGroup (1), 0), 3);
    EXPECT_EQ (instrument.getRenderLists()->groups.size(), 2u);
}

TEST_F (InstrumentFixture, ARemovedGroupIsFoundByItsElementWhateverSiblingsComeFirst)
{
    root.appendChild (juce::ValueTree (ids::groups), nullptr);
    instrument.loadFromTree (root);
    auto groups = instrument.groupsTree;

    groups.appendChild (juce::ValueTree (ids::effects), nullptr); // not a group: the model skips it
    groups.appendChild (group ({ sample ("a.wav", 1) }), nullptr);
    groups.appendChild (group ({ sample ("b.wav", 2) }), nullptr);
    ASSERT_EQ (instrument.getNumGroups(), 2);

    // The effects element shifts the count: child 2 is group 1. Taken as a group index, 2 would
    // lie past the end of the two groups.
    groups.removeChild (2, nullptr); // the second group, the third child
    ASSERT_EQ (instrument.getNumGroups(), 1);
    EXPECT_EQ (rootOf (*instrument.getGroup (0), 0), 1);
}
