// The demo library played through the plug-in deliverables as a host plays them: a fresh
// instance opens the library folder's default bundle by itself, plays a chord held by the
// sustain pedal at its pitches at every common rate and block size, with clean samples, within
// range and silent after the release; and a state saved from one instance renders alike in
// another.
#include "deliverables/ZentaroDeliverables.h"
#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

namespace
{
    const int chord[] = { 60, 64, 67 };
    constexpr juce::uint8 chordVelocity = 110;

    double frequencyOf (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

    /** When to play what: a chord, the pedal down while it sounds, the keys up, the pedal up,
        then a long stretch for the release and the reverb to die away. Times in seconds. */
    struct Performance
    {
        double pedalDown = 0.3, keysUp = 0.8, pedalUp = 1.6, end = 5.5;

        juce::MidiBuffer eventsIn (double blockStart, int numSamples, double sampleRate) const
        {
            juce::MidiBuffer midi;
            auto add = [&] (double time, const juce::MidiMessage& message) {
                const auto offset = (juce::int64) std::llround (time * sampleRate) - (juce::int64) std::llround (blockStart * sampleRate);
                if (offset >= 0 && offset < numSamples)
                    midi.addEvent (message, (int) offset);
            };
            for (auto note : chord)
            {
                add (0.0, juce::MidiMessage::noteOn (1, note, chordVelocity));
                add (keysUp, juce::MidiMessage::noteOff (1, note));
            }
            add (pedalDown, juce::MidiMessage::controllerEvent (1, 64, 127));
            add (pedalUp, juce::MidiMessage::controllerEvent (1, 64, 0));
            return midi;
        }
    };

    /** Renders the performance and keeps the main output's two channels. */
    juce::AudioBuffer<float> perform (juce::AudioPluginInstance& instance, double sampleRate, int blockSize,
                                      const Performance& performance = {})
    {
        const int total = (int) (performance.end * sampleRate);
        juce::AudioBuffer<float> recorded (2, total);
        juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), blockSize);
        for (int start = 0; start < total; start += blockSize)
        {
            const int length = std::min (blockSize, total - start);
            auto midi = performance.eventsIn (start / sampleRate, length, sampleRate);
            buffer.setSize (buffer.getNumChannels(), length, false, false, true);
            buffer.clear();
            instance.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                recorded.copyFrom (ch, start, buffer, ch, 0, length);
        }
        return recorded;
    }

    juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        instance.getStateInformation (block);
        return block;
    }

    /** Waits until the instance names its first control after the demo preset's first knob and
        its saved state has stopped changing (the sample files' facts join the preset as they
        open, and the audio stays silent until the last has loaded). */
    bool waitForDemoPreset (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock previous;
        return ZTRunMessageLoopUntil ([&] {
            if (instance.getParameters()[2]->getName (100) != "Brightness")
                return false;
            auto state = stateOf (instance);
            const bool settled = state == previous;
            previous = std::move (state);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
            return settled;
        });
    }

    /** Plays a short note until one is heard (blocks stay silent and drop their notes while
        samples still load), then renders until the note and the reverb have died away. Every
        instance that passes through here has played exactly one note. */
    bool waitUntilItSounds (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
    {
        juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), blockSize);
        auto renderBlock = [&] (const juce::MidiBuffer& midi) {
            buffer.clear();
            auto events = midi;
            instance.processBlock (buffer, events);
            return std::max (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
        };

        const bool heard = ZTRunMessageLoopUntil ([&] {
            juce::MidiBuffer probe;
            probe.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            probe.addEvent (juce::MidiMessage::noteOff (1, 60), blockSize - 1);
            return renderBlock (probe) > 0.0f;
        });

        const int blocksOfQuiet = (int) (0.5 * sampleRate / blockSize);
        int quiet = 0;
        for (int b = 0; heard && quiet < blocksOfQuiet && b < (int) (20.0 * sampleRate / blockSize); ++b)
            quiet = renderBlock ({}) < 1.0e-6f ? quiet + 1 : 0;
        return heard && quiet >= blocksOfQuiet;
    }

    struct Setting
    {
        ZentaroDeliverable deliverable;
        double sampleRate;
    };

    void PrintTo (const Setting& setting, std::ostream* os) { *os << setting.deliverable.name << " at " << setting.sampleRate << " Hz"; }

    /** A fresh HOME whose library folder holds the demo library, and the deliverable's format. */
    class DemoLibraryHost
    {
    protected:
        void setUpFor (const ZentaroDeliverable& deliverable)
        {
            const auto bundle = demoBundle();
            ASSERT_TRUE (bundle.isDirectory()) << "The demo library could not be made";
            const auto libraryFolder = home.getAppDataFolder().getChildFile ("Quenfold/Zentaro/Sample Libraries");
            ASSERT_TRUE (libraryFolder.createDirectory());
            ASSERT_TRUE (bundle.copyDirectoryTo (libraryFolder.getChildFile (bundle.getFileName())));

            format = deliverable.makeFormat();
            description = describe (deliverable, *format);
            ASSERT_NE (description, nullptr);
        }

        /** A prepared instance that has opened the demo library by itself. */
        std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize, bool waitForTheDemo = true)
        {
            juce::String error;
            auto instance = format->createInstanceFromDescription (*description, sampleRate, blockSize, error);
            EXPECT_NE (instance, nullptr) << error;
            if (instance == nullptr)
                return nullptr;
            instance->prepareToPlay (sampleRate, blockSize);
            if (waitForTheDemo && ! (waitForDemoPreset (*instance) && waitUntilItSounds (*instance, sampleRate, blockSize)))
            {
                ADD_FAILURE() << "The instance never opened and played the demo library";
                return nullptr;
            }
            return instance;
        }

        const ZTScopedTemporaryHome home;
        std::unique_ptr<juce::AudioPluginFormat> format;
        std::unique_ptr<juce::PluginDescription> description;
    };

    class ZentaroDemoLibrary : public ::testing::TestWithParam<Setting>, protected DemoLibraryHost
    {
    protected:
        void SetUp() override { setUpFor (GetParam().deliverable); }
    };

    class ZentaroDemoLibraryState : public ::testing::TestWithParam<ZentaroDeliverable>, protected DemoLibraryHost
    {
    protected:
        void SetUp() override { setUpFor (GetParam()); }
    };

    void expectTheChordPlaysCleanly (const juce::AudioBuffer<float>& audio, double sampleRate, const Performance& performance)
    {
        const auto faults = ZTTestSignals::findSampleFaults (audio, 2);
        EXPECT_EQ (faults.nonFinite, 0);
        EXPECT_EQ (faults.subnormal, 0);
        EXPECT_LE (faults.peak, 1.0f);
        EXPECT_GT (faults.peak, 0.05f);

        // Each key of the chord at its own pitch, clearly above a quarter tone either side.
        const int from = (int) (0.15 * sampleRate), length = (int) (0.5 * sampleRate);
        for (auto note : chord)
        {
            const auto level = ZTTestSignals::toneAmplitude (audio, 0, from, length, frequencyOf (note), sampleRate);
            EXPECT_GT (level, 0.01) << "note " << note;
            for (auto offset : { -0.5, 0.5 })
                EXPECT_GT (level, 10.0 * ZTTestSignals::toneAmplitude (audio, 0, from, length, frequencyOf (note + offset), sampleRate))
                    << "note " << note << " against " << offset << " semitones off";
        }

        // The pedal holds the chord after its keys came up ...
        const int held = (int) ((performance.keysUp + 0.3) * sampleRate);
        EXPECT_GT (ZTTestSignals::toneAmplitude (audio, 0, held, length, frequencyOf (chord[0]), sampleRate), 0.002);

        // ... and after the pedal the release and the reverb die away into silence.
        const int tail = (int) (0.25 * sampleRate);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (audio.getMagnitude (ch, audio.getNumSamples() - tail, tail), 1.0e-3f) << "channel " << ch;
    }

    std::vector<Setting> settings()
    {
        std::vector<Setting> all;
        for (const auto& deliverable : zentaroDeliverables())
            for (auto rate : { 44100.0, 48000.0, 96000.0 })
                all.push_back ({ deliverable, rate });
        return all;
    }
}

