// A host drives the instrument from its own threads: automation reaches the sound in the block
// it is sent for, with no message loop between (an export renders many times faster than the
// message thread's timers), and a restored state shows in the parameters the moment the host
// has given it, although its preset loads later.
#include "processor/ZTAudioProcessor.h"

#include "foundation/ZTIdentifiers.h"
#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** An instance that has loaded a preset of one looped 441 Hz sine over the whole keyboard, with
    a first tab of two knobs, and a volume and tuning of its own. */
class LoadedInstance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZTTestSine sine;
        sine.lengthInSamples = 44100;
        sine.loopStart = 0;
        sine.loopEnd = 44099;
        ASSERT_TRUE (writeSineFile (samples / "Sine.wav", sine).existsAsFile());

        auto document = juce::parseXML ("<Zentaro _samplePath=\"" + samples.get().getFullPathName() + "\">"
                                        + presetElements() + "</Zentaro>");
        processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        ASSERT_TRUE (processor.getFileManager().loadStateFromXML (document, {}, {}, {}, "Sine", samples.get().getFullPathName(), 3));
        ASSERT_TRUE (ZTRunMessageLoopUntil ([this] { return ! processor.getFileManager().isInstrumentOnItsWay(); }));
    }

    /** The preset's groups and user interface. */
    virtual juce::String presetElements() const
    {
        return "<groups volume=\"-6dB\" globalTuning=\"2\"><group attack=\"0\" sustain=\"1\" release=\"0.01\">"
               "<sample path=\"Sine.wav\" rootNote=\"60\" loNote=\"0\" hiNote=\"127\"/></group></groups>"
               "<ui><tab><labeledKnob label=\"Cutoff\" minValue=\"0\" maxValue=\"10\" value=\"3\"/>"
               "<labeledKnob label=\"Steps\" valueType=\"integer\" minValue=\"1\" maxValue=\"8\" value=\"5\"/></tab></ui>";
    }

    juce::AudioProcessorParameter& parameter (int index) { return *processor.getParameters()[index]; }

    std::vector<float> parameterValues()
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());
        return values;
    }

    const ZTScopedTemporaryHome home;
    const ZTScopedTempFolder samples;
    ZTAudioProcessor processor;
};

/** Renders blocks on a thread of its own, as a host's audio or export thread does, holding
    key 60 from the first; before block changeAt it sets the parameter to the normalised value.
    The message thread waits meanwhile, as it cannot keep up with an export, or runs its loop,
    as it does in a host. */
juce::AudioBuffer<float> renderWithAChange (ZTAudioProcessor& processor, int numBlocks, int changeAt,
                                            int parameterIndex, float normalisedValue, bool messageLoopRuns = false)
{
    juce::AudioBuffer<float> recorded (1, numBlocks * blockSize);
    std::atomic<bool> done { false };
    std::thread host ([&] {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        for (int b = 0; b < numBlocks; ++b)
        {
            if (b == changeAt)
                processor.getParameters()[parameterIndex]->setValueNotifyingHost (normalisedValue);
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
            processor.processBlock (buffer, midi);
            recorded.copyFrom (0, b * blockSize, buffer, 0, 0, blockSize);
        }
        done = true;
    });
    if (messageLoopRuns)
    {
        EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return done.load(); }));
    }
    host.join();
    return recorded;
}

double blockRms (const juce::AudioBuffer<float>& audio, int block)
{
    return ZTTestSignals::rms (audio, 0, block * blockSize, blockSize);
}

double blocksFrequency (const juce::AudioBuffer<float>& audio, int fromBlock, int numBlocks)
{
    return ZTTestSignals::zeroCrossingFrequency (audio, 0, fromBlock * blockSize, numBlocks * blockSize, sampleRate);
}
} // namespace

TEST_F (LoadedInstance, MainVolumeAutomationSoundsInTheBlockItIsSentFor)
{
    constexpr int changeAt = 20;
    // Main volume from -6 dB to -18 dB: a quarter of the level.
    const auto heard = renderWithAChange (processor, 30, changeAt, ZTHostParameters::mainVolumeIndex,
                                          (float) (juce::Decibels::decibelsToGain (-18.0) / 4.0));
    const auto before = blockRms (heard, changeAt - 2);
    ASSERT_GT (before, 0.01);
    EXPECT_NEAR (blockRms (heard, changeAt + 1) / before, 0.25, 0.02);
    EXPECT_NEAR (blockRms (heard, changeAt + 8) / before, 0.25, 0.02);
}

