/*
 * Checks the audio processor as a whole: what it renders with no instrument loaded, how long it
 * waits after its start, which steps its construction and destruction take, the state it begins
 * in, and how its listeners and online manager behave. A test creates its temporary home before
 * the processor, which finds its settings there, so the home also outlives it. Notifications from
 * the online manager and ticks of the timer arrive through the message loop, which a test must run
 * to see them.
 */
#include "processor/ZTAudioProcessor.h"

#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

TEST (ZTAudioProcessor, RendersSilenceOnTheMainOutput)
{
    const ZTScopedTemporaryHome home;
    ZTAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.applyGain (0.0f);
    // Starts at 0.5 so that zero at the end must have been written by processBlock, even with a
    // note on in the block.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 256);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    processor.processBlock (buffer, midi);

    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Main Output");
}

namespace
{
    // Records the steps through an observer that is static, so it hears every processor alive. It
    // points at this object and has to be taken off before the object goes. take() empties the
    // list, so each comparison covers one phase only.
    struct RecordedSteps
    {
        RecordedSteps() { ZTAudioProcessor::setLifecycleObserver ([this] (const juce::String& s) { steps.add (s); }); }
        ~RecordedSteps() { ZTAudioProcessor::setLifecycleObserver (nullptr); }
        juce::StringArray take() { auto taken = steps; steps.clear(); return taken; }
        juce::StringArray steps;
    };

    // The arrays are compared element by element, so a step added, dropped or moved in the
    // processor has to be changed here too.
    const juce::StringArray constructionSteps { "members", "startupDelay", "hostParameters", "settings", "launchTime",
                                                "audioFormats", "samplerListener", "instrumentTrees", "presetTreeListener", "effectChains", "fileManager",
                                                "onlineManager", "timer" };
    // The processor is marked as being destroyed first and its members go last, after the timer,
    // the online manager and sample loading have stopped.
    const juce::StringArray destructionSteps { "beingDestroyed", "timerStopped", "onlineManagerShutDown",
                                               "sampleLoadingStopped", "members" };
}

TEST (ZTAudioProcessorStartup, DelayDependsOnTheHost)
{
    const ZTScopedTemporaryHome home;
    using Host = juce::PluginHostType;
    const struct { Host::HostType host; int delay; } cases[] = {
        { Host::UnknownHost, 500 }, { Host::BitwigStudio, 500 }, { Host::Reaper, 500 },
        { Host::AbletonLive6, 200 }, { Host::AbletonLive11, 200 }, { Host::AbletonLiveGeneric, 200 },
    };
    for (auto& c : cases)
    {
        ZTAudioProcessor processor (c.host);
        const auto launch = processor.getLaunchTime();
        EXPECT_EQ (processor.getStartupDelayMs(), c.delay);
        // The delay itself is still inside the wait: with 200 ms, launch + 200 is not past and
        // launch + 201 is.
        EXPECT_FALSE (processor.isPastStartupDelayAt (launch)) << c.host;
        EXPECT_FALSE (processor.isPastStartupDelayAt (launch + (juce::uint32) c.delay)) << c.host;
        EXPECT_TRUE (processor.isPastStartupDelayAt (launch + (juce::uint32) c.delay + 1)) << c.host;
    }
}

TEST (ZTAudioProcessorStartup, DelayCountsFromConstruction)
{
    const ZTScopedTemporaryHome home;
    ZTAudioProcessor processor (juce::PluginHostType::AbletonLive10);

    // Judged at given moments after construction, so a loaded machine cannot move the verdict.
    const auto launched = processor.getLaunchTime();
    EXPECT_FALSE (processor.isPastStartupDelayAt (launched));
    EXPECT_FALSE (processor.isPastStartupDelayAt (launched + 199));
    EXPECT_TRUE (processor.isPastStartupDelayAt (launched + 201));
    EXPECT_TRUE (processor.isPastStartupDelayAt (launched + 60000));

    // A real wait of 250 ms against a delay of 200; a slow machine only makes it longer, so the
    // check holds.
    juce::Thread::sleep (250);
    EXPECT_TRUE (processor.isPastStartupDelay());
}

