// Presets whose groups hold `oscillator` elements, played through processBlock as a host plays
// them: every waveform at its pitch, the pitch and level controls of a sound, its outputs and
// effects, groups that mix samples and oscillators, the pool of oscillator players, saved state,
// and that starting and rendering an oscillator note allocates nothing.
#include "processor/ZTAudioProcessor.h"

#include "engine/ZTMPESampler.h"
#include "engine/ZTOscillatorPlayer.h"
#include "engine/ZTOscillatorSound.h"
#include "model/ZTGroup.h"
#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"
#include "support/ZTTestSignals.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
// Three centred pans (sound, group, instrument), each sin(pi/4).
const double centredGain = std::pow (std::sqrt (0.5), 3.0);

double noteFrequency (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

using ZTTestSignals::rms;

struct Event
{
    int block;
    juce::MidiMessage message;
};

class OscillatorPresetTest : public ::testing::Test
{
protected:
    OscillatorPresetTest() { prepare (false); }

    void prepare (bool withAux)
    {
        auto layout = processor.getBusesLayout();
        layout.outputBuses.getReference (1) = withAux ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    /** Loads a preset whose `groups` element has these attributes and holds this text. */
    void load (const juce::String& groupsBody, const juce::String& groupsAttributes = {},
               const juce::String& moreElements = {})
    {
        const auto xml = "<Zentaro><groups " + groupsAttributes + ">" + groupsBody + "</groups>" + moreElements
                         + "</Zentaro>";
        auto document = juce::parseXML (xml);
        ASSERT_NE (document, nullptr) << xml;
        ASSERT_TRUE (processor.getFileManager().loadStateFromXML (document, {}, {}, {}, "Oscillators",
                                                                        folder.get().getFullPathName(), 3));
        ASSERT_TRUE (ZTRunMessageLoopUntil ([this] { return ! processor.getFileManager().isLoadInProgress(); }));
    }

    /** One oscillator in one group. */
    void loadOscillator (const juce::String& attributes, const juce::String& groupAttributes = {},
                         const juce::String& groupsAttributes = {}, const juce::String& groupBody = {})
    {
        // Immediate attack and release unless the case sets its own.
        juce::String all = attributes;
        for (auto* name : { "attack", "release" })
            if (! attributes.contains (juce::String (" ") + name + "=") && ! attributes.startsWith (juce::String (name) + "="))
                all << " " << name << "='0'";
        load ("<group " + groupAttributes + "><oscillator " + all + "/>" + groupBody + "</group>", groupsAttributes);
    }

    /** Renders numBlocks blocks with the events at the start of their blocks. */
    juce::AudioBuffer<float> play (const std::vector<Event>& events, int numBlocks)
    {
        juce::AudioBuffer<float> recorded (processor.getTotalNumOutputChannels(), blockSize * numBlocks);
        juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels(), blockSize);
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;
            int position = 0;
            for (const auto& e : events)
                if (e.block == b)
                    midi.addEvent (e.message, position++);
            processor.processBlock (block, midi);
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                recorded.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }
        return recorded;
    }

    juce::AudioBuffer<float> playNote (int note, int numBlocks, float velocity = 1.0f)
    {
        return play ({ { 0, juce::MidiMessage::noteOn (1, note, velocity) } }, numBlocks);
    }

    ZTOscillatorSound* firstSound()
    {
        const auto& groups = processor.getInstrument().getGroups();
        if (groups.empty() || groups[0]->getOscillatorSounds().isEmpty())
            return nullptr;
        return dynamic_cast<ZTOscillatorSound*> (groups[0]->getOscillatorSounds().getUnchecked (0).get());
    }

    /** A wavetable of two 2048-sample frames: harmonic 1, then harmonic 2. */
    juce::File writeTwoFrameTable (const juce::String& name)
    {
        juce::AudioBuffer<float> table (1, 4096);
        for (int i = 0; i < 4096; ++i)
            table.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * (i < 2048 ? 1 : 2) * i / 2048.0));
        return writeTable (name, table);
    }

    juce::File writeTable (const juce::String& name, const juce::AudioBuffer<float>& table)
    {
        return writeFloatWavFile (folder / name, table, rate);
    }

    ZTScopedTemporaryHome home;
    ZTScopedTempFolder folder;
    ZTAudioProcessor processor;
};

// Past the first blocks, where the note ramps in, for about 0.19 s.
constexpr int settled = 4 * blockSize;
constexpr int window = 16 * blockSize;
// The master limiter shapes the main output only: levels are measured where it does not reach.
const juce::String toAux = " output1Target='AUX_STEREO_OUTPUT_1'";
} // namespace

