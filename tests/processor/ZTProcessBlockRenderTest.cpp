// The whole audio road through processBlock, with presets built here around generated sine
// zones: what reaches each output, the master limiter, and that a block never allocates.

#include "processor/ZTAudioProcessor.h"

#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"
#include "support/ZTTestSignals.h"
#include "support/ZTNoteStorms.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double sineFrequency = 480.0;

class ProcessBlockRenderTest : public ::testing::Test
{
protected:
    ProcessBlockRenderTest()
    {
        ZTTestSine sine;
        sine.sampleRate = rate;
        sine.lengthInSamples = (int) rate * 2;
        sine.frequency = sineFrequency;
        sine.amplitude = 0.5f;
        sineFile = writeSineFile (folder / "sine.wav", sine);
    }

    /** One group of sine zones, each with the given extra attributes, e.g. a key range. */
    void loadZones (const juce::StringArray& zoneAttributes, const juce::String& groupAttributes = {},
                    const juce::String& moreElements = {})
    {
        juce::String xml = "<Zentaro><groups><group " + groupAttributes + ">";
        for (const auto& attributes : zoneAttributes)
            xml << "<sample path='" << sineFile.getFileName()
                << "' rootNote='60' attack='0' release='0.01' sustain='1' " << attributes << "/>";
        xml << "</group></groups>" << moreElements << "</Zentaro>";

        auto document = juce::parseXML (xml);
        ASSERT_NE (document, nullptr);
        ASSERT_TRUE (processor.getFileManager().loadStateFromXML (document, {}, {}, {}, "Sines",
                                                                        folder.get().getFullPathName(), 3));
        ASSERT_TRUE (ZTRunMessageLoopUntil ([this] { return ! processor.getFileManager().isLoadInProgress(); }));
        ASSERT_EQ (processor.getSampler().getNumSounds(), zoneAttributes.size());
    }


    void prepare (int blockSize, bool withAux1 = false)
    {
        auto layout = processor.getBusesLayout();
        layout.outputBuses.getReference (1) = withAux1 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    /** Renders numBlocks blocks, the notes starting in the first; returns what the host got. */
    juce::AudioBuffer<float> play (std::initializer_list<int> notes, int blockSize, int numBlocks)
    {
        juce::AudioBuffer<float> recorded (processor.getTotalNumOutputChannels(), blockSize * numBlocks);
        juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels(), blockSize);
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                for (auto note : notes)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
            processor.processBlock (block, midi);
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                recorded.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }
        return recorded;
    }

    ZTScopedTemporaryHome home;
    ZTScopedTempFolder folder;
    juce::File sineFile;
    ZTAudioProcessor processor;
};

using ZTTestSignals::rms;
using ZTTestSignals::zeroCrossingFrequency;
} // namespace

TEST_F (ProcessBlockRenderTest, ANoteSoundsOnTheMainOutput)
{
    loadZones ({ "" });
    prepare (256);
    const auto out = play ({ 60 }, 256, 40);

    ASSERT_EQ (processor.getBus (false, 0)->getName(), "Main Output");
    const auto start = 2048, length = 4096;
    EXPECT_NEAR (zeroCrossingFrequency (out, 0, start, length, rate), sineFrequency, sineFrequency * 0.01);
    EXPECT_NEAR (zeroCrossingFrequency (out, 1, start, length, rate), sineFrequency, sineFrequency * 0.01);
    EXPECT_GT (rms (out, 0, start, length), 0.1);

    // The peaks are those of the last block.
    const auto lastBlock = out.getNumSamples() - 256;
    EXPECT_EQ (processor.getEngineStatus().outputPeakLeft.load(), out.getMagnitude (0, lastBlock, 256));
    EXPECT_EQ (processor.getEngineStatus().outputPeakRight.load(), out.getMagnitude (1, lastBlock, 256));
    EXPECT_GT (processor.getEngineStatus().outputPeakLeft.load(), 0.1f);
}

TEST_F (ProcessBlockRenderTest, AZoneRoutedToTheFirstAuxOutputSoundsThereWhenItIsEnabled)
{
    loadZones ({ "output1Target='AUX_STEREO_OUTPUT_1'" });

    prepare (256, true);
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 4);
    ASSERT_EQ (processor.getBus (false, 1)->getName(), "Aux Output 1");
    const auto withAux = play ({ 60 }, 256, 40);
    EXPECT_NEAR (zeroCrossingFrequency (withAux, 2, 2048, 4096, rate), sineFrequency, sineFrequency * 0.01);
    EXPECT_GT (rms (withAux, 3, 2048, 4096), 0.1);
    EXPECT_LT (withAux.getMagnitude (0, 0, withAux.getNumSamples()), 1.0e-6f) << "nothing on the main output";

    prepare (256, false);
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 2);
    const auto withoutAux = play ({ 60 }, 256, 40);
    EXPECT_LT (withoutAux.getMagnitude (0, withoutAux.getNumSamples()), 1.0e-6f) << "the aux output goes nowhere";
}

