// Per-sample cost of the curved envelope and per-call cost of the tuned-note look-up, both of
// which the audio thread pays for every player.
#include "engine/ZTCurvedADSR.h"
#include "engine/ZTTuningState.h"

#include <benchmark/benchmark.h>

namespace
{
ZTCurvedADSR makeRunningEnvelope()
{
    ZTCurvedADSR env;
    env.setSampleRate (48000.0);
    env.setParameters ({ 0.5f, 0.5f, 0.5f, 0.5f, -60.0f, 40.0f, 100.0f });
    env.noteOn();
    return env;
}

void envelopeEverySample (benchmark::State& state)
{
    auto env = makeRunningEnvelope();
    for (auto _ : state)
    {
        if (env.isIdle())
            env.noteOn();
        benchmark::DoNotOptimize (env.getNextSample());
    }
    state.SetItemsProcessed (state.iterations());
}

void envelopeAtControlRate (benchmark::State& state)
{
    // One level per 64-sample slice, as the players run it; items are samples.
    auto env = makeRunningEnvelope();
    for (auto _ : state)
    {
        if (env.isIdle())
            env.noteOn();
        benchmark::DoNotOptimize (env.getNextSample());
        env.skip (63);
    }
    state.SetItemsProcessed (state.iterations() * 64);
}

void tunedNoteOfACustomTuning (benchmark::State& state)
{
    ZTTuningState tuning;
    tuning.setMTSClientEnabled (false);
    tuning.remapA4 (432.0f);
    int key = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (tuning.getTunedNote (key));
        key = (key + 7) & 127;
    }
    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (envelopeEverySample);
BENCHMARK (envelopeAtControlRate);
BENCHMARK (tunedNoteOfACustomTuning);
BENCHMARK_MAIN();