TEST (ZTAudioProcessorStartup, TimerStopsAtItsFirstTickAfterTheDelay)
{
    const ZTScopedTemporaryHome home;
    ZTAudioProcessor processor (juce::PluginHostType::AbletonLiveGeneric);
    EXPECT_TRUE (processor.isTimerRunning());
    EXPECT_EQ (processor.getTimerInterval(), 100);

    // However long a loaded machine takes to deliver the ticks, the first one after the delay
    // stops the timer.
    for (int wait = 0; wait < 100 && processor.isTimerRunning(); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // The loop gives up after 100 rounds of 50 ms, about 5 seconds. A timer that stopped too early
    // fails here instead.
    EXPECT_TRUE (processor.isPastStartupDelay());
    EXPECT_FALSE (processor.isTimerRunning());
}

TEST (ZTAudioProcessorLifecycle, StepsRunInOrderAlsoWithTwoProcessorsAlive)
{
    const ZTScopedTemporaryHome home;
    RecordedSteps recorded;
    auto first = std::make_unique<ZTAudioProcessor>();
    EXPECT_EQ (recorded.take(), constructionSteps);
    auto second = std::make_unique<ZTAudioProcessor>();
    EXPECT_EQ (recorded.take(), constructionSteps);

    first.reset();
    EXPECT_EQ (recorded.take(), destructionSteps);
    // The first one's destruction must leave the second one's timer and online manager alone.
    EXPECT_TRUE (second->isTimerRunning());
    EXPECT_EQ (second->getOnlineManager().getOwner(), second.get());

    second.reset();
    EXPECT_EQ (recorded.take(), destructionSteps);
}

TEST (ZTAudioProcessorLifecycle, MembersStartInTheirInitialStates)
{
    const ZTScopedTemporaryHome home;
    ZTAudioProcessor processor;
    EXPECT_EQ (processor.lastEditorSize, juce::Point<int> (812, 375));
    EXPECT_EQ (processor.lastMainScreenSize, juce::Point<int> (812, 375));
    EXPECT_EQ (processor.currentEditorView, 1);
    EXPECT_EQ (processor.getPresetTree().getType().toString(), "Zentaro");
    juce::StringArray children;
    for (const auto& child : processor.getPresetTree())
        children.add (child.getType().toString());
    EXPECT_EQ (children, juce::StringArray ({ "ui", "effects", "groups", "tags", "buses", "midi", "modulators", "noteSequences" }));
    EXPECT_FALSE (processor.getUndoManager().canUndo());
    EXPECT_FLOAT_EQ (processor.getInstrument().getVolume(), 1.0f);
    EXPECT_EQ (processor.getWaveCacheRegistry().size(), 0);
    EXPECT_GT (processor.getFormatManager().getNumKnownFormats(), 0);
    EXPECT_EQ (processor.getEngineStatus().activeVoices.load(), 0);
    EXPECT_EQ (processor.getParameters().size(), 34);
    EXPECT_FALSE (processor.getOnlineManager().isLoggedIn());
    EXPECT_EQ (processor.getOnlineManager().getTaskRunner().getThreadName(), "OnlineManager TaskRunner");
    EXPECT_FALSE (processor.isBeingDestroyed());
    EXPECT_FALSE (processor.getTempoManager().isPlaying());
    EXPECT_FLOAT_EQ (processor.getTempoManager().getBpm(), 120.0f);
    // At 120 BPM a beat lasts 0.5 s, so 22050 samples mean a rate of 44100 Hz before prepareToPlay
    // has given one.
    EXPECT_FLOAT_EQ (processor.getTempoManager().getSamplesPerBeat(), 22050.0f);
    EXPECT_FALSE (processor.getTuningState().isCustomTuning());
    EXPECT_FLOAT_EQ (processor.getTuningState().getA4Frequency(), 440.0f);
}

TEST (ZTAudioProcessorListeners, ListenerRemovedDuringANotificationIsNotCalled)
{
    const ZTScopedTemporaryHome home;
    struct Counting : ZTAudioProcessor::Listener
    {
        std::function<void()> onLowMemory;
        int lowMemory = 0, midiLearn = 0;
        void presetUnloadedForLowMemory() override { ++lowMemory; if (onLowMemory) onLowMemory(); }
        void midiLearnStateChanged() override { ++midiLearn; }
    };

    ZTAudioProcessor processor;
    Counting first, second;
    processor.addListener (&first);
    processor.addListener (&second);
    // Removes the second listener while the first is being told, so the second must be skipped in
    // the notification already under way.
    first.onLowMemory = [&] { processor.removeListener (&second); };

    processor.notifyPresetUnloadedForLowMemory();
    processor.notifyMidiLearnStateChanged();
    EXPECT_EQ (first.lowMemory, 1);
    EXPECT_EQ (second.lowMemory, 0);
    EXPECT_EQ (first.midiLearn, 1);
    EXPECT_EQ (second.midiLearn, 0);

    // Registration order: the first one registered hears first.
    processor.addListener (&second);
    juce::Array<Counting*> heard;
    first.onLowMemory = [&] { heard.add (&first); };
    second.onLowMemory = [&] { heard.add (&second); };
    processor.notifyPresetUnloadedForLowMemory();
    EXPECT_EQ (heard, juce::Array<Counting*> (&first, &second));
    // The listeners are declared after the processor and die before it, so they must be taken off
    // first.
    processor.removeListener (&second);
    processor.removeListener (&first);
}

TEST (ZTAudioProcessorOnline, WithoutAStoredLoginNobodyIsLoggedInAndShutDownLetsGoOfTheProcessor)
{
    const ZTScopedTemporaryHome home;
    struct Heard : ZTOnlineManager::Listener
    {
        int logouts = 0, logins = 0, failures = 0;
        void loggedOut() override { ++logouts; }
        void loggedIn() override { ++logins; }
        void requestFailed (const juce::String&) override { ++failures; }
    } heard;

    ZTAudioProcessor processor;
    auto& online = processor.getOnlineManager();
    online.addListener (&heard);
    online.restoreSession();
    // No store address is set up: the catalog request fails without leaving the machine.
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return heard.failures == 1; }));
    EXPECT_EQ (heard.logins, 0);
    EXPECT_FALSE (online.isLoggedIn());

    online.registerDeviceToken ("  ");
    EXPECT_TRUE (online.getDeviceToken().isEmpty());
    online.registerDeviceToken ("token-1");
    EXPECT_EQ (online.getDeviceToken(), "token-1");

    online.shutDown();
    EXPECT_EQ (online.getOwner(), nullptr);
    // After shutDown a restore does nothing: the 50 ms of message loop would deliver a second
    // failure if a request had been made. Shutting down is not a logout either, so logouts stays
    // 0.
    online.restoreSession();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (heard.failures, 1);
    EXPECT_EQ (heard.logouts, 0);
    online.removeListener (&heard);
}

