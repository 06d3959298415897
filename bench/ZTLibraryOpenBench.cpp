// Opening a library of 5,000 presets (empty preset files made here, half at its top, half two
// levels down): how long the message thread is held while the preset list is made, and how long
// the database's worker then takes to index the presets. Goal: no message-thread stall over
// 50 ms. The caller's figure is each open; the worker's is reported as a counter.
#include "ZTBenchFileManagerHost.h"

#include "database/ZTDatabase.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr int numPresets = 5000;

// A home of its own, so the benchmark never touches the user's database.
struct BenchLibrary
{
    BenchLibrary()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("zentaro-library-open-bench", "", false);
        root.getChildFile ("home").createDirectory();
        ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");

        for (int p = 0; p < numPresets; ++p)
        {
            const auto folder = p % 2 == 0 ? bundle() : bundle().getChildFile ("Set " + juce::String (p % 40)).getChildFile ("More");
            folder.createDirectory();
            folder.getChildFile ("Preset " + juce::String (p) + ".ztpreset").replaceWithText ("<Zentaro/>");
        }
    }

    ~BenchLibrary() { root.deleteRecursively(); }

    juce::File bundle() const { return root.getChildFile ("Libraries/Big Library.ztbundle"); }

    juce::File root;
};

BenchLibrary& benchLibrary()
{
    static BenchLibrary instance;
    return instance;
}

void waitForTheWorker (ZTDatabase& database)
{
    juce::WaitableEvent done;
    database.addTask ([&done] { done.signal(); });
    done.wait (-1);
}

void openABigLibrary (benchmark::State& state)
{
    const auto folder = benchLibrary().bundle().getFullPathName();
    juce::MessageManager::getInstance();
    ZTDatabase database (nullptr);
    ZTBenchFileManagerHost host;
    host.database = &database;

    double workerMs = 0.0;
    for (auto _ : state)
    {
        host.fileManager.rebuildPresetList (folder);

        state.PauseTiming();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        waitForTheWorker (database);
        workerMs += juce::Time::getMillisecondCounterHiRes() - start;
        if (host.fileManager.getLibraryPresetList().size() != numPresets)
            state.SkipWithError ("the list misses presets");
        state.ResumeTiming();
    }
    state.counters["presets"] = numPresets;
    state.counters["worker_ms"] = workerMs / (double) state.iterations();
}
} // namespace

BENCHMARK (openABigLibrary)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
BENCHMARK_MAIN();
