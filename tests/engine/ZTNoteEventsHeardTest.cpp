// What notes, releases and controllers start, heard through the whole engine: velocity layers,
// the velocity the voices pass on, release zones after a hold, the pool's only player, MPE
// pitch bend, pressure and timbre, and continuous zones when every voice is turned off.
#include "ZTEngineTestFixture.h"

#include "engine/ZTContinuousSoundsMPESamplerVoice.h"
#include "engine/ZTMPECurveSettings.h"
#include "engine/ZTMPESamplerVoice.h"
#include "engine/ZTVelocityPreprocessor.h"

namespace ids = ZTIdentifiers;

namespace
{
// One second of sine at the engine's own rate. At its root note a zone plays it unshifted, so the
// frequency given here is the one a test can expect to measure.
ZTTestSine sineAt (double frequency)
{
    ZTTestSine sine;
    sine.sampleRate = ZTEngineTestFixture::rate;
    sine.lengthInSamples = (int) ZTEngineTestFixture::rate;
    sine.frequency = frequency;
    return sine;
}

/** Root 60, an envelope that opens and closes at once, more attributes after. */
ZTEngineTestFixture::Attributes zoneWith (const ZTEngineTestFixture::Attributes& more)
{
    // The extra attributes go in last, so an id can occur twice. Tests that pass their own root
    // note or release time count on the later entry winning: with 60 then 36, the pedal test
    // expects note 36.
    ZTEngineTestFixture::Attributes attributes { { ids::rootNote, 60 }, { ids::attack, 0.0 }, { ids::release, 0.0 },
                                                 { ids::sustain, 1.0 } };
    attributes.insert (attributes.end(), more.begin(), more.end());
    return attributes;
}

struct NoteEventsHeard : ZTEngineTestFixture
{
    ZTVelocityPreprocessor velocityPreprocessor;
    ZTMPECurveSettings mpeCurves;

    // The engine is handed pointers to the two members, so a test can change a field between
    // blocks and hear the next event shaped by the new value.
    NoteEventsHeard() { engine->setNoteShaping (&velocityPreprocessor, &mpeCurves); }

    /** The MPE voice that plays the note, or null. */
    ZTMPESamplerVoice* voicePlaying (int note) const
    {
        // A matching note number is not enough, since the voice must be active too. If two active
        // voices played the same note, the one with the lower index would be returned.
        for (int i = 0; i < engine->getNumMpeVoices(); ++i)
            if (auto* voice = engine->getMpeVoice (i); voice->isActive() && voice->getCurrentlyPlayingNote().initialNote == note)
                return voice;
        return nullptr;
    }

    // Cuts the voices without tails, then renders one block so the next case starts from rest.
    // With a continuous zone loaded, that block would start the zone again.
    void silenceEverything()
    {
        engine->turnOffAllVoices (false);
        render (blockSize);
    }
};
} // namespace

TEST_F (NoteEventsHeard, EveryMidiVelocitySoundsExactlyItsLayer)
{
    // The three layers meet without a gap or overlap, and their sines lie an octave apart. The 2 %
    // tolerance used below, such as 12 Hz at 600, therefore cannot confuse one layer with its
    // neighbour.
    addZone (sineAt (300.0), zoneWith ({ { ids::loVel, 1 }, { ids::hiVel, 42 } }));
    addZone (sineAt (600.0), zoneWith ({ { ids::loVel, 43 }, { ids::hiVel, 84 } }));
    addZone (sineAt (1200.0), zoneWith ({ { ids::loVel, 85 }, { ids::hiVel, 127 } }));

    // Starts at 1 because a MIDI note-on with velocity 0 means note-off.
    for (int v = 1; v <= 127; ++v)
    {
        const auto expected = v <= 42 ? 300.0 : (v <= 84 ? 600.0 : 1200.0);
        const auto audio = render (blockSize * 4, { { 0, noteOn (60, v) } });
        // The count catches two layers sounding together at a border such as 42 and 43, and the
        // frequency then shows which layer it was.
        EXPECT_EQ (counts.wavePlayersInUse.load(), 1) << "velocity " << v;
        EXPECT_NEAR (frequency (audio, blockSize, blockSize * 3), expected, expected * 0.02) << "velocity " << v;
        silenceEverything();
    }
}

