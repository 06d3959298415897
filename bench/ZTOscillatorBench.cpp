// Cost of one oscillator sample for each kind of oscillator, pulled as the oscillator player
// pulls it (setFrequency and getNextSample through the base class, every sample) and added into
// a block, next to the bare reference loop of as many voices (ZTReferenceLoop.h) in the same
// program.
#include "engine/FM6OperatorOscillator.h"
#include "engine/GayageumPluckOscillator.h"
#include "engine/SteppedWavetableOscillator.h"
#include "engine/UserWavetableOscillator.h"
#include "engine/WavetableOscillator.h"
#include "engine/WhiteNoiseOscillator.h"
#include "engine/ZTOscillatorTables.h"
#include "engine/ZTWavetableFile.h"

#include "ZTReferenceLoop.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace
{
constexpr float rate = 48000.0f;
constexpr int blockSize = 256;
constexpr int numVoices = 16;

// Built on the first call and kept until exit, so the table pointers and references handed to the
// oscillators outlive every Voices object.
const ZTOscillatorTables& tables()
{
    static const ZTOscillatorTables shared;
    return shared;
}

const ZTWavetableLevels& userTable()
{
    // Built as a loaded file's table is: every level band-limited and stored at its own length.
    static const auto shared = []
    {
        constexpr int frameSize = 2048, frames = 16;
        std::vector<float> samples ((size_t) (frameSize * frames));
        for (int k = 0; k < frames; ++k)
            for (int i = 0; i < frameSize; ++i)
                samples[(size_t) (k * frameSize + i)] = (float) (0.6 * std::sin (2.0 * M_PI * (k % 3 + 1) * i / frameSize));
        return ZTWavetableFile::buildLevels (samples.data(), (int) samples.size(), frameSize);
    }();
    return *shared;
}

using Maker = std::function<std::unique_ptr<ZTOscillator>()>;

// Both envelope descriptions are filled in whatever the argument, and rateLevelMode is the only
// setting that differs. The two FM benchmarks therefore compare envelope modes on an otherwise
// equal patch.
std::unique_ptr<ZTOscillator> makeFM (bool rateLevelEnvelopes)
{
    auto fm = std::make_unique<FM6OperatorOscillator>();
    fm->setAlgorithm (5);
    for (int i = 0; i < FM6OperatorOscillator::numOperators; ++i)
    {
        FM6OperatorOscillator::Operator o;
        // Operator i runs at i + 1 times the note's frequency, so no two operators share a ratio.
        o.ratio = (float) (i + 1);
        o.level = 0.5f;
        o.feedback = 0.3f;
        o.rateLevelMode = rateLevelEnvelopes;
        o.adsr = { 0.5f, 2.0f, 0.6f, 1.0f, -100.0f, 100.0f, 100.0f };
        o.rates = { 60, 40, 30, 50 };
        o.levels = { 99, 80, 70, 0 };
        fm->setOperator (i, o);
    }
    return fm;
}

/** numVoices oscillators at the reference loop's pitches, played as the player plays them. */
struct Voices
{
    // Calls the maker once per voice, so each oscillator has its own state while the tables behind
    // them may be shared. All of this happens before the timed loop, including the first-use
    // building of those tables.
    explicit Voices (const Maker& make)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            auto oscillator = make();
            // Semitone steps from an octave below 261.6 Hz: voice 0 gets 130.8 Hz, voice 12 gets
            // 261.6 Hz and voice 15 gets 311.1 Hz. With 16 voices the wrap at 24 is not reached.
            frequencies[(size_t) v] = 261.6f * std::pow (2.0f, (float) (v % 24 - 12) / 12.0f);
            oscillator->setFrequency (frequencies[(size_t) v], rate);
            oscillator->resetPhase();
            oscillator->noteOn (0.8f);
            oscillators.push_back (std::move (oscillator));
        }
    }

    void render()
    {
        auto* out = block.getWritePointer (0);
        // The voices add into the block, so it has to be cleared first or the sums would grow from
        // one render to the next.
        block.clear();
        for (size_t v = 0; v < oscillators.size(); ++v)
        {
            auto& oscillator = *oscillators[v];
            const float frequency = frequencies[v];
            for (int i = 0; i < blockSize; ++i)
            {
                // Set on every sample although the frequency does not change, so that the cost of
                // the call is part of the figure.
                oscillator.setFrequency (frequency, rate);
                out[i] += oscillator.getNextSample() * 0.25f;
            }
        }
        // Makes the block count as used; otherwise the compiler could drop the writes, and with
        // them the work being measured.
        benchmark::DoNotOptimize (out);
    }

    std::vector<std::unique_ptr<ZTOscillator>> oscillators;
    std::array<float, numVoices> frequencies {};
    juce::AudioBuffer<float> block { 1, blockSize };
};

