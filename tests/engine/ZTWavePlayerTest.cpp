// One zone playing one note: pitch measured in the rendered sine, glide, pan, start delay,
// release-trigger and velocity gains, the ramp from silence, envelope endings, retrigger and
// the routing to outputs.

#include "ZTWavePlayerFixture.h"
#include "support/ZTTestModulationEntry.h"

#include <cmath>

namespace ids = ZTIdentifiers;

namespace
{
using PlayerFixture = ZTWavePlayerFixture;

// The gain of a centred pan, the square root of one half. Zone, group and instrument each apply
// it, so a fully centred note plays at its third power, about 0.354.
constexpr float minus3dB = 0.70710677f;

// The length follows the file's own rate, so 3 s at 48000 Hz are 144000 samples. At 44.1 kHz a
// period of 441 Hz is exactly 100 samples.
ZTTestSine sineAt (double sampleRate, double seconds, int channels = 1)
{
    ZTTestSine sine;
    sine.sampleRate = sampleRate;
    sine.lengthInSamples = (int) (sampleRate * seconds);
    sine.numChannels = channels;
    sine.frequency = 441.0;
    return sine;
}

TEST_F (PlayerFixture, PitchIsHeardInTheRenderedSine)
{
    // The expected pitch is 441 Hz times 2 to the power of (key tracking x (note - root) + tuning)
    // / 12, apart from the last case, where tuning drops out too. The file's rate must not show in
    // the result.
    struct Case { double fileRate; int root, note; double keyTrack, tuning, expectedHz; };
    const Case cases[] = {
        { 44100, 60, 60, 1.0, 0.0, 441.0 },
        { 48000, 60, 84, 1.0, 0.0, 1764.0 },   // two octaves up, 48 kHz file at 44.1 kHz
        { 44100, 60, 48, 1.0, 0.0, 220.5 },
        { 22050, 60, 67, 1.0, 0.0, 441.0 * std::exp2 (7.0 / 12.0) },
        { 44100, 60, 60, 1.0, 1.0, 441.0 * std::exp2 (1.0 / 12.0) },  // the zone's tuning
        { 48000, 60, 72, 0.0, 3.0, 441.0 },    // no key tracking: recorded pitch, tuning ignored
    };

    for (auto& c : cases)
    {
        // Three seconds are enough for the fastest case: two octaves up the file is used up in
        // 0.75 s, and half a second is rendered.
        auto& z = makeZone (sineAt (c.fileRate, 3.0),
                            { { ids::rootNote, c.root }, { ids::pitchKeyTrack, c.keyTrack }, { ids::tuning, c.tuning },
                              { ids::ampEnvEnabled, false } });
        start (z, c.note);
        const auto audio = render (22050);
        // Measuring starts at sample 1000, past the ramp at the start. The 0.2 percent allowed is
        // far less than a semitone, which is about 6 percent.
        EXPECT_NEAR (frequency (audio, 1000, 20000), c.expectedHz, c.expectedHz * 0.002)
            << c.fileRate << " Hz file, note " << c.note;
        player.reset();
    }
}

TEST_F (PlayerFixture, PositionAdvancesByTheRatioHeldAtTheCap)
{
    // perFrame is how many file frames one output frame advances. Two octaves up from 48 kHz this
    // is 4 x 1.0884, about 4.354. The second case would come to about 3340 and is held at 1024.
    struct Case { double fileRate; int root, note; double perFrame; };
    const Case cases[] = {
        { 48000, 60, 84, 4.0 * 48000.0 / 44100.0 },
        { 96000, 0, 127, 1024.0 },  // 2^(127/12) x 96000/44100 is far above the cap
    };

    for (auto& c : cases)
    {
        auto& z = makeZone (sineAt (c.fileRate, 1.0), { { ids::rootNote, c.root }, { ids::ampEnvEnabled, false } });
        start (z, c.note);
        render (64);
        // After 64 frames at the cap the position is 65536, still inside the file's 96000 frames,
        // so the end of the file does not disturb the measurement.
        EXPECT_NEAR (player.getMemoryPosition(), 64.0 * c.perFrame, 64.0 * c.perFrame * 1.0e-6) << c.note;
        player.reset();
    }
}

// The glide covers four semitones in half a second, from the given key 60 to the played 64.
// Halfway in pitch is therefore two semitones, about 495 Hz, and not the middle between the two
// frequencies.
TEST_F (PlayerFixture, GlideMovesLinearlyInSemitones)
{
    auto& z = makeZone (sineAt (44100, 2.0), { { ids::rootNote, 60 }, { ids::ampEnvEnabled, false } });
    // Set before the start, because the note takes its glide from what the player holds at that
    // moment.
    player.setGlide (60, 0.5f);
    start (z, 64);
    const auto audio = render (44100);

    // The window runs from 0.23 s to 0.27 s, evenly around the middle of the glide, so the rise
    // within it averages out. The second window starts at 0.6 s, when the glide is over.
    EXPECT_NEAR (frequency (audio, (int) (0.23 * rate), (int) (0.04 * rate)), 441.0 * std::exp2 (2.0 / 12.0), 2.0);
    EXPECT_NEAR (frequency (audio, (int) (0.6 * rate), (int) (0.3 * rate)), 441.0 * std::exp2 (4.0 / 12.0), 1.0);
}

TEST_F (PlayerFixture, PitchBendFromTheVoiceMovesThePitchAtTheNextSlice)
{
    auto& z = makeZone (sineAt (44100, 2.0), { { ids::rootNote, 60 }, { ids::ampEnvEnabled, false } });
    player.setVoice (&voice);
    // The fourth argument is a pitch offset in semitones, so 12 plays the 441 Hz file at 882 Hz
    // from the first frame.
    player.startNote (60, 1.0f, &z, 12.0, 1, 0.0f);
    EXPECT_NEAR (frequency (render (11025), 512, 10000), 882.0, 2.0);

    // The offset replaces the one given at the start and is not added to it: added, the two would
    // cancel to 441 Hz, whereas 220.5 Hz is expected.
    player.setPitchOffset (-12.0);
    // The first 512 samples are skipped so that the change of pitch lies before the measured
    // stretch.
    EXPECT_NEAR (frequency (render (11025), 512, 10000), 220.5, 1.0);
}

TEST_F (PlayerFixture, PanGainsMultiplyZoneGroupAndInstrument)
{
    // Pans run from -1 to 1, and left and right are the products of the three gains for that side.
    // A hard pan gives 1 and not more, so three pans hard right leave the source at its own level.
    struct Case { float zonePan, groupPan, globalPan, left, right; };
    const Case cases[] = {
        { -1.0f, 0.0f, 0.0f, 0.5f, 0.0f },  // hard left: 1 x 0.7071 x 0.7071
        { 0.0f, 0.0f, 0.0f, minus3dB * minus3dB * minus3dB, minus3dB * minus3dB * minus3dB },
        { 1.0f, 1.0f, 1.0f, 0.0f, 1.0f },
        { 0.0f, -1.0f, 0.0f, 0.5f, 0.0f },
    };

    for (auto& c : cases)
    {
        // The instrument's pan comes from the host and is set before the start. Zone and group
        // pans are attributes that run to 100, hence the factor.
        host.globalPan = c.globalPan;
        auto& z = makeZone (sineAt (44100, 1.0), { { ids::pan, c.zonePan * 100 }, { ids::ampEnvEnabled, false } },
                            { { ids::groupPan, c.groupPan * 100 } });
        start (z, 48);
        const auto audio = render (8192);
        // The rms of a sine with an amplitude of 0.5. Dividing by it leaves the bare gain of the
        // channel.
        const auto sourceRms = 0.5 / std::sqrt (2.0);
        EXPECT_NEAR (rms (audio, 1024, 7168, 0) / sourceRms, c.left, 2.0e-3) << c.zonePan << " " << c.groupPan;
        EXPECT_NEAR (rms (audio, 1024, 7168, 1) / sourceRms, c.right, 2.0e-3) << c.zonePan << " " << c.groupPan;
        player.reset();
    }
}

TEST_F (PlayerFixture, StartDelayIsSilentAndAStopDuringItGivesNoSound)
{
    // The delay is turned into samples when the note starts, so the tempo has to be set first: one
    // beat at 120 beats per minute is 0.5 s, or 22050 samples.
    tempo.setBpm (120.0f);
    auto& z = makeZone (sineAt (44100, 1.0, 2),
                        { { ids::delay, 1 }, { ids::delayUnit, "beats" }, { ids::ampEnvEnabled, false } });
    start (z, 48);
    EXPECT_EQ (player.getDelayCountdown(), 22050);

    // With blocks of 100 the delay ends in the middle of a block, at its 50th sample. The note has
    // to begin exactly there and not at the next block.
    auto audio = render (22050 + 256, 100);
    auto silent = true;
    for (int i = 0; i < 22050; ++i)
        silent = silent && audio.getSample (0, i) == 0.0f && audio.getSample (1, i) == 0.0f;
    EXPECT_TRUE (silent);
    EXPECT_GT (rms (audio, 22050, 256, 1), 0.0);

    // Started again and stopped half way through the delay: nothing at all, the player is free.
    start (z, 48);
    render (10000);
    player.stopNote (true, 0.0f);
    // Although the stop allows a tail, there is nothing to fade yet, so the player is freed at
    // once, through the voice, which counts the removal.
    EXPECT_TRUE (player.isFree());
    EXPECT_EQ (voice.removals, 1);
    audio = render (30000);
    EXPECT_EQ (audio.getMagnitude (0, 30000), 0.0f);

    // Beats use the tempo set above, so two of them are one second. A time of zero gives -1 and
    // not 0.
    struct Unit { float value; int unit; int samples; };
    for (auto u : { Unit { 0.5f, ZTSamplerSound::seconds, 22050 }, Unit { 300.0f, ZTSamplerSound::samples, 300 },
                    Unit { 2.0f, ZTSamplerSound::beats, 44100 }, Unit { 0.0f, ZTSamplerSound::seconds, -1 } })
        EXPECT_EQ (player.toSamples (u.value, u.unit), u.samples) << u.value << " in unit " << u.unit;
}

TEST_F (PlayerFixture, ReleaseTriggerAndVelocityScaleTheGain)
{
    // The release cases fit (1 - decay) to the power of the seconds held: 0.5 squared is 0.25, and
    // a decay of 3 counts as 1, which leaves 0. The velocity cases fit 1 - track + track x
    // velocity, so 0.5 and 0.5 give 0.75.
    struct Case { Attributes attributes; float velocity, held, gain; };
    const std::vector<Case> cases {
        { { { ids::trigger, "release" }, { ids::releaseTriggerDecay, 0.5 } }, 1.0f, 2.0f, 0.25f },
        { { { ids::trigger, "release" }, { ids::releaseTriggerDecay, 0.5 } }, 1.0f, 0.0f, 1.0f },
        { { { ids::trigger, "release" }, { ids::releaseTriggerDecay, 3.0 } }, 1.0f, 0.5f, 0.0f },  // held in 0..1
        { { { ids::trigger, "attack" }, { ids::releaseTriggerDecay, 0.5 } }, 1.0f, 2.0f, 1.0f },
        { { { ids::ampVelTrack, 1.0 } }, 0.5f, 0.0f, 0.5f },
        { { { ids::ampVelTrack, 0.0 } }, 0.25f, 0.0f, 1.0f },
        { { { ids::ampVelTrack, 0.5 } }, 0.5f, 0.0f, 0.75f },
    };

    for (auto& c : cases)
    {
        auto& z = makeZone (sineAt (44100, 1.0), c.attributes);
        z.readAttribute (ids::ampEnvEnabled, true);
        start (z, 48, c.velocity, c.held);
        const auto audio = render (8192);
        // The level of a note with gain 1 and all three pans centred, 0.354 x 0.354 or about
        // 0.125, so dividing by it leaves the gain under test.
        const auto centred = 0.5 / std::sqrt (2.0) * minus3dB * minus3dB * minus3dB;
        EXPECT_NEAR (rms (audio, 1024, 7168) / centred, c.gain, 2.0e-3) << c.velocity << " " << c.held;
        player.reset();
    }
}

TEST_F (PlayerFixture, EveryNoteRampsUpFromSilence)
{
    // A constant source: the sine's first quarter period at a very low frequency is nearly flat,
    // so use a file of one value instead.
    auto file = temp / "Constant.wav";
    {
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), 44100.0, 1, 32, {}, 0));
        // The writer owns the stream once it has been created, so the pointer gives it up here.
        // Otherwise both would delete it.
        stream.release();
        juce::AudioBuffer<float> constant (1, 4096);
        juce::FloatVectorOperations::fill (constant.getWritePointer (0), 0.5f, 4096);
        // The writer is destroyed at the end of this scope, which completes the file on disk
        // before loadSamples reads it.
        writer->writeFromAudioSampleBuffer (constant, 0, 4096);
    }
    auto& g = addGroup ({}, { sample ({ { ids::path, "Constant.wav" }, { ids::ampEnvEnabled, false } }) });
    loadSamples();
    auto& z = zone (g);
    z.setHoldsMemoryCopy (true);

    // The second note starts while the first is still playing, without a reset, and has to rise
    // from silence all the same.
    for (int note = 0; note < 2; ++note)
    {
        start (z, 48);
        // Blocks of 32 split the ramp of 64 samples in two, so the strict rise checked below also
        // shows that it continues across a block boundary.
        const auto audio = render (256, 32);
        for (int i = 1; i < 64; ++i)
            EXPECT_GT (audio.getSample (0, i), audio.getSample (0, i - 1)) << i;
        EXPECT_GT (audio.getSample (0, 0), 0.0f);
        // The ramp has arrived at its last sample: 0.5 times three centred pans, about 0.177.
        // Sample 200 then shows that the level stays there.
        EXPECT_NEAR (audio.getSample (0, 63), 0.5f * std::pow (minus3dB, 3.0f), 1.0e-5f);
        EXPECT_NEAR (audio.getSample (0, 200), 0.5f * std::pow (minus3dB, 3.0f), 1.0e-5f);
    }
}

