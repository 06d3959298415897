// The engine as a whole: its pools, voices and buses, its settings, controllers, sub-blocks,
// routing and volume, measured on rendered audio.

#include "ZTEngineTestFixture.h"
#include "engine/ZTContinuousSoundsMPESamplerVoice.h"
#include "engine/ZTMPESamplerVoice.h"
#include "engine/ZTOscillatorPlayer.h"
#include "modulation/ZTBindingCodes.h"
#include "support/ZTNoteStorms.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

namespace
{
namespace ids = ZTIdentifiers;

/** A one-second sine at 480 Hz whose root is note 60. */
ZTTestSine sine480()
{
    ZTTestSine sine;
    // The file runs at the engine's own rate, so note 60 plays it at its original speed and 480 Hz
    // stays 480 Hz.
    sine.sampleRate = ZTEngineTestFixture::rate;
    sine.lengthInSamples = (int) ZTEngineTestFixture::rate;
    sine.frequency = 480.0;
    return sine;
}

/** Root 60, an envelope that opens and closes at once. A function, so that the identifiers it
    names exist before it is built. */
ZTEngineTestFixture::Attributes plainZoneAttributes()
{
    return { { ids::rootNote, 60 }, { ids::attack, 0.0 }, { ids::release, 0.0 }, { ids::sustain, 1.0 } };
}

// Appends without replacing, so an attribute can occur twice. Tests that override a plain
// attribute, such as the release of 0, rely on the later entry taking effect.
ZTEngineTestFixture::Attributes with (ZTEngineTestFixture::Attributes attributes,
                                      const ZTEngineTestFixture::Attributes& more)
{
    attributes.insert (attributes.end(), more.begin(), more.end());
    return attributes;
}

// Keeps the reports in order of arrival. The engine belongs to the fixture and outlives a listener
// local to a test, so the tests remove it before they end.
struct RecordingListener : ZTMPESampler::Listener
{
    struct Change { int channel, controller, value; };
    std::vector<Change> changes;

    void controllerChanged (int channel, int controller, int value) override { changes.push_back ({ channel, controller, value }); }
};
} // namespace

using ZTMPESamplerTest = ZTEngineTestFixture;

TEST_F (ZTMPESamplerTest, AZoneLongerThanItsMemoryCopyEndsWhereTheCopyEnds)
{
    // 110 s of file, 100 s of copy: the note ends after 100 s and frees its player, instead of
    // holding it through ten seconds of silence.
    ZTTestSine longSine;
    longSine.sampleRate = rate;
    longSine.lengthInSamples = (int) (110 * rate);
    longSine.bitsPerSample = 16;
    addZone (longSine, plainZoneAttributes());

    render (blockSize, { { 0, noteOn (60) } });
    // Asks the players themselves, so a player that is held without sounding counts as busy.
    auto playersInUse = [this] {
        int busy = 0;
        for (auto* player : engine->getWavePlayers())
            busy += player->isFree() ? 0 : 1;
        return busy;
    };
    // With the first block this is a little over 99 s, just short of the end of the copy at 100 s.
    for (int second = 0; second < 99; ++second)
        render ((int) rate);
    EXPECT_EQ (playersInUse(), 1) << "still playing what the copy holds";
    // Goes on to a little over 102 s, past the end of the copy but still before the end of the
    // file at 110 s.
    for (int second = 99; second < 102; ++second)
        render ((int) rate);
    EXPECT_EQ (playersInUse(), 0);
}

//==============================================================================
TEST_F (ZTMPESamplerTest, AFreshEngineHasItsPoolsVoicesBusesAndDefaults)
{
    // A second engine, so that the values read below are the ones its constructor leaves.
    ZTMPESampler fresh (model, counts, tuning, tempo);

    EXPECT_EQ (fresh.getWavePlayers().size(), 100);
    EXPECT_EQ (fresh.getOscillatorPlayers().size(), 100);
    EXPECT_EQ (fresh.getNumMpeVoices(), 15);
    EXPECT_EQ (fresh.getNumExtraVoices(), 4);
    EXPECT_EQ (fresh.getContinuousVoice().getNumber(), 1);
    EXPECT_EQ (fresh.getNumOutputBuses(), 17);
    EXPECT_EQ (fresh.getEngineModeSetting(), 2);
    EXPECT_EQ (fresh.getPreloadBufferSize(), 44000);
    EXPECT_EQ (fresh.getReadBufferSize(), 44000);
    EXPECT_TRUE (fresh.getBuffersNeedRebuild());
    EXPECT_EQ (fresh.getEngineSampleRate(), 44100.0);

    // Voices and players are numbered from 1, while the pools are indexed from 0.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (fresh.getMpeVoice (i)->getNumber(), i + 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (fresh.getExtraVoice (i)->getNumber(), i + 1);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (fresh.getWavePlayers()[i]->getIndex(), i + 1);
}

TEST_F (ZTMPESamplerTest, MaxVoicesResizesOnlyTheWavePoolAndStopsEveryVoice)
{
    auto& z = addZone (sine480(), plainZoneAttributes());
    juce::ignoreUnused (z);
    // Leaves a note sounding, so that the resize has a busy player to stop.
    render (blockSize, { { 0, noteOn (60) } });
    ASSERT_EQ (counts.wavePlayersInUse.load(), 1);

    engine->setMaxVoices (250);
    EXPECT_EQ (engine->getWavePlayers().size(), 250);
    EXPECT_EQ (engine->getWavePlayers()[249]->getIndex(), 250);
    // No block is rendered between the resize and this line: the players and voices are free when
    // setMaxVoices returns.
    EXPECT_EQ (counts.wavePlayersInUse.load(), 0);
    EXPECT_EQ (counts.activeVoices.load(), 0);

    // Shrinks below the size the pool started with; the oscillator pool keeps its 100 players.
    engine->setMaxVoices (10);
    EXPECT_EQ (engine->getWavePlayers().size(), 10);
    EXPECT_EQ (engine->getOscillatorPlayers().size(), 100);

    // The players that stayed and the ones that came play as before.
    const auto audio = render (blockSize * 4, { { 0, noteOn (60) } });
    // Measured from the second block on, to leave out the start of the note.
    EXPECT_GT (rms (audio, blockSize, blockSize * 3), 0.1);
}

