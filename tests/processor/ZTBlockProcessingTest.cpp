/*
 * Drives processBlock one block at a time and checks what it takes from the host and what it
 * leaves behind: tempo, transport, peaks, silence and MIDI. The fixture prepares a stereo
 * processor at 48 kHz, and render() hands it a loud buffer and the test's MIDI, which processBlock
 * changes in place, so a test reads the result from the same MIDI buffer or from lastMagnitude.
 * The later tests leave the fixture: they check bus layouts, the measuring of peaks, and how the
 * engine's channels are spread over the enabled outputs.
 */
#include "processor/ZTAudioProcessor.h"

#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

class PlayStateCounter : public ZTTempoManager::Listener
{
public:
    void playStateChanged (bool) override { ++changes; }
    int changes = 0;
};

class BlockProcessingTest : public ::testing::Test
{
protected:
    static constexpr int blockSize = 256;

    BlockProcessingTest()
    {
        processor.setPlayConfigDetails (0, 2, 48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
    }

    // A block whose buffer starts out loud, so that silence is something processBlock made.
    void render (juce::MidiBuffer& midi, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, blockSize);
        processor.processBlock (buffer, midi);
        lastMagnitude = buffer.getMagnitude (0, blockSize);
    }

    void render()
    {
        juce::MidiBuffer midi;
        render (midi);
    }

    // Declared before the processor, which is then built inside the temporary home and destroyed
    // before it.
    ZTScopedTemporaryHome home;
    ZTAudioProcessor processor;
    // No buffer has a negative magnitude, so a check made before a block was rendered cannot pass
    // as silence.
    float lastMagnitude = -1.0f;
};

juce::MidiBuffer someMidi()
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 9);
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 200);
    return midi;
}
} // namespace

TEST_F (BlockProcessingTest, TheHostTempoIsUsedStrictlyBetweenZeroAndAThousand)
{
    // Both limits are excluded: 1000 and 0 give the default of 120. The first case leaves 999.9
    // behind, so the 120 after it also shows that an unusable tempo does not keep the previous
    // one.
    const struct
    {
        std::optional<double> hostBpm;
        float expected;
    } cases[] { { 999.9, 999.9f }, { 1000.0, 120.0f }, { 0.0, 120.0f }, { -10.0, 120.0f }, { {}, 120.0f },
                { 90.0, 90.0f }, { 0.001, 0.001f } };

    FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    for (const auto& c : cases)
    {
        juce::AudioPlayHead::PositionInfo info;
        if (c.hostBpm)
            info.setBpm (*c.hostBpm);
        playHead.position = info;
        render();
        EXPECT_FLOAT_EQ (processor.getTempoManager().getBpm(), c.expected) << (c.hostBpm ? *c.hostBpm : -1.0);
        EXPECT_FLOAT_EQ (processor.getTempoManager().getSecondsPerBeat(), 60.0f / c.expected);
    }

    // No position at all, and no play head: 120.
    playHead.position = {};
    render();
    EXPECT_FLOAT_EQ (processor.getTempoManager().getBpm(), 120.0f);
    processor.setPlayHead (nullptr);
    render();
    EXPECT_FLOAT_EQ (processor.getTempoManager().getBpm(), 120.0f);
}

TEST_F (BlockProcessingTest, ATransportPlayingOnEveryBlockIsToldOnce)
{
    FakePlayHead playHead;
    PlayStateCounter counter;
    processor.getTempoManager().addListener (&counter);
    processor.setPlayHead (&playHead);

    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (true);
    playHead.position = info;
    for (int block = 0; block < 5; ++block)
        render();
    EXPECT_EQ (counter.changes, 1);
    EXPECT_TRUE (processor.getTempoManager().isPlaying());

    // A block without a position leaves the transport as it was; stopping is told once more.
    playHead.position = {};
    render();
    EXPECT_EQ (counter.changes, 1);
    info.setIsPlaying (false);
    playHead.position = info;
    render();
    render();
    // Two blocks after the stop add one change: one start and one stop make 2.
    EXPECT_EQ (counter.changes, 2);

    // Both objects are locals that go before the fixture's processor, which must not keep pointers
    // to them.
    processor.setPlayHead (nullptr);
    processor.getTempoManager().removeListener (&counter);
}