TEST_F (OscillatorPresetTest, EveryWaveformSoundsAtItsPitch)
{
    writeTwoFrameTable ("table.wav");
    prepare (true); // measured on the first aux output, which the master limiter leaves alone

    struct Case
    {
        const char* attributes;
        double pitch; // 0: no pitch (noise)
        double lowestRms, highestRms;
    };
    const auto sineRms = centredGain / std::sqrt (2.0);
    const Case cases[] = {
        { "waveform='sine'", 440.0, sineRms * 0.98, sineRms * 1.02 },
        { "waveform='Square'", 440.0, sineRms * 0.98, sineRms * 1.02 }, // not a keyword: a sine
        { "waveform='saw'", 440.0, 0.15, 0.35 },
        { "waveform='square'", 440.0, 0.2, 0.45 },
        { "waveform='triangle'", 440.0, 0.1, 0.3 },
        { "waveform='noise'", 0.0, 0.05, 0.4 },
        { "waveform='white_noise'", 0.0, 0.05, 0.4 },
        { "waveform='pluck' damping='0.2'", 440.0, 0.005, 0.5 },
        { "waveform='wavetable' wavetableFile='table.wav'", 440.0, sineRms * 0.97, sineRms * 1.03 },
        { "waveform='wavetable' wavetableFile='table.wav' wavetablePosition='1'", 880.0, sineRms * 0.97, sineRms * 1.03 },
        { "waveform='wavetable' wavetableFile='missing.wav'", 440.0, sineRms * 0.95, sineRms * 1.02 },
        { "waveform='fm' fmAlgorithm='32' fmOp2Level='0' fmOp3Level='0' fmOp4Level='0' fmOp5Level='0' fmOp6Level='0'",
          440.0, 0.02, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        loadOscillator (juce::String (c.attributes) + toAux);
        ASSERT_NE (firstSound(), nullptr);
        const auto out = playNote (69, 24);

        const auto faults = ZTTestSignals::findSampleFaults (out, 4);
        EXPECT_EQ (faults.nonFinite, 0);
        EXPECT_EQ (faults.subnormal, 0);

        const auto level = rms (out, 2, settled, window);
        EXPECT_GE (level, c.lowestRms);
        EXPECT_LE (level, c.highestRms);
        if (c.pitch > 0.0)
            EXPECT_NEAR (ZTTestSignals::strongestFrequency (out, 2, settled, 4096, c.pitch * 0.75, c.pitch * 1.3, rate),
                         c.pitch, c.pitch * 0.01);
        else
            EXPECT_LT (std::abs (ZTTestSignals::toneAmplitude (out, 2, settled, 4096, 440.0, rate)), 0.05);

        play ({ { 0, juce::MidiMessage::noteOff (1, 69) } }, 4);
    }
}

TEST_F (OscillatorPresetTest, PitchFollowsTuningKeyTrackingAndBend)
{
    struct Case
    {
        const char* attributes;
        const char* groupAttributes;
        const char* groupsAttributes;
        int note;
        int bend; // 14-bit pitch wheel value, 8192 centred
        double pitch;
    };
    const Case cases[] = {
        { "", "", "", 81, 8192, 880.0 },
        { "tuning='12'", "", "", 69, 8192, 880.0 },
        { "", "groupTuning='12'", "", 69, 8192, 880.0 },
        { "", "", "globalTuning='-12'", 69, 8192, 220.0 },
        { "", "", "tuning='7'", 69, 8192, noteFrequency (76) }, // a sound attribute falls back to groups
        { "", "tuning='-12'", "tuning='7'", 69, 8192, 220.0 },  // ... after its group
        { "rootNote='60' pitchKeyTrack='0'", "", "", 81, 8192, noteFrequency (60) },
        { "rootNote='69' pitchKeyTrack='0.5'", "", "", 81, 8192, noteFrequency (75) },
        { "", "", "", 69, 16383, noteFrequency (69 + 2.0 * 8191.0 / 8192.0) },
        { "", "", "", 69, 0, noteFrequency (67) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attributes) + " | " + c.groupAttributes + " | " + c.groupsAttributes + " | "
                      + juce::String (c.bend));
        loadOscillator (c.attributes, c.groupAttributes, c.groupsAttributes);
        const auto out = play ({ { 0, juce::MidiMessage::noteOn (1, c.note, 1.0f) },
                                 { 0, juce::MidiMessage::pitchWheel (1, c.bend) } },
                               16);
        EXPECT_NEAR (ZTTestSignals::strongestFrequency (out, 0, settled, 4096, 150.0, 1200.0, rate), c.pitch,
                     c.pitch * 0.003);
        play ({ { 0, juce::MidiMessage::pitchWheel (1, 8192) }, { 0, juce::MidiMessage::noteOff (1, c.note) } }, 2);
    }
}

TEST_F (OscillatorPresetTest, AGlideMovesInNoteNumbersFromThePreviousNote)
{
    loadOscillator ("glideMode='always' glideTime='1'");
    const auto halfSecond = (int) rate / 2;
    const auto out = play ({ { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) }, { 0, juce::MidiMessage::noteOff (1, 60) },
                             { 8, juce::MidiMessage::noteOn (1, 72, 1.0f) } },
                           8 + 2 * halfSecond / blockSize);

    const auto second = 8 * blockSize;
    const auto at = [&] (int offset) {
        return ZTTestSignals::zeroCrossingFrequency (out, 0, second + offset - 1024, 2048, rate);
    };
    EXPECT_NEAR (at (halfSecond), noteFrequency (66), noteFrequency (66) * 0.02);
    EXPECT_LT (at (4096), noteFrequency (62));

    loadOscillator ("glideMode='off' glideTime='1'");
    const auto plain = play ({ { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) }, { 0, juce::MidiMessage::noteOff (1, 60) },
                               { 8, juce::MidiMessage::noteOn (1, 72, 1.0f) } },
                             24);
    EXPECT_NEAR (ZTTestSignals::zeroCrossingFrequency (plain, 0, second + 2048, 4096, rate), noteFrequency (72),
                 noteFrequency (72) * 0.01);
}

