/*
 * Checks that sample loaders sharing one streaming pool deliver exactly the frames of the files,
 * loops included, while the pool is held up again and again. Files are written and loaded as
 * zones, each zone gets a loader, and the memory copies are taken before any thread starts. A
 * reader thread keeps to its own loaders and compares their output with the copies, while another
 * thread pauses and resumes the pool. The readers are joined first, then the pausing thread; the
 * loaders go before the copies are released.
 */
#include "ZTZoneTestFixture.h"

#include "engine/ZTSampleLoader.h"

#include <thread>

namespace ids = ZTIdentifiers;

// 64 zones over generated 60-second files stream 30 seconds of audio at 48 kHz in 256-frame
// blocks from four reading threads at once, without pacing, while another thread keeps holding the
// pool back for a moment, so that chunks that land, chunks that are late and the readers' direct
// reads overlap all the time. Every frame is checked against the file's memory copy.
TEST_F (ZTZoneTestFixture, SixtyFourStreamsMatchMemoryFrameForFrame)
{
    constexpr int numFiles = 8, numZones = 64, numReaders = 4, blockSize = 256;
    constexpr double sampleRate = 48000.0;
    constexpr int framesToRead = 30 * 48000;

    for (int f = 0; f < numFiles; ++f)
    {
        ZTTestSine sine;
        sine.sampleRate = sampleRate;
        sine.lengthInSamples = 60 * 48000;
        sine.frequency = 110.0 * (f + 1) + 3.7;
        sine.bitsPerSample = 16;
        writeSineFile (temp / ("Long" + juce::String (f) + ".wav"), sine);
    }

    auto& group = addGroup();
    // A fixed seed gives the same starts and loops in each run.
    juce::Random random (4242);
    for (int z = 0; z < numZones; ++z)
    {
        // Starts lie below 960000, so 1440000 frames end before 2400000, inside the file's 2880000
        // even without a loop.
        auto tree = sample ({ { ids::path, "Long" + juce::String (z % numFiles) + ".wav" },
                              { ids::start, random.nextInt (48000 * 20) } });
        if (z % 3 == 0)
        {
            // Loops begin at 1200000 or later, past the latest possible start, so a zone enters
            // its loop from before it.
            auto loopStart = 48000 * 25 + random.nextInt (48000);
            tree.setProperty (ids::loopStart, loopStart, nullptr);
            tree.setProperty (ids::loopEnd, loopStart + 4000 + random.nextInt (200000), nullptr);
        }
        juce::ValueTree (group.getGroupTree()).appendChild (tree, nullptr);
    }
    loadSamples();
    ASSERT_EQ (group.getSampleSounds().size(), numZones);

    auto pool = std::make_shared<ZTStreamingThreadPool>();
    std::vector<std::unique_ptr<ZTSampleLoader>> loaders;
    for (int z = 0; z < numZones; ++z)
    {
        zone (group, z).setPreloadSize (8192);
        loaders.push_back (std::make_unique<ZTSampleLoader> (pool));
        loaders.back()->setReadBufferSize (4096);
    }
    for (auto* sound : group.getSampleSounds())
        sound->getWaveCacheFile()->acquireMemoryCopy();

    // The loop end is itself played, hence the + 1 in the loop length: with a loop from 100 to
    // 109, position 109 stays, 110 becomes 100 and 125 becomes 105.
    auto expectedFrame = [] (ZTSamplerSound& z, const juce::AudioBuffer<float>& copy, int streamFrame) {
        auto position = z.getEffectiveStart() + streamFrame;
        if (z.isLoopEnabled() && position > z.getEffectiveLoopEnd())
        {
            auto loopStart = z.getEffectiveLoopStart();
            position = loopStart + (position - loopStart) % (z.getEffectiveLoopEnd() - loopStart + 1);
        }
        return copy.getSample (0, position);
    };

    std::atomic<juce::int64> wrongFrames { 0 };
    auto reader = [&] (int first) {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int z = first; z < numZones; z += numReaders)
            loaders[(size_t) z]->start (&zone (group, z));

        // This makes 5625 blocks per zone, read one from each zone in turn, so a thread's 16
        // streams advance together.
        for (int done = 0; done < framesToRead; done += blockSize)
            for (int z = first; z < numZones; z += numReaders)
            {
                auto& sound = zone (group, z);
                auto& copy = *sound.getWaveCacheFile()->getMemoryCopy();
                // The position runs on past the loop end; folding it back into the loop is left to
                // the loader.
                loaders[(size_t) z]->readFrames (block, 0, blockSize, sound.getEffectiveStart() + done);

                for (int i = 0; i < blockSize; ++i)
                {
                    auto expected = expectedFrame (sound, copy, done + i);
                    if (block.getSample (0, i) != expected || block.getSample (1, i) != expected)
                        ++wrongFrames;
                }
            }

        for (int z = first; z < numZones; z += numReaders)
            loaders[(size_t) z]->stop();
    };

    std::atomic<bool> reading { true };
    std::thread disturber ([&] {
        // Each hold lasts until the readers have had to read some chunks themselves, however fast
        // or slow this machine is.
        while (reading.load())
        {
            pool->setPaused (true);
            auto lateBefore = pool->getLateChunks();
            // The flag is tested here too: once the readers are done the count stops rising, and
            // without the test this wait and the join of this thread would never end.
            while (reading.load() && pool->getLateChunks() < lateBefore + 64)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            pool->setPaused (false);
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    std::vector<std::thread> readers;
    for (int r = 0; r < numReaders; ++r)
        readers.emplace_back (reader, r);
    for (auto& t : readers)
        t.join();
    reading = false;
    disturber.join();

    EXPECT_EQ (wrongFrames.load(), 0);
    // Both routes must have been used, or the absence of wrong frames would say nothing about one
    // of them.
    EXPECT_GT (pool->getJobsRun(), 0);
    EXPECT_GT (pool->getLateChunks(), 0);
    RecordProperty ("lateChunks", juce::String (pool->getLateChunks()).toStdString());
    std::printf ("chunks read by the pool: %lld, late chunks read directly: %lld\n",
                 (long long) pool->getJobsRun(), (long long) pool->getLateChunks());

    loaders.clear();
    // One release for each acquire above; zones that share a file release it as often as they
    // acquired it.
    for (auto* sound : group.getSampleSounds())
        sound->getWaveCacheFile()->releaseMemoryCopy();
}