TEST_F (PlayerFixture, EnvelopeEndsTheNoteAndAZoneWithoutOnePlaysToItsEnd)
{
    auto& enveloped = makeZone (sineAt (44100, 2.0), { { ids::release, 0.1 } });
    start (enveloped, 48);
    render (4410);
    player.stopNote (true, 0.0f);
    // The note is in its release now. Asked with true, the player counts that as finished; asked
    // with false, it does not.
    EXPECT_FALSE (player.isFinished (false));
    EXPECT_TRUE (player.isFinished (true));
    const auto tail = render (8820);
    EXPECT_TRUE (player.isFree());
    EXPECT_GT (rms (tail, 0, 1000), 0.01);
    // The release of 0.1 s is 4410 samples. Two slices of 64 are allowed on top, and from there
    // the output has to be exactly zero.
    EXPECT_EQ (tail.getMagnitude (0, 4410 + 128, 4410 - 128), 0.0f);

    // Without an envelope a stop changes nothing: the zone plays on until its last frame.
    auto& plain = makeZone (sineAt (44100, 0.25), { { ids::ampEnvEnabled, false } });
    start (plain, 48);
    render (1000);
    player.stopNote (true, 0.0f);
    // The file has 11025 frames and 1000 have been played, which leaves 10025. So there is sound
    // around sample 8000 and silence from 10026 on.
    const auto rest = render (22050);
    EXPECT_GT (rms (rest, 8000, 1000), 0.1);
    EXPECT_TRUE (player.isFree());
    EXPECT_EQ (rest.getMagnitude (0, 10026, 1000), 0.0f);

    // Without a tail the note ends at once and the voice takes the player back.
    start (enveloped, 48);
    render (1024);
    // Earlier notes may have been taken back as well, so the check counts from here.
    const auto removals = voice.removals;
    player.stopNote (false, 0.0f);
    EXPECT_TRUE (player.isFree());
    EXPECT_EQ (voice.removals, removals + 1);

    // A release override replaces the zone's release.
    start (enveloped, 48);
    render (4410);
    // 0.01 s is 441 samples, which fits into the 1024 rendered next. The zone's own 4410 would
    // not, so a free player proves that the override was used.
    player.stopNote (true, 0.01f);
    render (1024);
    EXPECT_TRUE (player.isFree());
}

