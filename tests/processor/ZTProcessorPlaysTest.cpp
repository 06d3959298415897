// The processor as a host drives it: a preset loads through the file manager into the engine,
// a note plays the sample at its pitch, and the main volume moved by the host silences it.
#include "processor/ZTAudioProcessor.h"

#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

namespace
{
    // At this rate the 441 Hz test tone has exactly 100 samples per cycle, and the 40 blocks of
    // 512 rendered first make 20480 samples, about 0.46 s.
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;

    // Builds the smallest preset the tests need: one knob at 2 of 10 and one sample over keys 0 to
    // 127. The root is key 60, so playing note 60 leaves the file's pitch unchanged. The sample
    // path is relative and is found through the folder handed over at load.
    std::unique_ptr<juce::XmlElement> sinePreset()
    {
        auto preset = std::make_unique<juce::XmlElement> ("Zentaro");
        auto* knob = preset->createNewChildElement ("ui")->createNewChildElement ("tab")->createNewChildElement ("labeledKnob");
        knob->setAttribute ("label", "Cutoff");
        knob->setAttribute ("maxValue", 10);
        knob->setAttribute ("value", 2);
        auto* sample = preset->createNewChildElement ("groups")->createNewChildElement ("group")->createNewChildElement ("sample");
        sample->setAttribute ("path", "sine.wav");
        sample->setAttribute ("rootNote", 60);
        sample->setAttribute ("loNote", 0);
        sample->setAttribute ("hiNote", 127);
        return preset;
    }

    /** Renders blocks and keeps channel 0 of the main output. */
    juce::Array<float> render (ZTAudioProcessor& processor, int numBlocks, juce::MidiBuffer firstMidi = {})
    {
        juce::Array<float> left;
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        for (int b = 0; b < numBlocks; ++b)
        {
            // Each block gets its own MIDI buffer because processBlock takes it by reference and
            // may change it. Only block 0 carries the caller's events, so a note-on is not
            // repeated.
            juce::MidiBuffer midi;
            if (b == 0)
                midi = firstMidi;
            processor.processBlock (buffer, midi);
            // The samples are copied out before the next block overwrites the shared buffer.
            left.addArray (buffer.getReadPointer (0), blockSize);
        }
        return left;
    }

    // The squares are summed in double so that thousands of small terms keep their precision. An
    // empty array gives 0 instead of a division by zero.
    float rms (const juce::Array<float>& samples)
    {
        double sum = 0.0;
        for (auto s : samples)
            sum += (double) s * s;
        return samples.isEmpty() ? 0.0f : (float) std::sqrt (sum / samples.size());
    }

    // Counts rising passes through zero, one per cycle for a plain sine, and divides by the
    // duration. Over 36 blocks, 18432 samples, one crossing more or less moves the result by about
    // 2.4 Hz, which the 5 Hz tolerance of the test covers. The array must not be empty.
    double frequencyByZeroCrossings (const juce::Array<float>& samples)
    {
        int crossings = 0;
        for (int i = 1; i < samples.size(); ++i)
            if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
                ++crossings;
        return crossings * sampleRate / samples.size();
    }
}

namespace
{
    /** A processor prepared as a host prepares it, and a two-second 441 Hz sine beside it. */
    struct PlayingFixture : ::testing::Test
    {
        // Declared first so that it exists before the folder and the processor are built and is
        // destroyed after them.
        const ZTScopedTemporaryHome home;
        juce::File folder = home.getTemporaryFolder().getChildFile ("preset");
        ZTAudioProcessor processor;

        PlayingFixture()
        {
            folder.createDirectory();
            ZTTestSine sine;
            sine.frequency = 441.0;
            sine.lengthInSamples = (int) sampleRate * 2;
            writeSineFile (folder.getChildFile ("sine.wav"), sine);
            // The layout of no inputs and two outputs must be set before rendering, because
            // render() sizes its buffer from the processor's output count.
            processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);
        }

        // Returns false if the manager refuses the preset, or if loading is still under way after
        // 100 waits of 50 ms, about five seconds.
        bool loadSinePreset()
        {
            auto preset = sinePreset();
            if (! processor.getFileManager().loadStateFromXML (preset, {}, {}, {}, "Sine", folder.getFullPathName(), 3))
                return false;
            // The wait runs the message loop instead of sleeping, so that work posted to the
            // message thread can be carried out meanwhile.
            for (int wait = 0; wait < 100 && processor.getFileManager().isLoadInProgress(); ++wait)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            return ! processor.getFileManager().isLoadInProgress();
        }
    };
}

TEST_F (PlayingFixture, LoadedSampleSoundsAtItsPitchAndTheMainVolumeSilencesIt)
{
    ASSERT_TRUE (loadSinePreset());

    ASSERT_EQ (processor.getSampler().getNumSounds(), 1);
    auto& parameters = processor.getHostParameters();
    EXPECT_EQ (parameters.getParameter (2).getName (100), "Cutoff");
    EXPECT_FLOAT_EQ (parameters.getParameter (2).get(), 2.0f);

    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    auto played = render (processor, 40, noteOn);
    // The audio buffer only refers to the array's memory, so the fault check has to come before
    // the array is shortened below.
    float* channel[] = { played.getRawDataPointer() };
    const auto faults = ZTTestSignals::findSampleFaults (juce::AudioBuffer<float> (channel, 1, played.size()), 1);
    EXPECT_EQ (faults.nonFinite, 0);
    EXPECT_EQ (faults.subnormal, 0);
    EXPECT_LE (faults.peak, 1.0f);
    played.removeRange (0, 4 * blockSize); // past the attack
    EXPECT_GT (rms (played), 0.01f);
    EXPECT_NEAR (frequencyByZeroCrossings (played), 441.0, 5.0);

    // Host values are normalised, so 0 is the bottom of the volume range. The change has to arrive
    // both in the preset tree and in the instrument.
    parameters.getParameter (0).setValueNotifyingHost (0.0f);
    EXPECT_DOUBLE_EQ ((double) processor.getPresetTree().getChildWithName ("groups")["volume"], 0.0);
    EXPECT_EQ (processor.getInstrument().getVolume(), 0.0f);
    // The note is never released, and after 60 blocks only 30720 of the file's 88200 samples have
    // gone by. The silence therefore comes from the volume and not from the end of the sample.
    auto silenced = render (processor, 20);
    silenced.removeRange (0, 10 * blockSize); // past the volume ramp
    EXPECT_LT (rms (silenced), 1.0e-4f);
}

TEST_F (PlayingFixture, MemoryEstimateFollowsTheEngineMode)
{
    // With a read buffer of 16384 the second term is about 0.23, giving about 10.23 before any
    // preset is loaded.
    const auto streamingBuffers = 10.0f + (float) processor.getEngineSettings().getReadBufferSize() * 15.0f / 1048576.0f;
    EXPECT_FLOAT_EQ (processor.getEstimatedMemoryUsage(), streamingBuffers);

    ASSERT_TRUE (loadSinePreset());
    EXPECT_GT (processor.getEstimatedMemoryUsage(), streamingBuffers);

    processor.getProgramSettings().setEngineSettings (100, false, 1, 8192, 8192);
    // Two seconds at 44100 Hz are 88200 samples of four bytes, about 0.34. With automatic mode off
    // and mode 1 chosen, this replaces the streaming term, so the estimate is about 10.34.
    const auto wholeSine = 4.0f * 2.0f * (float) sampleRate / 1048576.0f;
    EXPECT_NEAR (processor.getEstimatedMemoryUsage(), 10.0f + wholeSine, 0.05f);
}