TEST_F (BlockProcessingTest, WhileALoadRunsTheBlockIsSilentAndThePeaksStay)
{
    auto& status = processor.getEngineStatus();
    // Values a silent block could not produce: if the peaks were measured during the load, they
    // would drop to 0.
    status.outputPeakLeft = 0.7f;
    status.outputPeakRight = 0.6f;

    processor.getFileManager().getLoadingStatus().setLoadInProgress (true);
    render();
    EXPECT_EQ (lastMagnitude, 0.0f);
    EXPECT_EQ (status.outputPeakLeft.load(), 0.7f);
    EXPECT_EQ (status.outputPeakRight.load(), 0.6f);

    // Once the load is over the peaks are measured again (of a silent block here).
    processor.getFileManager().getLoadingStatus().setLoadInProgress (false);
    render();
    EXPECT_EQ (lastMagnitude, 0.0f);
    EXPECT_EQ (status.outputPeakLeft.load(), 0.0f);
    EXPECT_EQ (status.outputPeakRight.load(), 0.0f);
}

TEST_F (BlockProcessingTest, MidiOutputOnlyWhenEnabled)
{
    // A fresh settings file has no "midiOutputEnabled": no MIDI output.
    auto midi = someMidi();
    render (midi);
    EXPECT_TRUE (midi.isEmpty());

    // Output follows the setting in both states, so a running load neither drops the three events
    // nor lets them through when output is off.
    for (const bool loading : { false, true })
    {
        SCOPED_TRACE (loading ? "while loading" : "no load");
        processor.getFileManager().getLoadingStatus().setLoadInProgress (loading);

        processor.getProgramSettings().setMidiOutputEnabled (true);
        midi = someMidi();
        render (midi);
        EXPECT_EQ (midi.getNumEvents(), 3);

        processor.getProgramSettings().setMidiOutputEnabled (false);
        // Filled again, because render() leaves the previous block's output in the buffer.
        midi = someMidi();
        render (midi);
        EXPECT_TRUE (midi.isEmpty());
    }
    // The last round left the load switched on.
    processor.getFileManager().getLoadingStatus().setLoadInProgress (false);
}

TEST_F (BlockProcessingTest, OnScreenKeyboardNotesReachTheNextBlock)
{
    processor.getProgramSettings().setMidiOutputEnabled (true);
    auto& keyboard = processor.getKeyboardState();
    // Both are queued before the block runs, so the note on must still come before the note off
    // within that one block.
    keyboard.noteOn (1, 60, 0.5f);
    keyboard.noteOff (1, 60, 0.0f);

    juce::MidiBuffer midi;
    render (midi);
    ASSERT_EQ (midi.getNumEvents(), 2);
    auto it = midi.begin();
    EXPECT_TRUE ((*it).getMessage().isNoteOn());
    EXPECT_EQ ((*it).getMessage().getNoteNumber(), 60);
    EXPECT_EQ ((*it).samplePosition, 0);
    ++it;
    EXPECT_TRUE ((*it).getMessage().isNoteOff());

    // Only once; and a block's own notes are shown as held keys.
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (2, 72, 0.5f), 10);
    render (midi);
    EXPECT_EQ (midi.getNumEvents(), 1);
    // The key is shown through the message loop and not by processBlock itself, so it is still up
    // here.
    EXPECT_FALSE (keyboard.isNoteOn (2, 72));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (keyboard.isNoteOn (2, 72));

    // Showing a block's note plays nothing back into the blocks.
    midi.clear();
    render (midi);
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (BlockProcessingTest, WheelMovementsOnTheStripsReachTheBlock)
{
    processor.getProgramSettings().setMidiOutputEnabled (true);
    processor.getPitchBendModWheelState().queuePitchBend (1.0f);
    juce::MidiBuffer midi;
    render (midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    // Full deflection, 1.0, becomes 16383, the top of the 14-bit range.
    EXPECT_EQ ((*midi.begin()).getMessage().getPitchWheelValue(), 16383);
}

TEST (ZTAudioProcessorBuses, LayoutsWithMonoOrStereoOutputs)
{
    const ZTScopedTemporaryHome home;
    ZTAudioProcessor processor;
    using Set = juce::AudioChannelSet;

    // Bus 0 is the main output and bus 3 stands in for the auxiliary ones; the rest are disabled.
    // With one bus, aux is not used at all.
    auto layout = [] (Set main, Set aux, int numBuses = 17) {
        juce::AudioProcessor::BusesLayout l;
        l.outputBuses.add (main);
        for (int bus = 1; bus < numBuses; ++bus)
            l.outputBuses.add (bus == 3 ? aux : Set::disabled());
        return l;
    };

    // The channel set decides, not the number of channels: two discrete channels are refused
    // although stereo has two as well. The main output cannot be disabled, while an auxiliary one
    // can.
    const struct
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    } cases[] {
        { "stereo main, no aux", layout (Set::stereo(), Set::disabled()), true },
        { "mono main", layout (Set::mono(), Set::disabled()), true },
        { "stereo aux", layout (Set::stereo(), Set::stereo()), true },
        { "mono aux", layout (Set::stereo(), Set::mono()), true },
        { "fewer buses named", layout (Set::stereo(), Set::disabled(), 1), true },
        { "disabled main", layout (Set::disabled(), Set::disabled()), false },
        { "three-channel aux", layout (Set::stereo(), Set::createLCR()), false },
        { "surround main", layout (Set::create5point1(), Set::disabled()), false },
        { "two discrete channels are not stereo", layout (Set::discreteChannels (2), Set::disabled()), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.accepted) << c.name;

    // Input buses are not looked at.
    auto withInput = layout (Set::stereo(), Set::disabled());
    withInput.inputBuses.add (Set::stereo());
    EXPECT_TRUE (processor.isBusesLayoutSupported (withInput));
}

TEST (ZTEngineOutput, PeaksOfTheFirstTwoChannels)
{
    // A missing right channel and an empty block both give 0, and a third channel has no effect.
    const struct
    {
        int numChannels, numSamples;
        float left, right;
    } cases[] { { 2, 64, 0.5f, 0.25f }, { 1, 64, 0.5f, 0.0f }, { 3, 64, 0.5f, 0.25f }, { 2, 0, 0.0f, 0.0f } };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> block (c.numChannels, c.numSamples);
        block.clear();
        if (c.numSamples > 0)
        {
            // Negative on purpose: the peak is the absolute value, 0.5.
            block.setSample (0, 10, -0.5f);
            if (c.numChannels > 1)
                block.setSample (1, 20, 0.25f);
            if (c.numChannels > 2)
                block.setSample (2, 30, 0.9f); // beyond the two measured channels
        }
        ZTEngineStatus status;
        // A non-zero start shows that recordPeaks writes 0 instead of leaving the old peak.
        status.outputPeakLeft = status.outputPeakRight = 0.8f;
        ZTEngineOutput::recordPeaks (block, status);
        EXPECT_EQ (status.outputPeakLeft.load(), c.left) << c.numChannels << " x " << c.numSamples;
        EXPECT_EQ (status.outputPeakRight.load(), c.right) << c.numChannels << " x " << c.numSamples;
    }
}