TEST_P (ZentaroDemoLibrary, OpensByItselfAndPlaysAChordAtEveryBlockSize)
{
    const auto sampleRate = GetParam().sampleRate;
    auto instance = createInstance (sampleRate, 512);
    ASSERT_NE (instance, nullptr);

    const Performance performance;
    for (int blockSize : { 32, 64, 256, 500, 512, 1024, 4096 })
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));
        instance->releaseResources();
        instance->prepareToPlay (sampleRate, blockSize);
        expectTheChordPlaysCleanly (perform (*instance, sampleRate, blockSize, performance), sampleRate, performance);
    }
    instance->releaseResources();
}

TEST_P (ZentaroDemoLibraryState, AStateSavedFromOneInstanceRendersAlikeInAnother)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    auto first = createInstance (sampleRate, blockSize);
    ASSERT_NE (first, nullptr);

    // A darker filter than the preset's own, so only the saved state sounds like the first.
    auto& brightness = *first->getParameters()[2];
    brightness.setValueNotifyingHost (0.2f);
    ASSERT_TRUE (waitForDemoPreset (*first));

    // The host gives its state during the start-up delay, so the second instance opens the
    // saved preset and never the default bundle.
    auto second = createInstance (sampleRate, blockSize, false);
    ASSERT_NE (second, nullptr);
    const auto saved = stateOf (*first);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (waitForDemoPreset (*second));
    ASSERT_TRUE (waitUntilItSounds (*second, sampleRate, blockSize)); // its round robins where the first's are
    EXPECT_NEAR (second->getParameters()[2]->getValue(), 0.2f, 1.0e-4f);

    const auto heardFirst = perform (*first, sampleRate, blockSize);
    const auto heardSecond = perform (*second, sampleRate, blockSize);
    int loudBlocks = 0;
    for (int start = 0; start + blockSize <= heardFirst.getNumSamples(); start += blockSize)
    {
        const auto a = ZTTestSignals::rms (heardFirst, 0, start, blockSize);
        const auto b = ZTTestSignals::rms (heardSecond, 0, start, blockSize);
        ASSERT_NEAR (a, b, 1.0e-4 + 1.0e-3 * a) << "block at " << start;
        loudBlocks += a > 0.01 ? 1 : 0;
    }
    EXPECT_GT (loudBlocks, 10);
    first->releaseResources();
    second->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (FormatsAndRates, ZentaroDemoLibrary, ::testing::ValuesIn (settings()),
                          [] (const auto& info) {
                              return std::string (info.param.deliverable.name) + "_" + std::to_string ((int) info.param.sampleRate);
                          });

