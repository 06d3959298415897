#include "processor/ZTAudioProcessor.h"

#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
std::unique_ptr<juce::XmlElement> presetWith (std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    auto preset = std::make_unique<juce::XmlElement> ("Zentaro");
    for (auto& [name, value] : attributes)
        preset->setAttribute (name, value);
    auto* group = preset->createNewChildElement ("groups")->createNewChildElement ("group");
    for (int i = 0; i < 32; ++i)
        group->createNewChildElement ("sample")->setAttribute ("path", "missing" + juce::String (i) + ".wav");
    return preset;
}

bool load (ZTAudioProcessor& processor, std::unique_ptr<juce::XmlElement> preset)
{
    return processor.getFileManager().loadStateFromXML (preset, {}, {}, {}, "Test", {}, 3);
}
} // namespace

TEST (ZTProcessorPresetLoad, ThePresetsPerformanceValuesReachTheProcessorClamped)
{
    const ZTScopedTemporaryHome home;
    ZTAudioProcessor processor;

    ASSERT_TRUE (load (processor, presetWith ({ { "_velocityPreprocessorOutHigh", "300" },
                                                { "_velocityPreprocessorRandom", "-5" },
                                                { "_mpeTimbreSensitivity", "250" },
                                                { "_mpePressureMin", "0.25" } })));
    const auto& velocity = processor.getVelocityPreprocessor();
    const auto& mpe = processor.getMpeCurveSettings();
    EXPECT_EQ (velocity.outHigh.load(), 127);
    EXPECT_EQ (velocity.random.load(), 0);
    EXPECT_EQ (mpe.timbreSensitivity.load(), 100.0f);
    EXPECT_EQ (mpe.pressureMin.load(), 0.25f);

    // A preset without them brings back the program's own settings.
    processor.getVelocityPreprocessor().outHigh = 90;
    ASSERT_TRUE (load (processor, presetWith ({})));
    EXPECT_EQ (velocity.outHigh.load(), 127);
    EXPECT_EQ (mpe.timbreSensitivity.load(), 0.0f);
    EXPECT_EQ (processor.getPresetTree().getType().toString(), "Zentaro");
}

// Under the thread sanitizer: the processor's block and the preset's loads and unloads share
// nothing unguarded.
TEST (ZTProcessorPresetLoad, LoadsAndUnloadsWhileBlocksWithNotesRun)
{
    const ZTScopedTemporaryHome home;
    ZTAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> rendering { true };
    std::atomic<float> loudest { 0.0f };
    std::thread audioThread ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; rendering; ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + block % 48, 0.8f), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (block + 47) % 48), 128);
            processor.processBlock (buffer, midi);
            loudest = juce::jmax (loudest.load(), buffer.getMagnitude (0, 256));
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        ASSERT_TRUE (load (processor, presetWith ({ { "_tuningA69Frequency", i % 2 == 0 ? "432" : "440" } })));
        if (i % 3 == 0)
            processor.getFileManager().unloadPreset (i % 2 == 0, true);
    }

    rendering = false;
    audioThread.join();
    EXPECT_EQ (loudest.load(), 0.0f); // the engine plays nothing of sounds it does not hold
}