TEST_F (ZTMPESamplerTest, AutomaticModeStreamsWithSixteenThousandFrameBuffers)
{
    // A size set by hand, which automatic mode has to replace.
    engine->setReadBufferSize (1000);
    engine->setAutoEngineMode (true);

    EXPECT_EQ (engine->getEngineModeSetting(), 2);
    EXPECT_EQ (engine->getPreloadBufferSize(), 16384);
    EXPECT_EQ (engine->getReadBufferSize(), 16384);
    EXPECT_TRUE (engine->getBuffersNeedRebuild());

    // Changing the sizes only raises the flag. The loaders of the players take the new size in
    // this call.
    engine->rebuildBuffersIfNeeded();
    EXPECT_FALSE (engine->getBuffersNeedRebuild());
    EXPECT_EQ (engine->getWavePlayers()[0]->getLoader()->getReadBufferSize(), 16384);

    engine->prepareToPlay (rate, 64); // whatever the block size
    EXPECT_EQ (engine->getReadBufferSize(), 16384);
}

TEST_F (ZTMPESamplerTest, MemoryModeHoldsAtMostOneHundredSecondsOfAFile)
{
    ZTTestSine longSine;
    longSine.sampleRate = 48000.0;
    longSine.lengthInSamples = 150 * 48000;
    longSine.bitsPerSample = 16;

    auto& z = addZone (longSine, plainZoneAttributes());

    const auto* copy = z.getWaveCacheFile()->getMemoryCopy();
    ASSERT_NE (copy, nullptr);
    // 100 s at 48000 are 4800000 frames, and the copy holds four more. The whole file would be
    // 7200000.
    EXPECT_EQ (copy->getNumSamples(), 4800004);

    // Streaming drops the copy and keeps a preload instead.
    engine->setEngineMode (ZTPlayerHost::streamingMode);
    // The change of mode reaches the zones with the rebuild, so the copy is looked for only after
    // it.
    engine->rebuildBuffersIfNeeded();
    EXPECT_EQ (z.getWaveCacheFile()->getMemoryCopy(), nullptr);
    EXPECT_TRUE (z.isPrepared());
}

//==============================================================================
TEST_F (ZTMPESamplerTest, ControllerMessagesAreAllReportedAndOnlyChangesTriggerZones)
{
    RecordingListener listener;
    engine->addListener (&listener);
    // The range covers every value, so only the rule that a value must change can keep the zone
    // from starting.
    addZone (sine480(), with (plainZoneAttributes(), { { ids::onLoCC[64], 0 }, { ids::onHiCC[64], 127 } }));

    render (blockSize, { { 0, controller (64, 0) } });
    EXPECT_EQ (counts.activeExtraVoices.load(), 0) << "the table already held 0";
    ASSERT_EQ (listener.changes.size(), 1u);
    EXPECT_EQ (listener.changes[0].controller, 64);
    EXPECT_EQ (listener.changes[0].value, 0);

    // From 0 to 127 is a change, so an extra voice starts.
    const auto audio = render (blockSize * 2, { { 0, controller (64, 127) } });
    EXPECT_EQ (counts.activeExtraVoices.load(), 1);
    EXPECT_GT (rms (audio, blockSize, blockSize), 0.1);
    EXPECT_NEAR (frequency (audio, 256, blockSize * 2 - 256), 480.0, 5.0) << "at the zone's root note";

    render (blockSize, { { 0, controller (64, 127) } });
    // The voice at index 1 is the second one. The first still plays the zone from the message
    // before, so a wrong start would show here.
    EXPECT_EQ (engine->getExtraVoice (1)->isActive(), false) << "a repeated value starts nothing";
    // Three messages were sent and three are reported, although only one of them started a zone.
    EXPECT_EQ (listener.changes.size(), 3u);

    engine->removeListener (&listener);
}

TEST_F (ZTMPESamplerTest, ControllerRowsStayPerChannel)
{
    // The arguments of controller are number, value and channel, while the table is read by
    // channel and then number.
    render (blockSize, { { 0, controller (1, 64, 1) }, { 10, controller (1, 64, 2) }, { 20, controller (7, 9, 3) } });

    const auto& values = engine->getControllerValues();
    // No message came on channel 0: its row follows the other channels and holds the latest value
    // of the controller.
    EXPECT_EQ (values.get (0, 1), 64);
    EXPECT_EQ (values.get (1, 1), 64);
    EXPECT_EQ (values.get (2, 1), 64);
    EXPECT_EQ (values.get (3, 1), 0);
    EXPECT_EQ (values.get (3, 7), 9);
    EXPECT_FLOAT_EQ (engine->getGlobalModulators().getMidiState().getController (3, 7), 0.0f)
        << "the modulators read the table at the start of the next block";

    render (blockSize);
    // The modulators see the value scaled to 0..1, 9 / 127, while the table above keeps the raw 9.
    EXPECT_FLOAT_EQ (engine->getGlobalModulators().getMidiState().getController (3, 7), 9.0f / 127.0f);
}

TEST_F (ZTMPESamplerTest, ControllersFromTheAudioThreadReachTheListenersOnTheMessageThread)
{
    RecordingListener listener;
    engine->addListener (&listener);

    std::thread audioThread ([this] { render (blockSize, { { 0, controller (11, 5) }, { 40, controller (11, 6) } }); });
    // Joining the thread before the list is read also makes the plain vector safe to look at from
    // here.
    audioThread.join();
    EXPECT_TRUE (listener.changes.empty()) << "nothing is called on the audio thread";

    // Delivers the waiting reports by hand on this thread, in the order in which they were queued.
    engine->dispatchPendingChanges();
    ASSERT_EQ (listener.changes.size(), 2u);
    EXPECT_EQ (listener.changes[0].value, 5);
    EXPECT_EQ (listener.changes[1].value, 6);

    engine->removeListener (&listener);
}

//==============================================================================
namespace
{
/** Records the sub-blocks the framework cuts a block into. */
struct SubBlockRecorder : ZTMPESampler
{
    using ZTMPESampler::ZTMPESampler;
    std::vector<std::pair<int, int>> subBlocks;

    // Notes the piece as start and end, with the end excluded, and then lets the engine render it
    // as usual.
    void renderNextSubBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override
    {
        subBlocks.push_back ({ startSample, startSample + numSamples });
        ZTMPESampler::renderNextSubBlock (output, startSample, numSamples);
    }
};
} // namespace

