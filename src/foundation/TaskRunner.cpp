#include "foundation/TaskRunner.h"

#include "foundation/ZTLog.h"

#include <algorithm>
#include <vector>

// The thread and its queue. It lives apart from the runner so that a runner told to let a
// stalled task go can return while the thread still runs: the worker then goes to the workers
// that are let go, and is deleted once its thread has ended.
class TaskRunner::Worker : public juce::Thread
{
public:
    explicit Worker (const juce::String& name) : juce::Thread (name) {}

    void addTask (Task task)
    {
        const std::lock_guard<std::mutex> start (startLock);
        {
            const std::lock_guard<std::mutex> guard (queueLock);
            queue.push_back (std::move (task));
        }

        if (! threadActive)
        {
            // A thread that has decided to end may still be in its last instructions.
            waitForThreadToExit (-1);
            threadActive = true;
            exitRequested = false;
            startThread (juce::Thread::Priority::low);
        }
        else
        {
            // Still alive, perhaps finishing a task after a stop: it carries on with the new one.
            exitRequested = false;
        }

        notify();
    }

    bool stop (int timeoutMilliseconds)
    {
        exitRequested = true;
        notify();
        dropQueuedTasks();

        if (juce::Thread::getCurrentThreadId() == getThreadId())
            return false; // a task stopping its own runner: the thread ends when the task returns

        if (waitForThreadToExit (timeoutMilliseconds))
            return true;

        ZTLog::getInstance()->logWarning ("TaskRunner::stop(): the task of \"" + getThreadName()
                                          + "\" is still running after " + juce::String (timeoutMilliseconds)
                                          + " ms; it is left to finish");
        return false;
    }

    /** True between a stop and the next task added. */
    bool isStopping() const noexcept { return exitRequested.load(); }

private:
    void run() override
    {
        while (! shouldExit())
        {
            if (auto task = takeNextTask())
                runGuarded (task);
            else
                wait (idleWaitMilliseconds);
        }
    }

    bool shouldExit()
    {
        if (! exitRequested && ! threadShouldExit())
            return false;

        std::deque<Task> dropped; // destroyed after the lock is released
        const std::lock_guard<std::mutex> start (startLock);
        if (! exitRequested && ! threadShouldExit())
            return false; // revived by a task added meanwhile

        {
            const std::lock_guard<std::mutex> guard (queueLock);
            dropped.swap (queue);
        }
        threadActive = false;
        return true;
    }

    void runGuarded (const Task& task)
    {
        // An exception that left this thread would end the whole program: the task fails alone,
        // and the tasks after it still run.
        try
        {
            task();
        }
        catch (const std::exception& e)
        {
            ZTLog::getInstance()->logWarning ("TaskRunner: a task of \"" + getThreadName() + "\" failed: " + e.what());
        }
        catch (...)
        {
            ZTLog::getInstance()->logWarning ("TaskRunner: a task of \"" + getThreadName() + "\" failed");
        }
    }

    Task takeNextTask()
    {
        const std::lock_guard<std::mutex> guard (queueLock);
        if (queue.empty())
            return {};

        auto task = std::move (queue.front());
        queue.pop_front();
        return task;
    }

    void dropQueuedTasks()
    {
        std::deque<Task> dropped;
        {
            const std::lock_guard<std::mutex> guard (queueLock);
            dropped.swap (queue);
        }
        // The tasks are destroyed here, outside the lock: their captures may do anything.
    }

    std::mutex queueLock;
    std::deque<Task> queue;

    // Guards starting, reviving and ending the thread, so a task added while the thread ends is
    // never stranded.
    std::mutex startLock;
    bool threadActive = false;
    std::atomic<bool> exitRequested { false };
};

namespace
{
// Workers whose runner has gone while their task still ran. Each is deleted by a later visit
// once its thread has ended; the list itself is never destroyed, so a thread still running when
// the program ends is never waited for by a static destructor.
struct LetGoWorkers
{
    std::mutex lock;
    std::vector<std::unique_ptr<juce::Thread>> workers;

    void add (std::unique_ptr<juce::Thread> worker)
    {
        std::vector<std::unique_ptr<juce::Thread>> ended; // deleted outside the lock
        const std::lock_guard<std::mutex> guard (lock);
        for (auto& w : workers)
            if (! w->isThreadRunning())
                ended.push_back (std::move (w));
        workers.erase (std::remove (workers.begin(), workers.end(), nullptr), workers.end());
        workers.push_back (std::move (worker));
    }

    static LetGoWorkers& get()
    {
        static auto* list = new LetGoWorkers();
        return *list;
    }
};
} // namespace

TaskRunner::TaskRunner (const juce::String& name, WhenStalled stalled)
    : worker (std::make_unique<Worker> (name)), whenStalled (stalled)
{
}

TaskRunner::~TaskRunner()
{
    // An owner that has already stopped the runner and waited for it is not made to wait twice.
    const bool waitedAlready = whenStalled == WhenStalled::letGo && worker->isStopping() && worker->isThreadRunning();
    if (! waitedAlready && worker->stop (destructionTimeoutMilliseconds))
        return;

    if (whenStalled == WhenStalled::letGo)
        LetGoWorkers::get().add (std::move (worker));
    else
        worker->waitForThreadToExit (-1);
}

void TaskRunner::addTask (Task task)
{
    worker->addTask (std::move (task));
}

bool TaskRunner::stop (int timeoutMilliseconds)
{
    return worker->stop (timeoutMilliseconds);
}

bool TaskRunner::isRunning() const
{
    return worker->isThreadRunning();
}

juce::String TaskRunner::getThreadName() const
{
    return worker->getThreadName();
}
