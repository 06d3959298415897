// Disk streaming against reading from memory: frames per second through the streaming path
// (preload, chunks from the WavePlayers pool, direct reads of late chunks) and through the memory
// copy, for 64 and 256 concurrent streams in 256-frame blocks; and how many chunks are late when
// the streams are read at the pace of a 48 kHz audio callback.
#include "engine/ZTSampleLoader.h"
#include "engine/ZTWaveCacheRegistry.h"
#include "foundation/ZTIdentifiers.h"
#include "model/ZTInstrumentContext.h"
#include "model/ZTPresetFolders.h"

#include "ZTBenchModel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
constexpr int numFiles = 16;
constexpr int blockSize = 256;
// Leaves room for a start offset below 20 s plus 30 s of playing: 960,000 + 1,440,000 = 2,400,000
// of 2,880,000 frames.
constexpr int fileSeconds = 60;
constexpr double sampleRate = 48000.0;
constexpr int readSize = 16384; // the engine's automatic preload and chunk size

/** Generated sample files, opened once for every benchmark. */
struct SampleLibrary
{
    SampleLibrary()
    {
        folders.folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("zentaro-bench-" + juce::Uuid().toString());
        folders.folder.createDirectory();

        for (int f = 0; f < numFiles; ++f)
            writeSine (folders.folder.getChildFile ("Long" + juce::String (f) + ".wav"), 100.0 + 37.0 * f);
    }

    ~SampleLibrary()
    {
        // The zones are released before the registry they were built on, and the files are deleted
        // last, once neither is in use.
        zones.clear();
        registry.clear();
        folders.folder.deleteRecursively();
    }

    static void writeSine (const juce::File& file, double frequency)
    {
        auto length = (int) (fileSeconds * sampleRate);
        // The writer takes ownership of the released stream; its destructor completes the WAV
        // header and closes the file.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            file.createOutputStream().release(), sampleRate, 1, 16, {}, 0));
        juce::AudioBuffer<float> block (1, 48000);
        // Writes whole blocks only, so the block length has to divide the file length: 2,880,000 /
        // 48,000 = 60 blocks. The phase comes from done + i, which keeps the sine continuous
        // across blocks.
        for (int done = 0; done < length; done += block.getNumSamples())
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency
                                                                * (done + i) / sampleRate));
            writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
        }
    }

    /** The zone for stream n: files taken in turn, each zone starting somewhere else. */
    ZTSamplerSound& zoneFor (int n)
    {
        // Zones are made on demand and kept, so later benchmarks reuse them. Zone 16 goes back to
        // file Long0 but starts at 16 * 7919 = 126,704; zone 200 wraps to 1,583,800 - 960,000 =
        // 623,800.
        while ((int) zones.size() <= n)
        {
            auto index = (int) zones.size();
            juce::ValueTree tree (ZTIdentifiers::sample);
            tree.setProperty (ZTIdentifiers::path, "Long" + juce::String (index % numFiles) + ".wav", nullptr);
            tree.setProperty (ZTIdentifiers::start, (index * 7919) % (20 * 48000), nullptr);
            auto* zone = new ZTSamplerSound (registry, instrument, nullptr, tree, {}, {});
            zone->readAttribute (ZTIdentifiers::path, false);
            zone->setPreloadSize (readSize);
            // BM_MemoryThroughput dereferences this copy without a check, so every zone acquires
            // it here, outside the measured loops.
            zone->getWaveCacheFile()->acquireMemoryCopy();
            zones.add (zone);
        }
        return *zones[n];
    }

    ZTBenchFolders folders;
    ZTBenchInstrument instrument;
    // Declared after the folders it refers to and before the zones that refer to it, since members
    // are destroyed in reverse order.
    ZTWaveCacheRegistry registry { folders, [] { return juce::ValueTree(); } };
    juce::ReferenceCountedArray<ZTSamplerSound> zones;
};

SampleLibrary& library()
{
    static SampleLibrary instance;
    return instance;
}

/** Streams the way an engine plays them: one block of every stream per callback. */
struct Streams
{
    // Each Streams has its own pool, shared by its loaders, so the chunk counts start afresh with
    // every instance.
    explicit Streams (int count) : pool (std::make_shared<ZTStreamingThreadPool>()), block (2, blockSize)
    {
        for (int n = 0; n < count; ++n)
        {
            loaders.push_back (std::make_unique<ZTSampleLoader> (pool));
            loaders.back()->setReadBufferSize (readSize);
            zones.push_back (&library().zoneFor (n));
            positions.push_back (0);
            loaders.back()->start (zones.back());
        }
    }

