// Cost of oscillator notes through the whole audio road (processBlock: note pre-pass, engine,
// voices, oscillator players with their control slices, pan, envelope and routing, master
// limiter) next to the same oscillators pulled bare, in alternating rounds in one program.
#include "engine/WavetableOscillator.h"
#include "engine/ZTOscillatorTables.h"
#include "processor/ZTAudioProcessor.h"

#include "ZTReferenceLoop.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int numVoices = 16;

/** A private HOME for the run, set before anything reads it. */
struct BenchHome
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("zentaro-oscillator-bench-" + juce::Uuid().toString());

    BenchHome()
    {
        root.getChildFile ("home").createDirectory();
        ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    ~BenchHome() { root.deleteRecursively(); }
};

/** A processor whose preset holds a sine oscillator on every key; one note per voice is held
    (none for the idle processor, whose cost is the road's own). */
struct ProcessorVoices
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZTAudioProcessor processor;
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer none;

    explicit ProcessorVoices (int voices)
    {
        processor.setPlayConfigDetails (0, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        auto preset = juce::parseXML ("<Zentaro><groups><group><oscillator waveform='sine' attack='0' release='1'/>"
                                      "</group></groups></Zentaro>");
        processor.getFileManager().loadStateFromXML (preset, {}, {}, {}, "Bench", {}, 3);
        for (int wait = 0; wait < 200 && processor.getFileManager().isLoadInProgress(); ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        juce::MidiBuffer notes;
        for (int v = 0; v < voices; ++v)
            notes.addEvent (juce::MidiMessage::noteOn (1, 48 + v, (juce::uint8) 100), v);
        processor.processBlock (block, notes);
        for (int i = 0; i < 8; ++i)
            render(); // past the ramps
    }

    void render()
    {
        processor.processBlock (block, none);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
};

/** The same sine oscillators pulled as the player pulls them, added into a block. */
struct BareVoices
{
    ZTOscillatorTables tables;
    std::vector<std::unique_ptr<WavetableOscillator>> oscillators;
    std::vector<float> frequencies;
    juce::AudioBuffer<float> block { 2, blockSize };

    BareVoices()
    {
        for (int v = 0; v < numVoices; ++v)
        {
            oscillators.push_back (std::make_unique<WavetableOscillator> (tables.getSineTable().getReadPointer (0),
                                                                          ZTOscillatorTables::tableSize));
            frequencies.push_back ((float) (440.0 * std::pow (2.0, (48 + v - 69) / 12.0)));
        }
    }

    void render()
    {
        block.clear();
        auto* left = block.getWritePointer (0);
        auto* right = block.getWritePointer (1);
        for (size_t v = 0; v < oscillators.size(); ++v)
        {
            ZTOscillator& oscillator = *oscillators[v];
            for (int i = 0; i < blockSize; ++i)
            {
                oscillator.setFrequency (frequencies[v], (float) rate);
                const auto s = oscillator.getNextSample();
                left[i] += s * 0.35f;
                right[i] += s * 0.35f;
            }
        }
        benchmark::DoNotOptimize (left);
    }
};

void oscillatorVoicesThroughTheProcessor (benchmark::State& state)
{
    const BenchHome home;
    ProcessorVoices engine (numVoices);
    ProcessorVoices idle (0);
    BareVoices bare;

    for (auto _ : state)
        engine.render();

    // In alternating rounds, the best of each: a round in which the shared machine took the core
    // away counts for neither.
    double best = 1.0e9, bareBest = 1.0e9, idleBest = 1.0e9;
    for (int round = 0; round < 15; ++round)
    {
        idleBest = std::min (idleBest, ZTReferenceLoop::bestSecondsPerVoiceFrame ([&] { idle.render(); }, numVoices,
                                                                                  blockSize, 0.02));
        best = std::min (best, ZTReferenceLoop::bestSecondsPerVoiceFrame ([&] { engine.render(); }, numVoices,
                                                                          blockSize, 0.02));
        bareBest = std::min (bareBest, ZTReferenceLoop::bestSecondsPerVoiceFrame ([&] { bare.render(); }, numVoices,
                                                                                  blockSize, 0.02));
    }

    state.counters["players"] = engine.processor.getEngineStatus().oscillatorPlayersInUse.load();
    state.counters["ns_per_sample"] = best * 1.0e9;
    state.counters["bare_ns"] = bareBest * 1.0e9;
    state.counters["idle_ns"] = idleBest * 1.0e9;
    state.counters["ratio_to_bare"] = best / bareBest;
    // What one more voice costs: the road's own work (limiter, buses, snapshots) taken out.
    state.counters["voice_ratio_to_bare"] = (best - idleBest) / bareBest;
}
} // namespace

BENCHMARK (oscillatorVoicesThroughTheProcessor)->Unit (benchmark::kMicrosecond)->Iterations (200);
BENCHMARK_MAIN();