// The interval of 11025 samples is longer than the sample's 4410, so the player has to stay alive
// through the silence in between and start the zone again from its first frame.
TEST_F (PlayerFixture, RetriggerRestartsFromTheStartAlsoAfterTheSampleEnded)
{
    auto& z = makeZone (sineAt (44100, 0.1),
                        { { ids::retriggerEnabled, true }, { ids::retriggerInterval, 0.25 },
                          { ids::retriggerIntervalUnit, "seconds" }, { ids::ampEnvEnabled, false } });
    start (z, 48);
    const auto audio = render (44100);

    for (double onset : { 0.0, 0.25, 0.5, 0.75 })
    {
        const auto at = (int) (onset * rate);
        // Each restart comes at the end of a block, within 64 samples of its time, and the
        // 0.1 s sample ends before the next.
        EXPECT_GT (rms (audio, at + 600, 2000), 0.1) << onset;
        // A restart up to 64 samples late ends by sample 4474, before the window opens at 4600.
        // The window closes at 10600, before the next restart at 11025.
        EXPECT_EQ (audio.getMagnitude (0, at + 4600, 6000), 0.0f) << onset;
    }
    // The zone has run out several times by now, yet the note counts as playing until it is
    // stopped.
    EXPECT_FALSE (player.isFree());
    EXPECT_FALSE (player.isFinished (true));

    player.stopNote (true, 0.0f);
    // Half a second would hold further restarts. The player can become free here only if the stop
    // has ended them.
    render (22050);
    EXPECT_TRUE (player.isFree());
}

