// The VST3 plug-in in a host's hands: a project's saved state, given to a fresh instance, loads
// its preset and plays it; the state that instance saves brings a second instance to the same
// preset and the same sound.
#include "deliverables/ZentaroDeliverables.h"
#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"
#include "support/ZTTestSignals.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;

    // A VST3 host keeps the plug-in's own block as the base-64 text of an "IComponent" element
    // of its project document; these read and write that form.
    juce::MemoryBlock asHostBlock (const juce::MemoryBlock& pluginBlock)
    {
        juce::XmlElement project ("VST3PluginState");
        project.createNewChildElement ("IComponent")->addTextElement (pluginBlock.toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (project, block);
        return block;
    }

    std::unique_ptr<juce::XmlElement> stateOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        instance.getStateInformation (block);
        auto project = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        auto* component = project != nullptr ? project->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock pluginBlock;
        if (component == nullptr || ! pluginBlock.fromBase64Encoding (component->getAllSubText()))
            return nullptr;
        return juce::AudioProcessor::getXmlFromBinary (pluginBlock.getData(), (int) pluginBlock.getSize());
    }

    class ZentaroHostState : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, vst3BundleForHosting().getFullPathName());
            ASSERT_EQ (found.size(), 1);
            description = *found[0];
        }

        std::unique_ptr<juce::AudioPluginInstance> createInstance()
        {
            juce::String error;
            auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
            EXPECT_NE (instance, nullptr) << error;
            if (instance != nullptr)
                instance->prepareToPlay (sampleRate, blockSize);
            return instance;
        }

        /** A project's state: a preset of one zone over a generated 440 Hz sine at key 69,
            with its samples in their own folder. */
        juce::MemoryBlock makeProjectState() const
        {
            ZTTestSine sine;
            sine.frequency = 440.0;
            sine.lengthInSamples = 4 * (int) sampleRate;
            sine.amplitude = 0.5f;
            writeSineFile (samples / "Sine.wav", sine);

            juce::XmlElement preset ("Zentaro");
            preset.setAttribute ("_presetName", "Sine");
            preset.setAttribute ("_samplePath", samples.get().getFullPathName());
            preset.setAttribute ("_libraryUrl", juce::URL (samples / "Sine.ztpreset").toString (false));
            auto* zone = preset.createNewChildElement ("groups")->createNewChildElement ("group")->createNewChildElement ("sample");
            zone->setAttribute ("path", "Sine.wav");
            zone->setAttribute ("rootNote", 69);
            zone->setAttribute ("loNote", 0);
            zone->setAttribute ("hiNote", 127);

            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (preset, block);
            return asHostBlock (block);
        }

        /** Waits until the instance reports the preset as its own, its state has settled (the
            sample files' facts join the tree as the files open) and it plays. A state that waits
            for the start-up delay is already what the instance saves, so only the sound tells
            that it has been applied. */
        static bool waitForPreset (juce::AudioPluginInstance& instance, const juce::String& name)
        {
            std::unique_ptr<juce::XmlElement> previous;
            return ZTRunMessageLoopUntil ([&] {
                auto state = stateOf (instance);
                if (state == nullptr || state->getStringAttribute ("_presetName") != name)
                    return false;
                const bool settled = previous != nullptr && state->isEquivalentTo (previous.get(), false);
                previous = std::move (state);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
                return settled && playsAProbeNote (instance);
            });
        }

        /** Plays key 69 for a few blocks, releases it and renders until the voice is silent
            again, so the probe leaves nothing behind for the measurement. */
        static bool playsAProbeNote (juce::AudioPluginInstance& instance)
        {
            juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), blockSize);
            float loudest = 0.0f;
            for (int b = 0; b < 4; ++b)
            {
                juce::MidiBuffer midi;
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
                buffer.clear();
                instance.processBlock (buffer, midi);
                loudest = juce::jmax (loudest, buffer.getMagnitude (0, 0, blockSize));
            }

            juce::MidiBuffer release;
            release.addEvent (juce::MidiMessage::noteOff (1, 69), 0);
            for (int b = 0; b < 1000; ++b)
            {
                buffer.clear();
                instance.processBlock (buffer, release);
                release.clear();
                if (buffer.getMagnitude (0, 0, blockSize) == 0.0f && buffer.getMagnitude (1, 0, blockSize) == 0.0f)
                    break;
            }
            return loudest > 0.0f;
        }

        /** A new instance given a host's state, once it has loaded the preset. */
        std::unique_ptr<juce::AudioPluginInstance> instanceFrom (const juce::MemoryBlock& hostState)
        {
            auto instance = createInstance();
            if (instance == nullptr)
                return nullptr;
            instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
            if (! waitForPreset (*instance, "Sine"))
            {
                ADD_FAILURE() << "The instance never loaded the state's preset";
                return nullptr;
            }
            return instance;
        }

        static juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& instance)
        {
            juce::MemoryBlock block;
            instance.getStateInformation (block);
            return block;
        }

        /** Holds key 69 and renders a second of the main output. */
        static juce::AudioBuffer<float> playNote (juce::AudioPluginInstance& instance)
        {
            const int blocks = (int) sampleRate / blockSize;
            juce::AudioBuffer<float> recorded (2, blocks * blockSize);
            juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), blockSize);
            for (int b = 0; b < blocks; ++b)
            {
                juce::MidiBuffer midi;
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
                buffer.clear();
                instance.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    recorded.copyFrom (ch, b * blockSize, buffer, ch, 0, blockSize);
            }
            return recorded;
        }

        const ZTScopedTemporaryHome home;
        const ZTScopedTempFolder samples;
        juce::VST3PluginFormat format;
        juce::PluginDescription description;
    };
}