TEST_F (ZTMPESamplerTest, MidiCutsTheBlockIntoSubBlocksOfAtLeastThirtyTwoSamples)
{
    struct Case
    {
        const char* name;
        std::vector<int> eventPositions;
        std::vector<std::pair<int, int>> expected;
    };
    // In the second case the cut at 10 is allowed although the first piece is short. The event at
    // 20 is only 10 samples later and makes no cut, and the one at 50 is 40 later and does. An
    // event at 0 makes no empty piece. In the last case the rest after 100 is 28 samples long, so
    // the minimum does not hold for the end of a block.
    const Case cases[] = {
        { "no events", {}, { { 0, 128 } } },
        { "events at 10, 20 and 50", { 10, 20, 50 }, { { 0, 10 }, { 10, 50 }, { 50, 128 } } },
        { "an event at 0", { 0 }, { { 0, 128 } } },
        { "events closer than 32 to the end", { 100, 120 }, { { 0, 100 }, { 100, 128 } } },
    };

    for (const auto& c : cases)
    {
        SubBlockRecorder recorder (model, counts, tuning, tempo);
        recorder.prepareToPlay (rate, 128);

        juce::MidiBuffer midi;
        for (auto position : c.eventPositions)
            midi.addEvent (controller (1, position), position);

        juce::AudioBuffer<float> output (2, 128);
        output.clear();
        {
            // The recorder is rendered directly and not through the fixture's renderBlock, so the
            // test opens the epoch's block itself, around the render alone.
            const ZTRenderEpoch::ScopedBlock block (model.getRenderEpoch());
            recorder.renderNextBlock (output, midi, 128);
        }

        EXPECT_EQ (recorder.subBlocks, c.expected) << c.name;
    }
}

TEST_F (ZTMPESamplerTest, GlobalModulationRunsOneSliceOfAtMostSixtyFourSamples)
{
    // One envelope with one binding to the instrument's volume, so a slice should hold exactly one
    // entry.
    loadPreset ({ element (ids::modulators, {},
                           { element ("envelope", {},
                                      { element (ids::binding, { { ids::level, "instrument" },
                                                                 { ids::type, "amp" },
                                                                 { ids::parameter, "AMP_VOLUME" },
                                                                 { ids::modBehavior, "add" } }) }) }) });
    engine->prepareToPlay (rate, 480);

    juce::AudioBuffer<float> output (2, 480);
    output.clear();
    renderBlock (output, {}, 480);

    // 480 / 64 is 7.5, so there are eight slices, the last of them 32 samples long.
    EXPECT_EQ (engine->getModulationData()->getNumRowsInUse(), 8);
    // Row 7 is that shorter last slice, and it has to carry the modulation as well.
    EXPECT_EQ (engine->getModulationData()->getRow (7).size(), 1);
}

//==============================================================================
TEST_F (ZTMPESamplerTest, ASineZonePlaysAtItsPitchOnTheMainOutputWithoutDenormals)
{
    addZone (sine480(), plainZoneAttributes());

    // Twelve semitones double or halve the speed: from root 60, note 72 gives 960 Hz and note 48
    // gives 240 Hz.
    for (auto [note, expected] : { std::pair { 60, 480.0 }, std::pair { 72, 960.0 }, std::pair { 48, 240.0 } })
    {
        // The note is held for twelve blocks. Pitch and level are taken from blocks 1 to 10, and
        // the silence from block 13 on, one block after the note-off.
        const auto audio = render (blockSize * 16, { { 0, noteOn (note) }, { blockSize * 12, noteOff (note) } });

        EXPECT_NEAR (frequency (audio, blockSize, blockSize * 10), expected, expected * 0.01) << "note " << note;
        EXPECT_NEAR (frequency (audio, blockSize, blockSize * 10, 1), expected, expected * 0.01) << "note " << note;
        EXPECT_GT (rms (audio, blockSize, blockSize * 10), 0.05) << "note " << note;
        EXPECT_LT (rms (audio, blockSize * 13, blockSize * 3), 1.0e-6) << "note " << note << " released";
        EXPECT_TRUE (isClean (audio)) << "note " << note;
    }

    // Checked after all three notes: a player or voice kept by any of them would still be counted.
    EXPECT_EQ (counts.wavePlayersInUse.load(), 0);
    EXPECT_EQ (counts.activeVoices.load(), 0);
}

TEST_F (ZTMPESamplerTest, AZoneIsFoundAtTheKeysItsEditedRangeGivesIt)
{
    // The zone answers to key 60 alone, so note 62 must find nothing until the range is edited.
    auto& z = addZone (sine480(), with (plainZoneAttributes(), { { ids::loNote, 60 }, { ids::hiNote, 60 } }));
    model.groupsTree = groups; // the preset's groups, as a load leaves them
    engine->rebuildEffectChains();

    render (blockSize, { { 0, noteOn (62) }, { 100, noteOff (62) } });
    EXPECT_EQ (counts.wavePlayersInUse.load(), 0);

    auto element = z.getSampleTree();
    element.setProperty (ids::hiNote, 64, nullptr);
    // The edit takes effect through the message loop, so notes are tried until one starts a
    // player. Each attempt releases its note, so that a player found in use belongs to the attempt
    // at hand.
    ASSERT_TRUE (dispatchUntil ([&] {
        render (blockSize, { { 0, noteOn (62) } });
        const auto started = counts.wavePlayersInUse.load() > 0;
        render (blockSize, { { 0, noteOff (62) } });
        return started;
    }));
}

TEST_F (ZTMPESamplerTest, TwoNotesPlayOnTwoVoicesAndEachReleasesItsOwn)
{
    addZone (sine480(), plainZoneAttributes());

    render (blockSize, { { 0, noteOn (60) }, { 100, noteOn (67) } });
    EXPECT_EQ (counts.activeVoices.load(), 2);
    EXPECT_EQ (counts.wavePlayersInUse.load(), 2);

    render (blockSize, { { 0, noteOff (60) } });
    EXPECT_EQ (counts.activeVoices.load(), 1);

    const auto audio = render (blockSize * 8);
    // The note left is 67, seven semitones above the root, about 719 Hz. Had the wrong voice been
    // released, 480 Hz would remain.
    EXPECT_NEAR (frequency (audio, 0, blockSize * 8), 480.0 * std::pow (2.0, 7.0 / 12.0), 5.0);
}