TEST_F (NoteEventsHeard, VoicesPassOnTheShapedVelocityInItsFourteenBitForm)
{
    // The narrow window of 90 to 100 makes shaping audible: a velocity starts the zone only if its
    // shaped value lands inside, whatever the key sent.
    addZone (sineAt (480.0), zoneWith ({ { ids::loVel, 90 }, { ids::hiVel, 100 } }));

    struct Case { int outLow, outHigh, midiVelocity; bool sounds; };
    const Case cases[] = {
        { 0, 127, 100, true },  // neutral: 100 stays 100
        { 20, 100, 127, true }, // the output range's top is 100
        { 0, 127, 127, false },
        { 20, 100, 30, false }, // 20 + 80 x 30 / 127 = 38
    };

    for (auto& c : cases)
    {
        // The range must be set before the note-on is rendered, because the velocity is shaped
        // when the note starts.
        velocityPreprocessor.outLow = c.outLow;
        velocityPreprocessor.outHigh = c.outHigh;
        render (blockSize, { { 0, noteOn (60, c.midiVelocity) } });

        auto* voice = voicePlaying (60);
        EXPECT_EQ (voice != nullptr, c.sounds) << c.outLow << ".." << c.outHigh << " at " << c.midiVelocity;
        if (voice != nullptr)
        {
            // Both sounding cases end at a shaped velocity of 100. JUCE widens values above 64 as
            // 8192 + (100 - 64) / 63 x 8191, cut to a whole number, which gives 12872 of 16383, or
            // about 0.786.
            EXPECT_FLOAT_EQ (voice->getVelocity(), 12872.0f / 16383.0f);
            EXPECT_FLOAT_EQ (voice->getModulatorMidiState().velocity, 12872.0f / 16383.0f);
        }
        // The note-off is sent even when nothing sounded, so the key is not left down for the next
        // case.
        render (blockSize, { { 0, noteOff (60) } });
        silenceEverything();
    }
}

TEST_F (NoteEventsHeard, ReleaseZonesHearHowLongTheKeyWasHeld)
{
    // With no release time, this zone's player is free again by the end of the note-off render,
    // which leaves the release zone's player as the one the search below finds.
    addZone (sineAt (480.0), zoneWith ({ { ids::release, 0.0 } }));
    addZone (sineAt (720.0), zoneWith ({ { ids::trigger, "release" }, { ids::releaseTriggerDecay, 0.5 } }));

    render (blockSize, { { 0, noteOn (60, 100) } });
    // Held for 2.5 seconds: the note's start lies that far back on the engine's audio clock.
    engine->getNoteStarts().record (60, engine->getNoteStarts().get (60).velocity, engine->getAudioClockMilliseconds() - 2500.0);
    const auto audio = render (blockSize * 4, { { 0, noteOff (60) } });

    const ZTWavePlayer* released = nullptr;
    for (auto* player : engine->getWavePlayers())
        if (! player->isFree())
            released = player;
    ASSERT_NE (released, nullptr);
    // 0.5 ^ 2.5 is about 0.177. The gain falls by roughly 0.12 a second there, so the tolerance of
    // 0.005 allows for about 40 ms of extra hold from block timing.
    EXPECT_NEAR (released->getReleaseTriggerGain(), std::pow (0.5, 2.5), 0.005) << "(1 - decay) ^ seconds held";
    // The expected gain is about 0.786 x 0.177 = 0.139. The first factor comes from the note-on's
    // velocity of 100, which has to be remembered until the key is let go.
    EXPECT_FLOAT_EQ (released->getVelocityGain(), (12872.0f / 16383.0f) * released->getReleaseTriggerGain())
        << "with the note-on's velocity";
    EXPECT_NEAR (frequency (audio, blockSize, blockSize * 3), 720.0, 10.0);
}

