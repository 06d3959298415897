/*
 * Drives a TaskRunner from outside and checks what it promises about order, threads, stopping and
 * failing tasks. Tasks go into a queue and run one after another on a thread that starts with the
 * first task. A Gate holds a task in the middle of its run, so that a stop or a destruction meets
 * one running task and a filled queue. DestructionCounter shows when a dropped task is really
 * gone, and drain adds a marker task to learn that everything queued earlier is done.
 */
#include "foundation/TaskRunner.h"

#include "foundation/ZTLog.h"
#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace
{
/** Counts its own destruction, so a test can see a dropped task's callable go. */
struct DestructionCounter
{
    explicit DestructionCounter (std::atomic<int>& c) : count (c) {}
    ~DestructionCounter() { ++count; }
    // A reference to the test's own counter, which must therefore outlive the tasks that hold this
    // object.
    std::atomic<int>& count;
};

/** Blocks a task until the test lets it go. */
struct Gate
{
    // A signal given before the other side waits is kept until a wait takes it, so neither side
    // has to arrive first.
    juce::WaitableEvent entered, released;
    void passThrough()
    {
        entered.signal();
        // The wait has a limit so that the task still ends when a failed ASSERT leaves the test
        // before the gate is opened.
        released.wait (10000);
    }
};

constexpr int generousTimeout = 10000;

bool waitUntil (const std::function<bool()>& condition)
{
    // 10000 / 5 gives 2000 rounds of 5 ms, so about ten seconds pass before the condition is given
    // up.
    for (int i = 0; i < generousTimeout / 5; ++i)
    {
        if (condition())
            return true;
        juce::Thread::sleep (5);
    }
    return condition();
}

/** Waits until the runner's queue has run everything added before this call. */
void drain (TaskRunner& runner)
{
    // The marker runs last because the queue keeps its order. A failed ASSERT leaves only this
    // function, and the calling test goes on.
    juce::WaitableEvent done;
    runner.addTask ([&] { done.signal(); });
    ASSERT_TRUE (done.wait (generousTimeout));
}
} // namespace

TEST (TaskRunner, RunsTasksInOrderOnOneNamedThread)
{
    TaskRunner runner ("Sample Loading Thread");
    EXPECT_FALSE (runner.isRunning()) << "no task, no thread";

    // These need no lock: only the runner's thread writes them, and the test reads them after
    // drain has waited for that thread.
    std::vector<int> order;
    std::vector<juce::Thread::ThreadID> threads;
    std::vector<juce::String> names;
    for (int i = 0; i < 3; ++i)
        runner.addTask ([&, i]
        {
            order.push_back (i);
            threads.push_back (juce::Thread::getCurrentThreadId());
            names.push_back (juce::Thread::getCurrentThread()->getThreadName());
        });
    drain (runner);

    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2 }));
    EXPECT_NE (threads[0], juce::Thread::getCurrentThreadId());
    EXPECT_EQ (threads[1], threads[0]);
    EXPECT_EQ (threads[2], threads[0]);
    for (const auto& name : names)
        EXPECT_EQ (name, "Sample Loading Thread");
}

TEST (TaskRunner, TaskAddedByATaskRunsAfterIt)
{
    TaskRunner runner ({});
    std::vector<juce::String> steps;
    juce::WaitableEvent done;

    runner.addTask ([&]
    {
        runner.addTask ([&] { steps.push_back ("inner"); done.signal(); });
        // Were the inner task run in place or on another thread, it would record its step during
        // this pause and come first.
        juce::Thread::sleep (20);
        steps.push_back ("outer ends");
    });

    ASSERT_TRUE (done.wait (generousTimeout));
    EXPECT_EQ (steps, (std::vector<juce::String> { "outer ends", "inner" }));
}

TEST (TaskRunner, StopLetsTheRunningTaskFinishAndDropsTheQueue)
{
    TaskRunner runner ("OnlineManager TaskRunner");
    Gate gate;
    std::atomic<bool> longTaskFinished { false };
    std::atomic<int> queuedRuns { 0 }, queuedDestroyed { 0 };

    runner.addTask ([&] { gate.passThrough(); longTaskFinished = true; });
    for (int i = 0; i < 3; ++i)
    {
        // When the round ends, the queued task holds the last reference, so the count rises
        // exactly when the runner destroys that task.
        auto counter = std::make_shared<DestructionCounter> (queuedDestroyed);
        runner.addTask ([&, counter] { ++queuedRuns; });
    }
    // Once the gate is entered, the first task has left the queue, and the stop can drop only the
    // three behind it.
    ASSERT_TRUE (gate.entered.wait (generousTimeout));

    // The stop blocks until the gated task ends, so it runs on a thread of its own while this one
    // watches the queue go and then opens the gate.
    auto stopped = std::async (std::launch::async, [&] { return runner.stop (generousTimeout); });
    ASSERT_TRUE (waitUntil ([&] { return queuedDestroyed == 3; })) << "the stop drops the queue first";
    gate.released.signal();

    EXPECT_TRUE (stopped.get());
    EXPECT_TRUE (longTaskFinished);
    EXPECT_FALSE (runner.isRunning());
    EXPECT_EQ (queuedRuns, 0);
    EXPECT_EQ (queuedDestroyed, 3) << "dropped tasks are destroyed, not kept";

    // A later task starts the runner again and only it runs.
    drain (runner);
    EXPECT_EQ (queuedRuns, 0);
}

