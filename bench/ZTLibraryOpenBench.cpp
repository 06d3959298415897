// Opening a library of 5,000 presets (empty preset files made here, half at its top, half two
// levels down): the longest time the message thread is held while the preset list is made and
// published (the folder is walked on the file manager's own thread), and how long the
// database's worker then takes to index the presets. Goal: no message-thread stall over 50 ms.
// The figure of each open is that longest stall (manual time); the call itself, the wait for
// the list and the worker's time are counters.
#include "ZTBenchFileManagerHost.h"
#include "ZTMessageStallMeter.h"

#include "database/ZTDatabase.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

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
    auto* messageManager = juce::MessageManager::getInstance();
    ZTDatabase database (nullptr);
    ZTBenchFileManagerHost host;
    host.database = &database;

    double workerMs = 0.0, callMs = 0.0, listMs = 0.0, longestStallMs = 0.0;
    for (auto _ : state)
    {
        double longestMs = 0.0;
        {
            ZTStallProbe probe;
            bool published = false;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            host.fileManager.rebuildPresetList (folder, [&published] { published = true; });
            const auto called = juce::Time::getMillisecondCounterHiRes();
            probe.include (called - start);
            while (! published)
                messageManager->runDispatchLoopUntil (1);
            listMs += juce::Time::getMillisecondCounterHiRes() - start;
            callMs += called - start;
            messageManager->runDispatchLoopUntil (5); // the pings of the last turns
            longestMs = probe.getLongestMs();
            probe.close();
        }
        longestStallMs = juce::jmax (longestStallMs, longestMs);
        state.SetIterationTime (longestMs / 1000.0);

        const auto workerStart = juce::Time::getMillisecondCounterHiRes();
        waitForTheWorker (database);
        workerMs += juce::Time::getMillisecondCounterHiRes() - workerStart;
        if (host.fileManager.getLibraryPresetList().size() != numPresets)
            state.SkipWithError ("the list misses presets");
    }
    state.counters["presets"] = numPresets;
    state.counters["call_ms"] = callMs / (double) state.iterations();
    state.counters["list_ms"] = listMs / (double) state.iterations();
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["worker_ms"] = workerMs / (double) state.iterations();
}
} // namespace

BENCHMARK (openABigLibrary)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (5);
BENCHMARK_MAIN();