TEST_F (ProcessBlockRenderTest, TheMasterLimiterHoldsTheOutputWithinOne)
{
    // Eight full-scale notes at once add up well beyond 1.
    loadZones ({ "" }, "volume='+12dB'");
    prepare (512, true);
    const auto out = play ({ 48, 52, 55, 60, 64, 67, 72, 76 }, 512, 40);
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
    {
        const auto range = out.findMinMax (ch, 0, out.getNumSamples());
        EXPECT_GE (range.getStart(), -1.0f) << ch;
        EXPECT_LE (range.getEnd(), 1.0f) << ch;
    }
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.9f) << "the test must drive the limiter";
    EXPECT_LE (processor.getEngineStatus().outputPeakLeft.load(), 1.0f);
}

TEST_F (ProcessBlockRenderTest, TheMasterLimiterShapesTheMainOutputOnlyAndAuxOutputsKeepTheEngineLevel)
{
    // The same zone once on the main output, once on the first aux output: the limiter's make-up
    // gain of 3.75 dB reaches the main output only.
    auto levelOn = [this] (const juce::String& target, int channel) {
        loadZones ({ "output1Target='" + target + "'" });
        prepare (256, true);
        const auto out = play ({ 60 }, 256, 40);
        return rms (out, channel, 4096, 4096);
    };
    const auto main = levelOn ("MAIN_OUTPUT", 0);
    const auto aux = levelOn ("AUX_STEREO_OUTPUT_1", 2);
    ASSERT_GT (aux, 0.05);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (main / aux), 3.75, 0.25);
}

TEST_F (ProcessBlockRenderTest, AMonoMainOutputTakesTheLeftChannel)
{
    loadZones ({ "" });
    auto layout = processor.getBusesLayout();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (rate, 256);
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 1);

    const auto out = play ({ 60 }, 256, 40);
    EXPECT_NEAR (zeroCrossingFrequency (out, 0, 2048, 4096, rate), sineFrequency, sineFrequency * 0.01);
    EXPECT_GT (processor.getEngineStatus().outputPeakLeft.load(), 0.1f);
    EXPECT_EQ (processor.getEngineStatus().outputPeakRight.load(), 0.0f);
}

TEST_F (ProcessBlockRenderTest, ABlockLongerThanAnnouncedPlaysItsNotesWhereTheyFall)
{
    loadZones ({ "" });
    prepare (256);

    // 1024 samples after announcing 256: rendered in four pieces, the note in the third.
    juce::AudioBuffer<float> block (2, 1024);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 600);
    {
        const ZTAllocationCounter counter;
        processor.processBlock (block, midi);
        EXPECT_EQ (counter.getCount(), 0u);
    }
    EXPECT_EQ (block.getMagnitude (0, 0, 600), 0.0f);
    EXPECT_GT (block.getMagnitude (0, 600, 424), 0.1f);

    juce::AudioBuffer<float> later (2, 1024);
    juce::MidiBuffer none;
    processor.processBlock (later, none);
    EXPECT_NEAR (zeroCrossingFrequency (later, 0, 0, 1024, rate), sineFrequency, sineFrequency * 0.03);
}

TEST_F (ProcessBlockRenderTest, ASwallowedKeyPlaysItsSequenceInsteadOfItself)
{
    // Key 60 is swallowed and starts a sequence that sounds key 64 on every step: the sampler
    // plays 64 (a major third above the sine's root), and the MIDI output carries 64, not 60.
    loadZones ({ "" }, {},
               "<midi><note note='60' swallowNotes='true'>"
               "<binding level='instrument' type='note_sequence' seqIndex='0' seqLoopMode='forward'/></note></midi>"
               "<noteSequences><sequence length='2'><note position='0' note='64' length='2'/></sequence></noteSequences>");
    processor.getProgramSettings().setMidiOutputEnabled (true);
    prepare (512);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 100);
    processor.processBlock (block, midi);

    juce::Array<int> notesOut;
    for (const auto event : midi)
        if (event.getMessage().isNoteOn())
            notesOut.add (event.getMessage().getNoteNumber());
    EXPECT_EQ (notesOut, juce::Array<int> { 64 });
    EXPECT_EQ (block.getMagnitude (0, 0, 100), 0.0f);

    juce::AudioBuffer<float> later (2, 8192);
    juce::MidiBuffer none;
    processor.processBlock (later, none);
    EXPECT_NEAR (zeroCrossingFrequency (later, 0, 0, 8192, rate), sineFrequency * std::pow (2.0, 4.0 / 12.0), 6.0);
}

