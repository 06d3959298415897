// The convolution's cost per stereo sample and its worst block on the audio thread, for a
// 2-second impulse at 48 kHz, beside a well-kept partitioned convolver (zita-convolver) with the
// same smallest and largest partitions. CPU time counts every thread of the process, so the
// background tail work is included on both sides.
#include "effects/MultiThreadedFFTConvolver.h"
#include "effects/ZTConvolutionProcessor.h"

#include <benchmark/benchmark.h>

#if ZENTARO_BENCH_WITH_ZITA
 #include <zita-convolver.h>
#endif

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <pthread.h>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr int sampleRate = 48000;
constexpr int impulseLength = 2 * sampleRate;
constexpr int secondsOfAudio = 10;

std::vector<float> roomImpulse (unsigned seed, int length = impulseLength)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-0.5f, 0.5f);
    std::vector<float> impulse ((size_t) length);
    for (int i = 0; i < length; ++i)
        impulse[(size_t) i] = value (random) * std::exp (-6.0f * (float) i / (float) length);
    return impulse;
}

std::vector<float> noise (int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-0.5f, 0.5f);
    std::vector<float> samples ((size_t) length);
    for (auto& s : samples)
        s = value (random);
    return samples;
}

/** Paces the blocks as an audio device would, one block period apart, and times each on the
    calling thread; reports the worst, as microseconds and as a share of the block's real-time
    budget. Pacing matters: background work only keeps up (or falls behind) in real time. */
class PacedBlocks
{
public:
    explicit PacedBlocks (int blockSizeToUse)
        : blockSize (blockSizeToUse),
          period (std::chrono::duration_cast<std::chrono::steady_clock::duration> (
              std::chrono::duration<double> ((double) blockSize / sampleRate))),
          due (std::chrono::steady_clock::now())
    {
        times.reserve (1u << 16);
    }

    template <typename Function>
    void run (Function&& processBlock)
    {
        std::this_thread::sleep_until (due);
        due += period;
        const auto start = std::chrono::steady_clock::now();
        processBlock();
        const auto elapsed = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start);
        worst = std::max (worst, elapsed.count());
        times.push_back (elapsed.count());
    }

    void report (benchmark::State& state) const
    {
        const auto budget = 1.0e6 * blockSize / sampleRate;
        state.counters["worst_block_us"] = worst;
        state.counters["worst_block_budget_pct"] = 100.0 * worst / budget;

        // A shared machine preempts the thread now and then; the 99.9th percentile shows the
        // blocks' own worst apart from that.
        auto sorted = times;
        std::sort (sorted.begin(), sorted.end());
        if (! sorted.empty())
            state.counters["p999_block_budget_pct"] = 100.0 * sorted[(sorted.size() * 999) / 1000] / budget;
    }

private:
    int blockSize;
    std::chrono::steady_clock::duration period;
    std::chrono::steady_clock::time_point due;
    double worst = 0.0;
    std::vector<double> times;
};

/** The process's CPU time (every thread), in nanoseconds. */
double processCpuNanoseconds()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1.0e9 + (double) now.tv_nsec;
}

void reportPerSample (benchmark::State& state, int blockSize, double cpuNanoseconds)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["cpu_ns_per_stereo_sample"] = cpuNanoseconds / ((double) state.iterations() * blockSize);
}

int blocksFor (int blockSize)
{
    return secondsOfAudio * sampleRate / blockSize;
}

void BM_ZentaroConvolver (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto left = roomImpulse (1), right = roomImpulse (2);
    const auto head = ZTConvolutionProcessor::getHeadBlockSize (blockSize);
    const auto tail = ZTConvolutionProcessor::getTailBlockSize (impulseLength, head);

    MultiThreadedFFTConvolver leftConvolver, rightConvolver;
    leftConvolver.init ((size_t) head, (size_t) tail, left.data(), left.size());
    rightConvolver.init ((size_t) head, (size_t) tail, right.data(), right.size());

    const auto input = noise (blockSize, 3);
    std::vector<float> outLeft ((size_t) blockSize), outRight ((size_t) blockSize);
    PacedBlocks worst (blockSize);
    const auto cpuAtStart = processCpuNanoseconds();

    for (auto _ : state)
    {
        worst.run ([&] {
            leftConvolver.process (input.data(), outLeft.data(), (size_t) blockSize);
            rightConvolver.process (input.data(), outRight.data(), (size_t) blockSize);
        });
        benchmark::DoNotOptimize (outLeft.data());
        benchmark::DoNotOptimize (outRight.data());
    }

    reportPerSample (state, blockSize, processCpuNanoseconds() - cpuAtStart);
    worst.report (state);
    state.counters["longest_tail_wait_us"] =
        std::max (leftConvolver.getLongestWaitMicroseconds(), rightConvolver.getLongestWaitMicroseconds());
    state.counters["tail_block"] = tail;
}

/** Long impulses at high rates, paced as a device would pace them: each background stage must
    finish its block before the audio thread hands over the next one. Reports the blocks whose
    hand-over found the previous block unfinished, the blocks that took longer than their
    real-time budget, and the longest wait of the audio thread. */