TEST_F (OscillatorPresetTest, LevelFollowsVelocityPanVolumesAndTheEnvelope)
{
    struct Case
    {
        const char* attributes;
        const char* groupAttributes;
        const char* groupsAttributes;
        float velocity;
        double left, right; // amplitudes of the 440 Hz tone on each channel
    };
    const auto c0 = centredGain;
    const auto velocity64 = 64.0 / 127.0;
    const auto minus6 = std::pow (10.0, -6.0 / 20.0);
    const Case cases[] = {
        { "", "", "", 1.0f, c0, c0 },
        { "pan='-100'", "", "", 1.0f, 0.5, 0.0 },
        { "pan='100'", "", "", 1.0f, 0.0, 0.5 },
        { "", "groupPan='-100'", "", 1.0f, 0.5, 0.0 },
        { "", "", "globalPan='100'", 1.0f, 0.0, 0.5 },
        { "", "", "", 64.0f / 127.0f, c0 * velocity64, c0 * velocity64 },
        { "ampVelTrack='0'", "", "", 64.0f / 127.0f, c0, c0 },
        { "ampVelTrack='0.5'", "", "", 64.0f / 127.0f, c0 * (0.5 * velocity64 + 0.5), c0 * (0.5 * velocity64 + 0.5) },
        { "volume='-6dB'", "", "", 1.0f, c0 * minus6, c0 * minus6 },
        { "volume='0.25'", "", "", 1.0f, c0 * 0.25, c0 * 0.25 },
        // Without its own volume the sound takes the group's (or the instrument's) through the
        // fallback, and the group's (or the instrument's) gain counts once more on top.
        { "", "volume='-6dB'", "", 1.0f, c0 * minus6 * minus6, c0 * minus6 * minus6 },
        { "", "volume='0.5' modVolume='0.5'", "", 1.0f, c0 * 0.125, c0 * 0.125 },
        { "", "", "volume='0.5'", 1.0f, c0 * 0.25, c0 * 0.25 },
        { "", "", "volume='2'", 1.0f, c0 * 4.0, c0 * 4.0 },
        { "volume='1'", "", "volume='0.5'", 1.0f, c0 * 0.5, c0 * 0.5 },       // its own volume hides the fallback
        { "sustain='0.5' decay='0.01'", "", "", 1.0f, c0 * 0.5, c0 * 0.5 },
        { "", "", "", 1.0f, c0, c0 },
    };

    prepare (true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attributes) + " | " + c.groupAttributes + " | " + c.groupsAttributes + " | "
                      + juce::String (c.velocity));
        loadOscillator (juce::String (c.attributes) + toAux, c.groupAttributes, c.groupsAttributes);
        const auto out = playNote (69, 20, c.velocity);
        EXPECT_NEAR (ZTTestSignals::toneAmplitude (out, 2, settled, 4096, 440.0, rate), c.left, 0.01);
        EXPECT_NEAR (ZTTestSignals::toneAmplitude (out, 3, settled, 4096, 440.0, rate), c.right, 0.01);
        play ({ { 0, juce::MidiMessage::noteOff (1, 69) } }, 4);
    }
}

TEST_F (OscillatorPresetTest, TheEnvelopeShapesTheNoteAndItsReleaseEndsIt)
{
    prepare (true);
    loadOscillator ("attack='0.5' release='0.3'" + toAux);
    const auto releaseBlock = 60; // about 0.7 s
    const auto out = play ({ { 0, juce::MidiMessage::noteOn (1, 69, 1.0f) },
                             { releaseBlock, juce::MidiMessage::noteOff (1, 69) } },
                           releaseBlock + 40);

    const auto early = rms (out, 2, 0, 2048);
    const auto held = rms (out, 2, 50 * blockSize, 2048);
    EXPECT_LT (early, held * 0.2) << "the attack rises from silence";
    EXPECT_NEAR (held, centredGain / std::sqrt (2.0), 0.01);

    const auto releasing = rms (out, 2, (releaseBlock + 4) * blockSize, 2048);
    EXPECT_GT (releasing, 0.01);
    EXPECT_LT (releasing, held);
    EXPECT_EQ (out.getMagnitude (2, (releaseBlock + 30) * blockSize, 10 * blockSize), 0.0f);
    EXPECT_EQ (processor.getEngineStatus().oscillatorPlayersInUse.load(), 0);
    EXPECT_EQ (processor.getEngineStatus().activeVoices.load(), 0);
}

// Stages longer than an int counts in samples (20 hours here, 3.2e9 samples at 44.1 kHz) last as
// long as the int allows, some 13 hours: an attack that still rises from silence a second in, a
// release that still sounds a second after the key is let go.
TEST_F (OscillatorPresetTest, StagesLongerThanAnIntCountsLastAsLongAsItAllows)
{
    prepare (true);
    struct Case
    {
        const char* attributes;
        bool rising; // else: releasing
    };
    for (const auto& c : { Case { "attack='72000' release='0'", true }, Case { "attack='0' release='72000'", false } })
    {
        SCOPED_TRACE (c.attributes);
        loadOscillator (c.attributes + toAux);
        const auto held = play ({ { 0, juce::MidiMessage::noteOn (1, 69, 1.0f) } }, 90);
        const auto level = rms (held, 2, 80 * blockSize, 8 * blockSize);
        if (c.rising)
        {
            EXPECT_LT (level, centredGain * 0.01) << "a second into a 13-hour attack";
        }
        else
        {
            ASSERT_NEAR (level, centredGain / std::sqrt (2.0), 0.01);
            const auto released = play ({ { 0, juce::MidiMessage::noteOff (1, 69) } }, 90);
            EXPECT_GT (rms (released, 2, 80 * blockSize, 8 * blockSize), level * 0.9) << "a second into a 13-hour release";
        }
        processor.getSampler().turnOffAllVoices (false);
        play ({}, 2);
    }
}

// At the highest rate the plucked string still plays its lowest notes in tune: its line holds
// one period of the lowest MIDI note there.
TEST_F (OscillatorPresetTest, PluckedLowNotesAtTheHighestRatePlayInTune)
{
    constexpr double highRate = 192000.0;
    auto layout = processor.getBusesLayout();
    layout.outputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.setRateAndBufferSizeDetails (highRate, blockSize);
    processor.prepareToPlay (highRate, blockSize);
    loadOscillator ("waveform='pluck' damping='1' attack='0' release='0'" + toAux);

    for (const auto note : { 28, 21, 40 }) // E1 at 41.2 Hz, A0 at 27.5 Hz, E2
    {
        SCOPED_TRACE (note);
        const auto out = playNote (note, 300); // 0.8 s
        play ({ { 0, juce::MidiMessage::allNotesOff (1) } }, 2);
        const auto expected = noteFrequency (note);
        const auto measured = ZTTestSignals::strongestFrequency (out, 2, 4 * blockSize, 120000, expected / 1.2, expected * 1.2,
                                                                 highRate);
        EXPECT_NEAR (1200.0 * std::log2 (measured / expected), 0.0, 10.0) << "cents";
    }
}

