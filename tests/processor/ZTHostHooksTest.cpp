/*
 * Checks the processor through the calls a plug-in host makes: programs, saving and restoring
 * state, a save during the start-up delay, and a low-memory warning. The fixture writes a small
 * preset into a temporary folder, loads it through the file manager and runs the message loop
 * until the load has finished, because loading does not complete inside the call that starts it.
 * State is compared as XML, so a save from one processor can be checked against a save from
 * another that was given the same block.
 */
#include "processor/ZTAudioProcessor.h"

#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // The test reads the count as soon as memoryWarningReceived() returns, so the callback has to
    // arrive within that call.
    struct LowMemoryListener : ZTAudioProcessor::Listener
    {
        void presetUnloadedForLowMemory() override { ++calls; }
        int calls = 0;
    };

    class ZTHostHooksTest : public ::testing::Test
    {
    protected:
        // The short start-up delay keeps the tests quick.
        static std::unique_ptr<ZTAudioProcessor> makeProcessor()
        {
            return std::make_unique<ZTAudioProcessor> (juce::PluginHostType::AbletonLiveGeneric);
        }

        /** A preset of two zones over generated sines, in its own folder. */
        juce::File writePreset (const juce::String& name)
        {
            juce::XmlElement preset ("Zentaro");
            auto* group = preset.createNewChildElement ("groups")->createNewChildElement ("group");
            for (int i = 0; i < 2; ++i)
            {
                // The files sit beside the preset and are named by relative path, so the preset
                // only resolves from this folder. A second preset written in the same test would
                // reuse s0.wav and s1.wav.
                ZTTestSine sine;
                sine.lengthInSamples = 2205;
                writeSineFile (folder / ("s" + juce::String (i) + ".wav"), sine);
                auto* zone = group->createNewChildElement ("sample");
                zone->setAttribute ("path", "s" + juce::String (i) + ".wav");
                // Both zones span the whole keyboard, so silence on note 60 later cannot come from
                // a note outside their range.
                zone->setAttribute ("loNote", 0);
                zone->setAttribute ("hiNote", 127);
            }
            const auto file = folder / (name + ".ztpreset");
            preset.writeTo (file);
            return file;
        }

        static bool waitForPreset (ZTAudioProcessor& processor, const juce::String& name)
        {
            // All three conditions must hold in the same poll. The result is false if the loop
            // gives up first, so callers have to check it.
            auto& files = processor.getFileManager();
            return ZTRunMessageLoopUntil ([&] {
                return files.getPresetName() == name && ! files.isLoadInProgress()
                       && files.getLoadingStatus().getCode() == ZTSampleLoadingStatus::initialLoadComplete;
            });
        }

        /** A processor past its start-up delay that has loaded the preset of that name. */
        std::unique_ptr<ZTAudioProcessor> processorWithPreset (const juce::String& name)
        {
            auto processor = makeProcessor();
            const juce::URL url (writePreset (name));
            auto& files = processor->getFileManager();
            // The short-circuit keeps the order: the load is requested only once the delay is
            // over, and awaited only if the request succeeded. A failure at any step gives
            // nullptr, which callers must test before use.
            if (! ZTRunMessageLoopUntil ([&] { return processor->isPastStartupDelay(); })
                || ! files.loadPresetFromUrl (url, url, {}, false, ZTSampleLoadingStatus::contextUserAction).success
                || ! waitForPreset (*processor, name))
                return nullptr;
            return processor;
        }

        static std::unique_ptr<juce::XmlElement> stateOf (ZTAudioProcessor& processor)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            // Null when the block does not hold XML in JUCE's binary form, hence the null checks
            // in the tests.
            return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        }

        // Processors are locals of the test bodies, so they are destroyed before these two
        // directories are.
        const ZTScopedTemporaryHome home;
        const ZTScopedTempFolder folder;
    };
}

TEST_F (ZTHostHooksTest, OffersOneNamelessProgramThatDoesNotChange)
{
    auto processor = makeProcessor();
    EXPECT_EQ (processor->getName(), "Zentaro");
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    // Index 3 lies beyond the single program 0, while the rename targets the one that exists.
    // Neither call may have an effect.
    processor->setCurrentProgram (3);
    processor->changeProgramName (0, "Renamed");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_TRUE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
}