TEST (ZTAudioProcessorOnline, DestroyingTheProcessorMidRequestClosesItAndHearsNothingLater)
{
    const ZTScopedTemporaryHome home;

    // A store on this machine that takes the connection and never answers.
    juce::StreamingSocket store;
    ASSERT_TRUE (store.createListener (0, "127.0.0.1"));
    {
        // The block ends before the processor is built, so the address is on disk and this
        // settings object is gone when the processor reads the file.
        ZTSettingsFiles settings ("Zentaro.xml");
        settings.getUserSettings()->setValue ("storeAddress", "http://127.0.0.1:" + juce::String (store.getBoundPort()) + "/store");
        ASSERT_TRUE (settings.getUserSettings()->saveIfNeeded());
    }

    struct Heard : ZTOnlineManager::Listener
    {
        int calls = 0;
        void loggedIn() override { ++calls; }
        void loginFailed (const juce::String&) override { ++calls; }
    } heard;

    auto processor = std::make_unique<ZTAudioProcessor>();
    processor->getOnlineManager().addListener (&heard);
    processor->getOnlineManager().login ("user@example.com", "secret");
    // Accepting the connection shows that the login is under way before the processor is
    // destroyed.
    std::unique_ptr<juce::StreamingSocket> connection (store.waitForNextConnection());
    ASSERT_NE (connection, nullptr);

    processor.reset();

    // The request's stream was closed on the way: the store sees the connection end.
    char byte = 0;
    int got = 1;
    // Reads away the bytes of the login request until a read returns 0, the sign of a closed
    // connection. A wait of 10 seconds without news ends the loop with got still 1, which fails
    // the check.
    while (got > 0 && connection->waitUntilReady (true, 10000) == 1)
        got = connection->read (&byte, 1, false);
    EXPECT_EQ (got, 0);
    // Gives a callback posted before the end its chance to arrive; heard outlives the processor,
    // so a late call would be counted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (heard.calls, 0);
}
