/*
 * Checks which sample zones start for a note-on, a release or a controller move, and in what
 * order. A test adds its zones, calls build(), sets the held keys, controllers or tags it needs,
 * then fires an event and compares the zones that started with the expected list. Zones are named
 * by the order in which they were added, starting at 0, so reordering the addZone calls changes
 * the expected numbers. The last two tests turn to the key index behind the selection: how it
 * follows edits to a zone's tree, and what it publishes when two threads rebuild it.
 */
#include "ZTSelectionTestFixture.h"

#include "engine/ZTVelocityPreprocessor.h"

#include <thread>

namespace ids = ZTIdentifiers;

using ZoneSelection = ZTSelectionTestFixture;
using Started = ZTSelectionTestFixture::Started;

// The three layers meet without gap or overlap, so exactly one zone must answer each velocity. A
// loss of one step on the way through the 0..1 form would show at the seams: 43 coming back as 42
// would start layer 0 instead of layer 1.
TEST_F (ZoneSelection, EveryMidiVelocitySoundsExactlyItsLayer)
{
    addZone ({ { ids::loVel, 1 }, { ids::hiVel, 42 } });
    addZone ({ { ids::loVel, 43 }, { ids::hiVel, 84 } });
    addZone ({ { ids::loVel, 85 }, { ids::hiVel, 127 } });
    build();

    // The whole road of a velocity: the pre-processor, the voice's 0..1 form, back to the zone test.
    ZTVelocityPreprocessor preprocessor;
    juce::Random noSpread (1);
    for (int v = 1; v <= 127; ++v)
    {
        const auto voiceVelocity = ZTNoteVelocity::fromMidi (preprocessor.process (v, noSpread)).scaled;
        const auto layer = v <= 42 ? 0 : (v <= 84 ? 1 : 2);
        EXPECT_EQ (zonesOf (noteOn (60, ZTNoteVelocity::fromScaled (voiceVelocity).midi)), std::vector<int> ({ layer }))
            << "velocity " << v;
    }
}

TEST_F (ZoneSelection, VelocityWindowsIncludeBothEnds)
{
    struct Case { int loVel, hiVel, velocity; bool sounds; };
    // The last two rows turn the window upside down: with loVel 50 above hiVel 20, velocity 50
    // still sounds and 51 does not.
    const Case cases[] = {
        { 100, 127, 100, true }, { 100, 127, 99, false }, { 64, 127, 64, true }, { 0, 63, 64, false },
        { 0, 63, 63, true },     { 0, 127, 127, true },   { 50, 20, 50, true },  { 50, 20, 51, false },
    };
    for (auto& c : cases)
    {
        // Each row gets a scene of its own, so zones from earlier rows cannot add to the count.
        ZTSelectionScene f;
        f.addZone ({ { ids::loVel, c.loVel }, { ids::hiVel, c.hiVel } });
        f.build();
        EXPECT_EQ (f.noteOn (60, c.velocity).size(), c.sounds ? 1u : 0u) << c.loVel << ".." << c.hiVel << " at " << c.velocity;
    }
}

TEST_F (ZoneSelection, EveryMatchingZoneSoundsInSoundListOrder)
{
    addZone ({ { ids::loNote, 60 }, { ids::hiNote, 72 } });
    addZone ({ { ids::loNote, 40 }, { ids::hiNote, 59 } });
    addZone ({ { ids::loNote, 55 }, { ids::hiNote, 65 } });
    build();

    // Note 60 lies in 60..72 and 55..65 but just past 40..59; note 58 below lies in 40..59 and
    // 55..65.
    EXPECT_EQ (zonesOf (noteOn (60)), std::vector<int> ({ 0, 2 }));
    EXPECT_EQ (zonesOf (noteOn (58)), std::vector<int> ({ 1, 2 }));
    EXPECT_EQ (zonesOf (noteOn (80)), std::vector<int> ());
}

TEST_F (ZoneSelection, HeldKeysChooseBetweenAttackLegatoAndFirst)
{
    addZone ({ { ids::trigger, "attack" } });
    addZone ({ { ids::trigger, "legato" } });
    addZone ({ { ids::trigger, "first" } });
    addZone ({ { ids::trigger, "release" } });
    build();

    // Nothing held: attack zones, with "first" as the fallback; no legato glide.
    EXPECT_EQ (noteOn (60), (std::vector<Started> { { 0, 60, false }, { 2, 60, false } }));

    // A key held: attack zones first, legato as the fallback, both with legato glide.
    held[55] = true;
    EXPECT_EQ (noteOn (60), (std::vector<Started> { { 0, 60, true }, { 1, 60, true } }));

    // Key 55 is still held here, yet the release zone starts without legato glide.
    EXPECT_EQ (release (60), (std::vector<Started> { { 3, 60, false } }));
}

