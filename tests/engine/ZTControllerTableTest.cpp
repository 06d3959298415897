/*
 * Feeds a controller table and a controller queue with known messages and checks what each reports
 * back. The table test runs its steps through one table, so the result expected of a step depends
 * on the values left by those before it. The queue is overfilled first and drained afterwards, and
 * the counts of both halves have to agree.
 */
#include "engine/ZTControllerQueue.h"
#include "engine/ZTControllerTable.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

TEST (ZTControllerTableTest, RepeatedValuesTriggerNothingButEveryChannelKeepsItsOwnRow)
{
    struct Step
    {
        int channel, controller, value;
        bool triggers;
    };
    const Step steps[] = {
        { 1, 1, 0, false },   // the table already holds 0
        { 1, 1, 64, true },
        { 2, 1, 64, false },  // repeats the last value on any channel
        { 2, 1, 65, true },
        { 1, 7, 100, true },  // another controller has its own entry
        { 17, 1, 3, false },  // outside the channels
        { 1, 128, 3, false }, // outside the controllers
    };

    ZTControllerTable table;
    for (const auto& step : steps)
        EXPECT_EQ (table.update (step.channel, step.controller, step.value), step.triggers)
            << "channel " << step.channel << " controller " << step.controller << " value " << step.value;

    EXPECT_EQ (table.get (0, 1), 65);
    EXPECT_EQ (table.get (1, 1), 64);
    EXPECT_EQ (table.get (2, 1), 65);
    EXPECT_EQ (table.get (1, 7), 100);
    EXPECT_EQ (table.get (2, 7), 0);
    EXPECT_EQ (table.getAnyChannelRow()[1], 65);
}

TEST (ZTControllerTableTest, AChannelRowTakesAValueThatAnotherChannelSentLast)
{
    ZTControllerTable table;
    table.update (1, 1, 64);
    // Nothing is triggered here, as 64 is already the last value on any channel, but row 2 must
    // still be written.
    table.update (2, 1, 64);

    EXPECT_EQ (table.get (2, 1), 64);
}

TEST (ZTControllerQueueTest, HandsMessagesOnInOrderAndDropsWhatDoesNotFit)
{
    ZTControllerQueue queue;
    int pushed = 0;
    {
        // Counts the pushes alone; the vector filled by the drain below lies outside this scope
        // and may allocate.
        ZTAllocationCounter allocations;
        for (int i = 0; i < ZTControllerQueue::capacity + 10; ++i)
            pushed += queue.push ({ 1 + i % 16, i % 128, i % 128 }) ? 1 : 0;
        EXPECT_EQ (allocations.getCount(), 0u);
    }

    EXPECT_EQ (pushed + queue.getNumDropped(), ZTControllerQueue::capacity + 10);
    // At least capacity - 1 messages must fit, so one slot may stay unused.
    EXPECT_GT (pushed, ZTControllerQueue::capacity - 2);

    std::vector<int> controllers;
    EXPECT_EQ (queue.drain ([&] (const ZTControllerQueue::Message& m) { controllers.push_back (m.controller); }), pushed);
    ASSERT_EQ ((int) controllers.size(), pushed);
    for (int i = 0; i < pushed; ++i)
        ASSERT_EQ (controllers[(size_t) i], i % 128);
    EXPECT_TRUE (queue.isEmpty());
}
