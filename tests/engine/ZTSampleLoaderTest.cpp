/*
 * Checks that a zone streamed from disk gives exactly the frames it would give from memory, and
 * that the thread pool loading its chunks runs every job it is handed. The streaming tests build a
 * zone on a generated file, start a loader on it, read it block by block and compare the result
 * with a reference worked out frame by frame. Loader and test share one pool, which can be paused
 * to make chunks late and whose counters show which path was taken. The pool tests use small jobs
 * that record, throw or wait for each other.
 */
#include "ZTZoneTestFixture.h"

#include "engine/ZTSampleLoader.h"
#include "support/ZTMessageLoop.h"

namespace ids = ZTIdentifiers;

namespace
{
// Holds the sound file and the two-thread pool that the streaming tests share. The file has 40000
// stereo frames, so reads beyond that length also cover the silence after the end.
struct StreamingFixture : ZTZoneTestFixture
{
    ZTTestSine sine;
    std::shared_ptr<ZTStreamingThreadPool> pool = std::make_shared<ZTStreamingThreadPool> (2);

    StreamingFixture()
    {
        sine.lengthInSamples = 40000;
        sine.numChannels = 2;
        sine.frequency = 97.0;
        sine.bitsPerSample = 32;
        writeSineFile (temp / "Stream.wav", sine);
    }

    // Each call adds a new group holding one zone, so a test can ask for several zones with
    // different settings. The path is set after the attributes and replaces any path among them.
    // The preload size is set last, once the samples are loaded.
    ZTSamplerSound& streamingZone (std::initializer_list<std::pair<juce::Identifier, juce::var>> attributes,
                                   int preloadSize)
    {
        auto tree = sample (attributes);
        tree.setProperty (ids::path, "Stream.wav", nullptr);
        auto& g = addGroup ({}, { tree });
        loadSamples();
        auto& z = zone (g, 0);
        z.setPreloadSize (preloadSize);
        return z;
    }

    /** The zone's frames as memory gives them: its file's frames from the start, wrapping at
        the loop, silence after the end of a zone that does not loop. */
    static juce::AudioBuffer<float> fromMemory (ZTSamplerSound& z, int frames)
    {
        // The copy is only borrowed: the reference taken below must not be used after
        // releaseMemoryCopy at the end.
        auto* file = z.getWaveCacheFile();
        file->acquireMemoryCopy();
        auto& copy = *file->getMemoryCopy();

        juce::AudioBuffer<float> expected (2, frames);
        expected.clear();
        auto position = z.getEffectiveStart();
        for (int i = 0; i < frames; ++i, ++position)
        {
            // The loop end is inclusive. With a loop from 10000 to 14999, position 15000 becomes
            // 10000, so one pass is 5000 frames. Crossfades are not applied here.
            if (z.isLoopEnabled() && position > z.getEffectiveLoopEnd())
                position = z.getEffectiveLoopStart();
            // The end is inclusive too. Leaving the loop here keeps the zeros written by clear()
            // as the silence after the zone.
            if (! z.isLoopEnabled() && position > z.getEffectiveEnd())
                break;
            for (int ch = 0; ch < 2; ++ch)
                expected.setSample (ch, i, copy.getSample (ch, position));
        }
        file->releaseMemoryCopy();
        return expected;
    }

    /** Reads the stream block by block, as a player does; waitForChunks lets every chunk land
        before the next block, so the chunk path (not the fallback) is what is measured. */
    static juce::AudioBuffer<float> stream (ZTSampleLoader& loader, ZTSamplerSound& z, int frames, int blockSize,
                                            bool waitForChunks, int from = 0)
    {
        juce::AudioBuffer<float> out (2, frames);
        out.clear();
        for (int done = 0; done < frames; done += blockSize)
        {
            auto count = juce::jmin (blockSize, frames - done);
            // The block is a view into out at offset done, so the loader writes straight into the
            // result. The last block is shorter when blockSize does not divide frames.
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, done, count);
            // The position keeps counting up and is never wrapped by the caller; the loader has to
            // map it into the loop. The from argument lets a second call carry on where an earlier
            // one stopped.
            loader.readFrames (block, 0, count, z.getEffectiveStart() + from + done);
            while (waitForChunks && loader.isBusy())
                std::this_thread::yield();
        }
        return out;
    }

