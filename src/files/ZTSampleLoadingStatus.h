#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <deque>
#include <vector>

/**
    How the current preset load is going: its code, the sample counters and progress, the
    per-sample result lines that the loading dialog drains, the verification flags and the
    load-in-progress mark.

    Threads:
    - The message thread starts loads, resets and verifies.
    - The sample-loading thread advances the counters and progress and appends result lines
      while a load runs; the user interface reads counters and progress on its timers (single
      atomic numbers, so a reader may see values of different moments).
    - The audio thread reads only isLoadInProgress(), once per block: while it is set, the block
      renders silence and touches nothing of the preset.
    - The result lines are guarded by their own lock (never taken by the audio thread).
*/
class ZTSampleLoadingStatus
{
public:
    enum Code : int
    {
        documentRejected = 0,
        loadBegun = 1,
        presetFileFailed = 5,
        samplesLoading = 11,
        initialLoadComplete = 12
    };

    /** How a load was started: 1 none, 2 automatic, 3 a user action, 4 the command line. */
    enum LoadContext : int
    {
        contextNone = 1,
        contextAutomatic = 2,
        contextUserAction = 3,
        contextCommandLine = 4
    };

    struct Entry
    {
        juce::String text;
        bool isError = false;

        bool operator== (const Entry& other) const { return text == other.text && isError == other.isError; }
    };

    ZTSampleLoadingStatus();

    /** Back to idle: every flag, counter and line cleared, context 1. */
    void reset();

    void clearMessages();
    void push (Entry entry);

    /** Takes every pending line, oldest first (the loading dialog's drain). */
    std::deque<Entry> drainMessages();

    /** A copy of the pending lines, oldest first. */
    std::deque<Entry> getMessages() const;

    /** The lines a reader has not seen yet, without taking them: each reader keeps its own
        place, so a second reader (a dialog built again with a new editor) still sees the whole
        load. `generation` changes whenever the list is cleared. */
    struct Unread
    {
        std::vector<Entry> entries;
        juce::uint64 generation = 0;
        size_t end = 0; // the place to read from next time
    };

    /** The lines from `from` on when `generation` is the list's current one, else every line. */
    Unread readMessagesSince (juce::uint64 generation, size_t from) const;

    /** One sound of the current load has loaded: logged, counted and reported as ": OK". */
    void onSampleLoaded (const juce::String& name);

    /** The load has ended: code 12, progress 1, audio resumes, verification may run again. */
    void onInitialLoadComplete();

    /** A loaded preset waits for verification, it has not run yet, and no load runs. */
    bool isVerificationDue() const;

    /** Starts counting a sample load of this many sounds (code 11, counters and lines cleared). */
    void beginSampleLoad (int numSounds);

    //==============================================================================
    bool isLoadInProgress() const noexcept { return loadInProgress.load (std::memory_order_seq_cst); }
    void setLoadInProgress (bool inProgress) noexcept { loadInProgress.store (inProgress, std::memory_order_seq_cst); }

    int getCode() const noexcept { return code.load(); }
    void setCode (int newCode) noexcept { code = newCode; }

    int getLoadContext() const noexcept { return loadContext.load(); }
    void setLoadContext (int context) noexcept { loadContext = context; }

    int getTotalSamples() const noexcept { return totalSamples.load(); }
    int getLoadedSamples() const noexcept { return loadedSamples.load(); }
    double getProgress() const noexcept { return progress.load(); }

    bool isVerificationPending() const { return (bool) verificationPending.getValue(); }
    void setVerificationPending (bool pending) { verificationPending = pending; }
    juce::Value& getVerificationPendingValue() noexcept { return verificationPending; }

    // The verification flags and the library location's result (message thread, except that the
    // completion of a load clears verified and verificationReported on the loading thread).
    std::atomic<bool> verified { false };
    std::atomic<bool> verificationReported { false };
    std::atomic<bool> minVersionShown { false };
    std::atomic<bool> offerMissingLibrary { false };
    std::atomic<bool> abortRequested { false };
    std::atomic<int> libraryLocationStatus { 0 };

private:
    juce::Value verificationPending { juce::var (false) };
    std::atomic<int> code { documentRejected };
    std::atomic<int> totalSamples { 0 };
    std::atomic<int> loadedSamples { 0 };
    std::atomic<double> progress { 0.0 };
    std::atomic<int> loadContext { contextNone };

    std::deque<Entry> messages;
    juce::uint64 messagesGeneration = 1; // guarded by messagesLock, like the lines
    mutable juce::CriticalSection messagesLock;

    std::atomic<bool> loadInProgress { false };

    JUCE_DECLARE_NON_COPYABLE (ZTSampleLoadingStatus)
};