TEST_F (ZTMPESamplerTest, TurningVoicesOffReleasesNotesWithTailsButCutsExtraAndContinuousVoices)
{
    // The one-second release keeps this zone sounding after it is let go, which separates
    // releasing from cutting.
    addZone (sine480(), with (plainZoneAttributes(), { { ids::release, 1.0 } }));
    addZone (sine480(), with (plainZoneAttributes(), { { ids::trigger, "continuous" } }));
    addZone (sine480(), with (plainZoneAttributes(), { { ids::trigger, "cc" }, { ids::onLoCC[20], 1 }, { ids::onHiCC[20], 127 } }));
    addZone (sine480(), with (plainZoneAttributes(), { { ids::trigger, "release" } }));

    render (blockSize, { { 0, noteOn (60) }, { 10, controller (20, 100) } });
    // The held zone, the continuous zone and the controller zone have a player each. The release
    // zone waits for its note to end.
    ASSERT_EQ (counts.wavePlayersInUse.load(), 3);
    ASSERT_TRUE (engine->getContinuousVoice().isActive());
    ASSERT_EQ (counts.activeExtraVoices.load(), 1);
    ASSERT_EQ (counts.activeVoices.load(), 1);

    // The argument allows tails; they apply to the played note but not to the extra and continuous
    // voices.
    engine->turnOffAllVoices (true);

    EXPECT_EQ (counts.activeExtraVoices.load(), 0);
    EXPECT_EQ (counts.continuousSoundVoiceActive.load(), 0);
    EXPECT_EQ (counts.activeVoices.load(), 1) << "the note releases over its tail";
    // Three players were in use. The continuous and the controller zone give theirs back, and the
    // release zone takes a new one, which leaves two.
    EXPECT_EQ (counts.wavePlayersInUse.load(), 2) << "the held zone releasing and its release zone, started once";

    render (blockSize);
    EXPECT_TRUE (engine->getContinuousVoice().isActive()) << "continuous zones start again with the next block";
}

//==============================================================================
TEST_F (ZTMPESamplerTest, BusesReachMainAfterTheGlobalEffectsAndAuxOutputsWithout)
{
    // The same zone straight to the main output, and through bus 1 (volume 0.5, output 1 to the
    // main output at 0.5, output 2 to the third auxiliary output at 1).
    addZone (sine480(), plainZoneAttributes());
    // The reference is rendered with the same events and the same eight channels, so the ratios
    // below show the routing alone.
    const auto direct = render (blockSize * 4, { { 0, noteOn (60) }, { blockSize * 3, noteOff (60) } }, 8);
    const auto directLevel = rms (direct, blockSize, blockSize * 2);
    ASSERT_GT (directLevel, 0.05);

    // Takes the direct zone out, as it would otherwise sound on the main output beside the routed
    // one.
    engine->clearSounds();
    addZone (sine480(), with (plainZoneAttributes(), { { ids::output1Target, "BUS_1" } }));
    loadPreset ({ element (ids::buses, {},
                           { element (ids::bus, { { ids::busVolume, 0.5 }, { ids::output1Target, "MAIN_OUTPUT" },
                                                  { ids::output1Volume, 0.5 }, { ids::output2Target, "AUX_STEREO_OUTPUT_3" },
                                                  { ids::output2Volume, 1.0 } }) }),
                  element (ids::effects, {}, { element (ids::effect, { { ids::type, "gain" }, { ids::level, "-6.0206dB" } }) }) });

    const auto routed = render (blockSize * 4, { { 0, noteOn (60) }, { blockSize * 3, noteOff (60) } }, 8);
    // Bus volume 0.5 times output volume 0.5 is 0.25, and -6.0206 dB is a factor of 0.5, which
    // makes 0.125.
    EXPECT_NEAR (rms (routed, blockSize, blockSize * 2, 0) / directLevel, 0.25 * 0.5, 0.01) << "main, after -6 dB of global gain";
    // The main output is channels 0 and 1, so the third auxiliary pair is channels 6 and 7. Its
    // level is the bus volume 0.5 times 1, with no global gain.
    EXPECT_NEAR (rms (routed, blockSize, blockSize * 2, 6) / directLevel, 0.5, 0.01) << "aux 3, without global effects";
    EXPECT_NEAR (rms (routed, blockSize, blockSize * 2, 7) / directLevel, 0.5, 0.01);
    EXPECT_LT (rms (routed, blockSize, blockSize * 2, 2), 1.0e-9);

    // With four channels, 6 and 7 do not exist. The signal meant for them must not turn up in
    // another pair, and the main output must stay as it was.
    const auto fourChannels = render (blockSize * 4, { { 0, noteOn (60) }, { blockSize * 3, noteOff (60) } }, 4);
    EXPECT_NEAR (rms (fourChannels, blockSize, blockSize * 2, 0) / directLevel, 0.125, 0.01);
    EXPECT_LT (rms (fourChannels, blockSize, blockSize * 2, 2), 1.0e-9) << "the aux copy is dropped";
}