    // Compares exactly, without tolerance, and returns the first differing frame of a, or -1 if
    // there is none. Frame i of a is held against frame i + offset of b, so b must have at least
    // offset frames more than a.
    static int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int offset = 0)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (a.getSample (ch, i) != b.getSample (ch, i + offset))
                    return i;
        return -1;
    }
};
} // namespace

TEST_F (StreamingFixture, StreamedZoneRendersTheFramesOfMemory)
{
    struct Case
    {
        const char* label;
        std::initializer_list<std::pair<juce::Identifier, juce::var>> attributes;
        int preload, chunk, blockSize;
    };
    const Case cases[] = {
        { "plain", {}, 3000, 2048, 256 },
        { "plain from a later start", { { ids::start, 1234 } }, 3000, 2048, 100 },
        { "loop after the preload", { { ids::loopStart, 10000 }, { ids::loopEnd, 14999 } }, 3000, 2048, 256 },
        { "loop inside the preload, unrolled", { { ids::loopStart, 500 }, { ids::loopEnd, 2499 } }, 4096, 1024, 64 },
        { "blocks larger than a chunk", {}, 3000, 512, 700 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto& z = streamingZone (c.attributes, c.preload);
        ZTSampleLoader loader (pool);
        loader.setReadBufferSize (c.chunk);

        // The pool's counter runs on across the cases, so each case compares against its value
        // before the start.
        auto late = pool->getLateChunks();
        loader.start (&z);
        // 45000 frames are more than the file's 40000, so the zones without a loop are also read
        // past their end.
        auto streamed = stream (loader, z, 45000, c.blockSize, true);
        EXPECT_EQ (firstDifference (streamed, fromMemory (z, 45000)), -1);
        // With 700-frame blocks and 512-frame chunks one block reaches beyond a single chunk, and
        // waiting between blocks cannot have them all ready. Late chunks are allowed there, but
        // the frames must still match.
        if (c.blockSize <= c.chunk)
        {
            EXPECT_EQ (pool->getLateChunks(), late);
        }
        loader.stop();
    }
}

TEST_F (StreamingFixture, LoopCrossfadesStreamAsTheZoneReadsThem)
{
    // The loop is 3000 frames long, so 20000 frames cross its end four times, at 9000, 12000,
    // 15000 and 18000.
    auto& z = streamingZone ({ { ids::loopStart, 6000 }, { ids::loopEnd, 8999 }, { ids::loopCrossfade, 700 } }, 2000);
    ZTSampleLoader loader (pool);
    loader.setReadBufferSize (1500);
    loader.start (&z);

    auto streamed = stream (loader, z, 20000, 128, true);
    juce::AudioBuffer<float> direct (2, 20000);
    // The zone's own reader is the reference because fromMemory jumps at the loop end without a
    // crossfade.
    z.readWithLoop (direct, 20000, z.getEffectiveStart());
    EXPECT_EQ (firstDifference (streamed, direct), -1);
}

TEST_F (StreamingFixture, RetriggerRestartsFromThePreload)
{
    auto& z = streamingZone ({ { ids::loopStart, 9000 }, { ids::loopEnd, 13999 } }, 3000);
    ZTSampleLoader loader (pool);
    loader.setReadBufferSize (2048);
    auto expected = fromMemory (z, 30000);

    loader.start (&z);
    // 5100 frames go past the 3000 preloaded ones, so the stream is living on chunks when it is
    // restarted.
    stream (loader, z, 5100, 256, true);

    // Retrigger in the middle of a chunk: the stream starts over.
    loader.start (&z);
    EXPECT_EQ (firstDifference (stream (loader, z, 30000, 256, true), expected), -1);

    // Retrigger while a chunk is still waiting to load: that chunk is dropped, the next one asked for.
    pool->setPaused (true);
    // With the pool paused, the first start's request cannot run before the second start replaces
    // it.
    loader.start (&z);
    loader.start (&z);
    pool->setPaused (false);
    EXPECT_EQ (firstDifference (stream (loader, z, 30000, 256, true), expected), -1);
    loader.stop();
}

TEST_F (StreamingFixture, ALateChunkIsReadDirectlyWithTheSameFrames)
{
    auto& z = streamingZone ({ { ids::loopStart, 20000 }, { ids::loopEnd, 29999 } }, 2000);
    ZTSampleLoader loader (pool);
    loader.setReadBufferSize (2048);
    auto expected = fromMemory (z, 60000);

    pool->setPaused (true); // every chunk stays late until the pool goes on
    auto late = pool->getLateChunks();
    loader.start (&z);
    // This must not wait for chunks: with the pool paused the loader would stay busy and the loop
    // in stream() would never end. Only the first 2000 frames are preloaded, so the rest must come
    // from direct reads.
    auto whileLate = stream (loader, z, 20000, 256, false);
    EXPECT_GT (pool->getLateChunks(), late);
    EXPECT_EQ (firstDifference (whileLate, expected), -1);

    // Once the chunks arrive again the stream picks them up where it is.
    pool->setPaused (false);
    // Goes on at frame 20000 without a new start, so the loader has to recover in the middle of a
    // stream.
    auto resumed = stream (loader, z, 40000, 256, true, 20000);
    EXPECT_EQ (firstDifference (resumed, expected, 20000), -1);
    auto lateAfterCatchingUp = pool->getLateChunks();
    stream (loader, z, 10000, 256, true, 60000);
    // One late chunk is tolerated, as a request may still be behind when the count is taken.
    EXPECT_LE (pool->getLateChunks() - lateAfterCatchingUp, 1);

    // A pool that never runs a chunk still gives every frame.
    auto idlePool = std::make_shared<ZTStreamingThreadPool> (0);
    ZTSampleLoader starved (idlePool);
    starved.setReadBufferSize (2048);
    starved.start (&z);
    // Waiting is off here as well, since a pool with no threads would never finish the chunk.
    EXPECT_EQ (firstDifference (stream (starved, z, 30000, 256, false), expected), -1);
    starved.stop();
    loader.stop();
}

TEST_F (StreamingFixture, ZonesThatNeedNoDiskNeverStartTheLoader)
{
    // Taken before the zones are made, so any job started by loading or preloading them would show
    // up in the last check.
    auto runs = pool->getJobsRun();

    auto& shortZone = streamingZone ({ { ids::start, 38000 } }, 4000); // 2000 frames: all preloaded
    ZTSampleLoader loader (pool);
    loader.setReadBufferSize (2048);
    loader.start (&shortZone);
    // The zone holds 2000 frames and 4000 are read, so the second half checks the silence after
    // its end.
    EXPECT_EQ (firstDifference (stream (loader, shortZone, 4000, 256, true), fromMemory (shortZone, 4000)), -1);
    EXPECT_FALSE (loader.hasRequestedChunks());
    loader.stop();

    // Memory mode: no read buffer, no chunks.
    auto& inMemory = streamingZone ({}, 0);
    ZTSampleLoader memoryLoader (pool);
    memoryLoader.setReadBufferSize (0);
    memoryLoader.start (&inMemory);
    EXPECT_FALSE (memoryLoader.hasRequestedChunks());
    memoryLoader.stop();

    EXPECT_EQ (pool->getJobsRun(), runs);
}

TEST_F (StreamingFixture, APreloadReplacedWhileStreamingStaysUntilTheStreamEnds)
{
    auto& z = streamingZone ({}, 3000);
    ZTSampleLoader loader (pool);
    loader.setReadBufferSize (2048);
    auto expected = fromMemory (z, 20000);

    loader.start (&z);
    // Stops at frame 1000, with 2000 frames of the old preload still to be read when it is
    // replaced.
    auto first = stream (loader, z, 1000, 256, true);
    z.setPreloadSize (6000); // beside the one being read, which is kept
    EXPECT_EQ (z.getNumRetiredPreloads(), 1);
    auto rest = stream (loader, z, 19000, 256, true, 1000);
    EXPECT_EQ (firstDifference (first, expected), -1);
    EXPECT_EQ (firstDifference (rest, expected, 1000), -1);

    loader.stop();
    // The order matters: a chunk may still be loading after stop, so the test waits for it and
    // then releases it before expecting the zone to have no streams. Only then does the next
    // setPreloadSize leave no retired preload behind.
    while (loader.isBusy())
        std::this_thread::yield();
    loader.releaseFinishedChunk();
    EXPECT_EQ (z.getNumStreams(), 0);
    z.setPreloadSize (3000);
    EXPECT_EQ (z.getNumRetiredPreloads(), 0);
}

//==============================================================================
namespace
{
// Records its thread and its number of runs, and holds the pool thread until the test lets it go,
// for at most five seconds.
struct RecordingJob : ZTStreamingThreadPool::Job
{
    RecordingJob() : Job ("Recorder") {}

    void runJob() override
    {
        // Written before firstRunStarted is signalled, so a test that has waited for the signal
        // can read the name.
        threadName = juce::Thread::getCurrentThread()->getThreadName();
        if (runs.fetch_add (1) == 0)
            firstRunStarted.signal();
        releaseFirstRun.wait (5000);
    }

    juce::String threadName;
    std::atomic<int> runs { 0 };
    // releaseFirstRun is a manual-reset event: once signalled it stays so, and later runs pass
    // straight through. Signalling it before the job is added makes even the first run return at
    // once.
    juce::WaitableEvent firstRunStarted, releaseFirstRun { true };
};
} // namespace

TEST (ZTStreamingThreadPool, OneNamedThreadPerCoreAndNoRequestIsLost)
{
    auto pool = std::make_shared<ZTStreamingThreadPool>();
    EXPECT_EQ (pool->getNumThreads(), juce::SystemStats::getNumCpus());

    RecordingJob job;
    pool->addJob (&job);
    ASSERT_TRUE (job.firstRunStarted.wait (5000));
    EXPECT_EQ (job.threadName, "WavePlayers");

    // Added twice while it runs: it runs exactly once more, after the run in progress.
    pool->addJob (&job);
    // Both requests made during the run merge into one, which gives two runs in total and not
    // three.
    pool->addJob (&job);
    EXPECT_TRUE (pool->contains (&job));
    EXPECT_EQ (job.runs.load(), 1);
    job.releaseFirstRun.signal();
    for (int waited = 0; waited < 5000 && pool->contains (&job); ++waited)
        juce::Thread::sleep (1);
    EXPECT_EQ (job.runs.load(), 2);
    // The pool was handed a plain pointer and outlives the job, so the job is taken out before it
    // is destroyed.
    pool->removeJob (&job);
}

namespace
{
struct ThrowingJob : ZTStreamingThreadPool::Job
{
    ThrowingJob() : Job ("Thrower") {}
    void runJob() override
    {
        ++runs;
        throw std::bad_alloc();
    }
    std::atomic<int> runs { 0 };
};
} // namespace

TEST (ZTStreamingThreadPool, AJobThatThrowsIsCountedAndThePoolGoesOn)
{
    // With a single thread, the recorder can only run if that thread survives the exception.
    ZTStreamingThreadPool pool (1);
    ThrowingJob thrower;
    RecordingJob recorder;
    recorder.releaseFirstRun.signal();

    pool.addJob (&thrower);
    pool.addJob (&recorder);
    ASSERT_TRUE (recorder.firstRunStarted.wait (5000));
    // The recorder's signal comes from inside its run, so the test waits until the pool has let go
    // of both jobs before reading the counters.
    for (int waited = 0; waited < 5000 && (pool.contains (&thrower) || pool.contains (&recorder)); ++waited)
        juce::Thread::sleep (1);

    EXPECT_EQ (thrower.runs.load(), 1);
    EXPECT_EQ (pool.getJobsFailed(), 1);
    EXPECT_EQ (recorder.runs.load(), 1);
    pool.removeJob (&thrower);
    pool.removeJob (&recorder);
}

namespace
{
/** Runs until as many gatherers have started as there are, so that every one of them finishes
    only if they all ran at the same time on threads of their own. */
struct GatheringJob : ZTStreamingThreadPool::Job
{
    GatheringJob (std::atomic<int>& s, int n) : Job ("Gatherer"), started (s), expected (n) {}

    void runJob() override
    {
        started.fetch_add (1);
        const auto start = juce::Time::getMillisecondCounter();
        // The difference of unsigned counters stays right when the millisecond counter wraps. The
        // time limit turns a pool that runs too few jobs at once into a failed check instead of a
        // hang.
        while (started.load() < expected && juce::Time::getMillisecondCounter() - start < (juce::uint32) ZTHungAfterMs)
            std::this_thread::yield();
        metAllOthers = started.load() >= expected;
    }

    // Shared by all gatherers of a test and never reset, so it must outlive them and serves one
    // round only.
    std::atomic<int>& started;
    const int expected;
    std::atomic<bool> metAllOthers { false };
};
} // namespace

// Jobs added inside a batch wake one pool thread at its end, not one each; that thread wakes the
// next while more wait, so the jobs still run side by side on every thread, and none is lost.
TEST (ZTStreamingThreadPool, ABatchWakesOneThreadAndItsJobsStillSpreadOverThePool)
{
    constexpr int numThreads = 4, numPlainJobs = 60;
    ZTStreamingThreadPool pool (numThreads);
    std::atomic<int> started { 0 };
    std::vector<std::unique_ptr<GatheringJob>> gatherers;
    std::vector<std::unique_ptr<RecordingJob>> plain;
    for (int i = 0; i < numThreads; ++i)
        gatherers.push_back (std::make_unique<GatheringJob> (started, numThreads));
    for (int i = 0; i < numPlainJobs; ++i)
    {
        plain.push_back (std::make_unique<RecordingJob>());
        // Released beforehand so that the plain jobs finish at once and do not hold threads the
        // gatherers need.
        plain.back()->releaseFirstRun.signal();
    }

    {
        // The wake-up comes when the batch goes out of scope, which is why the inner block exists:
        // the count is 0 inside it and 1 after it.
        const ZTStreamingThreadPool::WakeBatch batch (pool);
        for (auto& job : gatherers)
            pool.addJob (job.get());
        for (auto& job : plain)
            pool.addJob (job.get());
        EXPECT_EQ (pool.getWakeUpsByCallers(), 0);
    }
    EXPECT_EQ (pool.getWakeUpsByCallers(), 1);

    const auto allDone = [&] {
        for (auto& job : gatherers)
            if (pool.contains (job.get()))
                return false;
        for (auto& job : plain)
            if (pool.contains (job.get()))
                return false;
        return true;
    };
    const auto start = juce::Time::getMillisecondCounter();
    while (! allDone() && juce::Time::getMillisecondCounter() - start < (juce::uint32) ZTHungAfterMs)
        std::this_thread::yield();
    ASSERT_TRUE (allDone());

    // If the woken thread did not wake others, it would sit in the first gatherer with started at
    // 1 until the time limit, and this flag would be false.
    for (auto& job : gatherers)
        EXPECT_TRUE (job->metAllOthers.load());
    for (auto& job : plain)
        EXPECT_EQ (job->runs.load(), 1);
    EXPECT_EQ (pool.getJobsRun(), numThreads + numPlainJobs);

    for (auto& job : gatherers)
        pool.removeJob (job.get());
    for (auto& job : plain)
        pool.removeJob (job.get());
}