TEST_F (PlayerFixture, OutputsAddToTheirTargetsWithTheirVolumes)
{
    auto& z = makeZone (sineAt (44100, 1.0),
                        { { ids::output1Target, "AUX_STEREO_OUTPUT_1" }, { ids::output1Volume, 0.5 },
                          { ids::output2Target, "BUS_2" }, { ids::output2Volume, 1.0 },
                          { ids::output3Target, "MAIN_OUTPUT" }, { ids::output3Volume, 0.0 },
                          { ids::ampEnvEnabled, false } });
    start (z, 48);

    // The output has six channels: 0 and 1 for the main pair, 2 and 3 for the first auxiliary
    // pair. The buffers are cleared because the player adds to what it finds.
    juce::AudioBuffer<float> output (6, 4096), bus0 (2, 4096), bus1 (2, 4096), bus2 (2, 4096);
    for (auto* b : { &output, &bus0, &bus1, &bus2 })
        b->clear();
    // Bus 0 is the main output, so BUS_2 names the third entry and bus1 has to stay silent.
    juce::AudioBuffer<float>* buses[] = { &bus0, &bus1, &bus2 };
    // A single call for 4096 frames, eight times the block size given to prepareToPlay, so the
    // player has to cope with more than it was prepared for.
    player.renderNextBlock (output, buses, 3, 0, 4096, nullptr);

    const auto level = rms (bus2, 1024, 3072);
    EXPECT_GT (level, 0.05);
    // Bus 2 has volume 1 and serves as the reference, so the auxiliary output at volume 0.5
    // carries half its level on both channels.
    EXPECT_NEAR (rms (output, 1024, 3072, 2), 0.5 * level, 1.0e-4);
    EXPECT_NEAR (rms (output, 1024, 3072, 3), 0.5 * rms (bus2, 1024, 3072, 1), 1.0e-4);
    EXPECT_EQ (output.getMagnitude (0, 0, 4096), 0.0f);
    EXPECT_EQ (bus0.getMagnitude (0, 4096), 0.0f);  // the main output with volume 0
    EXPECT_EQ (bus1.getMagnitude (0, 4096), 0.0f);
}