INSTANTIATE_TEST_SUITE_P (Formats, ZentaroDemoLibraryState, ::testing::ValuesIn (zentaroDeliverables()),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
    /** An instance as a host's export starts it: set to render offline before its first block,
        and rendering at once, with no message loop between. */
    class ZentaroOfflineRender : public ::testing::TestWithParam<ZentaroDeliverable>, protected DemoLibraryHost
    {
    protected:
        void SetUp() override { setUpFor (GetParam()); }

        std::unique_ptr<juce::AudioPluginInstance> createOfflineInstance (double sampleRate, int blockSize)
        {
            juce::String error;
            auto instance = format->createInstanceFromDescription (*description, sampleRate, blockSize, error);
            EXPECT_NE (instance, nullptr) << error;
            if (instance != nullptr)
            {
                instance->setNonRealtime (true);
                instance->prepareToPlay (sampleRate, blockSize);
            }
            return instance;
        }

        static double levelOfTheFirstChord (const juce::AudioBuffer<float>& audio, double sampleRate)
        {
            return ZTTestSignals::rms (audio, 0, 0, (int) (0.5 * sampleRate));
        }
    };
}

TEST_P (ZentaroOfflineRender, AFreshInstanceRendersItsFirstChord)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    auto instance = createOfflineInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);

    // The default bundle opens for the first block, not half a second later.
    const Performance performance;
    const auto heard = perform (*instance, sampleRate, blockSize, performance);
    EXPECT_GT (levelOfTheFirstChord (heard, sampleRate), 0.01);
    expectTheChordPlaysCleanly (heard, sampleRate, performance);
    instance->releaseResources();
}

TEST_P (ZentaroOfflineRender, AProjectRestoredForAnExportRendersItsFirstChordAsSaved)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    auto first = createInstance (sampleRate, blockSize);
    ASSERT_NE (first, nullptr);
    const auto saved = stateOf (*first);
    const auto heardLive = perform (*first, sampleRate, blockSize);

    // The host restores the project and exports it at once, during the start-up delay.
    auto exporting = createOfflineInstance (sampleRate, blockSize);
    ASSERT_NE (exporting, nullptr);
    exporting->setStateInformation (saved.getData(), (int) saved.getSize());
    const auto heardOffline = perform (*exporting, sampleRate, blockSize);

    const auto live = levelOfTheFirstChord (heardLive, sampleRate);
    EXPECT_GT (live, 0.01);
    EXPECT_NEAR (levelOfTheFirstChord (heardOffline, sampleRate), live, 0.1 * live);
    first->releaseResources();
    exporting->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, ZentaroOfflineRender, ::testing::ValuesIn (zentaroDeliverables()),
                          [] (const auto& info) { return std::string (info.param.name); });