//==============================================================================
namespace
{
struct TimedEvent
{
    int position;
    juce::MidiMessage message;
};

/** Ten seconds of dense MIDI: a note every 2 ms lasting 40 ms, controllers 1, 7 and 64 and the
    pitch wheel every 3 ms, channel pressure, an all-notes-off now and then. */
std::vector<TimedEvent> denseMidi (int numSamples)
{
    std::vector<TimedEvent> events;
    juce::Random random (7);
    const int noteStep = (int) (rate * 0.002), noteLength = (int) (rate * 0.04), controlStep = (int) (rate * 0.003);
    for (int t = 0; t < numSamples; t += noteStep)
    {
        const auto note = 36 + random.nextInt (60);
        const auto channel = 1 + random.nextInt (3);
        events.push_back ({ t, juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + random.nextInt (127))) });
        if (t + noteLength < numSamples)
            events.push_back ({ t + noteLength, juce::MidiMessage::noteOff (channel, note) });
    }
    for (int t = 0, i = 0; t < numSamples; t += controlStep, ++i)
    {
        events.push_back ({ t, juce::MidiMessage::controllerEvent (1, 1, random.nextInt (128)) });
        events.push_back ({ t, juce::MidiMessage::controllerEvent (1, i % 2 == 0 ? 7 : 64, random.nextInt (128)) });
        events.push_back ({ t, juce::MidiMessage::pitchWheel (1 + i % 3, random.nextInt (16384)) });
        events.push_back ({ t, juce::MidiMessage::channelPressureChange (1, random.nextInt (128)) });
        if (i % 500 == 499)
            events.push_back ({ t, juce::MidiMessage::allNotesOff (1) });
    }
    std::stable_sort (events.begin(), events.end(), [] (auto& a, auto& b) { return a.position < b.position; });
    return events;
}
} // namespace

