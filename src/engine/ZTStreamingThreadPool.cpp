#include "engine/ZTStreamingThreadPool.h"

#include <ctime>
#include <thread>

//==============================================================================
/** A bounded multi-producer multi-consumer queue of job pointers: each cell carries a sequence
    number that tells producers and consumers whose turn it is, so neither side locks. */
class ZTStreamingThreadPool::Queue
{
public:
    explicit Queue (int minimumCapacity)
        : capacity ((size_t) juce::nextPowerOfTwo (juce::jmax (2, minimumCapacity))), cells (capacity)
    {
        for (size_t i = 0; i < capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    bool push (Job* job) noexcept
    {
        auto position = tail.load (std::memory_order_relaxed);
        for (;;)
        {
            auto& cell = cells[position & (capacity - 1)];
            auto sequence = cell.sequence.load (std::memory_order_acquire);
            auto difference = (std::intptr_t) sequence - (std::intptr_t) position;

            if (difference == 0)
            {
                if (tail.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.job = job;
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false; // full
            }
            else
            {
                position = tail.load (std::memory_order_relaxed);
            }
        }
    }

    Job* pop() noexcept
    {
        auto position = head.load (std::memory_order_relaxed);
        for (;;)
        {
            auto& cell = cells[position & (capacity - 1)];
            auto sequence = cell.sequence.load (std::memory_order_acquire);
            auto difference = (std::intptr_t) sequence - (std::intptr_t) (position + 1);

            if (difference == 0)
            {
                if (head.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    auto* job = cell.job;
                    cell.sequence.store (position + capacity, std::memory_order_release);
                    return job;
                }
            }
            else if (difference < 0)
            {
                return nullptr; // empty
            }
            else
            {
                position = head.load (std::memory_order_relaxed);
            }
        }
    }

    /** Whether jobs may be waiting (a push half-way in counts). */
    bool mayHoldJobs() const noexcept
    {
        return tail.load (std::memory_order_relaxed) != head.load (std::memory_order_relaxed);
    }

private:
    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        Job* job = nullptr;
    };

    const size_t capacity;
    std::vector<Cell> cells;
    alignas (64) std::atomic<size_t> head { 0 };
    alignas (64) std::atomic<size_t> tail { 0 };
};

//==============================================================================
class ZTStreamingThreadPool::Worker : public juce::Thread
{
public:
    explicit Worker (ZTStreamingThreadPool& p) : juce::Thread (ZTStreamingThreadPool::threadName), pool (p) {}
    ~Worker() override { stopThread (-1); }

    void run() override { pool.workerLoop (*this); }

private:
    ZTStreamingThreadPool& pool;
};

//==============================================================================
ZTStreamingThreadPool::ZTStreamingThreadPool (int numThreads, int maxQueuedJobs)
    : queue (std::make_unique<Queue> (maxQueuedJobs))
{
    sem_init (&jobsWaiting, 0, 0);

    for (int i = 0; i < numThreads; ++i)
    {
        workers.push_back (std::make_unique<Worker> (*this));
        workers.back()->startThread (juce::Thread::Priority::high);
    }
}

ZTStreamingThreadPool::~ZTStreamingThreadPool()
{
    stopping.store (true);
    for (size_t i = 0; i < workers.size(); ++i)
        sem_post (&jobsWaiting);

    workers.clear();
    sem_destroy (&jobsWaiting);
}

void ZTStreamingThreadPool::addJob (Job* job) noexcept
{
    for (;;)
    {
        auto state = job->state.load();

        if (state == Job::queued || state == Job::runAgain)
            return;

        if (state == Job::idle && job->state.compare_exchange_weak (state, Job::queued))
        {
            enqueue (job);
            return;
        }

        if (state == Job::running && job->state.compare_exchange_weak (state, Job::runAgain))
            return;
    }
}

void ZTStreamingThreadPool::push (Job* job) noexcept
{
    // A job waits at most once, so the queue only fills when more jobs exist than it holds.
    while (! queue->push (job))
        std::this_thread::yield();
}

void ZTStreamingThreadPool::enqueue (Job* job) noexcept
{
    push (job);

    if (batchDepth.load (std::memory_order_relaxed) > 0)
    {
        heldWakes.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    callerWakeUps.fetch_add (1, std::memory_order_relaxed);
    wakeOneThread();
}

void ZTStreamingThreadPool::releaseWakes() noexcept
{
    if (batchDepth.fetch_sub (1, std::memory_order_relaxed) != 1)
        return;

    // One thread for all the jobs of the batch: it wakes the next while more wait.
    if (heldWakes.exchange (0, std::memory_order_relaxed) > 0)
    {
        callerWakeUps.fetch_add (1, std::memory_order_relaxed);
        wakeOneThread();
    }
}

void ZTStreamingThreadPool::removeJob (Job* job)
{
    job->exitRequested.store (true);

    while (job->state.load() != Job::idle)
    {
        if (workers.empty())
        {
            // Nothing will ever run it: take it out of the queue here.
            if (auto* waiting = queue->pop())
                waiting->state.store (Job::idle);
            continue;
        }
        std::this_thread::yield();
    }

    job->exitRequested.store (false);
}

void ZTStreamingThreadPool::workerLoop (const juce::Thread& thread)
{
    while (! thread.threadShouldExit() && ! stopping.load())
    {
        timespec deadline {};
        clock_gettime (CLOCK_REALTIME, &deadline);
        deadline.tv_nsec += 100 * 1000 * 1000;
        if (deadline.tv_nsec >= 1000 * 1000 * 1000)
        {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000 * 1000 * 1000;
        }

        // Woken or not, the queue is looked at: a job another thread added just as a batch ended
        // (its wake-up held back and not sent) is found one period later at the latest.
        sem_timedwait (&jobsWaiting, &deadline);
        runWaitingJobs (thread);
    }
}

void ZTStreamingThreadPool::runWaitingJobs (const juce::Thread& thread) noexcept
{
    while (! thread.threadShouldExit() && ! stopping.load())
    {
        auto* job = queue->pop();
        if (job == nullptr)
            return;

        // A batch of jobs wakes a single thread; each thread that takes one wakes another while
        // more wait, so they spread over the pool.
        if (queue->mayHoldJobs())
            wakeOneThread();

        while (paused.load() && ! job->shouldExit() && ! stopping.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        job->state.store (Job::running);
        if (! job->shouldExit())
            runGuarded (*job);

        jobsRun.fetch_add (1, std::memory_order_relaxed);
        finishRun (job);
    }
}

void ZTStreamingThreadPool::runGuarded (Job& job) noexcept
{
    // An exception that left a pool thread would end the whole program.
    try
    {
        job.runJob();
    }
    catch (...)
    {
        jobsFailed.fetch_add (1, std::memory_order_relaxed);
    }
}

void ZTStreamingThreadPool::finishRun (Job* job) noexcept
{
    auto expected = (int) Job::running;
    if (job->state.compare_exchange_strong (expected, Job::idle))
        return;

    // Added again while it ran: it runs once more, unless it is being removed.
    if (job->shouldExit())
    {
        job->state.store (Job::idle);
        return;
    }

    // This thread looks at the queue again next, so the run to come needs no wake-up.
    job->state.store (Job::queued);
    push (job);
}