TEST (ZTEngineOutput, EachEnabledOutputGetsItsOwnChannels)
{
    const ZTScopedTemporaryHome home;
    ZTAudioProcessor processor;
    using Set = juce::AudioChannelSet;

    // Main mono, auxiliary output 1 off, 2 stereo, 3 mono: the host's buffer has 4 channels.
    auto layout = processor.getBusesLayout();
    // Index 0 is the main output and index n is auxiliary output n; 1 + 0 + 2 + 1 channels make
    // the 4 asserted below.
    layout.outputBuses.getReference (0) = Set::mono();
    layout.outputBuses.getReference (2) = Set::stereo();
    layout.outputBuses.getReference (3) = Set::mono();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 4);

    ZTEngineOutput output;
    output.prepare (32);
    auto& engine = output.beginPiece (32);
    // Each engine channel holds its own index, so a value in the host's buffer tells where it came
    // from. Output n owns channels 2n and 2n + 1: auxiliary 2 has 4 and 5, and mono auxiliary 3
    // takes only 6, its left one.
    for (int ch = 0; ch < ZTEngineOutput::numChannels; ++ch)
        juce::FloatVectorOperations::fill (engine.getWritePointer (ch), (float) ch, 32);

    juce::AudioBuffer<float> host (4, 40);
    host.clear();
    // Writes 32 samples from position 8, so 8 and 39 are the first and last written, and 7 must
    // stay untouched.
    output.copyToOutputs (processor, host, 8, 32);

    const float expected[] { 0.0f, 4.0f, 5.0f, 6.0f }; // main left, aux 2 left and right, aux 3 left
    for (int ch = 0; ch < 4; ++ch)
    {
        EXPECT_EQ (host.getSample (ch, 7), 0.0f) << ch;
        EXPECT_EQ (host.getSample (ch, 8), expected[ch]) << ch;
        EXPECT_EQ (host.getSample (ch, 39), expected[ch]) << ch;
    }
}
