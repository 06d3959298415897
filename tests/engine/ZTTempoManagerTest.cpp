/*
 * Drives the tempo manager with a scripted play head and listeners that record what they are told.
 * The first tests run on one thread and cover the accepted host tempos, the samples per beat, and
 * one notification per change. The last two run a notifying thread against another that blocks in
 * a callback or edits the listener list. Recorded values are read once the notifying threads have
 * finished, because the recording itself is not synchronised.
 */
#include "engine/ZTTempoManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override { return position; }

    // Builds a new position each time, so an empty bpm means a position without a tempo, unlike an
    // empty position, which means the host reports nothing.
    void set (juce::Optional<double> bpm, bool isPlaying)
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (isPlaying);
        position = info;
    }
};

// Plain vectors without a lock: read them on the notifying thread or after joining it.
struct RecordingListener : ZTTempoManager::Listener
{
    std::vector<std::pair<float, float>> tempos;
    std::vector<bool> playStates;

    void tempoChanged (float bpm, float samplesPerBeat) override { tempos.emplace_back (bpm, samplesPerBeat); }
    void playStateChanged (bool isPlaying) override { playStates.push_back (isPlaying); }
};
} // namespace

TEST (ZTTempoManager, HostTempoOutsideItsRangeGives120)
{
    struct Case
    {
        const char* name;
        bool position;
        juce::Optional<double> hostBpm;
        float expected;
    };
    // Both ends of the range are excluded: 0 and 1000 fall back while 0.5 and 999.5 pass. NaN has
    // to fall back as well, although every ordering comparison with it is false.
    const Case cases[] {
        { "no position", false, {}, 120.0f },
        { "no tempo", true, {}, 120.0f },
        { "zero", true, 0.0, 120.0f },
        { "negative", true, -60.0, 120.0f },
        { "1000", true, 1000.0, 120.0f },
        { "above 1000", true, 4000.0, 120.0f },
        { "not a number", true, std::numeric_limits<double>::quiet_NaN(), 120.0f },
        { "just below 1000", true, 999.5, 999.5f },
        { "slow", true, 0.5, 0.5f },
        { "common", true, 93.0, 93.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZTTempoManager tempo;
        // Starts away from 120, so that a result of 120 shows the fallback was applied and is not
        // just the initial value left standing.
        tempo.setBpm (77.0f);
        FakePlayHead head;
        if (c.position)
            head.set (c.hostBpm, false);
        tempo.updateFromHost (&head);
        EXPECT_EQ (tempo.getBpm(), c.expected);
        EXPECT_FLOAT_EQ (tempo.getSecondsPerBeat(), 60.0f / c.expected);
    }

    ZTTempoManager withoutPlayHead;
    withoutPlayHead.setBpm (77.0f);
    withoutPlayHead.updateFromHost (nullptr);
    EXPECT_EQ (withoutPlayHead.getBpm(), 120.0f);
}

TEST (ZTTempoManager, TempoChangesNotifyOnceWithTheSamplesPerBeat)
{
    ZTTempoManager tempo;
    RecordingListener listener;
    tempo.addListener (&listener);
    FakePlayHead head;

    // 120 is the tempo the manager starts with, so the first block brings no change to report.
    head.set (120.0, false);
    tempo.updateFromHost (&head);
    EXPECT_TRUE (listener.tempos.empty());

    head.set (60.0, false);
    for (int block = 0; block < 5; ++block)
        tempo.updateFromHost (&head);

    ASSERT_EQ (listener.tempos.size(), 1u);
    // 60 BPM is one beat per second, 44100 samples. The fixed-tempo beat stays at 120 BPM: 44100 x
    // 60 / 120 = 22050.
    EXPECT_EQ (listener.tempos[0], std::make_pair (60.0f, 44100.0f));
    EXPECT_EQ (tempo.getSamplesPerBeat(), 44100.0f);
    EXPECT_EQ (tempo.getFixedTempoSamplesPerBeat(), 22050.0f);
    tempo.removeListener (&listener);
}

TEST (ZTTempoManager, SampleRateChangesNotifyAndMoveTheFixedTempoBeat)
{
    ZTTempoManager tempo;
    RecordingListener listener;
    tempo.addListener (&listener);

    // The rate already in use, hence no notification.
    tempo.setSampleRate (44100.0);
    EXPECT_TRUE (listener.tempos.empty());

    tempo.setSampleRate (48000.0);
    ASSERT_EQ (listener.tempos.size(), 1u);
    EXPECT_EQ (listener.tempos[0], std::make_pair (120.0f, 24000.0f));
    EXPECT_EQ (tempo.getFixedTempoSamplesPerBeat(), 24000.0f);

    tempo.setBpm (60.0f);
    EXPECT_EQ (tempo.getSamplesPerBeat(), 48000.0f);
    EXPECT_EQ (tempo.getFixedTempoSamplesPerBeat(), 24000.0f);

    tempo.notifyTempoChanged();
    // The third call comes from the explicit notification, which reports even though nothing
    // changed since the second.
    EXPECT_EQ (listener.tempos.size(), 3u);
    tempo.removeListener (&listener);
}

TEST (ZTTempoManager, PlayStateChangesNotifyOncePerChange)
{
    ZTTempoManager tempo;
    RecordingListener listener;
    tempo.addListener (&listener);
    FakePlayHead head;

    for (bool playingInBlock : { false, true, true, true, false, false, true })
    {
        head.set (120.0, playingInBlock);
        tempo.updateFromHost (&head);
    }
    // The first block repeats the initial stopped state and stays silent. The flag then changes at
    // blocks 2, 5 and 7, giving three entries for seven blocks.
    EXPECT_EQ (listener.playStates, (std::vector<bool> { true, false, true }));

    // A host that reports no position leaves the flag as it was.
    head.position = {};
    tempo.updateFromHost (&head);
    EXPECT_TRUE (tempo.isPlaying());
    EXPECT_EQ (listener.playStates.size(), 3u);
    tempo.removeListener (&listener);
}

TEST (ZTTempoManager, NotifyingNeverWaitsForAnEditOfTheListenerList)
{
    // A listener that blocks inside its callback on another thread keeps the list busy, just
    // as an edit of the list does. The audio thread meanwhile must neither wait nor lose the
    // change: it is delivered by the next block.
    ZTTempoManager tempo;
    RecordingListener recorder;

    // One promise reports that the callback has been entered, the other holds it there. The second
    // is waited on through a shared future, which can be copied into the listener.
    std::promise<void> entered, release;
    auto releaseFuture = release.get_future().share();
    struct Blocking : ZTTempoManager::Listener
    {
        std::promise<void>* entered;
        std::shared_future<void> release;
        bool once = true;
        void tempoChanged (float, float) override
        {
            // The first call blocks and later ones return at once; setting the promise a second
            // time would throw.
            if (! std::exchange (once, false))
                return;
            entered->set_value();
            release.wait();
        }
    } blocking;
    blocking.entered = &entered;
    blocking.release = releaseFuture;

    tempo.addListener (&blocking);
    tempo.addListener (&recorder);

    // The rate change notifies on this thread, so it stays inside the blocking callback until the
    // release.
    std::thread preparer ([&] { tempo.setSampleRate (48000.0); });
    entered.get_future().wait();

    // The block returns while the listener is still held: one that waited would wait until the
    // release below, so the bound only separates returning from hanging.
    FakePlayHead head;
    head.set (90.0, true);
    auto block = std::async (std::launch::async, [&] { tempo.updateFromHost (&head); });
    EXPECT_EQ (block.wait_for (std::chrono::minutes (3)), std::future_status::ready) << "the block waited for the listener";
    // The new tempo is in force at once; just its notification is put off.
    EXPECT_EQ (tempo.getBpm(), 90.0f);

    release.set_value();
    preparer.join();

    // The host reports the same values as before, so anything delivered here is the change left
    // over from the held block.
    tempo.updateFromHost (&head);
    ASSERT_FALSE (recorder.tempos.empty());
    // 48000 x 60 / 90 = 32000 samples per beat. The last entry is taken because the rate change
    // may have been recorded before it.
    EXPECT_EQ (recorder.tempos.back(), std::make_pair (90.0f, 48000.0f * 60.0f / 90.0f));
    EXPECT_EQ (recorder.playStates, std::vector<bool> { true });

    tempo.removeListener (&recorder);
    tempo.removeListener (&blocking);
}

TEST (ZTTempoManager, ListenersComeAndGoWhileTheAudioThreadNotifies)
{
    ZTTempoManager tempo;
    RecordingListener stays;
    tempo.addListener (&stays);

    struct Counting : ZTTempoManager::Listener
    {
        std::atomic<int> calls { 0 };
        void tempoChanged (float, float) override { ++calls; }
        void playStateChanged (bool) override { ++calls; }
    };

    // Removes itself from inside its own callback, on the audio thread.
    struct SelfRemoving : ZTTempoManager::Listener
    {
        ZTTempoManager* owner = nullptr;
        int calls = 0;
        void tempoChanged (float, float) override
        {
            // Counts before removing itself; a second call would mean that the removal had no
            // effect.
            ++calls;
            owner->removeListener (this);
        }
    } selfRemoving;
    selfRemoving.owner = &tempo;
    tempo.addListener (&selfRemoving);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        FakePlayHead head;
        for (int block = 0; running; ++block)
        {
            // The tempo differs in each block and the play state flips every third block, so there
            // is a notification to race with all the time.
            head.set (block % 2 == 0 ? 100.0 : 140.0, (block / 3) % 2 == 0);
            tempo.updateFromHost (&head);
        }
    });

    // Tempo-synchronised effects register and go away while presets load.
    for (int round = 0; round < 2000; ++round)
    {
        auto transient = std::make_unique<Counting>();
        tempo.addListener (transient.get());
        if (round % 7 == 0)
            std::this_thread::yield();
        // The listener is destroyed right after this returns, so no callback into it may still be
        // running or follow.
        tempo.removeListener (transient.get());
        transient.reset();
    }

    running = false;
    audio.join();

    FakePlayHead head;
    head.set (77.0, false);
    tempo.updateFromHost (&head);
    // 77 is neither of the two tempos used by the loop, so this final block has a change to report
    // whatever the last one was.
    EXPECT_EQ (stays.tempos.back().first, 77.0f);
    EXPECT_EQ (selfRemoving.calls, 1);
    tempo.removeListener (&stays);
}