TEST_F (ZoneSelection, LegatoIntervalAndPreviousNotesReadTheHeldKeys)
{
    addZone ({ { ids::trigger, "legato" }, { ids::legatoInterval, 2 } });
    addZone ({ { ids::previousNotes, "64,67" } });
    build();

    // The interval is the new note minus the held one: 62 - 60 = 2 matches, 61 gives 1, and 58
    // gives -2. Zone 1 stays silent throughout, as 60 is not among its previous notes.
    held[60] = true;
    EXPECT_EQ (zonesOf (noteOn (62)), std::vector<int> ({ 0 }));
    EXPECT_EQ (zonesOf (noteOn (61)), std::vector<int> ());
    EXPECT_EQ (zonesOf (noteOn (58)), std::vector<int> ()); // the interval has a direction

    held[60] = false;
    EXPECT_EQ (zonesOf (noteOn (70)), std::vector<int> ()); // nothing held: the previous notes do not match
    // 67 is in zone 1's list, while 70 - 67 = 3 keeps the legato zone out.
    held[67] = true;
    EXPECT_EQ (zonesOf (noteOn (70)), std::vector<int> ({ 1 }));
    held[67] = false;
    // 65 lies between the two listed notes, which shows that "64,67" names single notes and not a
    // range.
    held[65] = true;
    EXPECT_EQ (zonesOf (noteOn (70)), std::vector<int> ());
}

TEST_F (ZoneSelection, ControllerWindowsAndTagsHideZones)
{
    addZone ({ { ids::loCC[1], 0 }, { ids::hiCC[1], 63 } });
    addZone ({ { ids::tags, "drums" } });
    setTag ("drums", {});
    build();

    EXPECT_EQ (zonesOf (noteOn (60)), std::vector<int> ({ 0, 1 }));
    // One past hiCC, so only the tagged zone is left.
    controllers[1] = 64;
    EXPECT_EQ (zonesOf (noteOn (60)), std::vector<int> ({ 1 }));
    // Back inside the window, upper end included, so the tag alone decides the next result. The
    // test switches the tag off without calling build() again.
    controllers[1] = 63;
    tagsTree.getChild (0).setProperty (ids::enabled, false, nullptr);
    EXPECT_EQ (zonesOf (noteOn (60)), std::vector<int> ({ 0 }));
}

TEST_F (ZoneSelection, AControllerWindowStartsItsZoneAtTheRootNote)
{
    addZone ({ { ids::onLoCC[64], 64 }, { ids::onHiCC[64], 127 }, { ids::rootNote, 36 }, { ids::trigger, "release" } });
    addZone ({ { ids::onLoCC[64], 64 } }); // no upper end: never triggers
    addZone ({});
    build();

    // Zone 0 starts although its trigger is "release", and zone 2, which has no controller window,
    // stays out.
    EXPECT_EQ (controller (64, 127), (std::vector<Started> { { 0, 36, false } }));
    EXPECT_EQ (controller (64, 63), (std::vector<Started> {}));
    EXPECT_EQ (controller (1, 127), (std::vector<Started> {}));
    // A controller number beyond 127 must yield an empty result, as must the negative one further
    // down.
    EXPECT_EQ (controller (200, 127), (std::vector<Started> {}));

    const ZTZoneKeyIndex::Reader reader = index.read();
    EXPECT_TRUE (ZTZoneSelector::anyTriggeredByController (*reader.get(), 1, 64, 100, &roundRobins));
    EXPECT_FALSE (ZTZoneSelector::anyTriggeredByController (*reader.get(), 1, 64, 0, &roundRobins));
    EXPECT_FALSE (ZTZoneSelector::anyTriggeredByController (*reader.get(), 1, -3, 100, &roundRobins));
}