TEST_F (ZTMPESamplerTest, TheSwitchForUnusedEffectsReachesEveryPlayersGroupChains)
{
    // The zone's group carries a reverb without wet signal: played, it passes the dry signal at
    // unity through its own arithmetic, which leaves its trace in the last bits; skipped, the
    // note is sample for sample the note without effects.
    addZone (sine480(), plainZoneAttributes());
    // The extra block lets the released note finish, so that the next call starts from silence.
    // The comparisons to the last bit depend on that.
    const auto playNote = [this] {
        auto audio = render (blockSize * 4, { { 0, noteOn (60) }, { blockSize * 3, noteOff (60) } });
        render (blockSize);
        return audio;
    };
    // Taken before any group effects are loaded; the later renders are held against it.
    const auto withoutEffects = playNote();
    ASSERT_GT (rms (withoutEffects, blockSize, blockSize * 2), 0.05);
    const auto sameAsWithoutEffects = [&] (const juce::AudioBuffer<float>& audio) {
        return ZTTestSignals::bitIdentical (audio, withoutEffects);
    };

    model.setGroupServices (&services);
    const auto groupWithReverb = [] {
        return element (ids::groups, {},
                        { element (ids::group, {}, { element (ids::effects, {}, { element (ids::effect, { { ids::type, "reverb" }, { ids::wetLevel, 0.0 } }) }) }) });
    };
    // Only with the services set is the group expected among the model's own, which the next line
    // makes sure of.
    loadPreset ({ groupWithReverb() });
    ASSERT_EQ (model.getGroups().size(), 1u);
    const auto withReverb = playNote();
    EXPECT_FALSE (sameAsWithoutEffects (withReverb)) << "the reverb plays";
    EXPECT_NEAR (rms (withReverb, blockSize, blockSize * 2) / rms (withoutEffects, blockSize, blockSize * 2), 1.0, 0.01)
        << "its dry path at unity";

    // The switch is thrown with the chains already built, so it has to reach existing processors.
    engine->setDisableEffectsWhenNotInUse (true);
    EXPECT_TRUE (sameAsWithoutEffects (playNote())) << "the reverb is skipped";

    // Chains that a later preset or a larger pool brings take the switch as well.
    loadPreset ({ groupWithReverb() });
    engine->setMaxVoices (engine->getMaxVoices() + 8);
    EXPECT_TRUE (sameAsWithoutEffects (playNote()));
    for (auto* player : engine->getWavePlayers())
    {
        // Every player has chains of its own, so all of them are looked at, the newly added ones
        // included. Entry 0 belongs to the one group of the preset.
        const auto* entry = player->getEffectChains().getEntry (0);
        ASSERT_NE (entry, nullptr);
        EXPECT_TRUE (entry->chain->getProcessor (0)->getDisableEffectsWhenNotInUse());
    }

    // Switching back must make the reverb run again, which shows as a difference in the last bits.
    engine->setDisableEffectsWhenNotInUse (false);
    EXPECT_FALSE (sameAsWithoutEffects (playNote())) << "switched back";
    model.setGroupServices (nullptr);
}

TEST_F (ZTMPESamplerTest, InstrumentVolumeScalesTheBlockAndFollowsItsModulation)
{
    addZone (sine480(), plainZoneAttributes());
    // The later levels are divided by this one, so the test does not depend on the loudness of the
    // sine or the voice.
    const auto reference = rms (render (blockSize * 4, { { 0, noteOn (60) } }), blockSize, blockSize * 3);
    // Ends the note, so that the next measurement does not contain two of them.
    render (blockSize, { { 0, noteOff (60) } });

    model.setVolume (0.5f, false);
    const auto halved = render (blockSize * 4, { { 0, noteOn (60) } });
    EXPECT_NEAR (rms (halved, blockSize, blockSize * 3) / reference, 0.5, 0.005);
    render (blockSize, { { 0, noteOff (60) } });

    // The translation maps the envelope to 0..0.25. With the note held it adds 0.25 to the base of
    // 0.5, which gives 0.75.
    loadPreset ({ element (ids::modulators, {},
                           { element ("envelope", {},
                                      { element (ids::binding, { { ids::level, "instrument" }, { ids::type, "amp" },
                                                                 { ids::parameter, "AMP_VOLUME" }, { ids::modBehavior, "add" },
                                                                 { ids::translation, "linear" }, { ids::translationOutputMin, 0.0 },
                                                                 { ids::translationOutputMax, 0.25 } }) }) }) });
    // Set again after the load, so that the base is 0.5 whatever volume the preset brought.
    model.setVolume (0.5f, false);
    const auto modulated = render (blockSize * 4, { { 0, noteOn (60) } });
    EXPECT_NEAR (rms (modulated, blockSize, blockSize * 3) / reference, 0.75, 0.005);
    // The gain the engine reports must agree with the one measured in the audio.
    EXPECT_NEAR (engine->getAppliedVolume(), 0.75f, 1.0e-6f);
}