TEST_F (OscillatorPresetTest, RoutesReachBusesAndAuxOutputsAndGroupEffectsShapeTheSound)
{
    prepare (true);
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 4);

    struct Case
    {
        const char* attributes;
        const char* groupBody;
        const char* moreElements;
        double main, aux;
    };
    // A quiet instrument, so that the master limiter on the main output stays transparent; its
    // volume counts twice, once as the sound's own through the fallback.
    const auto c0 = centredGain * 0.25 * 0.25;
    const Case cases[] = {
        { "", "", "", c0, 0.0 },
        { "output1Target='AUX_STEREO_OUTPUT_1'", "", "", 0.0, c0 },
        { "output2Target='AUX_STEREO_OUTPUT_1' output2Volume='0.5'", "", "", c0, c0 * 0.5 },
        { "output1Target='NO_OUTPUT'", "", "", 0.0, 0.0 },
        { "output1Target='bus_1'", "", "<buses><bus output1Target='AUX_STEREO_OUTPUT_1' busVolume='0.5'/></buses>",
          0.0, c0 * 0.5 },
        { "output1Target='AUX_STEREO_OUTPUT_3'", "", "", 0.0, 0.0 }, // the host gave no such output
        { "", "<effects><effect type='gain' level='-12dB'/></effects>", "", c0 * std::pow (10.0, -0.6), 0.0 },
        { "", "<effects><effect type='lowpass' frequency='100' resonance='0.7'/></effects>", "", 0.0, 0.0 },
    };

    // The main output passes the master limiter, whose gain is measured on the plain route.
    double limiterGain = 0.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attributes) + " | " + c.groupBody + " | " + c.moreElements);
        load ("<group><oscillator attack='0' release='0' " + juce::String (c.attributes) + "/>" + c.groupBody + "</group>",
              "volume='0.25'", c.moreElements);
        const auto out = playNote (81, 24);
        const auto main = ZTTestSignals::toneAmplitude (out, 0, 8 * blockSize, 4096, 880.0, rate);
        if (limiterGain == 0.0)
            limiterGain = main / c.main;
        EXPECT_NEAR (main, c.main * limiterGain, 0.004);
        EXPECT_NEAR (ZTTestSignals::toneAmplitude (out, 2, 8 * blockSize, 4096, 880.0, rate), c.aux, 0.004);
        play ({ { 0, juce::MidiMessage::noteOff (1, 81) } }, 4);
    }
    EXPECT_GT (limiterGain, 0.9);
}

TEST_F (OscillatorPresetTest, GroupsMixSamplesAndOscillatorsAndKeyAndVelocityRangesChoose)
{
    ZTTestSine sine;
    sine.sampleRate = rate;
    sine.frequency = 1000.0; // apart from every oscillator's tone
    sine.amplitude = 0.5f;
    sine.lengthInSamples = (int) rate * 2;
    writeSineFile (folder / "sine.wav", sine);

    prepare (true);
    load ("<group><sample path='sine.wav' rootNote='69' attack='0' release='0'/>"
          "<oscillator loNote='60' hiNote='71' loVel='0' hiVel='100' attack='0' release='0'/>"
          "<oscillator loNote='72' hiNote='127' waveform='square' attack='0' release='0'/></group>"
          "<group><oscillator loNote='A3' hiNote='A3' loVel='101' attack='0' release='0' tuning='12'/></group>",
          "output1Target='AUX_STEREO_OUTPUT_1'"); // every sound takes its route from `groups`
    ASSERT_EQ (processor.getSampler().getNumSounds(), 1);

    struct Case
    {
        int note;
        float velocity;
        double at440, at880, at1000;
    };
    const auto c0 = centredGain;
    const Case cases[] = {
        { 69, 90.0f / 127.0f, c0 * 90.0 / 127.0, 0.0, 0.5 * c0 * 90.0 / 127.0 }, // sample + first oscillator
        { 69, 1.0f, 0.0, c0, 0.5 * c0 },                                         // sample + the other group's
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.velocity);
        const auto out = playNote (c.note, 20, c.velocity);
        EXPECT_NEAR (ZTTestSignals::toneAmplitude (out, 2, settled, 8192, 440.0, rate), c.at440, 0.01);
        EXPECT_NEAR (ZTTestSignals::toneAmplitude (out, 2, settled, 8192, 880.0, rate), c.at880, 0.01);
        EXPECT_NEAR (ZTTestSignals::toneAmplitude (out, 2, settled, 8192, 1000.0, rate), c.at1000, 0.01);
        play ({ { 0, juce::MidiMessage::noteOff (1, c.note) } }, 4);
    }
}

TEST_F (OscillatorPresetTest, APoolOfAHundredPlayersTakesTheOldestWhenFull)
{
    // Eight oscillators answer every key: fifteen notes ask for 120 players.
    juce::String body = "<group>";
    for (int i = 0; i < 8; ++i)
        body << "<oscillator attack='0' release='5' tuning='" << i * 0.01 << "'/>";
    body << "</group>";
    load (body);

    std::vector<Event> events;
    for (int n = 0; n < 12; ++n)
        events.push_back ({ n, juce::MidiMessage::noteOn (1, 40 + n, 1.0f) });
    play (events, 14);
    EXPECT_EQ (processor.getEngineStatus().oscillatorPlayersInUse.load(), 96);

    play ({ { 0, juce::MidiMessage::noteOn (1, 80, 1.0f) } }, 2);
    const auto& status = processor.getEngineStatus();
    EXPECT_EQ (status.oscillatorPlayersInUse.load(), ZTMPESampler::numOscillatorPlayers);
    EXPECT_EQ (status.activeVoices.load(), 13);

    // The four players of the first note were the oldest; its other four play on.
    int ofFirst = 0, ofNewest = 0;
    for (auto* player : processor.getSampler().getOscillatorPlayers())
    {
        ofFirst += player->getNote() == 40 ? 1 : 0;
        ofNewest += player->getNote() == 80 ? 1 : 0;
    }
    EXPECT_EQ (ofNewest, 8);
    EXPECT_EQ (ofFirst, 4);
}