TEST_F (LoadedInstance, MainTuningAutomationSoundsInTheBlockItIsSentFor)
{
    constexpr int changeAt = 20;
    // From +2 to +14 semitones: the held key's pitch doubles.
    const auto heard = renderWithAChange (processor, 40, changeAt, ZTHostParameters::mainTuningIndex, (14.0f + 36.0f) / 72.0f);
    const auto before = blocksFrequency (heard, changeAt - 10, 8);
    ASSERT_NEAR (before, 441.0 * std::pow (2.0, 2.0 / 12.0), 2.0);
    EXPECT_NEAR (blocksFrequency (heard, changeAt + 1, 8), 2.0 * before, 4.0);
}

namespace
{
/** Where a host gives the state back: to the instance it came from, long past its start-up, or
    to a fresh one during its start-up delay (a project that opens). */
struct Restore
{
    const char* name;
    bool intoAFreshInstance;
};

void PrintTo (const Restore& restore, std::ostream* os) { *os << restore.name; }

class RestoredParameters : public LoadedInstance, public ::testing::WithParamInterface<Restore> {};
} // namespace

TEST_P (RestoredParameters, ShowTheStatesValuesAsSoonAsTheHostHasGivenIt)
{
    const auto saved = parameterValues();
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // The host moves every parameter away from the saved values first.
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (p->getValue() < 0.5f ? 0.9f : 0.1f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    std::unique_ptr<ZTAudioProcessor> fresh;
    if (GetParam().intoAFreshInstance)
        fresh = std::make_unique<ZTAudioProcessor>();
    auto& restoring = fresh != nullptr ? *fresh : processor;

    // The host gives the state on a thread of its own and reads the values back at once.
    std::vector<float> readBack;
    std::thread host ([&] {
        restoring.setStateInformation (state.getData(), (int) state.getSize());
        for (auto* p : restoring.getParameters())
            readBack.push_back (p->getValue());
    });
    host.join();

    ASSERT_EQ (readBack.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_NEAR (readBack[i], saved[i], 1.0e-5f) << restoring.getParameters()[(int) i]->getName (100) << " (" << i << ")";

    // Once the preset has loaded they stay there.
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return ! restoring.getFileManager().isInstrumentOnItsWay(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_NEAR (restoring.getParameters()[(int) i]->getValue(), saved[i], 1.0e-5f) << "after the load (" << i << ")";
}

INSTANTIATE_TEST_SUITE_P (Hosts, RestoredParameters,
                          ::testing::Values (Restore { "IntoTheSameInstance", false }, Restore { "IntoAFreshInstance", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
/** How a host renders offline: it says so (the framework's non-real-time flag), or it only
    sends its blocks many times faster than they play. */
struct OfflineRender
{
    const char* name;
    bool declared;
};

void PrintTo (const OfflineRender& render, std::ostream* os) { *os << render.name; }

/** The first knob of the tab, host parameter param000, sets the cutoff of a low-pass filter on
    the group: 18 kHz at 1, 60 Hz at 0. */
class KnobAutomationOffline : public LoadedInstance, public ::testing::WithParamInterface<OfflineRender>
{
protected:
    juce::String presetElements() const override
    {
        return "<groups><group attack=\"0\" sustain=\"1\" release=\"0.01\">"
               "<effects><effect type=\"lowpass\" frequency=\"18000\" resonance=\"0.7\"/></effects>"
               "<sample path=\"Sine.wav\" rootNote=\"60\" loNote=\"0\" hiNote=\"127\"/></group></groups>"
               "<ui><tab><labeledKnob label=\"Cutoff\" minValue=\"0\" maxValue=\"1\" value=\"1\">"
               "<binding level=\"group\" type=\"effect\" parameter=\"FX_FILTER_FREQUENCY\" groupIndex=\"0\" effectIndex=\"0\""
               " translation=\"table\" translationTable=\"0,60;1,18000\"/></labeledKnob></tab></ui>";
    }
};

} // namespace

TEST_P (KnobAutomationOffline, SoundsInTheBlockItIsSentFor)
{
    // Past the stretch by which a render is found to run ahead of time.
    constexpr int changeAt = 60;
    processor.setNonRealtime (GetParam().declared);
    const auto heard = renderWithAChange (processor, changeAt + 10, changeAt, 2, 0.0f, true);
    const auto before = blockRms (heard, changeAt - 2);
    ASSERT_GT (before, 0.01);
    // 441 Hz through a low-pass at 60 Hz: a small part of the level, from the block of the change.
    EXPECT_LT (blockRms (heard, changeAt + 1) / before, 0.2);
    EXPECT_LT (blockRms (heard, changeAt + 8) / before, 0.1);
}

INSTANTIATE_TEST_SUITE_P (Hosts, KnobAutomationOffline,
                          ::testing::Values (OfflineRender { "DeclaredOffline", true }, OfflineRender { "FasterThanItPlays", false }),
                          [] (const auto& info) { return std::string (info.param.name); });