TEST_F (NoteEventsHeard, APoolOfOnePlayerGoesToEachNewZone)
{
    addZone (sineAt (480.0), zoneWith ({ { ids::loNote, 60 }, { ids::hiNote, 60 } }));
    // Root 67 makes key 67 play its sine unshifted. With root 60 it would sound seven semitones
    // higher, near 719 Hz.
    addZone (sineAt (480.0), zoneWith ({ { ids::loNote, 67 }, { ids::hiNote, 67 }, { ids::rootNote, 67 } }));
    engine->setMaxVoices (1);
    engine->prepareToPlay (rate, blockSize);

    render (blockSize, { { 0, noteOn (60) } });
    // Key 60 is still down here, so the new note can get a player only by taking the one in use.
    const auto audio = render (blockSize * 4, { { 0, noteOn (67) } });

    EXPECT_EQ (counts.wavePlayersInUse.load(), 1);
    EXPECT_EQ (counts.activeVoices.load(), 1) << "the first note's voice lost its only player";
    // Both zones sound at 480 Hz, so it is this check, not the frequency, that tells which note
    // kept the player.
    EXPECT_NE (voicePlaying (67), nullptr);
    EXPECT_NEAR (frequency (audio, blockSize, blockSize * 3), 480.0, 5.0) << "only the new zone sounds";
}

TEST_F (NoteEventsHeard, MpeBendPressureAndTimbreReachOnlyTheirNote)
{
    addZone (sineAt (480.0), zoneWith ({}));
    juce::MPEZoneLayout layout;
    // Fifteen member channels, 2 to 16, follow master channel 1. Notes bend by up to 48 semitones
    // on their own channel and by 2 on the master.
    layout.setLowerZone (15, 48, 2);
    engine->setMpeZoneLayout (layout);

    // Each note has its own member channel, so the channel 2 messages that follow must leave the
    // note on channel 3 alone.
    render (blockSize, { { 0, noteOn (60, 100, 2) }, { 1, noteOn (64, 100, 3) } });
    // +1.5 semitones of a 48-semitone per-note range on the first note's channel.
    const auto audio = render (blockSize * 8, { { 0, juce::MidiMessage::pitchWheel (2, 8192 + 256) },
                                                { 0, juce::MidiMessage::channelPressureChange (2, 100) },
                                                { 0, controller (74, 20, 2) } });

    auto* bent = voicePlaying (60);
    auto* other = voicePlaying (64);
    ASSERT_NE (bent, nullptr);
    ASSERT_NE (other, nullptr);
    ASSERT_EQ (bent->getWavePlayers().size(), 1u);
    // A bend of 256 steps out of 8192, times the 48-semitone range, is 1.5 semitones.
    EXPECT_NEAR (bent->getWavePlayers()[0]->getPitchOffset(), 1.5, 1.0e-3);
    EXPECT_NEAR (other->getWavePlayers()[0]->getPitchOffset(), 0.0, 1.0e-6);

    EXPECT_EQ (bent->getModulatorMidiState().pressure, juce::MPEValue::from7BitInt (100).as14BitInt());
    EXPECT_EQ (bent->getModulatorMidiState().timbre, juce::MPEValue::from7BitInt (20).as14BitInt());
    // 8192 is the centre of the 14-bit range, where timbre rests for a note whose channel has
    // received no controller 74.
    EXPECT_EQ (other->getModulatorMidiState().timbre, 8192);

    // The curves shape what the modulators read.
    mpeCurves.pressureMax = 0.5f;
    // A new pressure message follows the change of curve. 127 widens to the full 16383 before the
    // curve halves it.
    render (blockSize, { { 0, juce::MidiMessage::channelPressureChange (2, 127) } });
    EXPECT_EQ (bent->getModulatorMidiState().pressure, 8192); // 16383 x 0.5, halves to even
    juce::ignoreUnused (audio);
}

