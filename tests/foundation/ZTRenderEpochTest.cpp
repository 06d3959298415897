/*
 * Checks when an object that has been replaced in a ZTPublished is destroyed. With no block open
 * it goes at once; with one open it has to survive until a collect after the block. The Tracked
 * objects share a counter owned by the test, which shows how many exist at any moment. The last
 * test runs a real reader thread against a publishing thread.
 */
#include "foundation/ZTPublished.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
/** Knows whether it is still alive, so a reader can tell a freed object from a live one. */
struct Tracked
{
    explicit Tracked (int v, std::atomic<int>& liveCount) : value (v), live (liveCount) { ++live; }
    ~Tracked()
    {
        magic = 0;
        --live;
    }

    int value;
    // The destructor writes to this counter, so it must outlive the object.
    std::atomic<int>& live;
    // Volatile keeps the destructor's write from being dropped as a dead store.
    volatile int magic = 0x5eed;
};
} // namespace

TEST (ZTRenderEpoch, RetiredBetweenBlocksIsFreedAtOnce)
{
    ZTRenderEpoch epoch;
    std::atomic<int> live { 0 };
    ZTPublished<Tracked> published (epoch);

    published.publish (std::make_shared<Tracked> (1, live));
    published.publish (std::make_shared<Tracked> (2, live));

    EXPECT_EQ (live.load(), 1);
    EXPECT_EQ (published.get()->value, 2);
    EXPECT_EQ (epoch.getNumRetired(), 0);
}

TEST (ZTRenderEpoch, RetiredDuringABlockLivesUntilTheBlockEnds)
{
    ZTRenderEpoch epoch;
    std::atomic<int> live { 0 };
    ZTPublished<Tracked> published (epoch);
    published.publish (std::make_shared<Tracked> (1, live));

    const Tracked* seen = nullptr;
    {
        ZTRenderEpoch::ScopedBlock block (epoch);
        seen = published.get();

        published.publish (std::make_shared<Tracked> (2, live));
        // Collecting inside the block must free nothing: `seen` still points to the first object,
        // so both are alive.
        epoch.collect();

        EXPECT_TRUE (epoch.isInsideBlock());
        EXPECT_EQ (live.load(), 2) << "the block may still read the old object";
        EXPECT_EQ (seen->value, 1);
        EXPECT_EQ (published.get()->value, 2) << "a new read sees the new object";
    }

    EXPECT_FALSE (epoch.isInsideBlock());
    epoch.collect();
    EXPECT_EQ (live.load(), 1);
    EXPECT_EQ (epoch.getNumRetired(), 0);
}

TEST (ZTRenderEpoch, ReaderNeverSeesAFreedObject)
{
    // A render thread reads in blocks while the message thread publishes as fast as it can.
    ZTRenderEpoch epoch;
    std::atomic<int> live { 0 };
    ZTPublished<Tracked> published (epoch);
    published.publish (std::make_shared<Tracked> (0, live));

    std::atomic<bool> stop { false };
    std::atomic<int> badReads { 0 }, blocks { 0 };

    std::thread render ([&] {
        while (! stop.load())
        {
            ZTRenderEpoch::ScopedBlock block (epoch);
            // Several reads per block let a publish land between two of them.
            for (int i = 0; i < 8; ++i)
                if (published.get()->magic != 0x5eed)
                    ++badReads;
            ++blocks;
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    // The deadline ends the loop on a slow machine, where fewer than 5000 blocks still pass.
    for (int i = 1; blocks.load() < 5000 && std::chrono::steady_clock::now() < deadline; ++i)
        published.publish (std::make_shared<Tracked> (i, live));

    // The thread uses this function's locals, so it is joined before they go. After that no block
    // is open, and the collect leaves just the last published object.
    stop = true;
    render.join();
    epoch.collect();

    EXPECT_EQ (badReads.load(), 0);
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (live.load(), 1);
}