    ~Streams()
    {
        // Every loader is stopped while the pool, the zones and the block still exist.
        for (auto& loader : loaders)
            loader->stop();
    }

    void renderBlock()
    {
        for (size_t n = 0; n < loaders.size(); ++n)
        {
            // After 30 seconds a stream starts over, as a new note would.
            if (positions[n] >= 30 * 48000)
            {
                // 30 s is 1,440,000 frames, exactly 5,625 blocks, so the restart falls on a block
                // boundary.
                loaders[n]->start (zones[n]);
                positions[n] = 0;
            }
            // The loader is given an absolute position in the file: the zone's start plus the
            // frames already played.
            loaders[n]->readFrames (block, 0, blockSize, zones[n]->getEffectiveStart() + positions[n]);
            positions[n] += blockSize;
            benchmark::DoNotOptimize (block.getReadPointer (1)[blockSize - 1]);
        }
    }

    std::shared_ptr<ZTStreamingThreadPool> pool;
    std::vector<std::unique_ptr<ZTSampleLoader>> loaders;
    std::vector<ZTSamplerSound*> zones;
    std::vector<int> positions;
    juce::AudioBuffer<float> block;
};

void reportChunks (benchmark::State& state, const ZTStreamingThreadPool& pool)
{
    state.counters["chunks"] = (double) pool.getJobsRun();
    state.counters["lateChunks"] = (double) pool.getLateChunks();
}

// Blocks are requested back to back with no pacing, so late chunks here show how far the reader
// outruns the pool, not what a player would hear. With 64 streams one iteration counts 64 * 256 =
// 16,384 frames.
void BM_StreamingThroughput (benchmark::State& state)
{
    Streams streams ((int) state.range (0));
    for (auto _ : state)
        streams.renderBlock();

    state.SetItemsProcessed (state.iterations() * state.range (0) * blockSize);
    reportChunks (state, *streams.pool);
}

void BM_MemoryThroughput (benchmark::State& state)
{
    auto count = (int) state.range (0);
    std::vector<ZTSamplerSound*> zones;
    std::vector<int> positions ((size_t) count, 0);
    // The same zones, offsets and 30-second wrap as in Streams, so both throughput figures cover
    // the same audio.
    for (int n = 0; n < count; ++n)
        zones.push_back (&library().zoneFor (n));

    juce::AudioBuffer<float> block (2, blockSize);
    for (auto _ : state)
    {
        for (size_t n = 0; n < zones.size(); ++n)
        {
            if (positions[n] >= 30 * 48000)
                positions[n] = 0;
            auto& copy = *zones[n]->getWaveCacheFile()->getMemoryCopy();
            auto from = zones[n]->getEffectiveStart() + positions[n];
            // The generated files are mono: for channel 1 jmin (1, 0) picks channel 0, so both
            // outputs are filled.
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, copy, juce::jmin (ch, copy.getNumChannels() - 1), from, blockSize);
            positions[n] += blockSize;
            benchmark::DoNotOptimize (block.getReadPointer (1)[blockSize - 1]);
        }
    }

    state.SetItemsProcessed (state.iterations() * count * blockSize);
}

/** Two seconds of audio read at the pace of the audio callback: are chunks in time? */
void BM_StreamingAtAudioPace (benchmark::State& state)
{
    for (auto _ : state)
    {
        // Built before the clock is read, so opening the streams does not use up the first block's
        // time.
        Streams streams ((int) state.range (0));
        auto blockDuration = std::chrono::duration<double> (blockSize / sampleRate);
        auto next = std::chrono::steady_clock::now();
        // A block lasts 256 / 48,000 s, about 5.33 ms, which makes 375 blocks in two seconds.
        for (int b = 0; b < (int) (2.0 * sampleRate / blockSize); ++b)
        {
            streams.renderBlock();
            // The deadline advances from the previous deadline, not from the current time, so
            // sleep errors do not add up. After a block that overruns, sleep_until returns at once
            // and the loop catches up.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
            std::this_thread::sleep_until (next);
        }
        // Reported inside the loop because the pool goes away with streams at the end of the
        // iteration.
        reportChunks (state, *streams.pool);
    }
}
} // namespace

BENCHMARK (BM_StreamingThroughput)->Arg (64)->Arg (256)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_MemoryThroughput)->Arg (64)->Arg (256)->Unit (benchmark::kMicrosecond);
// The paced run spends much of its time asleep, so it is timed by the wall clock, and one
// iteration already spans two seconds.
BENCHMARK (BM_StreamingAtAudioPace)->Arg (64)->Arg (256)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // BENCHMARK_MAIN is spelled out so that JUCE stays initialised for the whole run.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