//==============================================================================
TEST_F (ZTMPESamplerTest, RenderingAllocatesNothingAndALongHostBlockSoundsLikeShortOnes)
{
    addZone (sine480(), plainZoneAttributes());
    // At volume 0 the continuous voice does its work in every block without changing the measured
    // audio.
    addZone (sine480(), with (plainZoneAttributes(), { { ids::trigger, "continuous" }, { ids::volume, 0.0 } }));
    render (blockSize * 2, { { 0, noteOn (60) } }); // the first blocks start the players

    // The buffer and the events are made before the counter starts, so their memory is not
    // counted.
    juce::AudioBuffer<float> output (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (noteOn (64), 7);
    midi.addEvent (controller (1, 30), 100);
    midi.addEvent (noteOff (60), 300);
    output.clear();
    {
        // The counter lives around the one render only. The block carries a note-on, a controller
        // and a note-off at different positions, so it is also cut into sub-blocks.
        ZTAllocationCounter allocations;
        renderBlock (output, midi, blockSize);
        EXPECT_EQ (allocations.getCount(), 0u);
    }

    // Lets the last note die away, so that the comparison below starts with nothing sounding.
    render (blockSize * 8, { { 0, noteOff (64) } });

    const std::vector<std::pair<int, juce::MidiMessage>> events { { 0, noteOn (60) }, { 700, noteOn (67) }, { 1500, noteOff (60) } };
    const auto inShortBlocks = render (blockSize * 4, events);
    // Brings the engine back to silence, so that both renders of the same events start alike.
    render (blockSize * 8, { { 0, noteOff (67) } });
    // The last argument is the length of the host's block: the four blocks come as one, and the
    // events at 700 and 1500 fall inside it.
    const auto inOneBlock = render (blockSize * 4, events, 2, blockSize * 4);

    // Compares every 37th sample, which spreads the checks over the whole stretch.
    for (int i = 0; i < blockSize * 4; i += 37)
        ASSERT_NEAR (inOneBlock.getSample (0, i), inShortBlocks.getSample (0, i), 1.0e-5f) << "sample " << i;
}

// Voice stealing, every key held and a stamping sustain pedal: the notes sound and end, and not
// one block allocates.
TEST_F (ZTMPESamplerTest, NoteStormsAllocateNothingAndEveryNoteEnds)
{
    addZone (sine480(), plainZoneAttributes());
    render (blockSize * 4, { { 0, noteOn (60) }, { blockSize, noteOff (60) } }); // the players have started once

    juce::AudioBuffer<float> output (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 16);

    // The storms run one after another on the same engine, so notes left over from one would spoil
    // the end of the next.
    for (const auto& storm : ZTNoteStorm::all (blockSize))
    {
        SCOPED_TRACE (storm.name);
        size_t allocations = 0;
        float loudest = 0.0f, lastBlock = 0.0f;

        for (int start = 0; start < storm.length; start += blockSize)
        {
            // The events are written before the counter starts, so that only the render is
            // measured.
            storm.fill (midi, start, blockSize);
            output.clear();
            {
                const ZTAllocationCounter counter;
                renderBlock (output, midi, blockSize);
                allocations += counter.getCount();
            }
            // Overwritten by each block, so after the loop it holds the peak of the last one,
            // which has to be exactly 0.
            lastBlock = output.getMagnitude (0, 0, blockSize);
            loudest = juce::jmax (loudest, lastBlock);
        }

        EXPECT_EQ (allocations, 0u);
        EXPECT_GT (loudest, 0.1f);
        EXPECT_EQ (lastBlock, 0.0f) << "every note has ended";
        // Brings the counts up to date before the active voices are read.
        engine->updateStatus();
        EXPECT_EQ (counts.activeVoices.load(), 0);
    }
}

// Fifteen MPE notes hold every voice (keys 60 to 74 on channels 2 to 16); a sixteenth takes one
// by the framework's rule: a voice of the same key first, then the oldest released voice, then
// the oldest voice without a key down, then the oldest voice; the lowest and the highest held
// notes are kept as long as others can go.
TEST_F (ZTMPESamplerTest, ANoteBeyondTheVoicesStealsByTheFrameworksRule)
{
    // The loop and the two-second release keep every voice sounding through a case, so no voice
    // falls free by itself and the new note has to steal.
    addZone (sine480(), with (plainZoneAttributes(), { { ids::release, 2.0 }, { ids::loopEnabled, true },
                                                        { ids::loopStart, 1000 }, { ids::loopEnd, 40000 } }));

    // With all keys down, 60 and 74 are kept as lowest and highest, so the oldest of the rest is
    // 61. Of the released 65 and 67 the older one goes. Under the pedal, 66 is the only note
    // without its key down. In the last case 62 is released, yet the voice already playing 70 goes
    // first.
    const struct
    {
        const char* name;
        std::vector<juce::MidiMessage> before;
        juce::MidiMessage newNote;
        int stolenKey;
    } cases[] = {
        { "EveryKeyDown", {}, noteOn (80, 100, 2), 61 },
        { "AReleasedNote", { noteOff (65, 7), noteOff (67, 9) }, noteOn (80, 100, 2), 65 },
        { "ASustainedNote", { controller (64, 127, 1), noteOff (66, 8) }, noteOn (80, 100, 2), 66 },
        { "TheSameKeyAgain", { noteOff (62, 4) }, noteOn (70, 100, 1), 70 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::pair<int, juce::MidiMessage>> chord;
        // Each note starts one sample after the one before, so the voices have a definite order of
        // age: key 60 is the oldest.
        for (int i = 0; i < ZTMPESampler::numMpeVoices; ++i)
            chord.push_back ({ i, noteOn (60 + i, 100, 2 + i) });
        render (blockSize, chord);
        std::vector<std::pair<int, juce::MidiMessage>> before;
        for (const auto& message : c.before)
            before.push_back ({ 0, message });
        // Rendered in a block of its own, so the releases and the pedal have taken effect before
        // the new note arrives.
        render (blockSize, before);

        std::vector<int> keysBefore;
        // A stolen voice knows only its new note, so the key of every voice is written down before
        // the steal.
        for (int v = 0; v < engine->getNumMpeVoices(); ++v)
            keysBefore.push_back (engine->getMpeVoice (v)->getCurrentlyPlayingNote().initialNote);

        render (blockSize, { { 0, c.newNote } });

        int stolen = -1;
        // The channel is compared too: in the last case key 70 was already held, on channel 12,
        // and only the new note has it on channel 1.
        for (int v = 0; v < engine->getNumMpeVoices(); ++v)
            if (engine->getMpeVoice (v)->getCurrentlyPlayingNote().initialNote == c.newNote.getNoteNumber()
                && engine->getMpeVoice (v)->getCurrentlyPlayingNote().midiChannel == c.newNote.getChannel())
                stolen = keysBefore[(size_t) v];
        EXPECT_EQ (stolen, c.stolenKey);

        // Lifts the pedal and cuts every voice without a tail, so that the next case starts with
        // all of them free.
        render (blockSize, { { 0, controller (64, 0, 1) } });
        engine->turnOffAllVoices (false);
        render (blockSize);
    }
}

TEST_F (ZTMPESamplerTest, LongHostBlocksKeepEveryOutputChannelWhateverTheBlockBeforeHad)
{
    // The first auxiliary pair is channels 2 and 3, which the first render with its two channels
    // does not have.
    addZone (sine480(), with (plainZoneAttributes(), { { ids::output1Target, "AUX_STEREO_OUTPUT_1" } }));

    render (blockSize * 3, { { 0, noteOn (60) } }, 2, blockSize * 3);
    // The channel count grows from two to four while the note is held and the host's block stays
    // three blocks long, so the added pair must carry sound at once.
    const auto fourChannels = render (blockSize * 3, {}, 4, blockSize * 3);

    EXPECT_GT (rms (fourChannels, 0, blockSize * 3, 2), 0.05);
    EXPECT_GT (rms (fourChannels, 0, blockSize * 3, 3), 0.05);
    // The zone goes to the auxiliary output alone, so the main pair stays silent.
    EXPECT_LT (rms (fourChannels, 0, blockSize * 3, 0), 1.0e-9);
}

TEST_F (ZTMPESamplerTest, ABlockDuringAConfigurationChangeIsSilentAndNeverWaits)
{
    addZone (sine480(), plainZoneAttributes());
    render (blockSize, { { 0, noteOn (60) } });

    // A handshake in two steps: holding says that the lock is taken, release that it may be given
    // back.
    std::atomic<bool> holding { false }, release { false };
    std::thread configuration ([&] {
        const juce::ScopedLock sl (engine->getEngineLock());
        holding = true;
        while (! release)
            std::this_thread::yield();
    });
    // Without this wait the block could run before the other thread has the lock, and the test
    // would prove nothing.
    while (! holding)
        std::this_thread::yield();

    juce::AudioBuffer<float> output (2, blockSize);
    output.clear();
    // A block that waited for the engine would wait until the release below: the bound only
    // separates returning from hanging.
    auto block = std::async (std::launch::async, [&] { renderBlock (output, {}, blockSize); });
    const auto returned = block.wait_for (std::chrono::minutes (3)) == std::future_status::ready;

    // Given back before anything is checked, so both threads can finish even if the block did
    // wait.
    release = true;
    configuration.join();
    block.wait();

    EXPECT_TRUE (returned) << "a block that finds the engine busy does not wait for it";
    EXPECT_EQ (output.getMagnitude (0, blockSize), 0.0f);
    EXPECT_GT (rms (render (blockSize), 0, blockSize), 0.05) << "the next block plays on";
}

//==============================================================================
struct ZTStreamingEngineTest : ZTEngineTestFixture
{
    // The same fixture with the engine in streaming mode, so zones play from a preload and from
    // disk instead of a copy in memory.
    ZTStreamingEngineTest() : ZTEngineTestFixture (ZTPlayerHost::streamingMode) {}
};

TEST_F (ZTStreamingEngineTest, ALongZoneStreamsFromDiskPastItsPreload)
{
    // Small buffers, applied by the rebuild before the zone is added, so that the note soon runs
    // out of preloaded frames.
    engine->setPreloadBufferSize (4096);
    engine->setReadBufferSize (4096);
    engine->rebuildBuffersIfNeeded();

    auto sine = sine480();
    sine.lengthInSamples = (int) rate * 2;
    addZone (sine, plainZoneAttributes());

    // Note 72 reads the file at twice its speed, so one second of output uses up both seconds of
    // the sine.
    const auto audio = render ((int) rate, { { 0, noteOn (72) } });

    EXPECT_NEAR (frequency (audio, blockSize, (int) rate - blockSize), 960.0, 5.0);
    // At double speed this half starts a full second into the file, so what sounds here has come
    // from disk.
    EXPECT_GT (rms (audio, (int) rate / 2, (int) rate / 2), 0.05) << "well past the 4096 preloaded frames";
    EXPECT_TRUE (isClean (audio));
}

TEST_F (ZTStreamingEngineTest, AStreamedZoneIsPreparedOnceThroughALoad)
{
    engine->setPreloadBufferSize (4096);
    engine->setReadBufferSize (4096);
    engine->rebuildBuffersIfNeeded();

    auto& group = addGroup();
    auto groupTree = group.getGroupTree();
    // The sample is put straight into the group's tree and not through addZone, because the test
    // takes the steps of a load one at a time.
    groupTree.appendChild (sineSample (sine480(), plainZoneAttributes()), nullptr);

    // As a load goes: a helper prepares the zone as its file opens, the loading thread hands it
    // to the engine, the message thread applies the file's facts.
    services.beginSampleLoad();
    auto& z = zone (group, 0);
    // The file must be open at this point, since the zone is prepared from it next.
    ASSERT_TRUE (z.getWaveCacheFile() != nullptr && z.getWaveCacheFile()->isOpened());
    engine->prepareSound (z);
    const auto* preload = z.getPreloadBuffer();
    ASSERT_NE (preload, nullptr);
    engine->addSound (&z);
    // The same pointer means that adding the zone kept the finished preload instead of reading it
    // again.
    EXPECT_EQ (z.getPreloadBuffer(), preload);
    ASSERT_TRUE (dispatchUntil ([&z] { return z.isFileInfoReady(); }));
    // Applying the file's facts must not prepare the zone a second time either.
    EXPECT_EQ (z.getPreloadBuffer(), preload);

    // A new window is prepared again, and plays.
    z.setStart (100);
    engine->prepareSound (z);
    EXPECT_NE (z.getPreloadBuffer(), preload);
    // The preload begins at the zone's start, so moving the start to 100 needs a new one.
    EXPECT_EQ (z.getPreloadBuffer()->firstFrame, 100);
    const auto audio = render ((int) rate / 4, { { 0, noteOn (72) } });
    EXPECT_NEAR (frequency (audio, blockSize, (int) rate / 4 - blockSize), 960.0, 5.0);
}

//==============================================================================
TEST_F (ZTMPESamplerTest, ConfigurationChangesWhileAnotherThreadRendersNeitherWaitNorBreakTheAudio)
{
    addZone (sine480(), plainZoneAttributes());
    addZone (sine480(), with (plainZoneAttributes(), { { ids::trigger, "continuous" } }));

    // The flag and the counters are atomic because both threads use them while the audio thread
    // runs.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, dirtyBlocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> output (2, blockSize);
        juce::MidiBuffer midi;
        for (int n = 0; ! stop; ++n)
        {
            midi.clear();
            // An odd block releases the key of the even block before it: n = 4 starts 64, and n =
            // 5 ends 60 + 4. The position moves by one sample per block.
            midi.addEvent (n % 2 == 0 ? noteOn (60 + n % 12) : noteOff (60 + (n - 1) % 12), n % blockSize);
            output.clear();
            renderBlock (output, midi, blockSize);
            // Counted and not asserted here, so that the loop runs on and the test's own thread
            // judges the result after the join.
            if (! isClean (output) || output.getMagnitude (0, blockSize) > 4.0f)
                ++dirtyBlocks;
            ++blocks;
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        // The pool size changes with a period of two rounds and the mode with one of three, so six
        // rounds go through every pairing.
        engine->setMaxVoices (round % 2 == 0 ? 3 : 40);
        engine->setEngineMode (round % 3 == 0 ? ZTPlayerHost::streamingMode : ZTPlayerHost::memoryMode);
        engine->rebuildBuffersIfNeeded();
        engine->turnOffAllVoices (round % 2 == 0);
        engine->prepareToPlay (rate, blockSize);
        engine->dispatchPendingChanges();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    stop = true;
    audio.join();

    // Shows that the audio thread kept rendering during the changes; with no blocks, the check for
    // dirty ones would pass emptily.
    EXPECT_GT (blocks.load(), 20);
    EXPECT_EQ (dirtyBlocks.load(), 0);
}

//==============================================================================
namespace
{
bool indexHolds (ZTMPESampler& engine, const ZTSamplerSound* zone)
{
    // The index that was read is held in a local for as long as it is searched, as another thread
    // may be rebuilding meanwhile.
    const auto index = engine.getZoneIndex().read();
    return index->zones.contains (zone);
}
} // namespace

TEST_F (ZTMPESamplerTest, ALoadingThreadAddsZonesWhileTheMessageThreadEditsTheListAndEveryZoneEndsPreparedAndIndexed)
{
    // The loading thread adds zones whose file facts are still on their way to the message thread,
    // and rebuilds the key index as a completed load does; meanwhile the message thread tells
    // those zones' listeners and adds and removes a zone of its own, rebuilding the index with
    // and without the engine lock held. Taken in opposite orders by the two threads, the engine
    // lock and the index's build lock would make them wait for each other for ever.
    constexpr int numLoadedZones = 12;
    // The edits outnumber the loaded zones by far, so most rounds run against the rebuild loop of
    // the loading thread.
    constexpr int editRounds = 150;

    auto& edited = addZone (sine480(), plainZoneAttributes());
    // Taken out again at once: the zone exists and has been added before, but each round starts
    // without it in the engine.
    engine->removeSound (&edited);

    std::vector<ZTSamplerSound*> loaded;
    auto shortSine = sine480();
    shortSine.lengthInSamples = 4800;
    for (int i = 0; i < numLoadedZones; ++i)
    {
        auto& group = addGroup();
        auto groupTree = group.getGroupTree();
        groupTree.appendChild (sineSample (shortSine, plainZoneAttributes()), nullptr);
        // The groups keep the zones; this list only points to them, for the loading thread and for
        // the checks at the end.
        loaded.push_back (&zone (group));
    }
    services.beginSampleLoad(); // the files open here; their facts wait for the message loop

    std::atomic<bool> editsDone { false };
    std::thread loading ([&] {
        for (auto* z : loaded)
        {
            engine->addSound (z);
            engine->getZoneIndex().rebuild();
        }
        // After the last zone the thread goes on rebuilding until the edits are done, so the two
        // threads compete through every round.
        while (! editsDone)
            engine->getZoneIndex().rebuild();
    });

    int staleIndexes = 0;
    for (int round = 0; round < editRounds; ++round)
    {
        engine->addSound (&edited);
        // Misses are summed up and checked after the join, so the loading thread is always stopped
        // and joined first.
        staleIndexes += indexHolds (*engine, &edited) ? 0 : 1;
        // Runs the message loop for a moment, which is how the file facts of the loaded zones
        // reach their listeners between the edits.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        engine->removeSound (&edited);
        staleIndexes += indexHolds (*engine, &edited) ? 1 : 0;
    }
    editsDone = true;
    loading.join();

    EXPECT_EQ (staleIndexes, 0) << "an edit on the message thread is in the index when it returns";
    // Facts may still be on their way when the rounds end, so the loop is run until every loaded
    // zone has its own.
    ASSERT_TRUE (dispatchUntil ([&] {
        return std::all_of (loaded.begin(), loaded.end(), [] (auto* z) { return z->isFileInfoReady(); });
    }));

    // Each round removes the edited zone again, so exactly the loaded zones are left.
    EXPECT_EQ (engine->getNumSounds(), numLoadedZones);
    for (auto* z : loaded)
    {
        EXPECT_TRUE (indexHolds (*engine, z));
        EXPECT_TRUE (z->isPrepared());
        EXPECT_TRUE (z->holdsMemoryCopy());
    }
    EXPECT_GT (rms (render (blockSize * 2, { { 0, noteOn (60) } }), blockSize, blockSize), 0.05);
}

TEST_F (ZTMPESamplerTest, ABlockTheEngineLockKeepsFromRenderingLosesNoneOfItsMidi)
{
    addZone (sine480(), plainZoneAttributes());
    render (blockSize * 2, { { 0, noteOn (60) } });
    // The note must be heard before the block is blocked; otherwise the silence below would show
    // nothing.
    ASSERT_GT (rms (render (blockSize), 0, blockSize), 0.05);

    // The message thread holds the engine lock while the block with the note-off comes.
    std::atomic<bool> held { false }, letGo { false };
    std::thread holder ([&] {
        const juce::ScopedLock sl (engine->getEngineLock());
        held = true;
        while (! letGo)
            std::this_thread::yield();
    });
    while (! held)
        std::this_thread::yield();
    // The lock is held on another thread throughout this call, and the block carries the only
    // note-off the note will get.
    const auto skipped = render (blockSize, { { 10, noteOff (60) } });
    letGo = true;
    holder.join();
    // Exact silence, where the held note would otherwise sound, shows that the block was not
    // rendered.
    EXPECT_EQ (skipped.getMagnitude (0, 0, blockSize), 0.0f) << "the block was skipped";

    // The next block carries out the note-off the skipped one carried: the note ends.
    render (blockSize * 4);
    // Four blocks have passed for the note-off to be caught up on and the note to end; a lost one
    // would leave the sine at full level.
    EXPECT_LT (rms (render (blockSize * 2), 0, blockSize * 2), 1.0e-4) << "no note hangs";
}

TEST_F (ZTMPESamplerTest, AReleaseSoundsAfterTheAudioItsKeyWasHeldForNotTheWallClock)
{
    // A release zone that fades by 6 dB per second held: the same held audio must give the same
    // release whether the blocks came at once (an offline render) or slowly (a loaded machine).
    addZone (sine480(), with (plainZoneAttributes(), { { ids::loNote, 60 }, { ids::hiNote, 60 } }));
    // Its level depends on how long the key was held, so the audio after the note-off shows which
    // duration the engine used.
    addZone (sine480(), with (plainZoneAttributes(), { { ids::trigger, "release" }, { ids::releaseTriggerDecay, "-6dB" } }));

    // Holds the key for the same five blocks of audio in each call; only the real time between the
    // blocks differs.
    auto releaseOf = [this] (int wallMillisecondsPerBlock) {
        render (blockSize, { { 0, noteOn (60) } });
        for (int block = 0; block < 4; ++block)
        {
            juce::Thread::sleep (wallMillisecondsPerBlock);
            render (blockSize);
        }
        const auto released = render (blockSize * 4, { { 0, noteOff (60) } });
        // Leaves the engine silent, so that the second round is not measured on top of the first.
        render (blockSize * 40); // both zones die away before the next round
        return rms (released, blockSize, blockSize * 3);
    };

    const auto atOnce = releaseOf (0);
    // The comparison below is relative to this level, so it must not be close to nothing.
    ASSERT_GT (atOnce, 0.01);
    // Four pauses of 250 ms add a second of real time. Counted as held time that would take 6 dB
    // off and halve the level, far outside the allowed 1 percent.
    EXPECT_NEAR (releaseOf (250), atOnce, 0.01 * atOnce);
}