TEST (TaskRunner, TimedOutStopIsReportedAndNeverKillsTheTask)
{
    ZTScopedTemporaryHome home;
    { ZTLog::ScopedUser closeEarlierLog; }
    ZTLog::ScopedUser log;

    TaskRunner runner ("Sample Loading Thread");
    Gate gate;
    std::atomic<bool> finished { false }, queuedRan { false };
    runner.addTask ([&] { gate.passThrough(); finished = true; });
    runner.addTask ([&] { queuedRan = true; });
    ASSERT_TRUE (gate.entered.wait (generousTimeout));

    // The gate is still closed, so 50 ms cannot be enough, and the stop has to report failure.
    EXPECT_FALSE (runner.stop (50));
    EXPECT_TRUE (runner.isRunning()) << "the thread is left to finish its task";
    EXPECT_TRUE (ZTLog::getInstance()->getLines()[0].contains ("Sample Loading Thread"));

    gate.released.signal();
    // No second stop is called: the thread must notice the earlier request by itself once its task
    // is done. This waits about five seconds at most.
    for (int i = 0; i < 1000 && runner.isRunning(); ++i)
        juce::Thread::sleep (5);

    EXPECT_TRUE (finished);
    EXPECT_FALSE (runner.isRunning()) << "and then ends by itself";
    EXPECT_FALSE (queuedRan);

    // The drain starts the runner again, and a task kept from before the stop would run ahead of
    // the marker.
    drain (runner);
    EXPECT_FALSE (queuedRan);
}

TEST (TaskRunner, TaskAddedWhileAStoppedTaskFinishesStillRuns)
{
    TaskRunner runner ({});
    Gate gate;
    std::vector<juce::String> steps;
    runner.addTask ([&] { gate.passThrough(); steps.push_back ("long"); });
    ASSERT_TRUE (gate.entered.wait (generousTimeout));

    EXPECT_FALSE (runner.stop (10));
    juce::WaitableEvent done;
    // This task arrives while the thread is already told to stop but still busy. It must neither
    // be dropped with the old queue nor wait for a thread that is about to end.
    runner.addTask ([&] { steps.push_back ("after the stop"); done.signal(); });
    gate.released.signal();

    ASSERT_TRUE (done.wait (generousTimeout));
    EXPECT_EQ (steps, (std::vector<juce::String> { "long", "after the stop" }));
}

TEST (TaskRunner, AddingRightAfterAStopNeverStrandsTheTask)
{
    TaskRunner runner ({});
    // The moment between a thread's end and a new start is short, so many rounds are needed to hit
    // it. Round 0 also stops a runner that never ran.
    for (int i = 0; i < 200; ++i)
    {
        runner.stop (generousTimeout);
        juce::WaitableEvent done;
        runner.addTask ([&] { done.signal(); });
        ASSERT_TRUE (done.wait (generousTimeout)) << "round " << i;
    }
}

TEST (TaskRunner, TasksFromManyThreadsEachRunOnce)
{
    TaskRunner runner ({});
    constexpr int producers = 4, tasksEach = 500;
    // Each task has its own slot: task 3 of producer 2 counts in slot 2 * 500 + 3 = 1003. Plain
    // ints are enough, since one thread runs all the tasks.
    std::vector<int> runsPerTask (producers * tasksEach, 0);
    std::vector<std::vector<int>> orderPerProducer (producers);

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back ([&, p]
        {
            for (int i = 0; i < tasksEach; ++i)
                runner.addTask ([&, p, i] { ++runsPerTask[(size_t) (p * tasksEach + i)]; orderPerProducer[(size_t) p].push_back (i); });
        });
    // The producers must be finished before the drain, or its marker could land ahead of tasks
    // still to be added.
    for (auto& t : threads)
        t.join();
    drain (runner);

    for (int runs : runsPerTask)
        ASSERT_EQ (runs, 1);
    // Order is kept only within one producer; tasks of different producers may mix freely.
    for (const auto& order : orderPerProducer)
        EXPECT_TRUE (std::is_sorted (order.begin(), order.end()));
}

TEST (TaskRunner, DestructionDropsQueuedTasksUnrun)
{
    std::atomic<int> destroyed { 0 };
    std::atomic<bool> ran { false };
    Gate gate;
    auto runner = std::make_unique<TaskRunner> ("");
    runner->addTask ([&] { gate.passThrough(); });
    {
        // The inner block drops the test's own reference, so the queued task is the only owner
        // left.
        auto counter = std::make_shared<DestructionCounter> (destroyed);
        runner->addTask ([&, counter] { ran = true; });
    }
    ASSERT_TRUE (gate.entered.wait (generousTimeout));

    // Destroying the runner blocks this thread until the gated task ends, so another thread opens
    // the gate, and only after it has seen the queue dropped.
    std::thread releaser ([&]
    {
        waitUntil ([&] { return destroyed == 1; });
        gate.released.signal();
    });
    runner.reset();
    releaser.join();

    EXPECT_FALSE (ran);
    EXPECT_EQ (destroyed, 1);
}

TEST (TaskRunner, ATaskThatThrowsFailsAloneAndTheNextOnesRun)
{
    TaskRunner runner ("Sample Loading Thread");
    std::atomic<int> ran { 0 };

    // Left on the thread, either would end the whole program.
    runner.addTask ([] { throw std::bad_alloc(); });
    // An int is no std::exception, so a handler for that type alone would let this one through.
    runner.addTask ([] { throw 42; });
    runner.addTask ([&] { ++ran; });
    drain (runner);

    EXPECT_EQ (ran.load(), 1);
    EXPECT_TRUE (runner.isRunning());
}