TEST_F (NoteEventsHeard, TurningVoicesOffWithoutTailsRestartsContinuousZonesOnTheNextBlock)
{
    addZone (sineAt (480.0), zoneWith ({ { ids::trigger, "continuous" } }));
    // The one-second release makes the later check meaningful: an ordinary note-off would leave
    // this player sounding long after the block.
    addZone (sineAt (480.0), zoneWith ({ { ids::release, 1.0 } }));

    render (blockSize, { { 0, noteOn (60) } });
    ASSERT_TRUE (engine->getContinuousVoice().isActive());
    ASSERT_EQ (counts.wavePlayersInUse.load(), 2);

    engine->turnOffAllVoices (false);
    // Checked before another block is rendered, because the next block starts the continuous zone
    // again.
    EXPECT_FALSE (engine->getContinuousVoice().isActive());
    EXPECT_EQ (counts.wavePlayersInUse.load(), 0) << "no tails";

    // No note is sent, so the single player counted afterwards belongs to the continuous zone, and
    // key 60's zone stays silent.
    const auto audio = render (blockSize * 4);
    EXPECT_EQ (engine->getContinuousVoice().getWavePlayers().size(), 1u);
    EXPECT_EQ (counts.continuousSoundVoiceActive.load(), 1) << "the status record follows continuous starts";
    EXPECT_EQ (counts.wavePlayersInUse.load(), 1);
    EXPECT_NEAR (frequency (audio, blockSize, blockSize * 3), 480.0, 5.0) << "at its root note";
}

TEST_F (NoteEventsHeard, APedalZoneStartsOnceOnAnExtraVoiceAtItsRootNoteAndFullVelocity)
{
    addZone (sineAt (480.0), zoneWith ({ { ids::onLoCC[64], 64 }, { ids::onHiCC[64], 127 }, { ids::rootNote, 36 } }));

    // Starts the pedal below the zone's range of 64 to 127, so the next value enters the range.
    // The second 127 moves within it and must not start the zone again.
    render (blockSize, { { 0, controller (64, 0) } });
    render (blockSize, { { 0, controller (64, 127) } });
    render (blockSize, { { 0, controller (64, 127) } });

    auto* extra = engine->getExtraVoice (0);
    ASSERT_EQ (extra->getWavePlayers().size(), 1u);
    // A controller brings neither a key nor a velocity, so the zone's root supplies the note and
    // the gain is full.
    EXPECT_EQ (extra->getWavePlayers()[0]->getNote(), 36);
    EXPECT_FLOAT_EQ (extra->getVelocity(), 1.0f);
    EXPECT_FLOAT_EQ (extra->getWavePlayers()[0]->getVelocityGain(), 1.0f);
    EXPECT_EQ (counts.activeExtraVoices.load(), 1) << "the repeated 127 started nothing";
    EXPECT_EQ (counts.wavePlayersInUse.load(), 1);
}

