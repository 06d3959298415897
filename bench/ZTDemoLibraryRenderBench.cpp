// A long render of the demo library through the whole processor, as a host drives it: 60 s of
// dense MIDI (chords across the keyboard, fast repeated notes, the sustain pedal going up and
// down) at 48 kHz in 256-frame blocks, with the filter, the release layer and the reverb.
//
// Reported: worst_block_us (the slowest processBlock by the wall clock), worst_budget_fraction
// (that block's time over the block's real-time length), the same by the thread's own CPU time
// (worst_block_cpu_us, worst_cpu_budget_fraction: what the processor itself spent, without the
// waits a loaded machine adds), p99_block_us and mean_block_us, peak_players (the most wave
// players busy at once) and the realtime_factor of the whole render. The goal on this machine:
// no block above half its real-time budget.
#include "processor/ZTAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr double seconds = 60.0;

/** CPU time of the calling thread: unlike the wall clock it leaves out the time the thread
    waited for a core, which a loaded machine adds to random blocks. */
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** A private HOME for the run, set before anything reads it, with the demo library made by the
    project's own script. */
struct DemoHome
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("zentaro-demo-bench-" + juce::Uuid().toString());
    juce::File bundle;

    DemoHome()
    {
        root.getChildFile ("home").createDirectory();
        ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");

        const auto library = root.getChildFile ("library");
        juce::ChildProcess script;
        if (script.start (juce::StringArray { "python3", ZENTARO_DEMO_LIBRARY_SCRIPT, "--library-folder", library.getFullPathName() }))
            script.waitForProcessToFinish (120000);
        bundle = library.getChildFile ("Tessaline.ztbundle");
    }

    ~DemoHome() { root.deleteRecursively(); }
};

/** The performance: every event with its time in seconds. */
std::vector<std::pair<double, juce::MidiMessage>> densePerformance()
{
    std::vector<std::pair<double, juce::MidiMessage>> events;
    juce::Random random (2718);
    auto note = [&] (double start, double length, int key, int velocity) {
        events.push_back ({ start, juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity) });
        events.push_back ({ start + length, juce::MidiMessage::noteOff (1, key) });
    };

    const int chordRoots[] = { 36, 41, 43, 38, 45, 40, 48, 33 };
    for (int bar = 0; bar * 2.0 < seconds - 2.0; ++bar)
    {
        const double t = bar * 2.0;
        const int root = chordRoots[bar % 8];
        // A wide chord in both hands, each half bar.
        for (double half : { 0.0, 1.0 })
            for (int interval : { 0, 7, 12, 16, 19, 24, 28, 31 })
                note (t + half + 0.01 * (interval % 3), 0.9, root + interval + 12, 50 + random.nextInt (77));
        // Fast repeated notes above: sixteenths at 150 beats a minute.
        for (int i = 0; i < 20; ++i)
            note (t + i * 0.1, 0.08, 72 + (root % 12) + (i % 4 == 0 ? 12 : 0), 30 + random.nextInt (97));
        // The pedal: down after the first chord, up just before the next bar.
        events.push_back ({ t + 0.05, juce::MidiMessage::controllerEvent (1, 64, 127) });
        events.push_back ({ t + 1.95, juce::MidiMessage::controllerEvent (1, 64, 0) });
    }
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    return events;
}

void denseMidiThroughTheDemoLibrary (benchmark::State& state)
{
    DemoHome home;
    if (! home.bundle.getChildFile ("Tessaline.ztpreset").existsAsFile())
    {
        state.SkipWithError ("the demo library could not be made");
        return;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<ZTAudioProcessor>();
    processor->setPlayConfigDetails (0, 2, rate, blockSize);
    processor->prepareToPlay (rate, blockSize);

    const auto presetFile = home.bundle.getChildFile ("Tessaline.ztpreset");
    auto document = juce::parseXML (presetFile);
    auto& files = processor->getFileManager();
    files.loadStateFromXML (document, juce::URL (presetFile), juce::URL (home.bundle), {}, "Tessaline",
                            home.bundle.getFullPathName(), 3);
    for (int waited = 0; waited < 20000 && files.isLoadInProgress(); waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    if (files.isLoadInProgress() || processor->getSampler().getNumSounds() == 0)
    {
        state.SkipWithError ("the demo library did not load");
        return;
    }

    const auto events = densePerformance();
    const int numBlocks = (int) (seconds * rate / blockSize);
    std::vector<double> blockSeconds, blockCpuSeconds;
    blockSeconds.reserve ((size_t) numBlocks);
    blockCpuSeconds.reserve ((size_t) numBlocks);
    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    int peakPlayers = 0;

    for (auto _ : state)
    {
        blockSeconds.clear();
        blockCpuSeconds.clear();
        size_t next = 0;
        for (int b = 0; b < numBlocks; ++b)
        {
            midi.clear();
            const auto blockStart = (juce::int64) b * blockSize;
            while (next < events.size() && (juce::int64) std::llround (events[next].first * rate) < blockStart + blockSize)
            {
                const auto offset = juce::jlimit ((juce::int64) 0, (juce::int64) blockSize - 1,
                                                  (juce::int64) std::llround (events[next].first * rate) - blockStart);
                midi.addEvent (events[next].second, (int) offset);
                ++next;
            }

            buffer.clear();
            const auto started = std::chrono::steady_clock::now();
            const auto cpuStarted = threadSeconds();
            processor->processBlock (buffer, midi);
            blockCpuSeconds.push_back (threadSeconds() - cpuStarted);
            blockSeconds.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
            peakPlayers = std::max (peakPlayers, processor->getEngineStatus().wavePlayersInUse.load());
            benchmark::DoNotOptimize (buffer.getReadPointer (0));

            // The message thread keeps running between blocks, as in a host.
            if (b % 16 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
    }

    auto sorted = blockSeconds;
    std::sort (sorted.begin(), sorted.end());
    double total = 0.0;
    for (auto s : sorted)
        total += s;
    const auto budget = blockSize / rate;
    state.counters["worst_block_us"] = sorted.back() * 1.0e6;
    state.counters["worst_budget_fraction"] = sorted.back() / budget;
    state.counters["p99_block_us"] = sorted[(size_t) (0.99 * (double) (sorted.size() - 1))] * 1.0e6;
    state.counters["mean_block_us"] = total / (double) sorted.size() * 1.0e6;
    state.counters["mean_budget_fraction"] = total / (double) sorted.size() / budget;
    const auto worstCpu = *std::max_element (blockCpuSeconds.begin(), blockCpuSeconds.end());
    state.counters["worst_block_cpu_us"] = worstCpu * 1.0e6;
    state.counters["worst_cpu_budget_fraction"] = worstCpu / budget;
    state.counters["peak_players"] = peakPlayers;
    state.counters["realtime_factor"] = seconds / total;

    processor->releaseResources();
    processor.reset();
}
} // namespace

BENCHMARK (denseMidiThroughTheDemoLibrary)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
