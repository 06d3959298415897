#pragma once

#include "effects/ZTUniformConvolver.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <semaphore.h>
#include <memory>
#include <vector>

/*  A partitioned convolver without latency whose long tail is convolved on a background thread
    of its own.

    The impulse's start is convolved in the calling (audio) thread in head blocks. The rest goes
    to background stages: the tail, convolved in whole tail blocks, and, when the head block is
    much shorter than the tail block, a middle stage between them whose blocks last about 21 ms
    at the caller's rate (middleBlockSizeFor), so that the audio thread's share stays a few
    partitions long instead of two whole tail blocks. Each finished block of a stage's input goes
    to the background thread, whose result is first heard one block of that stage later, so the
    thread has a whole block's time for it; a stage of block B therefore covers the impulse from
    2 x B on. Before the audio thread hands over a stage's next block it waits until the
    previous one is done: the only time it waits for the background thread, and normally over
    at once.

    The stages' deadlines are far apart: the work of one tail block of a long impulse at a high
    rate can take longer than the middle stage's whole block. So the thread does a tail block's
    bulk (summing its many partitions) in slices, and between two slices convolves any block a
    shorter stage has handed over: a block never waits behind a longer stage's work.

    Threads. init and destruction belong to a builder thread (message or loading thread); they
    allocate, plan transforms and start or stop the background thread. process and reset run on
    one audio thread and allocate, lock and free nothing; a hand-over wakes the thread through a
    semaphore, which takes no lock. A convolver whose impulse ends within its head starts no
    thread.
*/
class MultiThreadedFFTConvolver
{
public:
    static constexpr const char* threadName = "MultiThreadedFFTConvolverThread";
    static constexpr int threadWaitMs = 500;
    static constexpr int threadStopTimeoutMs = 1000;
    /** The middle stage's block at 48 kHz and below, used when the tail block is at least 8
        times as long and the head block at most half as long. Long enough that a background
        thread meets its deadline (21 ms) on a loaded machine. */
    static constexpr std::size_t middleBlockSize = 1024;

    /** The middle block for a rate: the one that lasts as long as middleBlockSize does at
        48 kHz (2048 at 96 kHz, 4096 at 192 kHz). A deadline counted in samples shrinks with the
        rate, and a thread woken on a loaded machine can take milliseconds to run: at 192 kHz a
        1024-sample block leaves it 5.3 ms. */
    static std::size_t middleBlockSizeFor (double sampleRate) noexcept;

    MultiThreadedFFTConvolver();
    virtual ~MultiThreadedFFTConvolver();

    /** Cuts the impulse into the head and the background stages. Both sizes are rounded up to
        powers of two; the tail block is at least the head block. A middle stage, when it joins,
        has blocks of middleBlock samples, at most half the tail block. Builder thread. */
    void init (std::size_t headBlockSize, std::size_t tailBlockSize, const float* impulse,
               std::size_t impulseLength, std::size_t middleBlock = middleBlockSize);

    /** The impulse cut for a head and a tail block, as spectra: what init builds, made once and
        shared by every convolver of the same impulse (the player chains of one group each run
        their own convolvers). Immutable. */
    struct Kernel
    {
        using Partitions = std::shared_ptr<const ZTUniformConvolver::SplitSpectra>;

        std::size_t headBlockSize = 0;
        std::size_t tailBlockSize = 0;
        Partitions head;
        std::vector<std::pair<std::size_t, Partitions>> stages; // block size, partitions
    };

    static std::shared_ptr<const Kernel> makeKernel (std::size_t headBlockSize, std::size_t tailBlockSize,
                                                     const float* impulse, std::size_t impulseLength,
                                                     std::size_t middleBlock = middleBlockSize);

    /** Builds the convolver over a kernel, which it keeps alive. Builder thread. */
    void init (std::shared_ptr<const Kernel> kernel);

    /** Writes the convolution of the next length input samples into output, which may be the
        input (audio thread). */
    void process (const float* input, float* output, std::size_t length) noexcept;

    /** Forgets every input heard so far (audio thread, or while nothing processes). */
    void reset() noexcept;

    std::size_t getHeadBlockSize() const noexcept { return headBlockSize; }
    std::size_t getTailBlockSize() const noexcept { return tailBlockSize; }
    bool hasTail() const noexcept { return ! stages.empty(); }
    const Kernel* getKernel() const noexcept { return kernel.get(); }
    /** The block sizes of the background stages, shortest first. */
    std::vector<std::size_t> getBackgroundBlockSizes() const;

    /** The longest time the audio thread has waited for a background block, in microseconds. */
    double getLongestWaitMicroseconds() const noexcept;
    /** How many hand-overs found the stage's previous block still unfinished. */
    int getNumLateBlocks() const noexcept { return lateBlocks.load (std::memory_order_relaxed); }

protected:
    /** Hands a stage's finished block to the background thread (audio thread). */
    virtual void startBackgroundProcessing (std::size_t stage) noexcept;
    /** Returns once the stage has no block pending or being convolved (audio thread). */
    virtual void waitForBackgroundProcessing (std::size_t stage) noexcept;
    /** Convolves the stage's handed-over block (background thread). */
    void doBackgroundProcessing (std::size_t stage) noexcept;

private:
    struct Stage
    {
        Stage (std::size_t blockSize, Kernel::Partitions partitions);

        const std::size_t blockSize;
        ZTUniformConvolver convolver;
        // The block being gathered, the one the background thread convolves, its result and the
        // result being heard now. The audio thread swaps them only while the stage is idle.
        std::vector<float> gathering, handedOver, convolved, playing;
        std::size_t position = 0;
        std::atomic<bool> workPending { false };
        std::atomic<bool> busy { false };
    };

    class BackgroundThread : public juce::Thread
    {
    public:
        explicit BackgroundThread (MultiThreadedFFTConvolver& ownerToUse);
        ~BackgroundThread() override;
        void run() override;
        /** Wakes the thread; safe on the audio thread (no lock, no allocation). */
        void wake() noexcept;

    private:
        MultiThreadedFFTConvolver& owner;
        sem_t workHandedOver;
    };

    /** Convolves the pending block of the shortest stage below `limit` that has one; tells
        whether there was one (background thread). */
    bool convolveOnePendingBlock (std::size_t limit) noexcept;
    /** Convolves stage k's handed-over block, serving shorter stages between slices of it. */
    void convolvePendingBlock (std::size_t k) noexcept;

    void processPiece (const float* input, float* output, std::size_t length) noexcept;
    void handOver (std::size_t stage) noexcept;

    std::size_t headBlockSize = 0;
    std::size_t tailBlockSize = 0;
    std::shared_ptr<const Kernel> kernel;
    std::unique_ptr<ZTUniformConvolver> head;
    std::vector<std::unique_ptr<Stage>> stages;

    std::atomic<juce::int64> longestWaitTicks { 0 };
    std::atomic<int> lateBlocks { 0 };
    std::unique_ptr<BackgroundThread> thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiThreadedFFTConvolver)
};
