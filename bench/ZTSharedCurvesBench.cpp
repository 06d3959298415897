// Per-value cost of the shared curves against the functions they replace on the audio thread.
#include "foundation/ZTSharedCurves.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Evenly spaced values from low up to, but not including, high: the step is (high - low) / 4096,
// so -5 to 5 ends at about 4.9976.
std::vector<float> makeInputs (float low, float high)
{
    std::vector<float> inputs (4096);
    for (size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = low + (high - low) * (float) i / (float) inputs.size();
    return inputs;
}

// The callable is a template parameter, so the compiler can inline it, and a table and its
// function go through the same loop. DoNotOptimize keeps each result from being discarded as
// unused.
template <typename Function>
void runOverInputs (benchmark::State& state, const std::vector<float>& inputs, Function&& function)
{
    for (auto _ : state)
        for (float x : inputs)
            benchmark::DoNotOptimize (function (x));

    state.SetItemsProcessed (state.iterations() * (int64_t) inputs.size());
}

void tanhTable (benchmark::State& state)
{
    const auto& curves = ZTSharedCurves::get();
    runOverInputs (state, makeInputs (-5.0f, 5.0f), [&] (float x) { return curves.tanhCurve (x); });
}

void tanhFunction (benchmark::State& state)
{
    runOverInputs (state, makeInputs (-5.0f, 5.0f), [] (float x) { return std::tanh (x); });
}

void atanhTable (benchmark::State& state)
{
    const auto& curves = ZTSharedCurves::get();
    // The range stops short of 1, where atanh goes to infinity.
    runOverInputs (state, makeInputs (0.001f, 0.999f), [&] (float x) { return curves.atanhCurve (x); });
}

void atanhFunction (benchmark::State& state)
{
    runOverInputs (state, makeInputs (0.001f, 0.999f), [] (float x) { return std::atanh (x); });
}

void equalPowerTable (benchmark::State& state)
{
    runOverInputs (state, makeInputs (0.0f, 1.0f), [] (float x) { return equalPowerGain (x, true); });
}

void equalPowerSquareRoot (benchmark::State& state)
{
    // Inputs stay below 1, so the argument of the root stays positive: the last input is
    // 4095/4096, giving sqrt (1/4096) = 0.015625.
    runOverInputs (state, makeInputs (0.0f, 1.0f), [] (float x) { return std::sqrt (1.0f - x); });
}
} // namespace

BENCHMARK (tanhTable);
BENCHMARK (tanhFunction);
BENCHMARK (atanhTable);
BENCHMARK (atanhFunction);
BENCHMARK (equalPowerTable);
BENCHMARK (equalPowerSquareRoot);
BENCHMARK_MAIN();
