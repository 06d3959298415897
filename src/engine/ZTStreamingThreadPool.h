#pragma once

#include <juce_core/juce_core.h>

#include <semaphore.h>

#include <atomic>
#include <memory>
#include <vector>

/**
    The engine's disk-streaming pool: one thread per core, named "WavePlayers", running the
    players' chunk reads.

    addJob may be called from the audio thread: it neither locks nor allocates (a bounded lock-free
    queue and a semaphore). A job is queued at most once; adding it while it runs makes it run once
    more afterwards, so a request made while the previous run is returning is never lost.

    Waking a sleeping thread is a system call. Inside a WakeBatch (the engine holds one around each
    block) jobs are only queued, and the batch's end wakes one thread for all of them; a thread that
    takes a job while more wait wakes the next, so the batch still spreads over the threads and the
    audio thread pays one wake-up per block, not one per chunk request.

    removeJob (message thread) waits until the job is neither queued nor running; only then may the
    job be deleted. Jobs must be removed before the pool is destroyed.
*/
class ZTStreamingThreadPool
{
public:
    static constexpr const char* threadName = "WavePlayers";

    class Job
    {
    public:
        explicit Job (const juce::String& name) : jobName (name) {}
        virtual ~Job() = default;

        /** Runs on a pool thread. A job that throws has failed that run; the pool counts it and
            goes on. */
        virtual void runJob() = 0;

        const juce::String& getJobName() const noexcept { return jobName; }

        /** True once the job is being removed: runJob should return at once. */
        bool shouldExit() const noexcept { return exitRequested.load(); }

    private:
        friend class ZTStreamingThreadPool;
        enum State { idle, queued, running, runAgain };

        const juce::String jobName;
        std::atomic<int> state { idle };
        std::atomic<bool> exitRequested { false };

        JUCE_DECLARE_NON_COPYABLE (Job)
    };

    /** Threads: one per core unless told otherwise (0 makes a pool that never runs a job). At most
        maxQueuedJobs jobs can wait at once. */
    explicit ZTStreamingThreadPool (int numThreads = juce::SystemStats::getNumCpus(), int maxQueuedJobs = 4096);
    ~ZTStreamingThreadPool();

    /** Schedules the job unless it is already waiting (any thread; lock-free, allocation-free). */
    void addJob (Job* job) noexcept;

    /** While one lives, jobs added are queued without waking a thread; its end wakes one for them
        all (audio thread; lock-free, allocation-free). Batches may nest. */
    class WakeBatch
    {
    public:
        explicit WakeBatch (ZTStreamingThreadPool& p) noexcept : pool (p) { pool.holdWakes(); }
        ~WakeBatch() { pool.releaseWakes(); }

    private:
        ZTStreamingThreadPool& pool;
        JUCE_DECLARE_NON_COPYABLE (WakeBatch)
    };

    /** Waits until the job is neither queued nor running (message thread). */
    void removeJob (Job* job);

    /** Whether the job is queued or running. */
    bool contains (const Job* job) const noexcept { return job->state.load() != Job::idle; }

    int getNumThreads() const noexcept { return (int) workers.size(); }

    /** Holds every job back before it runs until unpaused (tests and benchmarks make chunks late
        this way). */
    void setPaused (bool shouldPause) noexcept { paused.store (shouldPause); }

    /** Counters for benchmarks and tests. */
    juce::int64 getJobsRun() const noexcept { return jobsRun.load(); }
    juce::int64 getJobsFailed() const noexcept { return jobsFailed.load(); }
    juce::int64 getLateChunks() const noexcept { return lateChunks.load(); }
    /** How many times a thread adding jobs woke a pool thread (the pool's own threads not counted). */
    juce::int64 getWakeUpsByCallers() const noexcept { return callerWakeUps.load(); }
    void countLateChunk() noexcept { lateChunks.fetch_add (1, std::memory_order_relaxed); }

private:
    class Worker;
    class Queue;

    void workerLoop (const juce::Thread& thread);
    void runWaitingJobs (const juce::Thread& thread) noexcept;
    void push (Job* job) noexcept;
    void enqueue (Job* job) noexcept;
    void wakeOneThread() noexcept { sem_post (&jobsWaiting); }
    void holdWakes() noexcept { batchDepth.fetch_add (1, std::memory_order_relaxed); }
    void releaseWakes() noexcept;
    void runGuarded (Job& job) noexcept;
    void finishRun (Job* job) noexcept;

    std::unique_ptr<Queue> queue;
    sem_t jobsWaiting;
    std::vector<std::unique_ptr<Worker>> workers;
    std::atomic<bool> stopping { false };
    std::atomic<bool> paused { false };
    std::atomic<juce::int64> jobsRun { 0 };
    std::atomic<juce::int64> jobsFailed { 0 };
    std::atomic<juce::int64> lateChunks { 0 };
    std::atomic<juce::int64> callerWakeUps { 0 };
    std::atomic<int> batchDepth { 0 };
    std::atomic<int> heldWakes { 0 };

    JUCE_DECLARE_NON_COPYABLE (ZTStreamingThreadPool)
};
