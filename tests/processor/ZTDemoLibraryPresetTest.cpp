// The demo library's preset as the processor plays it: its layers, round robins, pedal and knobs
// reach the sound. The library is made by the project's own script into the test's own folder.
#include "processor/ZTAudioProcessor.h"

#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    double frequencyOf (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

    class ZTDemoLibraryPreset : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto library = home.getTemporaryFolder().getChildFile ("library");
            juce::ChildProcess script;
            ASSERT_TRUE (script.start (juce::StringArray { "python3", ZENTARO_DEMO_LIBRARY_SCRIPT, "--library-folder", library.getFullPathName() }));
            script.waitForProcessToFinish (120000);
            bundle = library.getChildFile ("Tessaline.ztbundle");
            const auto presetFile = bundle.getChildFile ("Tessaline.ztpreset");
            ASSERT_TRUE (presetFile.existsAsFile()) << script.readAllProcessOutput();

            processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);
            auto document = juce::parseXML (presetFile);
            auto& files = processor.getFileManager();
            ASSERT_TRUE (files.loadStateFromXML (document, juce::URL (presetFile), juce::URL (bundle), {}, "Tessaline",
                                                 bundle.getFullPathName(), 3));
            ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return ! files.isLoadInProgress(); }));
        }

        /** Renders `seconds` of the main output's left channel, the events given as
            (time in seconds, message). */
        juce::AudioBuffer<float> render (double seconds, std::vector<std::pair<double, juce::MidiMessage>> events = {})
        {
            const int total = (int) (seconds * sampleRate);
            juce::AudioBuffer<float> recorded (1, total), buffer (processor.getTotalNumOutputChannels(), blockSize);
            for (int start = 0; start < total; start += blockSize)
            {
                const int length = std::min (blockSize, total - start);
                juce::MidiBuffer midi;
                for (const auto& [time, message] : events)
                    if (const auto at = (int) std::lround (time * sampleRate) - start; at >= 0 && at < length)
                        midi.addEvent (message, at);
                buffer.setSize (buffer.getNumChannels(), length, false, false, true);
                buffer.clear();
                processor.processBlock (buffer, midi);
                recorded.copyFrom (0, start, buffer, 0, 0, length);
                if ((start / blockSize) % 32 == 0)
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (1); // bindings reach the tree there
            }
            return recorded;
        }

        /** A second of one held note of the chosen key and velocity; then the release and the
            reverb die away. */
        juce::AudioBuffer<float> note (int key, int velocity)
        {
            auto heard = render (1.0, { { 0.0, juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity) },
                                        { 0.95, juce::MidiMessage::noteOff (1, key) } });
            render (2.5);
            return heard;
        }

        /** The third partial against the first: how bright a note sounds. */
        static double brightness (const juce::AudioBuffer<float>& heard, int key)
        {
            const int from = (int) (0.1 * sampleRate), length = (int) (0.3 * sampleRate);
            return ZTTestSignals::toneAmplitude (heard, 0, from, length, 3.0 * frequencyOf (key), sampleRate)
                   / ZTTestSignals::toneAmplitude (heard, 0, from, length, frequencyOf (key), sampleRate);
        }

        double pedalButtonValue()
        {
            return processor.getPresetTree().getChildWithName ("ui").getChildWithName ("tab").getChildWithName ("button")["value"];
        }

        const ZTScopedTemporaryHome home;
        juce::File bundle;
        ZTAudioProcessor processor;
    };
}