void BM_ZentaroConvolverDeadlines (benchmark::State& state)
{
    const auto rate = (int) state.range (0);
    const auto seconds = (int) state.range (1);
    const auto blockSize = (int) state.range (2);
    const auto length = rate * seconds;

    const auto left = roomImpulse (7, length), right = roomImpulse (8, length);

    const auto head = ZTConvolutionProcessor::getHeadBlockSize (blockSize);
    const auto tail = ZTConvolutionProcessor::getTailBlockSize (length, head);
    const auto middle = MultiThreadedFFTConvolver::middleBlockSizeFor (rate);
    MultiThreadedFFTConvolver leftConvolver, rightConvolver;
    leftConvolver.init ((size_t) head, (size_t) tail, left.data(), left.size(), middle);
    rightConvolver.init ((size_t) head, (size_t) tail, right.data(), right.size(), middle);

    const auto input = noise (blockSize, 3);
    std::vector<float> outLeft ((size_t) blockSize), outRight ((size_t) blockSize);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
        std::chrono::duration<double> ((double) blockSize / rate));
    const auto budgetUs = 1.0e6 * blockSize / rate;
    auto due = std::chrono::steady_clock::now();
    int overBudget = 0;
    double worstUs = 0.0;

    for (auto _ : state)
    {
        std::this_thread::sleep_until (due);
        due += period;
        const auto start = std::chrono::steady_clock::now();
        leftConvolver.process (input.data(), outLeft.data(), (size_t) blockSize);
        rightConvolver.process (input.data(), outRight.data(), (size_t) blockSize);
        const auto elapsedUs = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
        worstUs = std::max (worstUs, elapsedUs);
        overBudget += elapsedUs > budgetUs ? 1 : 0;
        benchmark::DoNotOptimize (outLeft.data());
        benchmark::DoNotOptimize (outRight.data());
    }

    state.counters["late_handovers"] = leftConvolver.getNumLateBlocks() + rightConvolver.getNumLateBlocks();
    state.counters["blocks_over_budget"] = overBudget;
    state.counters["worst_block_budget_pct"] = 100.0 * worstUs / budgetUs;
    state.counters["longest_wait_us"] =
        std::max (leftConvolver.getLongestWaitMicroseconds(), rightConvolver.getLongestWaitMicroseconds());
}

#if ZENTARO_BENCH_WITH_ZITA
void BM_ZitaConvolver (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    auto left = roomImpulse (1), right = roomImpulse (2);
    const auto head = ZTConvolutionProcessor::getHeadBlockSize (blockSize);
    const auto tail = ZTConvolutionProcessor::getTailBlockSize (impulseLength, head);

    Convproc convolver;
    // Two inputs, two outputs, only the two straight paths: a density of one half.
    if (convolver.configure (2, 2, impulseLength, (uint32_t) blockSize, (uint32_t) std::max (head, 64),
                             (uint32_t) tail, 0.5f)
        != 0)
    {
        state.SkipWithError ("zita-convolver refused the configuration");
        return;
    }

    convolver.impdata_create (0, 0, 1, left.data(), 0, impulseLength);
    convolver.impdata_create (1, 1, 1, right.data(), 0, impulseLength);

    if (convolver.start_process (0, SCHED_OTHER) != 0)
    {
        state.SkipWithError ("zita-convolver could not start its threads");
        return;
    }

    const auto input = noise (blockSize, 3);
    PacedBlocks worst (blockSize);
    const auto cpuAtStart = processCpuNanoseconds();

    for (auto _ : state)
    {
        worst.run ([&] {
            std::copy (input.begin(), input.end(), convolver.inpdata (0));
            std::copy (input.begin(), input.end(), convolver.inpdata (1));
            convolver.process (false);
        });
        benchmark::DoNotOptimize (convolver.outdata (0));
        benchmark::DoNotOptimize (convolver.outdata (1));
    }

    // Its threads see the stop only when processing wakes them.
    convolver.stop_process();
    while (! convolver.check_stop())
    {
        convolver.process (false);
        usleep (1000);
    }
    convolver.cleanup();

    reportPerSample (state, blockSize, processCpuNanoseconds() - cpuAtStart);
    worst.report (state);
    state.counters["tail_block"] = tail;
}
#endif
} // namespace

BENCHMARK (BM_ZentaroConvolver)->Arg (64)->Iterations (blocksFor (64))->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK (BM_ZentaroConvolver)->Arg (256)->Iterations (blocksFor (256))->MeasureProcessCPUTime()->UseRealTime();
// Rate, impulse seconds, host block; 1,500 blocks each, as many as real time allows.
BENCHMARK (BM_ZentaroConvolverDeadlines)
    ->Args ({ 48000, 10, 256 })->Args ({ 48000, 30, 256 })
    ->Args ({ 96000, 10, 256 })->Args ({ 96000, 30, 256 })
    ->Args ({ 192000, 10, 256 })->Args ({ 192000, 30, 256 })
    ->Args ({ 192000, 30, 64 })
    ->Iterations (1500)->UseRealTime()->Unit (benchmark::kMillisecond);
#if ZENTARO_BENCH_WITH_ZITA
BENCHMARK (BM_ZitaConvolver)->Arg (64)->Iterations (blocksFor (64))->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK (BM_ZitaConvolver)->Arg (256)->Iterations (blocksFor (256))->MeasureProcessCPUTime()->UseRealTime();
#endif

BENCHMARK_MAIN();
