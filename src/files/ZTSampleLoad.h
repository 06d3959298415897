#pragma once

#include "files/ZTFileManagerHost.h"

#include <condition_variable>
#include <mutex>
#include <vector>

/**
    One sample load: its sounds in preset order, the ones still waiting (after the load, the
    missing samples), and the opening of their files.

    The files are opened in parallel on a pool of helper threads, each sound at most once; the
    sample-loading thread then takes the results one by one in preset order, so what the load
    reports and adds to the engine is the same as when one thread opens them in turn.

    Threads: created and cancelled on the message thread, where each sound's path is read from
    the tree (the pool never reads the tree); opened on the pool; the results are
    taken and the waiting list shrunk on the sample-loading thread, and read on the message
    thread after the load. A cancelled load opens nothing more; cancel() says whether a helper
    still works on it, and the destructor waits for such a helper.
*/
class ZTSampleLoad
{
public:
    ZTSampleLoad (juce::ReferenceCountedArray<ZTSamplerSound> sounds, ZTFileManagerHost& host);
    ~ZTSampleLoad();

    /** Queues the opening of every sound on the pool. */
    void startOpening (juce::ThreadPool& pool);

    /** Waits until sound i was opened (true when its file loaded). False when the load is
        cancelled first. Sample-loading thread. */
    bool waitForSound (int index);

    /** No further sound opens; waits up to the time-out for the helpers still opening one.
        False (and logged) when one is still opening a file then, say on a stalled network
        mount: the load must then be kept, with its sounds and files, until the helper is done. */
    bool cancel (int timeoutMs);
    bool isCancelled() const noexcept { return cancelled.load(); }

    int getNumSounds() const noexcept { return sounds.size(); }
    ZTSamplerSound* getSound (int index) const noexcept { return sounds.getUnchecked (index).get(); }

    /** One more sound has been taken (loaded or not). Sample-loading thread, commit lock held. */
    void markTried() noexcept { ++numTried; }
    bool allSoundsTried() const noexcept { return numTried.load() == sounds.size(); }

    /** Whether a sound whose file has opened still waits for its file's facts (its loop, its
        window), which the message thread applies. Any thread. */
    bool areFileFactsPending() const;

    /** Applies the file facts that still wait. Message thread. */
    void applyPendingFileFacts();

    /** The sound loaded: it no longer waits. */
    void markLoaded (ZTSamplerSound* sound);
    int getNumWaiting() const;

private:
    class OpenJob;
    enum class State { pending, loaded, failed };

    void open (int index);
    bool openAndPreload (int index);
    bool removeJobsFromPool (int timeoutMs);

    const juce::ReferenceCountedArray<ZTSamplerSound> sounds;
    juce::StringArray paths; // each sound's `path`, read on the message thread
    ZTFileManagerHost& host;

    juce::ReferenceCountedArray<ZTSamplerSound, juce::CriticalSection> waiting;

    std::mutex stateLock;
    std::condition_variable stateChanged;
    std::vector<State> states;
    std::atomic<bool> cancelled { false };
    std::atomic<int> numTried { 0 };

    juce::ThreadPool* pool = nullptr;
    juce::OwnedArray<OpenJob> jobs;

    JUCE_DECLARE_NON_COPYABLE (ZTSampleLoad)
};
