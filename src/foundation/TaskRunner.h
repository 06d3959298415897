#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

/**
    A worker thread with a first-in first-out queue of tasks: tasks run one after the other, in
    the order they were added, on the runner's own thread. The first task starts the thread; an
    idle runner sleeps, waking at once for a new task and once a second to look for a stop.

    Stopping drops the tasks still waiting, unrun, and lets the running task finish: a thread is
    never killed, because a task cut off half way could hold locks or leave data torn. When the
    running task outlasts the stop's time-out, the stop reports it (its result and the log) and
    the thread is left to finish that task and end by itself. A task added after a stop starts
    the runner again.

    Destruction waits as a stop does. A runner made with `WhenStalled::letGo` then returns even
    while its task is still running: the thread lives on by itself, finishes that task and ends.
    Only an owner whose tasks hold everything they use (shared state, copies, never the owner)
    may ask for that; the others wait as long as their task needs.

    A task that throws fails alone: the exception is logged and the next task runs.

    `addTask` and `stop` may be called from any thread, a running task included (a task may add
    tasks to its own runner; they run after it). Never from the audio thread: adding allocates.
*/
class TaskRunner
{
public:
    using Task = std::function<void()>;

    static constexpr int idleWaitMilliseconds = 1000;
    static constexpr int destructionTimeoutMilliseconds = 5000;

    /** What destruction does with a task still running after its time-out. */
    enum class WhenStalled
    {
        waitForIt, // the task works on its owner, which must outlive it
        letGo      // the task owns what it uses: the thread finishes it alone
    };

    /** A runner whose thread has this name (it may be empty); the thread is not started. */
    explicit TaskRunner (const juce::String& name, WhenStalled whenStalled = WhenStalled::waitForIt);

    /** Stops as `stop` does with `destructionTimeoutMilliseconds`; then waits as long as the
        running task needs, or lets it go (see `WhenStalled`). */
    virtual ~TaskRunner();

    /** Appends the task and starts or wakes the thread. */
    void addTask (Task task);

    /**
        Drops the waiting tasks unrun and waits up to the time-out for the running one. Returns
        true when the thread has ended; false (and a logged warning) when the task is still
        running, in which case the thread ends after it by itself.
    */
    bool stop (int timeoutMilliseconds);

    /** True while the thread is alive (running a task, idle, or finishing after a stop). */
    bool isRunning() const;

    juce::String getThreadName() const;

private:
    class Worker;

    std::unique_ptr<Worker> worker;
    WhenStalled whenStalled;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskRunner)
};
