// Cost of the voice modulators: 100 voice banks, each with an LFO, an envelope, a periodic
// random and an MPE pressure modulator of two bindings each, rendering one 256-frame block into
// their own snapshots, as the voices do every block.
#include "engine/ZTControllerTable.h"
#include "engine/ZTEngineModulatorFactory.h"
#include "engine/ZTOscillatorTables.h"
#include "foundation/ZTRenderEpoch.h"
#include "modulation/ZTModulatorBank.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int numVoices = 100;
// Has to equal the number of elements modulatorsElement() appends, since the per-modulator counter
// divides by it.
constexpr int numModulators = 4;
// Rows a snapshot needs for one block. The division is an integer one, so blockSize has to be a
// multiple of samplesPerRow for the rows to cover the whole block.
constexpr int slicesPerBlock = blockSize / ZTModulationData::samplesPerRow;

struct NoTags : ZTTagIndexSource
{
    int getOrCreateTagIndex (const juce::String&) override { return 0; }
};

juce::ValueTree modulatorsElement()
{
    // Makes a new tree on each call, because a ValueTree node can have only one parent and the
    // same two bindings go under each of the four modulators.
    auto binding = [] (const char* parameter)
    {
        return juce::ValueTree ("binding", { { "level", "group" }, { "type", "amp" }, { "parameter", parameter },
                                             { "groupIndex", 0 }, { "modBehavior", "multiply" },
                                             { "translation", "linear" }, { "translationOutputMin", 0.0 },
                                             { "translationOutputMax", 1.0 } });
    };
    auto modulator = [&] (const char* kind, const juce::NamedValueSet& attributes)
    {
        juce::ValueTree element (kind);
        for (const auto& a : attributes)
            element.setProperty (a.name, a.value, nullptr);
        element.setProperty ("scope", "voice", nullptr);
        element.appendChild (binding ("AMP_VOLUME"), nullptr);
        element.appendChild (binding ("PAN"), nullptr);
        return element;
    };

    juce::ValueTree modulators ("modulators");
    modulators.appendChild (modulator ("lfo", { { "shape", "triangle" }, { "frequency", 3.0 } }), nullptr);
    modulators.appendChild (modulator ("envelope", { { "attack", 0.5 }, { "decay", 0.5 }, { "sustain", 0.5 } }), nullptr);
    modulators.appendChild (modulator ("random", { { "mode", "periodic" }, { "frequency", 20.0 } }), nullptr);
    modulators.appendChild (modulator ("mpePressure", { { "risingSmoothingTime", 20.0 } }), nullptr);
    return modulators;
}

void BM_VoiceModulators (benchmark::State& state)
{
    const ZTOscillatorTables tables;
    const ZTControllerTable controllers;
    const ZTEngineModulatorFactory factory (tables, controllers);
    NoTags tags;
    ZTRenderEpoch epoch;
    const auto element = modulatorsElement();

    std::vector<std::unique_ptr<ZTModulatorBank>> banks;
    std::vector<ZTModulationData> snapshots;
    snapshots.reserve (numVoices);

    for (int v = 0; v < numVoices; ++v)
    {
        auto& bank = *banks.emplace_back (std::make_unique<ZTModulatorBank> (tags, epoch, &factory));
        bank.updateModulators (element, rate, ZTModulatorBank::voiceScope);
        bank.getMidiState().mpeActive = true;
        // Gives each voice its own pressure, from 0 for the first to 9900 for the last, so the
        // banks do not all render the same input.
        bank.getMidiState().pressure = 100 * v;
        for (const auto& modulator : bank.getModulators())
            modulator->noteOn();
        // Sized after updateModulators, because the binding count comes from the modulators it
        // builds: the element describes 4 x 2 = 8 per bank.
        snapshots.emplace_back (slicesPerBlock, bank.getTotalNumBindings());
    }

    for (auto _ : state)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            snapshots[(size_t) v].reset();
            banks[(size_t) v]->renderModulation (snapshots[(size_t) v], blockSize);
        }
        benchmark::DoNotOptimize (snapshots.data());
    }

    const auto perBlock = (double) numVoices * slicesPerBlock * numModulators;
    // kIsRate with kInvert reports time divided by the value. The value is the count of modulator
    // slices times 1e-9, so the result is in nanoseconds: 40,000 slices in 1 ms give 1e-3 / 4e-5 =
    // 25 ns.
    state.counters["ns_per_voice_slice_per_modulator"] =
        benchmark::Counter (perBlock * (double) state.iterations() * 1.0e-9,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The same inversion over a hundredth of the audio time rendered gives a percentage. A block
    // lasts 256 / 48000 = 5.33 ms, so one rendered in 53.3 microseconds shows as 1.
    state.counters["block_budget_percent"] =
        benchmark::Counter ((double) state.iterations() * (blockSize / rate) / 100.0,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    // The banks were built on this epoch and factory, so they are destroyed first and the epoch is
    // collected after them, while both are still alive.
    banks.clear();
    epoch.collect();
}
} // namespace

BENCHMARK (BM_VoiceModulators)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