TEST_F (ProcessBlockRenderTest, TenSecondsOfDenseMidiNeverAllocateInsideABlock)
{
    // Notes across the keyboard, a range swallowed by a note mapping with a binding, global
    // modulators, and the MIDI output on, so that every step of the road has work.
    loadZones ({ "loNote='0' hiNote='127'" }, {},
               "<modulators><lfo><binding parameter='PAN'/></lfo><envelope><binding parameter='PAN'/></envelope></modulators>"
               "<midi><note note='90-95' swallowNotes='true'><binding level='instrument' type='amp' parameter='GLOBAL_TUNING'"
               " translation='fixed_value' translationValue='1'/></note></midi>");
    processor.getProgramSettings().setMidiOutputEnabled (true);

    const auto numSamples = (int) rate * 10;
    const auto schedule = denseMidi (numSamples);

    for (const int blockSize : { 32, 256, 1024 })
    {
        SCOPED_TRACE (blockSize);
        prepare (blockSize, true);

        std::atomic<int> allocatingBlocks { 0 }, firstAllocatingBlock { -1 };
        std::atomic<bool> done { false };
        std::atomic<float> loudest { 0.0f };

        std::thread audioThread ([&] {
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (1 << 16); // as hosts keep their block's MIDI buffer
            size_t next = 0;
            for (int start = 0, block = 0; start < numSamples; start += blockSize, ++block)
            {
                midi.clear();
                for (; next < schedule.size() && schedule[next].position < start + blockSize; ++next)
                    midi.addEvent (schedule[next].message, schedule[next].position - start);

                {
                    const ZTAllocationCounter counter;
                    processor.processBlock (buffer, midi);
                    if (counter.getCount() > 0 && allocatingBlocks++ == 0)
                        firstAllocatingBlock = block;
                }
                loudest = juce::jmax (loudest.load(), buffer.getMagnitude (0, 0, blockSize));
            }
            done = true;
        });

        // Meanwhile the on-screen keyboard and the strips play from the message thread.
        for (int i = 0; ! done; ++i)
        {
            auto& keyboard = processor.getKeyboardState();
            if (i % 2 == 0)
                keyboard.noteOn (1, 40 + i % 40, 0.7f);
            else
                keyboard.noteOff (1, 40 + (i - 1) % 40, 0.0f);
            processor.getPitchBendModWheelState().queuePitchBend ((float) (i % 100) / 50.0f - 1.0f);
            processor.getPitchBendModWheelState().queueModWheel ((float) (i % 100) / 100.0f);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
        audioThread.join();

        EXPECT_EQ (allocatingBlocks.load(), 0) << "first at block " << firstAllocatingBlock.load();
        EXPECT_GT (loudest.load(), 0.01f) << "the blocks must have played";
    }
}

// More notes than voices, every key held and a stamping sustain pedal, in MPE and in
// single-channel mode: no block allocates, and every note sounds and ends.
TEST_F (ProcessBlockRenderTest, NoteStormsNeverAllocateInsideABlock)
{
    loadZones ({ "loNote='0' hiNote='127'" });
    constexpr int blockSize = 256;

    for (const bool mpe : { true, false })
    {
        SCOPED_TRACE (mpe ? "MPE" : "single channel");
        processor.getProgramSettings().setMpeEnabled (mpe);
        prepare (blockSize);
        play ({ 60 }, blockSize, 4); // the players have started once

        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1 << 16); // as hosts keep their block's MIDI buffer

        for (const auto& storm : ZTNoteStorm::all (blockSize))
        {
            SCOPED_TRACE (storm.name);
            size_t allocations = 0;
            float loudest = 0.0f, lastBlock = 0.0f;

            // On a thread of its own, as a host's audio thread (controller changes reach the
            // message thread through the engine's queue). The release of 10 ms has ended well
            // before the storm's tail does.
            std::thread audioThread ([&] {
                for (int start = 0; start < storm.length; start += blockSize)
                {
                    storm.fill (midi, start, blockSize);
                    {
                        const ZTAllocationCounter counter;
                        processor.processBlock (buffer, midi);
                        allocations += counter.getCount();
                    }
                    lastBlock = buffer.getMagnitude (0, 0, blockSize);
                    loudest = juce::jmax (loudest, lastBlock);
                }
            });
            audioThread.join();

            EXPECT_EQ (allocations, 0u);
            EXPECT_GT (loudest, 0.1f);
            EXPECT_EQ (lastBlock, 0.0f) << "every note has ended";
        }
    }
}

TEST_F (ProcessBlockRenderTest, AGlobalLfoRestartsWithEveryNoteTheBlockHolds)
{
    // A global 2 Hz sine on the group's gain: (sine + 1) / 2, at its peak a quarter cycle after
    // a restart and at its trough three quarters after.
    loadZones ({ "" }, {},
               "<modulators><lfo frequency='2'><binding level='group' type='amp' parameter='AMP_VOLUME' groupIndex='0'"
               " modBehavior='set' translation='linear' translationOutputMin='0' translationOutputMax='1'/></lfo></modulators>");
    constexpr int blockSize = 250;
    prepare (blockSize);

    // Silence first, so the LFO has run a while on its own; then key 60, and 72 half a second
    // later.
    const int firstNote = blockSize * 20, secondNote = firstNote + 12000;
    juce::AudioBuffer<float> recorded (2, secondNote + 24000);
    juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels(), blockSize);

    for (int start = 0; start < recorded.getNumSamples(); start += blockSize)
    {
        juce::MidiBuffer midi;
        if (start == firstNote)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        if (start == secondNote)
            midi.addEvent (juce::MidiMessage::noteOn (1, 72, 1.0f), 0);
        processor.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            recorded.copyFrom (ch, start, block, ch, 0, blockSize);
    }

    auto level = [&] (int centre, double hertz)
    { return ZTTestSignals::toneAmplitude (recorded, 0, centre - 480, 960, hertz, rate); };

    const auto peak = level (firstNote + 6000, sineFrequency);
    EXPECT_GT (peak, 0.1);
    EXPECT_LT (level (firstNote + 9000, sineFrequency) / peak, 0.9) << "past the peak";

    // The second note restarts the wave for both keys: at its quarter cycle the first key is at
    // the peak again, where running on it would have reached its trough.
    EXPECT_NEAR (level (secondNote + 6000, sineFrequency) / peak, 1.0, 0.03);
    EXPECT_LT (level (secondNote + 18000, sineFrequency) / peak, 0.05);
}