// Measures one kind of oscillator in two ways. The benchmark loop gives the library's usual time
// per block of 16 voices, and the rounds after it give the counters. The same Voices object serves
// both, so the notes keep sounding from the loop into the rounds and are not started again.
void run (benchmark::State& state, const Maker& make)
{
    Voices voices (make);
    for (auto _ : state)
        voices.render();

    // Oscillators and reference in alternating rounds, the best round of each: a round in which
    // the shared machine took the core away counts for neither.
    ZTReferenceLoop reference (48000 * 4);
    reference.setVoices (numVoices);
    juce::AudioBuffer<float> referenceBlock (2, blockSize);
    // Start values far above any real time, so the first round replaces them.
    double best = 1.0e9, referenceBest = 1.0e9;
    for (int round = 0; round < 15; ++round)
    {
        best = std::min (best, ZTReferenceLoop::bestSecondsPerVoiceFrame ([&] { voices.render(); }, numVoices,
                                                                          blockSize, 0.02));
        referenceBest = std::min (referenceBest, ZTReferenceLoop::bestSecondsPerVoiceFrame (
                                                     [&]
                                                     {
                                                         referenceBlock.clear();
                                                         reference.render (referenceBlock, blockSize);
                                                     },
                                                     numVoices, blockSize, 0.02));
    }
    // Both times are per voice and frame, taken over the same 16 voices and 256 frames, so they
    // can be divided directly: 3 ns against a reference of 2 ns gives a ratio of 1.5. The ratio is
    // the figure to compare between machines, as a slower core lengthens both.
    state.counters["ns_per_sample"] = best * 1.0e9;
    state.counters["reference_ns"] = referenceBest * 1.0e9;
    state.counters["reference_ratio"] = best / referenceBest;
}

void sine (benchmark::State& state)
{
    // The lambda needs no capture because tables() is a function, and its unique_ptr converts to
    // the base class pointer that Maker returns.
    run (state, [] { return std::make_unique<WavetableOscillator> (tables().getSineTable().getReadPointer (0),
                                                                   ZTOscillatorTables::tableSize); });
}

void bandLimitedSaw (benchmark::State& state)
{
    run (state, [] { return std::make_unique<SteppedWavetableOscillator> (tables().getBandLimitedSaw()); });
}

void whiteNoise (benchmark::State& state)
{
    run (state, [] { return std::make_unique<WhiteNoiseOscillator>(); });
}

void userWavetableBlended (benchmark::State& state)
{
    run (state, [] { return std::make_unique<UserWavetableOscillator> (userTable(), 2048, 0.37f); });
}

void pluckedString (benchmark::State& state)
{
    run (state,
         []
         {
             auto pluck = std::make_unique<GayageumPluckOscillator>();
             pluck->setDamping (1.0f); // rings on through every round of the measurement
             return pluck;
         });
}

void fm6WithAdsrEnvelopes (benchmark::State& state)
{
    run (state, [] { return makeFM (false); });
}

void fm6WithRateLevelEnvelopes (benchmark::State& state)
{
    run (state, [] { return makeFM (true); });
}
} // namespace

BENCHMARK (sine);
BENCHMARK (bandLimitedSaw);
BENCHMARK (whiteNoise);
BENCHMARK (userWavetableBlended);
BENCHMARK (pluckedString);
BENCHMARK (fm6WithAdsrEnvelopes);
BENCHMARK (fm6WithRateLevelEnvelopes);
BENCHMARK_MAIN();
