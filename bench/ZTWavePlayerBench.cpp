// Cost per output frame of one wave player: stereo, linear interpolation, envelope and pan,
// playing from the file's in-memory copy, from the stream, and through a two-effect group chain;
// and each as a ratio to the bare reference loop of one voice (ZTReferenceLoop.h), timed in the
// same program.
#include "engine/ZTSamplerSound.h"
#include "engine/ZTStreamingThreadPool.h"
#include "engine/ZTTempoManager.h"
#include "engine/ZTWaveCacheRegistry.h"
#include "engine/ZTWavePlayer.h"
#include "model/ZTGroup.h"
#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTRenderEpoch.h"

#include "ZTBenchModel.h"
#include "ZTReferenceLoop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
namespace ids = ZTIdentifiers;
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr int streamingBufferSize = 16384; // the engine's automatic preload and chunk size

using Services = ZTBenchGroupServices;

struct Host : ZTPlayerHost
{
    double getTunedNote (int key) const noexcept override { return key; }
    float getGlobalPan() const noexcept override { return 0.0f; }
    float getTagVolume (int) const noexcept override { return 1.0f; }
    int getEngineMode() const noexcept override { return mode; }
    const ZTVelocityBindingTable* getVelocityBindings() const noexcept override { return nullptr; }
    int mode = memoryMode;
};

/** A 20-second stereo sine file, a zone over it in one group, and a player. */
struct Setup
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::TemporaryFile temporary { ".wav" };
    ZTBenchFolders folders;
    juce::ValueTree root { "Zentaro" };
    juce::ValueTree groups { ids::groups };
    ZTWaveCacheRegistry registry { folders, [this] { return root; } };
    ZTBenchInstrument instrument;
    Services services { registry, instrument, folders };
    std::unique_ptr<ZTGroup> group;
    Host host;
    ZTTempoManager tempo;
    ZTRenderEpoch epoch;
    std::shared_ptr<ZTStreamingThreadPool> pool = std::make_shared<ZTStreamingThreadPool> (2);
    ZTWavePlayer player { host, tempo, epoch, 0, pool };
    juce::AudioBuffer<float> output { 2, blockSize }, bus { 2, blockSize };

    explicit Setup (bool withEffects)
    {
        writeFile();
        folders.folder = temporary.getFile().getParentDirectory();
        root.appendChild (groups, nullptr);

        juce::ValueTree groupTree (ids::group);
        juce::ValueTree sample (ids::sample);
        sample.setProperty (ids::path, temporary.getFile().getFileName(), nullptr);
        sample.setProperty (ids::rootNote, 60, nullptr);
        groupTree.appendChild (sample, nullptr);
        if (withEffects)
            groupTree.appendChild (twoEffects(), nullptr);
        groups.appendChild (groupTree, nullptr);
        group = std::make_unique<ZTGroup> (services, instrument, groupTree, groups, 0);

        auto* z = zone();
        z->readAttribute (ids::path, true);
        z->setHoldsMemoryCopy (true);
        z->setPreloadSize (streamingBufferSize);

        tempo.setSampleRate (rate);
        player.prepareToPlay (rate, blockSize);
        player.setReadBufferSize (streamingBufferSize);
        player.setGroupEffects ({ { 0, &group->getEffectSettings(), group->getTagIndices(), group->getTagCount() } });
    }

    ZTSamplerSound* zone() const { return static_cast<ZTSamplerSound*> (group->getSampleSounds()[0].get()); }

    static juce::ValueTree twoEffects()
    {
        juce::ValueTree effects (ids::effects), filter (ids::effect), gain (ids::effect);
        filter.setProperty (ids::type, "lowpass", nullptr);
        filter.setProperty (ids::frequency, 3000, nullptr);
        gain.setProperty (ids::type, "gain", nullptr);
        gain.setProperty (ids::level, "-3 dB", nullptr);
        effects.appendChild (filter, nullptr);
        effects.appendChild (gain, nullptr);
        return effects;
    }

    void writeFile()
    {
        const int length = (int) rate * 20;
        juce::AudioBuffer<float> audio (2, length);
        for (int i = 0; i < length; ++i)
            for (int channel = 0; channel < 2; ++channel)
                audio.setSample (channel, i, 0.5f * (float) std::sin (0.0628 * i + channel));

        auto stream = temporary.getFile().createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, length);
    }

    /** Renders blocks until the state is done, restarting the note whenever the zone ends. */
    void run (benchmark::State& state, int mode)
    {
        host.mode = mode;
        juce::AudioBuffer<float>* buses[] = { &bus };
        std::int64_t frames = 0;
        const auto started = std::chrono::steady_clock::now();

        for (auto _ : state)
        {
            if (player.isFree())
                player.startNote (61, 0.8f, zone(), 0.0, 1, 0.0f);

            bus.clear();
            ZTRenderEpoch::ScopedBlock block (epoch);
            player.renderNextBlock (output, buses, 1, 0, blockSize, nullptr);
            benchmark::DoNotOptimize (bus.getReadPointer (0));
            frames += blockSize;
        }

        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

        // Frames per second, inverted: the time of one output frame (printed with its unit, "ns").
        state.counters["time_per_frame"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsRate
                                                                                  | benchmark::Counter::kInvert);
        if (frames > 0)
            state.counters["reference_ratio"] = seconds / (double) frames
                                                / ZTReferenceLoop ((int) rate * 20).secondsPerVoiceFrame (1, blockSize);
        // The reference is the best of several rounds; this ratio takes the player's mean, so a
        // loaded machine raises it.
    }
};

void fromMemory (benchmark::State& state)
{
    Setup setup (false);
    setup.run (state, ZTPlayerHost::memoryMode);
}

void fromStream (benchmark::State& state)
{
    Setup setup (false);
    setup.run (state, ZTPlayerHost::streamingMode);
}

void fromMemoryThroughTwoEffects (benchmark::State& state)
{
    Setup setup (true);
    setup.run (state, ZTPlayerHost::memoryMode);
}
} // namespace

BENCHMARK (fromMemory);
BENCHMARK (fromStream);
BENCHMARK (fromMemoryThroughTwoEffects);
BENCHMARK_MAIN();