TEST_F (OscillatorPresetTest, AttributesFollowEditsAndSavedStateKeepsTheElements)
{
    loadOscillator ("waveform='sine' volume='0.5' loVel='100' hiVel='20' releaseTriggerDecay='6dB'",
                    "volume='0.5' tags='a'", "", "<oscillator waveform='fm6op'/>");
    auto* sound = firstSound();
    ASSERT_NE (sound, nullptr);
    EXPECT_FLOAT_EQ (sound->getOwnVolume(), 0.5f);
    EXPECT_FLOAT_EQ (sound->getVelocityLow(), 100.0f / 127.0f);
    EXPECT_FLOAT_EQ (sound->getVelocityHigh(), 100.0f / 127.0f);
    EXPECT_NEAR (sound->getReleaseTriggerDecay(), 0.499f, 0.001f);

    auto groupTree = processor.getPresetTree().getChildWithName ("groups").getChild (0);
    groupTree.getChild (0).setProperty ("waveform", "square", nullptr);
    groupTree.setProperty ("glideMode", "off", nullptr);
    EXPECT_EQ (sound->getWaveform(), ZTOscillatorSound::square);
    EXPECT_EQ (sound->getGlideMode(), ZTOscillatorSound::glideOff);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto saved = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (saved, nullptr);
    auto* group = saved->getChildByName ("groups")->getChildByName ("group");
    ASSERT_NE (group, nullptr);
    auto* first = group->getChildByName ("oscillator");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getStringAttribute ("waveform"), "square");
    EXPECT_EQ (first->getStringAttribute ("releaseTriggerDecay"), "6dB");
    EXPECT_EQ (first->getStringAttribute ("hiVel"), "20");
    auto* second = first->getNextElementWithTagName ("oscillator");
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getStringAttribute ("waveform"), "fm6op");
}

TEST_F (OscillatorPresetTest, StartingAndRenderingOscillatorNotesAllocatesNothing)
{
    writeTwoFrameTable ("table.wav");
    load ("<group><effects><effect type='lowpass' frequency='4000'/></effects>"
          "<oscillator waveform='sine'/><oscillator waveform='saw'/><oscillator waveform='square'/>"
          "<oscillator waveform='triangle'/><oscillator waveform='noise'/><oscillator waveform='pluck'/>"
          "<oscillator waveform='wavetable' wavetableFile='table.wav' randomPhase='1'/>"
          "<oscillator waveform='fm' fmOp1EgType='dx7'/></group>");

    juce::AudioBuffer<float> block (2, blockSize);
    size_t allocations = 0;
    for (int b = 0; b < 16; ++b)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + b, 1.0f), 10);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000 + b * 100), 100);
        if (b > 2)
            midi.addEvent (juce::MidiMessage::noteOff (1, 45 + b), 200);
        const ZTAllocationCounter counter;
        processor.processBlock (block, midi);
        allocations += counter.getCount();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (processor.getEngineStatus().oscillatorPlayersInUse.load(), 8);
    EXPECT_GT (block.getMagnitude (0, 0, blockSize), 0.01f);
}