TEST_F (ZTHostHooksTest, TheSavedStateRestoresIntoAFreshProcessorAndSavesTheSameTree)
{
    auto first = processorWithPreset ("Soft");
    ASSERT_NE (first, nullptr);
    ZTRunMessageLoopUntil ([] { return false; }, 100); // the sample files' facts settle in the tree
    const auto saved = stateOf (*first);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("_presetName"), "Soft");
    // Compared as files rather than strings, so a trailing separator in the saved path makes no
    // difference.
    EXPECT_EQ (juce::File (saved->getStringAttribute ("_samplePath")), folder.get());

    // The host hands the state over during the fresh processor's start-up delay.
    juce::MemoryBlock block;
    first->getStateInformation (block);
    auto second = makeProcessor();
    second->setStateInformation (block.getData(), (int) block.getSize());
    // Shows that the state was only stored by the call above; it is applied while waitForPreset()
    // runs the message loop.
    EXPECT_FALSE (second->getFileManager().isInitialLoadDone());
    ASSERT_TRUE (waitForPreset (*second, "Soft"));
    ZTRunMessageLoopUntil ([] { return false; }, 100);

    EXPECT_EQ (second->getPresetTree().getChildWithName ("groups").getNumChildren(), 1);
    const auto savedAgain = stateOf (*second);
    ASSERT_NE (savedAgain, nullptr);
    // With false, the order of attributes counts too, so the second save must match the first in
    // order as well as in content.
    EXPECT_TRUE (savedAgain->isEquivalentTo (saved.get(), false))
        << savedAgain->toString() << "\n" << saved->toString();
}

TEST_F (ZTHostHooksTest, AStateStillWaitingForTheStartUpDelayIsWhatTheHostSavesBack)
{
    auto first = processorWithPreset ("Soft");
    ASSERT_NE (first, nullptr);
    juce::MemoryBlock given;
    first->getStateInformation (given);
    const auto givenState = juce::AudioProcessor::getXmlFromBinary (given.getData(), (int) given.getSize());

    // A project saved or duplicated right after it opened: the host asks before the state applies.
    auto second = std::make_unique<ZTAudioProcessor> (juce::PluginHostType::UnknownHost);
    // This processor is not made with makeProcessor(), whose short delay would leave little time
    // for the questions below.
    second->setStateInformation (given.getData(), (int) given.getSize());
    if (second->getFileManager().isInitialLoadDone())
        GTEST_SKIP() << "the machine was too slow to ask within the start-up delay";

    // No message loop has run since the state was handed over, so this save has to answer from the
    // waiting state.
    const auto savedAtOnce = stateOf (*second);
    ASSERT_NE (savedAtOnce, nullptr);
    EXPECT_TRUE (savedAtOnce->isEquivalentTo (givenState.get(), false)) << savedAtOnce->toString();

    std::unique_ptr<juce::XmlElement> savedOnHostThread;
    // The join blocks the message thread, so getStateInformation() must not wait for that thread
    // when called from another one; the test would hang.
    std::thread hostThread ([&] { savedOnHostThread = stateOf (*second); });
    hostThread.join();
    ASSERT_NE (savedOnHostThread, nullptr);
    EXPECT_TRUE (savedOnHostThread->isEquivalentTo (givenState.get(), false)) << savedOnHostThread->toString();

    // Once applied, the live instrument is what is saved.
    ASSERT_TRUE (waitForPreset (*second, "Soft"));
    EXPECT_EQ (stateOf (*second)->getChildByName ("groups")->getNumChildElements(), 1);
}

TEST_F (ZTHostHooksTest, ALowMemoryWarningEmptiesTheInstrumentAndTellsTheListeners)
{
    auto processor = makeProcessor();
    LowMemoryListener listener;
    processor->addListener (&listener);
    const juce::URL url (writePreset ("Soft"));
    // Unlike processorWithPreset(), this does not wait for the start-up delay before asking for
    // the load.
    ASSERT_TRUE (processor->getFileManager().loadPresetFromUrl (url, url, {}, false, ZTSampleLoadingStatus::contextUserAction).success);
    ASSERT_TRUE (waitForPreset (*processor, "Soft"));
    // Establishes that there is a group to lose; otherwise the zero counts after the warning would
    // prove nothing.
    ASSERT_EQ (processor->getPresetTree().getChildWithName ("groups").getNumChildren(), 1);

    processor->memoryWarningReceived();

    // Checked without running the message loop, so the notification and the emptying must both be
    // complete when the warning call returns.
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (processor->getPresetTree().getChildWithName ("groups").getNumChildren(), 0);
    EXPECT_EQ (processor->getInstrument().getNumGroups(), 0);
    EXPECT_FALSE (processor->getFileManager().isLoadInProgress());

    processor->setPlayConfigDetails (0, 2, 44100.0, 256);
    processor->prepareToPlay (44100.0, 256);
    // A new AudioBuffer has undefined contents, so a magnitude of zero requires processBlock() to
    // write the silence itself.
    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    // The listener was declared after the processor and is destroyed before it, so it has to leave
    // the list first.
    processor->removeListener (&listener);
}
