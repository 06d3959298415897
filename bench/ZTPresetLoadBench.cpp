// How long a preset of 500 sample zones (5 s stereo WAV files, one file per zone) takes from
// loadStateFromXML to the end of its sample load, in disk streaming (each zone preloads its
// first 16384 frames) and in memory mode (each file is copied into memory whole), with the files
// opened by one helper thread and by the default number of helpers. The files stay in the
// system's file cache after the first run, so the figures are those of a warm cache.
#include "ZTBenchFileManagerHost.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace
{
constexpr int numZones = 500;
constexpr int zoneSeconds = 5;
constexpr double sampleRate = 44100.0;
constexpr int streamingPreloadFrames = 16384;

/** The generated files and the preset naming them, made once for every benchmark. */
struct Library
{
    Library()
    {
        juce::MessageManager::getInstance();
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("zentaro-load-bench-" + juce::Uuid().toString());
        folder.createDirectory();

        preset = std::make_unique<juce::XmlElement> ("Zentaro");
        auto* group = preset->createNewChildElement ("groups")->createNewChildElement ("group");
        for (int i = 0; i < numZones; ++i)
        {
            const auto name = "zone" + juce::String (i) + ".wav";
            writeFile (folder.getChildFile (name), 110.0 + i);
            auto* sample = group->createNewChildElement ("sample");
            sample->setAttribute ("path", name);
            sample->setAttribute ("loNote", i % 128);
            sample->setAttribute ("hiNote", i % 128);
        }
    }

    ~Library() { folder.deleteRecursively(); }

    static void writeFile (const juce::File& file, double frequency)
    {
        const auto length = (int) (zoneSeconds * sampleRate);
        juce::AudioBuffer<float> audio (2, length);
        for (int n = 0; n < length; ++n)
        {
            const auto value = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * n / sampleRate);
            audio.setSample (0, n, value);
            audio.setSample (1, n, -value);
        }
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            file.createOutputStream().release(), sampleRate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, length);
    }

    juce::File folder;
    std::unique_ptr<juce::XmlElement> preset;
};

Library& library()
{
    static Library instance;
    return instance;
}

void loadPreset (benchmark::State& state, bool inMemory, int numThreads)
{
    auto& lib = library();
    ZTBenchFileManagerHost host;
    host.inMemory = inMemory;
    host.streamingPreloadFrames = streamingPreloadFrames;
    if (numThreads > 0)
        host.fileManager.setNumFileOpeningThreads (numThreads);

    for (auto _ : state)
    {
        auto document = std::make_unique<juce::XmlElement> (*lib.preset);
        host.fileManager.loadStateFromXML (document, {}, {}, {}, "Bench", lib.folder.getFullPathName(), 3);
        while (host.fileManager.isLoadInProgress())
            std::this_thread::sleep_for (std::chrono::microseconds (200));

        state.PauseTiming();
        if (host.soundsInEngine != numZones)
            state.SkipWithError ("not every zone loaded");
        host.fileManager.unloadPreset (false, true);
        state.ResumeTiming();
    }
    state.counters["zones"] = numZones;
}

void streamingOneThread (benchmark::State& state) { loadPreset (state, false, 1); }
void streamingParallel (benchmark::State& state) { loadPreset (state, false, 0); }
void memoryOneThread (benchmark::State& state) { loadPreset (state, true, 1); }
void memoryParallel (benchmark::State& state) { loadPreset (state, true, 0); }
} // namespace

BENCHMARK (streamingOneThread)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
BENCHMARK (streamingParallel)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
BENCHMARK (memoryOneThread)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (memoryParallel)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK_MAIN();
