#include "foundation/TaskRunner.h"

#include "foundation/ZTLog.h"

TaskRunner::TaskRunner (const juce::String& name) : juce::Thread (name)
{
}

TaskRunner::~TaskRunner()
{
    if (! stop (destructionTimeoutMilliseconds))
        waitForThreadToExit (-1);
}

void TaskRunner::addTask (Task task)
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

bool TaskRunner::stop (int timeoutMilliseconds)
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

void TaskRunner::run()
{
    while (! shouldExit())
    {
        if (auto task = takeNextTask())
            runGuarded (task);
        else
            wait (idleWaitMilliseconds);
    }
}

bool TaskRunner::shouldExit()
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

void TaskRunner::runGuarded (const Task& task)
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

TaskRunner::Task TaskRunner::takeNextTask()
{
    const std::lock_guard<std::mutex> guard (queueLock);
    if (queue.empty())
        return {};

    auto task = std::move (queue.front());
    queue.pop_front();
    return task;
}

void TaskRunner::dropQueuedTasks()
{
    std::deque<Task> dropped;
    {
        const std::lock_guard<std::mutex> guard (queueLock);
        dropped.swap (queue);
    }
    // The tasks are destroyed here, outside the lock: their captures may do anything.
}