TEST_F (NoteEventsHeard, OnlyKeysWhoseVoicesSoundCountAsHeld)
{
    addZone (sineAt (480.0), zoneWith ({ { ids::loNote, 50 }, { ids::hiNote, 50 }, { ids::rootNote, 50 } }));
    // The reference is kept while another zone is added and its address is compared at the end, so
    // adding a zone must not move those already loaded.
    auto& legato = addZone (sineAt (480.0), zoneWith ({ { ids::loNote, 60 }, { ids::hiNote, 60 }, { ids::trigger, "legato" } }));
    // Shares key 60 with the legato zone but sounds an octave higher, so the frequency shows which
    // trigger was chosen.
    addZone (sineAt (960.0), zoneWith ({ { ids::loNote, 60 }, { ids::hiNote, 60 }, { ids::trigger, "first" } }));

    // Key 40 has no zone: its voice holds no players, so note 60 finds no key held.
    render (blockSize, { { 0, noteOn (40) } });
    auto audio = render (blockSize * 4, { { 0, noteOn (60) } });
    EXPECT_NEAR (frequency (audio, blockSize, blockSize * 3), 960.0, 10.0) << "the first zone";

    // Both keys must be up before the second half, or one of them could affect whether note 60
    // counts as legato.
    render (blockSize, { { 0, noteOff (60) }, { 0, noteOff (40) } });
    silenceEverything();

    // Key 50 sounds: note 60 is played legato.
    render (blockSize, { { 0, noteOn (50) } });
    render (blockSize * 4, { { 0, noteOn (60) } });
    ASSERT_NE (voicePlaying (60), nullptr);
    ASSERT_EQ (voicePlaying (60)->getWavePlayers().size(), 1u);
    // Key 50's zone also sounds at 480 Hz, so the sound's identity is compared instead of the
    // frequency.
    EXPECT_EQ (voicePlaying (60)->getWavePlayers()[0]->getSound(), &legato);
    EXPECT_EQ (counts.wavePlayersInUse.load(), 2) << "key 50's zone and the legato zone";
}

TEST_F (NoteEventsHeard, ANoteWhoseZoneEndedBeforeItsReleaseStartsNoReleaseZone)
{
    auto shortSine = sineAt (480.0);
    // Two blocks of sound against eight rendered: the zone runs out while the key is still down.
    shortSine.lengthInSamples = blockSize * 2;
    addZone (shortSine, zoneWith ({}));
    addZone (sineAt (720.0), zoneWith ({ { ids::trigger, "release" } }));

    render (blockSize * 8, { { 0, noteOn (60) } });
    ASSERT_EQ (counts.activeVoices.load(), 0) << "the zone played to its end and the voice is free";

    render (blockSize * 2, { { 0, noteOff (60) } });
    EXPECT_EQ (counts.wavePlayersInUse.load(), 0);

    // While the zone still sounds, its release starts the release zone.
    addZone (sineAt (480.0), zoneWith ({ { ids::loNote, 62 }, { ids::hiNote, 62 } }));
    render (blockSize, { { 0, noteOn (62) } });
    render (blockSize, { { 0, noteOff (62) } });
    // With a release time of zero the key's own sound ends inside the note-off block, so the one
    // player left is the release zone's.
    EXPECT_EQ (counts.wavePlayersInUse.load(), 1);
}

TEST_F (NoteEventsHeard, ASixteenthNoteTakesAVoiceWhoseEarlierNoteSoundsOnUntilItsRelease)
{
    addZone (sineAt (480.0), zoneWith ({}));
    engine->setLegacyMidiMode (2, { 1, 17 });

    std::vector<std::pair<int, juce::MidiMessage>> notes;
    // Notes 40 to 55 start two samples apart, from 0 to 30, which fixes their order and makes 55
    // the one that finds no free voice.
    for (int i = 0; i < 16; ++i)
        notes.push_back ({ i * 2, noteOn (40 + i) });
    render (blockSize, notes);

    EXPECT_EQ (counts.activeVoices.load(), 15);
    EXPECT_EQ (counts.wavePlayersInUse.load(), 16) << "the stolen voice's earlier note keeps its player";

    // Releasing the sixteenth note releases the earlier note's player with it.
    render (blockSize, { { 0, noteOff (55) } });
    // One note-off ends two players, its own and the one left from the stolen note, so 16 becomes
    // 14 while the voices drop by one from 15.
    EXPECT_EQ (counts.wavePlayersInUse.load(), 14);
    EXPECT_EQ (counts.activeVoices.load(), 14);
}