TEST_F (PlayerFixture, SoundWithoutFileTakesTheNoteAndFreesItsSlot)
{
    auto& g = addGroup ({}, { sample ({ { ids::path, "Missing.wav" } }) });
    loadSamples();
    start (zone (g), 60);
    // The start itself accepts the note. The player is freed while the next block is rendered, and
    // that block is silent.
    EXPECT_FALSE (player.isFree());
    EXPECT_EQ (render (256).getMagnitude (0, 256), 0.0f);
    EXPECT_TRUE (player.isFree());
}
} // namespace

namespace
{
// An entry for the amplitude of one group. Parameter, behaviour and value are left to the test,
// and an entry with another group's index must not touch the note.
ZTModulationEntry groupEntry (int parameter, int behaviour, double value, int groupIndex)
{
    return makeModulationEntry (ZTBindingCodes::groupLevel, ZTBindingCodes::ampType, parameter, behaviour, value,
                                groupIndex);
}

TEST_F (PlayerFixture, GroupTagAndModulatedVolumesPansAndTuningReachTheNote)
{
    namespace P = ZTBindingCodes::Parameter;
    constexpr auto set = ZTBindingCodes::setBehaviour;
    constexpr auto multiply = ZTBindingCodes::multiplyBehaviour;
    constexpr auto add = ZTBindingCodes::addBehaviour;

    struct Case
    {
        // what names the case in a failure message. The gains are bare factors per channel, and hz
        // is the pitch expected from the 441 Hz file.
        const char* what;
        Attributes groupAttributes;
        float tagVolume;
        std::vector<ZTModulationEntry> entries; // row 0, for the zone's group (index filled in)
        double leftGain, rightGain, hz;
    };
    const double centred = std::pow (minus3dB, 3.0);
    const std::vector<Case> cases {
        { "plain", {}, 1.0f, {}, centred, centred, 441.0 },
        { "group volume", { { ids::volume, 0.5 } }, 1.0f, {}, 0.5 * centred, 0.5 * centred, 441.0 },
        { "tag volume", {}, 0.25f, {}, 0.25 * centred, 0.25 * centred, 441.0 },
        { "modulated volume", { { ids::volume, 0.5 } }, 1.0f, { groupEntry (P::AMP_VOLUME, multiply, 0.5, 0) },
          0.25 * centred, 0.25 * centred, 441.0 },
        { "modulated group pan", {}, 1.0f, { groupEntry (P::PAN, set, -1.0, 0) }, 0.5, 0.0, 441.0 },
        { "modulated group tuning", {}, 1.0f, { groupEntry (P::GROUP_TUNING, add, 12.0, 0) }, centred, centred, 882.0 },
        { "another group's entry", {}, 1.0f, { groupEntry (P::AMP_VOLUME, set, 0.0, 5) }, centred, centred, 441.0 },
    };

    for (auto& c : cases)
    {
        // The host returns this volume whatever tag it is asked for, so the single tag given to
        // the zone is enough.
        host.tagVolume = c.tagVolume;
        auto& z = makeZone (sineAt (44100, 1.0, 2), { { ids::tags, "pad" }, { ids::ampEnvEnabled, false } },
                            c.groupAttributes);

        // One row is enough, because a block of 64 frames is one slice and the same snapshot is
        // passed for each block.
        ZTModulationData snapshot (1, 4);
        for (auto entry : c.entries)
        {
            // Each case adds a group and the earlier ones remain, so the table cannot know the
            // index. An entry with 0 is filled in here on a copy, and the one with 5 is left
            // pointing elsewhere.
            if (entry.groupIndex == 0)
                entry.groupIndex = z.getGroupIndex();
            snapshot.addEntry (0, entry);
        }

        start (z, 48);
        const auto audio = render (8192, 64, &snapshot);
        const auto sourceRms = 0.5 / std::sqrt (2.0);
        EXPECT_NEAR (rms (audio, 1024, 7168, 0) / sourceRms, c.leftGain, 3.0e-3) << c.what;
        EXPECT_NEAR (rms (audio, 1024, 7168, 1) / sourceRms, c.rightGain, 3.0e-3) << c.what;
        EXPECT_NEAR (frequency (audio, 1024, 7168), c.hz, c.hz * 0.005) << c.what;
        player.reset();
    }
}

// The pitch and pan of a slice are worked out again only when what they come from changes, so a
// held note must still follow a modulation that starts while it plays, at every block size.
TEST_F (PlayerFixture, AHeldNoteFollowsPanAndTuningModulationThatStartsWhileItPlays)
{
    namespace P = ZTBindingCodes::Parameter;
    constexpr auto set = ZTBindingCodes::setBehaviour;
    constexpr auto add = ZTBindingCodes::addBehaviour;

    struct Case
    {
        const char* what;
        int parameter, behaviour;
        double value, leftGain, rightGain, hz;
    };
    const double centred = std::pow (minus3dB, 3.0);
    const Case cases[] = {
        { "group pan to the left", P::PAN, set, -1.0, 0.5, 0.0, 441.0 },
        { "group tuning an octave up", P::GROUP_TUNING, add, 12.0, centred, centred, 882.0 },
    };

    // Blocks of 64 read just the first row, and blocks of 256 read all four, so both ways through
    // the slices are covered.
    for (auto& c : cases)
        for (int block : { 64, 256 })
        {
            auto& z = makeZone (sineAt (44100, 1.0, 2), { { ids::ampEnvEnabled, false } });
            constexpr int slicesPerBlock = 4; // a 256-frame block reads four rows
            ZTModulationData unmodulated (slicesPerBlock, 4), modulated (slicesPerBlock, 4);
            // Every row gets the entry. With only the first filled, a 256-frame block would fall
            // back to the unmodulated values after 64 frames.
            for (int row = 0; row < slicesPerBlock; ++row)
                modulated.addEntry (row, groupEntry (c.parameter, c.behaviour, c.value, z.getGroupIndex()));

            start (z, 48);
            // Plays with an empty snapshot first, so pitch and pan have already been worked out
            // for this note when the modulation begins.
            render (4096, block, &unmodulated);
            // The same note goes on without a new start. The first 1024 samples are left out of
            // the measurements, so the transition does not count.
            const auto audio = render (8192, block, &modulated);
            const auto sourceRms = 0.5 / std::sqrt (2.0);
            EXPECT_NEAR (rms (audio, 1024, 7168, 0) / sourceRms, c.leftGain, 3.0e-3) << c.what << ", " << block;
            EXPECT_NEAR (rms (audio, 1024, 7168, 1) / sourceRms, c.rightGain, 3.0e-3) << c.what << ", " << block;
            EXPECT_NEAR (frequency (audio, 1024, 7168), c.hz, c.hz * 0.005) << c.what << ", " << block;
            player.reset();
        }
}

// A group volume that starts to move in the middle of a block: the frames before it keep the
// gain it rested on, the frames after its ramp take the new one.
TEST_F (PlayerFixture, AGroupVolumeThatMovesMidBlockKeepsItsRestingGainBefore)
{
    namespace P = ZTBindingCodes::Parameter;
    // 512 frames are eight rows of 64. The volume changes at row 4, which is frame 256, the middle
    // of the block.
    constexpr int block = 512, rows = block / 64, changedFrom = 4; // one piece; rows 4.. halve the volume
    const double centred = std::pow (minus3dB, 3.0);
    const auto sourceRms = 0.5 / std::sqrt (2.0);

    auto& z = makeZone (sineAt (44100, 1.0, 2), { { ids::ampEnvEnabled, false } });
    ZTModulationData unmodulated (rows, 4), halfway (rows, 4);
    for (int row = changedFrom; row < rows; ++row)
        halfway.addEntry (row, groupEntry (P::AMP_VOLUME, ZTBindingCodes::multiplyBehaviour, 0.5, z.getGroupIndex()));

    start (z, 48);
    // The note's own ramp from silence has to be over and its gain at rest before the block under
    // test.
    render (4096, block, &unmodulated);
    const auto audio = render (block, block, &halfway);
    // The gain takes one slice to move, from frame 256 to 320, and that stretch belongs to neither
    // measurement.
    const auto rampEnd = changedFrom * 64 + 64;
    for (int channel = 0; channel < 2; ++channel)
    {
        // 256 frames hold 2.56 periods of the sine and the 192 behind the ramp hold 1.92. An rms
        // over broken periods is slightly off, hence the wide tolerance of 0.03 against gains of
        // 0.354 and 0.177.
        EXPECT_NEAR (rms (audio, 0, changedFrom * 64, channel) / sourceRms, centred, 0.03) << channel;
        EXPECT_NEAR (rms (audio, rampEnd, block - rampEnd, channel) / sourceRms, 0.5 * centred, 0.03) << channel;
    }
}
} // namespace