TEST_F (ZTDemoLibraryPreset, EveryKeyZoneSoundsAtItsPitchAndHarderNotesAreBrighter)
{
    EXPECT_EQ (processor.getHostParameters().getParameter (2).getName (100), "Brightness");

    for (int key : { 21, 33, 47, 60, 72, 89, 108 })
    {
        SCOPED_TRACE ("key " + std::to_string (key));
        const auto soft = note (key, 40), hard = note (key, 120);
        const int from = (int) (0.1 * sampleRate), length = (int) (0.8 * sampleRate);
        for (const auto* heard : { &soft, &hard })
        {
            // The strongest frequency within a whole tone either side.
            const auto f = frequencyOf (key);
            const auto found = ZTTestSignals::strongestFrequency (*heard, 0, from, length, f / std::pow (2.0, 2.0 / 12.0),
                                                                  f * std::pow (2.0, 2.0 / 12.0), sampleRate);
            // A few tenths of a hertz is as fine as the analysis of the lowest keys goes.
            EXPECT_NEAR (found, f, std::max (0.3, f * (std::pow (2.0, 5.0 / 1200.0) - 1.0))) << "a tone " << 1200.0 * std::log2 (found / f) << " cents off";
            EXPECT_GT (ZTTestSignals::toneAmplitude (*heard, 0, from, length, f, sampleRate), 0.003);
        }
        EXPECT_GT (ZTTestSignals::rms (hard, 0, from, length), 2.0 * ZTTestSignals::rms (soft, 0, from, length));
        if (3.0 * frequencyOf (key) < 5000.0)
        {
            EXPECT_GT (brightness (hard, key), 1.5 * brightness (soft, key));
        }
    }
}

TEST_F (ZTDemoLibraryPreset, RepeatedNotesAlternateBetweenTwoTakes)
{
    const auto first = note (60, 100), second = note (60, 100), third = note (60, 100);
    EXPECT_FALSE (ZTTestSignals::bitIdentical (first, second));
    const int from = (int) (0.1 * sampleRate), length = (int) (0.3 * sampleRate);
    EXPECT_NEAR (ZTTestSignals::rms (first, 0, from, length), ZTTestSignals::rms (third, 0, from, length),
                 0.01 * ZTTestSignals::rms (first, 0, from, length));
}

TEST_F (ZTDemoLibraryPreset, ThePedalSoundsShowsOnItsButtonAndHoldsTheKeys)
{
    // The pedal going down is heard on its own and lights the pedal button.
    const auto pedalDown = render (0.3, { { 0.0, juce::MidiMessage::controllerEvent (1, 64, 127) } });
    EXPECT_GT (ZTTestSignals::rms (pedalDown, 0, 0, pedalDown.getNumSamples()), 1.0e-3);
    EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return pedalButtonValue() == 1.0; })) << pedalButtonValue();

    // A key let go while the pedal is down keeps sounding until the pedal comes up.
    const auto held = render (3.0, { { 0.0, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 90) },
                                     { 0.2, juce::MidiMessage::noteOff (1, 48) },
                                     { 1.0, juce::MidiMessage::controllerEvent (1, 64, 0) } });
    const int length = (int) (0.2 * sampleRate);
    EXPECT_GT (ZTTestSignals::toneAmplitude (held, 0, (int) (0.7 * sampleRate), length, frequencyOf (48), sampleRate), 0.005);
    EXPECT_LT (ZTTestSignals::toneAmplitude (held, 0, held.getNumSamples() - length, length, frequencyOf (48), sampleRate), 1.0e-3);
    EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return pedalButtonValue() == 0.0; })) << pedalButtonValue();
}

TEST_F (ZTDemoLibraryPreset, TheKnobsMoveTheFilterAndTheReverb)
{
    auto& parameters = processor.getHostParameters();
    const auto open = note (72, 120);
    parameters.getParameter (2).setValueNotifyingHost (0.05f); // brightness: the filter near 400 Hz
    const auto dark = note (72, 120);
    EXPECT_LT (brightness (dark, 72), 0.5 * brightness (open, 72));

    // The reverb's level shows in what rings on after a short note.
    auto tailAfterAShortNote = [&] {
        const auto heard = render (1.0, { { 0.0, juce::MidiMessage::noteOn (1, 72, (juce::uint8) 120) },
                                          { 0.05, juce::MidiMessage::noteOff (1, 72) } });
        render (3.0);
        return ZTTestSignals::rms (heard, 0, (int) (0.6 * sampleRate), (int) (0.3 * sampleRate));
    };
    parameters.getParameter (4).setValueNotifyingHost (0.0f);
    const auto dry = tailAfterAShortNote();
    parameters.getParameter (4).setValueNotifyingHost (1.0f);
    const auto wet = tailAfterAShortNote();
    EXPECT_GT (wet, 3.0 * dry + 1.0e-6);
}