TEST_F (ZoneSelection, TheTunedNoteChoosesAttackZonesAndThePlayedNoteLegatoZones)
{
    addZone ({ { ids::loNote, 61 }, { ids::hiNote, 61 } });
    addZone ({ { ids::loNote, 60 }, { ids::hiNote, 60 }, { ids::trigger, "legato" } });
    build();

    held[50] = true;
    // The event carries played note 60 and tuned note 61. Zone 0 covers only 61 and zone 1 only
    // 60, so each can match through just one of them; both report the played note 60.
    EXPECT_EQ (trigger ({ ZTRoundRobinSteps::noteOnEvent, 1, 60, 61, 100, -1, -1 }),
               (std::vector<Started> { { 0, 60, true }, { 1, 60, true } }));
}

TEST_F (ZoneSelection, StreamedZonesWaitForTheirPreload)
{
    auto& streamed = addZone ({});
    auto& inMemory = addZone ({ { ids::playbackMode, "memory" } });
    build();

    // The refusal below means something only while the zone has no preload yet.
    ASSERT_FALSE (streamed.isPrepared());
    auto c = context();
    c.engineMode = 2;
    const ZTZoneSelector::Event event { ZTRoundRobinSteps::noteOnEvent, 1, 60, 60, 100, -1, -1 };
    // Both zones get the same event and context, so only the playback mode can make the answers
    // differ.
    EXPECT_FALSE (ZTZoneSelector::decide (streamed, event, c).sounds);
    EXPECT_TRUE (ZTZoneSelector::decide (inMemory, event, c).sounds);
}

TEST_F (ZoneSelection, TheIndexFollowsKeyRangesAndTriggerWindows)
{
    auto& z = addZone ({ { ids::loNote, 60 }, { ids::hiNote, 60 } });
    build();
    index.watch (groups);

    EXPECT_EQ (zonesOf (noteOn (62)), std::vector<int> ());

    // A ValueTree copy refers to the same underlying node, so setting a property on this temporary
    // edits the zone's own tree.
    juce::ValueTree (z.getSampleTree()).setProperty (ids::hiNote, 64, nullptr);
    // The new index is awaited by running the message loop; reading it straight after the edit
    // could still find the old one.
    ASSERT_TRUE (dispatchUntil ([this] { return index.read()->byKey[62].size() == 1; }));
    EXPECT_EQ (zonesOf (noteOn (62)), std::vector<int> ({ 0 }));

    juce::ValueTree (z.getSampleTree()).setProperty (ids::onLoCC[11], 0, nullptr);
    juce::ValueTree (z.getSampleTree()).setProperty (ids::onHiCC[11], 127, nullptr);
    ASSERT_TRUE (dispatchUntil ([this] { return index.read()->byController[11].size() == 1; }));
    EXPECT_EQ (zonesOf (controller (11, 5)), std::vector<int> ({ 0 }));

    // A zone edited into a release zone makes its keys wait for their release.
    EXPECT_FALSE (index.read()->releaseOnKey[62]);
    juce::ValueTree (z.getSampleTree()).setProperty (ids::trigger, "release", nullptr);
    ASSERT_TRUE (dispatchUntil ([this] { return index.read()->releaseOnKey[62]; }));
    // Key 65 is just outside the zone's range, now 60..64, so its flag must stay clear.
    EXPECT_FALSE (index.read()->releaseOnKey[65]);
}

TEST_F (ZoneSelection, RebuildsFromTwoThreadsPublishTheNewestSoundList)
{
    for (int i = 0; i < 8; ++i)
        addZone ({});

    // Each build sees one zone more than the one before, as when a load keeps adding zones.
    juce::CriticalSection listLock;
    int handedOut = 0;
    ZTZoneKeyIndex growing ([&] {
        const juce::ScopedLock sl (listLock);
        // Counts 1 to 8 and then starts again at 1, so the newest list is not always the longest.
        // The checks at the end therefore compare with the last count handed out, not with the
        // number of zones.
        handedOut = handedOut % zones.size() + 1;
        juce::ReferenceCountedArray<ZTSamplerSound> list;
        for (int i = 0; i < handedOut; ++i)
            list.add (zones[i]);
        return list;
    });

    auto rebuildMany = [&growing] {
        for (int i = 0; i < 200; ++i)
            growing.rebuild();
    };
    std::thread loadingThread (rebuildMany);
    rebuildMany();
    // After the join no other thread touches handedOut, so the checks can read it without the
    // lock.
    loadingThread.join();

    const ZTZoneKeyIndex::Reader reader = growing.read();
    // If a slower rebuild could publish its older list over a newer one, this size would differ
    // from the last count handed out.
    EXPECT_EQ (reader->zones.size(), handedOut);
    EXPECT_EQ ((int) reader->byKey[60].size(), handedOut);
}