TEST_F (ZentaroHostState, AProjectsStateLoadsIntoTheInstanceAndIntoASecondFromWhatTheFirstSaves)
{
    auto first = instanceFrom (makeProjectState());
    ASSERT_NE (first, nullptr);
    const auto saved = stateOf (*first);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (juce::File (saved->getStringAttribute ("_samplePath")), samples.get());
    ASSERT_NE (saved->getChildByName ("groups"), nullptr);

    auto second = instanceFrom (hostStateOf (*first));
    ASSERT_NE (second, nullptr);
    const auto savedAgain = stateOf (*second);
    ASSERT_NE (savedAgain, nullptr);
    EXPECT_TRUE (savedAgain->isEquivalentTo (saved.get(), false))
        << savedAgain->toString().toStdString() << "\n" << saved->toString().toStdString();
}

TEST_F (ZentaroHostState, BothInstancesPlayTheRestoredPresetAlike)
{
    auto first = instanceFrom (makeProjectState());
    ASSERT_NE (first, nullptr);
    const auto firstAudio = playNote (*first);

    // Past the attack: the sample's own sine at its own pitch, at the level the default
    // gains give it.
    const int from = blockSize * 8, length = firstAudio.getNumSamples() - from;
    const double firstLevel = ZTTestSignals::rms (firstAudio, 0, from, length);
    EXPECT_NEAR (ZTTestSignals::zeroCrossingFrequency (firstAudio, 0, from, length, sampleRate), 440.0, 1.0);
    EXPECT_GT (firstLevel, 0.1) << firstLevel;
    EXPECT_LT (firstLevel, 0.5 / std::sqrt (2.0) + 0.01) << firstLevel;

    auto second = instanceFrom (hostStateOf (*first));
    ASSERT_NE (second, nullptr);
    const auto secondAudio = playNote (*second);
    EXPECT_NEAR (ZTTestSignals::zeroCrossingFrequency (secondAudio, 0, from, length, sampleRate), 440.0, 1.0);
    EXPECT_NEAR (ZTTestSignals::rms (secondAudio, 0, from, length), firstLevel, firstLevel * 0.01);
}