TEST_F (OscillatorPresetTest, AttributeTextsAreParsedAndClampedAsStored)
{
    struct Case
    {
        const char* attributes;
        std::function<bool (const ZTOscillatorSound&)> holds;
        const char* what;
    };
    const Case cases[] = {
        { "waveform='noise'", [] (auto& s) { return s.getWaveform() == ZTOscillatorSound::whiteNoise; }, "noise is 4" },
        { "waveform='fm'", [] (auto& s) { return s.getWaveform() == ZTOscillatorSound::fm; }, "fm is 7" },
        { "waveform='pluck1'", [] (auto& s) { return s.getWaveform() == ZTOscillatorSound::pluck; }, "pluck1 is 5" },
        { "pan='150'", [] (auto& s) { return s.getPan() == 1.0f; }, "pan held at 1" },
        { "pan='-50'", [] (auto& s) { return s.getPan() == -0.5f; }, "pan in percent" },
        { "rootNote='200'", [] (auto& s) { return s.getRootNote() == 127; }, "root held at 127" },
        { "rootNote='C3'", [] (auto& s) { return s.getRootNote() == 60; }, "root by name" },
        { "loNote='C3' hiNote='B3'",
          [] (auto& s) {
              auto& t = const_cast<ZTOscillatorSound&> (s);
              return ! t.appliesToNote (59) && t.appliesToNote (60) && t.appliesToNote (71) && ! t.appliesToNote (72);
          },
          "key range by names" },
        { "loNote='70' hiNote='60'", [] (auto& s) { return ! const_cast<ZTOscillatorSound&> (s).appliesToNote (65); },
          "an empty key range" },
        { "hiVel='127'", [] (auto& s) { return s.appliesToVelocity (1.0f); }, "full velocity accepted" },
        { "glideMode='Always'", [] (auto& s) { return s.getGlideMode() == ZTOscillatorSound::glideLegato; },
          "glide words are exact" },
        { "glideTime='20'", [] (auto& s) { return s.getGlideTime() == 10.0f; }, "glide held at 10 s" },
        { "fmAlgorithm='0'", [] (auto& s) { return s.getFmAlgorithm() == 1; }, "algorithm from 1" },
        { "fmAlgorithm='40'", [] (auto& s) { return s.getFmAlgorithm() == 32; }, "algorithm up to 32" },
        { "fmOp3Mode='Fixed' fmOp4Mode='fixed'",
          [] (auto& s) { return ! s.getOperator (2).fixed && s.getOperator (3).fixed; }, "fixed is exact" },
        { "fmOp2EgType='DX7'", [] (auto& s) { return s.getOperator (1).rateLevelMode; }, "envelope type any case" },
        { "fmFeedback='0.3' fmOp2Feedback='0.8'",
          [] (auto& s) { return s.getOperator (0).feedback == 0.3f && s.getOperator (1).feedback == 0.8f; },
          "one feedback for all, one for its operator" },
        { "fmOp1EgRate1='150' fmOp1FixedFreq='-5'",
          [] (auto& s) { return s.getOperator (0).rates[0] == 99 && s.getOperator (0).fixedFrequency == 0.0f; },
          "rates and frequencies held" },
        { "fmOp1Release='0.5'",
          [] (auto& s) { return s.getOperator (0).adsr.release == 0.5f && s.getOperator (1).adsr.release == -1.0f; },
          "an operator without release holds" },
        { "releaseTriggerDecay='-200dB'", [] (auto& s) { return s.getReleaseTriggerDecay() == 1.0f; }, "-200 dB" },
        { "releaseTriggerDecay='-0.3'", [] (auto& s) { return std::abs (s.getReleaseTriggerDecay() - 0.3f) < 1e-6f; },
          "a plain figure's size" },
        { "output3Target='bus_3'", [] (auto& s) { return s.getOutputTarget (3) == 20; }, "bus names any case" },
        { "output1Target='NO_OUTPUT'", [] (auto& s) { return s.getOutputTarget (1) == 0; }, "no output" },
        { "", [] (auto& s) { return s.getOutputTarget (9) == 1 && s.getOutputVolume (0) == 1.0f; }, "routes 1..8 only" },
        { "wavetableFrameSize='0'", [] (auto& s) { return s.getWavetableFrameSize() == 2048; }, "frame size from 1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadOscillator (c.attributes);
        auto* sound = firstSound();
        ASSERT_NE (sound, nullptr);
        EXPECT_TRUE (c.holds (*sound)) << c.attributes;
    }
}

TEST_F (OscillatorPresetTest, AWavetableFileThatCannotServeKeepsTheLoadedTableAndSaysWhy)
{
    writeTwoFrameTable ("table.wav");
    loadOscillator ("waveform='wavetable' wavetableFile='table.wav' wavetableFrameSize='1024'");
    auto* sound = firstSound();
    ASSERT_NE (sound, nullptr);
    ASSERT_NE (sound->getWavetableLevels(), nullptr);
    const auto* loaded = sound->getWavetableLevels();
    EXPECT_EQ ((*loaded)[0].frameLength, 1024);
    EXPECT_EQ ((*loaded)[0].totalSamples, 4096);
    EXPECT_TRUE (sound->getLastWavetableError().isEmpty());

    auto element = sound->getOscillatorTree();
    struct Case
    {
        const char* file;
        const char* reason;
    };
    (folder / "text.wav").replaceWithText ("no audio here");
    const Case cases[] = {
        { "missing.wav", "not found" },
        { "text.wav", "not an audio file" },
        { "../escape.wav", "below the preset's folder" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        element.setProperty ("wavetableFile", c.file, nullptr);
        EXPECT_EQ (sound->getWavetableLevels(), loaded);
        EXPECT_TRUE (sound->getLastWavetableError().contains (c.reason)) << sound->getLastWavetableError();
    }

    // An empty name keeps the table without a complaint; a good file replaces it.
    element.setProperty ("wavetableFile", "", nullptr);
    EXPECT_EQ (sound->getWavetableLevels(), loaded);
    element.setProperty ("wavetableFile", "table.wav", nullptr);
    element.setProperty ("wavetableFrameSize", 2048, nullptr);
    ASSERT_NE (sound->getWavetableLevels(), nullptr);
    EXPECT_EQ ((*sound->getWavetableLevels())[0].frameLength, 2048);

    // The sound still plays from its table after the failed loads: frame 1 at position 1.
    prepare (true);
    element.setProperty ("wavetablePosition", 1, nullptr);
    element.setProperty ("output1Target", "AUX_STEREO_OUTPUT_1", nullptr);
    const auto out = playNote (69, 16);
    EXPECT_NEAR (ZTTestSignals::strongestFrequency (out, 2, settled, 4096, 600.0, 1200.0, rate), 880.0, 8.8);
}

TEST_F (OscillatorPresetTest, AnFMNoteEndsWithItsOperatorEnvelopesWhileTheAmplitudeWouldRingOn)
{
    juce::String operators;
    for (int op = 1; op <= 6; ++op)
        operators << " fmOp" << op << "EgType='dx7' fmOp" << op << "EgLevel4='0'";
    loadOscillator ("waveform='fm' release='5'" + operators);

    play ({ { 0, juce::MidiMessage::noteOn (1, 69, 1.0f) } }, 8);
    EXPECT_EQ (processor.getEngineStatus().oscillatorPlayersInUse.load(), 1);
    const auto after = play ({ { 0, juce::MidiMessage::noteOff (1, 69) } }, 40);
    EXPECT_EQ (processor.getEngineStatus().oscillatorPlayersInUse.load(), 0);
    EXPECT_EQ (after.getMagnitude (0, 30 * blockSize, 10 * blockSize), 0.0f);
}

// A sound's group element, or its own element, leaves the preset while its note sounds: the note
// fades out over one gain ramp without a click (the group it named is freed at once, so nothing
// may read it any more), the player returns to the pool, and later notes no longer start it.
TEST_F (OscillatorPresetTest, ANoteWhoseGroupOrElementLeavesThePresetFadesOutAndEnds)
{
    prepare (true);

    struct Case
    {
        const char* name;
        bool wholeGroup;
        int playersLeft; // of the note, after the removal
    };
    const Case cases[] = {
        { "the group", true, 0 },
        { "the oscillator element", false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A long release: a note that merely stopped would ring on for seconds.
        load ("<group><effects><effect type='lowpass' frequency='8000'/></effects>"
              "<oscillator waveform='sine' attack='0' release='5'" + toAux + "/>"
              "<oscillator waveform='sine' tuning='12' volume='0.5' attack='0' release='5'" + toAux + "/></group>");
        const auto before = playNote (69, 8);
        ASSERT_GT (rms (before, 2, settled, 2 * blockSize), 0.1);
        ASSERT_EQ (processor.getEngineStatus().oscillatorPlayersInUse.load(), 2);

        auto groups = processor.getPresetTree().getChildWithName ("groups");
        if (c.wholeGroup)
            groups.removeChild (0, nullptr);
        else
            groups.getChild (0).removeChild (groups.getChild (0).getChildWithName ("oscillator"), nullptr);
        processor.getInstrument().getRenderEpoch().collect(); // a removed group is freed now

        const auto after = play ({}, 12);
        const auto faults = ZTTestSignals::findSampleFaults (after, 4);
        EXPECT_EQ (faults.nonFinite, 0);

        // The first samples continue the note and fall to its rest without a step: the sine's
        // largest step from one sample to the next at 440 Hz is about 0.02 of the sum's peak.
        float largestStep = std::abs (after.getSample (2, 0) - before.getSample (2, before.getNumSamples() - 1));
        for (int i = 1; i < 2 * blockSize; ++i)
            largestStep = juce::jmax (largestStep, std::abs (after.getSample (2, i) - after.getSample (2, i - 1)));
        EXPECT_LT (largestStep, 0.05f);

        const auto rest = rms (after, 2, blockSize, 4 * blockSize);
        const auto restAt440 = ZTTestSignals::toneAmplitude (after, 2, blockSize, 4096, 440.0, rate);
        EXPECT_LT (std::abs (restAt440), 1.0e-4) << "the removed sound is silent after its fade";
        if (c.playersLeft == 0)
            EXPECT_EQ (rest, 0.0);
        else
            EXPECT_GT (rest, 0.05) << "the group's other sound plays on";
        EXPECT_EQ (processor.getEngineStatus().oscillatorPlayersInUse.load(), c.playersLeft);

        // A new note starts only what the preset still holds.
        play ({ { 0, juce::MidiMessage::noteOff (1, 69) } }, 1);
        play ({ { 0, juce::MidiMessage::allNotesOff (1) } }, 1);
        processor.getSampler().turnOffAllVoices (false);
        play ({ { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } }, 2);
        EXPECT_EQ (processor.getEngineStatus().oscillatorPlayersInUse.load(), c.playersLeft);
        processor.getSampler().turnOffAllVoices (false);
    }
}

// A tag's `polyphony` limits the oscillator notes of the groups carrying it: at each start the
// new note and the first players in pool order that carry the tag, up to the limit, sound on;
// the later ones fade out and return to the pool. An untagged group's notes are not counted.
TEST_F (OscillatorPresetTest, ATagsPolyphonyLimitsTheOscillatorNotesOfItsGroups)
{
    prepare (true);

    struct Case
    {
        int polyphony;
        int taggedSounding; // of the three tagged notes: the last one and the first ones in pool order
    };
    const Case cases[] = { { -1, 3 }, { 0, 1 }, { 1, 1 }, { 2, 2 }, { 5, 3 } };
    const int tagged[] = { 60, 64, 67 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("polyphony " + juce::String (c.polyphony));
        load ("<group tags='pad'><oscillator loNote='55' attack='0' release='5'" + toAux + "/></group>"
              "<group><oscillator hiNote='50' attack='0' release='5'" + toAux + "/></group>",
              {}, "<tags><tag name='pad' polyphony='" + juce::String (c.polyphony) + "'/></tags>");

        const auto out = play ({ { 0, juce::MidiMessage::noteOn (1, 45, 1.0f) },
                                 { 1, juce::MidiMessage::noteOn (1, tagged[0], 1.0f) },
                                 { 2, juce::MidiMessage::noteOn (1, tagged[1], 1.0f) },
                                 { 3, juce::MidiMessage::noteOn (1, tagged[2], 1.0f) } },
                               14);

        const auto& status = processor.getEngineStatus();
        EXPECT_EQ (status.oscillatorPlayersInUse.load(), 1 + c.taggedSounding);
        EXPECT_EQ (ZTTestSignals::findSampleFaults (out, 4).nonFinite, 0);

        // Heard on the output after the last start: the untagged note, the last tagged one and the
        // first ones (the pool gave the notes its players in the order they came).
        const auto heard = [&] (int note) {
            return std::abs (ZTTestSignals::toneAmplitude (out, 2, 6 * blockSize, 4096, noteFrequency (note), rate));
        };
        EXPECT_GT (heard (45), 0.05);
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (tagged[i]);
            if (i == 2 || i < c.taggedSounding - 1)
                EXPECT_GT (heard (tagged[i]), 0.05);
            else
                EXPECT_LT (heard (tagged[i]), 1.0e-3);
        }
        processor.getSampler().turnOffAllVoices (false);
    }
}

// The list position is the group index that effect chains and modulation follow: after a group
// is added, removed or moved while the preset plays, each group's notes still play through its
// own effects and no other group's. The filtered group's tone at 2093 Hz lies 20 times above its
// 100 Hz lowpass; the other groups have no effects.
TEST_F (OscillatorPresetTest, GroupEditsWhileLoadedKeepEachGroupsOwnEffects)
{
    ZTTestSine tone;
    tone.sampleRate = rate;
    tone.frequency = 5000.0;
    tone.lengthInSamples = (int) rate * 2;
    writeSineFile (folder / "tone.wav", tone);
    prepare (true);

    const juce::String sample = "<sample path='tone.wav' rootNote='84' loNote='84' hiNote='84' attack='0' release='0'"
                                + toAux + "/>";
    struct Case
    {
        const char* edit;
        const juce::String* newSound; // the sound of the group the edit adds, if any
        double newFrequency;
    };
    const Case cases[] = {
        { "remove the first, then add a group of samples", &sample, 5000.0 },
        { "add a group of samples in front", &sample, 5000.0 },
        { "move the filtered group to the front", nullptr, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edit);
        load ("<group><oscillator waveform='sine' loNote='72' hiNote='72' attack='0' release='0'" + toAux + "/></group>"
              "<group><effects><effect type='lowpass' frequency='100'/></effects>"
              "<oscillator waveform='sine' loNote='96' hiNote='96' attack='0' release='0'" + toAux + "/></group>");

        auto groups = processor.getPresetTree().getChildWithName ("groups");
        const auto edit = juce::String (c.edit);
        // As the preset editor does: the group first, then its sound.
        juce::ValueTree added ("group");
        if (edit.startsWith ("remove"))
        {
            groups.removeChild (0, nullptr);
            groups.appendChild (added, nullptr);
        }
        else if (edit.startsWith ("add"))
        {
            groups.addChild (added, 0, nullptr);
        }
        else
        {
            groups.moveChild (1, 0, nullptr);
        }
        if (c.newSound != nullptr)
            added.appendChild (juce::ValueTree::fromXml (*c.newSound), nullptr);

        if (c.newSound != nullptr)
        {
            ASSERT_TRUE (ZTRunMessageLoopUntil ([this] { return processor.getSampler().getNumSounds() == 1; }));
        }
        processor.getInstrument().getRenderEpoch().collect();

        auto levelOf = [this] (int note, double frequency)
        {
            const auto out = playNote (note, 20);
            play ({ { 0, juce::MidiMessage::allNotesOff (1) } }, 4);
            return ZTTestSignals::toneAmplitude (out, 2, settled, 8192, frequency, rate);
        };

        EXPECT_LT (levelOf (96, noteFrequency (96)), centredGain * 0.01) << "the filtered group keeps its lowpass";
        if (c.newSound != nullptr)
        {
            EXPECT_GT (levelOf (84, c.newFrequency), centredGain * 0.25) << "the added group has no effects";
        }
        if (! edit.startsWith ("remove"))
        {
            EXPECT_GT (levelOf (72, noteFrequency (72)), centredGain * 0.5) << "the first group has no effects";
        }
    }
}

// Reloads of the table between blocks of a held note: a reload's table can be freed before any
// block sees it, and a later one built where a freed one was. The player must follow the latest
// load, never read a table that is gone.
TEST_F (OscillatorPresetTest, AHeldNoteFollowsTheLatestOfSeveralReloadsBetweenBlocks)
{
    prepare (true);
    const auto writeHarmonic = [this] (const juce::String& name, int harmonic)
    {
        juce::AudioBuffer<float> table (1, 2048);
        for (int i = 0; i < 2048; ++i)
            table.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * harmonic * i / 2048.0));
        return writeTable (name, table);
    };
    for (int harmonic = 1; harmonic <= 4; ++harmonic)
        writeHarmonic ("harmonic" + juce::String (harmonic) + ".wav", harmonic);

    loadOscillator ("waveform='wavetable' wavetableFile='harmonic1.wav'" + toAux);
    auto* sound = firstSound();
    ASSERT_NE (sound, nullptr);
    auto element = sound->getOscillatorTree();
    const auto sineRms = centredGain / std::sqrt (2.0);

    struct Case
    {
        std::vector<const char*> reloads; // the last is the table the note must play
        double pitch;
    };
    const Case cases[] {
        { { "harmonic2.wav", "harmonic3.wav" }, 1320.0 },
        { { "harmonic4.wav", "harmonic1.wav" }, 440.0 },
        { { "harmonic3.wav", "harmonic4.wav", "harmonic2.wav" }, 880.0 },
        { { "harmonic1.wav", "harmonic3.wav", "harmonic4.wav", "harmonic1.wav" }, 440.0 },
        { { "harmonic2.wav", "harmonic1.wav", "harmonic2.wav", "harmonic4.wav", "harmonic3.wav" }, 1320.0 },
    };

    auto held = playNote (69, settled / blockSize + 4);
    ASSERT_NEAR (ZTTestSignals::strongestFrequency (held, 2, settled, 2048, 300.0, 2000.0, rate), 440.0, 4.4);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.reloads.back()) + " after " + juce::String ((int) c.reloads.size() - 1));
        for (auto* file : c.reloads)
            element.setProperty ("wavetableFile", file, nullptr);
        ASSERT_TRUE (sound->getLastWavetableError().isEmpty()) << sound->getLastWavetableError();

        const auto out = play ({}, 12);
        const auto faults = ZTTestSignals::findSampleFaults (out, 4);
        EXPECT_EQ (faults.nonFinite, 0);
        EXPECT_NEAR (ZTTestSignals::strongestFrequency (out, 2, blockSize, 4096, 300.0, 2000.0, rate), c.pitch,
                     c.pitch * 0.01);
        EXPECT_NEAR (rms (out, 2, blockSize, 4096), sineRms, sineRms * 0.03);
    }
}
