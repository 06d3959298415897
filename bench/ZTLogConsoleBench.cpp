// The log console opened on a log of 100,000 lines, as detailed logging writes it (a line per
// sample): the longest time the message thread went without handling a message from the
// dialog's construction until the whole log is in its view, and that whole time. Beside it, what
// the console did before: the whole file read and given to a text editor on the message thread.
// Goal: no stall over 16 ms.
#include "ZTBenchHome.h"
#include "ZTMessageStallMeter.h"

#include "dialogs/ZTInformationDialogs.h"
#include "foundation/ZTLog.h"

#include <benchmark/benchmark.h>


namespace
{
constexpr int numLines = 100000;

struct Environment
{
    Environment()
    {
        juce::MemoryOutputStream many;
        for (int i = 0; i < numLines; ++i)
            many << "Loading sample " << i << " of the library into zone " << (i % 128) << " at velocity 127\n";
        log->getLogFile().getParentDirectory().createDirectory();
        log->getLogFile().appendText (many.toString());
        ZTConsoleLogModal warmUp; // the shared typefaces are loaded once, by whatever draws first
    }
    ~Environment() { home.deleteRecursively(); }

    juce::File home = makePrivateBenchHome ("console-bench-home");
    juce::ScopedJuceInitialiser_GUI gui;
    ZTLog::Ptr log = ZTLog::getInstance();
};

Environment& environment()
{
    static Environment e;
    return e;
}

void BM_ConsoleOnALogOf100000Lines (benchmark::State& state)
{
    environment();
    double longestStall = 0.0, longestTotal = 0.0;
    for (auto _ : state)
    {
        std::unique_ptr<ZTConsoleLogModal> console;
        ZTMessageStallMeter meter;
        meter.measure (
            [&]
            {
                console = std::make_unique<ZTConsoleLogModal>();
                console->setSize (1200, 700);
            },
            [&] { return console->hasReadTheWholeLog(); });
        state.SetIterationTime (meter.totalMs * 0.001);
        longestStall = juce::jmax (longestStall, meter.longestStallMs);
        longestTotal = juce::jmax (longestTotal, meter.totalMs);
    }
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["longest_total_ms"] = longestTotal;
}

void BM_WholeLogIntoATextEditorOnTheMessageThread (benchmark::State& state)
{
    auto& e = environment();
    for (auto _ : state)
    {
        juce::TextEditor editor;
        editor.setMultiLine (true, true);
        editor.setReadOnly (true);
        editor.setSize (1200, 700);
        editor.setText (e.log->getLogFileText(), false);
        benchmark::DoNotOptimize (editor.getTotalNumChars());
    }
}
} // namespace

BENCHMARK (BM_ConsoleOnALogOf100000Lines)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_WholeLogIntoATextEditorOnTheMessageThread)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_MAIN();
