/*
 * Splits every call into pieces that end at the stages' block ends, runs the head over each piece
 * and adds the results the stages finished earlier. Input gathers in a stage until its block is
 * full; handOver then swaps the buffers' roles, so the finished result is played while the block
 * just gathered is convolved. The flag workPending passes handedOver and convolved between the two
 * threads: the audio thread sets it after the swap, and the background thread clears it after
 * writing the result. Until init has built a head, process writes silence.
 */
#include "effects/MultiThreadedFFTConvolver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <thread>

namespace
{
// The framework's juce::nextPowerOfTwo for the kernel's unsigned sizes: it works on int, and
// block sizes are far below 2^30.
std::size_t blockSizeAtLeast (std::size_t value) noexcept
{
    return (std::size_t) juce::nextPowerOfTwo ((int) std::min<std::size_t> (value, std::size_t { 1 } << 30));
}

// sem_clockwait takes a point in time, not a duration, and its nanoseconds must stay below one
// second. 500 ms after 10.7 s gives 10 s and 1,200,000,000 ns, which is carried to 11 s and
// 200,000,000 ns.
timespec monotonicTimeIn (int milliseconds) noexcept
{
    timespec when {};
    clock_gettime (CLOCK_MONOTONIC, &when);
    when.tv_sec += milliseconds / 1000;
    when.tv_nsec += (long) (milliseconds % 1000) * 1000000L;
    if (when.tv_nsec >= 1000000000L)
    {
        ++when.tv_sec;
        when.tv_nsec -= 1000000000L;
    }
    return when;
}
} // namespace

// The buffers start zeroed, so a stage adds silence until its first result is played, two blocks
// in.
MultiThreadedFFTConvolver::Stage::Stage (std::size_t size, Kernel::Partitions partitions)
    : blockSize (size),
      convolver (size, std::move (partitions)),
      gathering (size),
      handedOver (size),
      convolved (size),
      playing (size)
{
}

MultiThreadedFFTConvolver::BackgroundThread::BackgroundThread (MultiThreadedFFTConvolver& ownerToUse)
    : juce::Thread (MultiThreadedFFTConvolver::threadName), owner (ownerToUse)
{
    sem_init (&workHandedOver, 0, 0);
}

// The order matters: the exit flag is set before the post, so the woken loop sees it and ends, and
// the semaphore is destroyed after stopThread, because run waits on it.
MultiThreadedFFTConvolver::BackgroundThread::~BackgroundThread()
{
    signalThreadShouldExit();
    wake();
    stopThread (threadStopTimeoutMs);
    sem_destroy (&workHandedOver);
}

void MultiThreadedFFTConvolver::BackgroundThread::wake() noexcept
{
    sem_post (&workHandedOver);
}

void MultiThreadedFFTConvolver::BackgroundThread::run()
{
    while (! threadShouldExit())
    {
        // The full stage count lets any stage be served, and the thread sleeps only after a scan
        // that found nothing. A post made between the scan and the wait stays in the semaphore's
        // count, so that wait returns at once.
        if (owner.convolveOnePendingBlock (owner.stages.size()))
            continue;

        // The time-out only bounds how late a stop is seen should its wake-up be missed.
        const auto until = monotonicTimeIn (threadWaitMs);
        // A signal may interrupt the wait; as the deadline is absolute, waiting again does not
        // lengthen it.
        while (sem_clockwait (&workHandedOver, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR)
        {
        }
    }
}

bool MultiThreadedFFTConvolver::convolveOnePendingBlock (std::size_t limit) noexcept
{
    // Shortest stage first: its deadline is the nearest.
    for (std::size_t k = 0; k < limit; ++k)
    {
        auto& stage = *stages[k];

        // The acquire pairs with the release in startBackgroundProcessing, so the swapped buffers
        // are seen in their new roles.
        if (stage.workPending.load (std::memory_order_acquire) && ! stage.busy.load (std::memory_order_relaxed))
        {
            stage.busy.store (true, std::memory_order_relaxed);
            convolvePendingBlock (k);
            stage.busy.store (false, std::memory_order_relaxed);
            // Cleared last: once the audio thread reads false it may swap the buffers, and the
            // release makes the finished result visible to it.
            stage.workPending.store (false, std::memory_order_release);
            return true;
        }
    }

    return false;
}

void MultiThreadedFFTConvolver::convolvePendingBlock (std::size_t k) noexcept
{
    auto& stage = *stages[k];
    stage.convolver.processBlockLeavingOlderPartitions (stage.handedOver.data(), stage.convolved.data());

    // About a hundred thousand bins of multiply-add a slice: a few tenths of a millisecond.
    const auto partitionsPerSlice = std::max<std::size_t> (1, 131072 / (stage.blockSize + 1));

    // The limit k admits shorter stages only, so the recursion ends: stage 1 can be interrupted by
    // stage 0, and stage 0 by none. For blocks of 8192 samples a slice is 131072 / 8193 = 15
    // partitions.
    while (! stage.convolver.sumOlderPartitions (partitionsPerSlice))
        while (convolveOnePendingBlock (k))
        {
        }
}

MultiThreadedFFTConvolver::MultiThreadedFFTConvolver() = default;

MultiThreadedFFTConvolver::~MultiThreadedFFTConvolver()
{
    // The thread works on the stages, so it is stopped while they still exist.
    thread.reset();
}

std::size_t MultiThreadedFFTConvolver::middleBlockSizeFor (double sampleRate) noexcept
{
    constexpr double baseRate = 48000.0;
    // The negated comparison also sends a NaN rate to the default block.
    if (! (sampleRate > baseRate))
        return middleBlockSize;

    // At 88200 Hz the product is 1881.6, raised to 1882 and then to 2048. The cap keeps an
    // infinite rate within what the integer conversion can hold.
    return blockSizeAtLeast ((std::size_t) std::ceil ((double) middleBlockSize * std::min (sampleRate, 1.0e7) / baseRate));
}

std::shared_ptr<const MultiThreadedFFTConvolver::Kernel>
    MultiThreadedFFTConvolver::makeKernel (std::size_t headSize, std::size_t tailSize, const float* impulse,
                                           std::size_t impulseLength, std::size_t middleBlock)
{
    auto kernel = std::make_shared<Kernel>();
    kernel->headBlockSize = blockSizeAtLeast (std::max<std::size_t> (1, headSize));
    kernel->tailBlockSize = std::max (kernel->headBlockSize, blockSizeAtLeast (tailSize));

    // Whether a middle stage joins depends on the tail's length as at 48 kHz; a longer middle
    // block for a higher rate is held to half the tail block.
    const auto middle = std::min (blockSizeAtLeast (std::max<std::size_t> (1, middleBlock)), kernel->tailBlockSize / 2);
    std::vector<std::size_t> stageBlocks;
    // With a head of 512, a tail of 8192 and a middle of 1024, both tests pass: the head covers
    // the first 2048 samples, the middle stage 2048 to 16384 and the tail the rest. With a head of
    // 1024 the middle stage is left out and the head covers the first 16384.
    if (kernel->tailBlockSize >= 8 * middleBlockSize && kernel->headBlockSize * 2 <= middle)
        stageBlocks.push_back (middle);
    stageBlocks.push_back (kernel->tailBlockSize);

    // Stage k's result is heard from two of its blocks after its input began, so it covers the
    // impulse from 2 x its block on, up to where the next stage takes over.
    const auto headLength = std::min (impulseLength, 2 * stageBlocks.front());
    kernel->head = ZTUniformConvolver::makePartitions (kernel->headBlockSize, impulse, headLength);

    for (std::size_t k = 0; k < stageBlocks.size(); ++k)
    {
        const auto start = 2 * stageBlocks[k];
        const auto isLast = k + 1 == stageBlocks.size();
        const auto end = isLast ? impulseLength : std::min (impulseLength, 2 * stageBlocks[k + 1]);

        // A stage whose share would be empty is not made: in the example above, an impulse of
        // 10000 samples ends before the tail's start at 16384 and needs just the middle stage.
        if (start < end)
            kernel->stages.emplace_back (stageBlocks[k], ZTUniformConvolver::makePartitions (
                                                             stageBlocks[k], impulse + start, end - start));
    }

    return kernel;
}

void MultiThreadedFFTConvolver::init (std::size_t headSize, std::size_t tailSize, const float* impulse,
                                      std::size_t impulseLength, std::size_t middleBlock)
{
    init (makeKernel (headSize, tailSize, impulse, impulseLength, middleBlock));
}

void MultiThreadedFFTConvolver::init (std::shared_ptr<const Kernel> kernelToUse)
{
    // The old thread uses the stages, so it must be gone before they are cleared; the new one
    // starts once the list is complete, because run walks it without a lock.
    thread.reset();
    stages.clear();
    kernel = std::move (kernelToUse);
    headBlockSize = kernel->headBlockSize;
    tailBlockSize = kernel->tailBlockSize;
    head = std::make_unique<ZTUniformConvolver> (headBlockSize, kernel->head);

    for (auto& [blockSize, partitions] : kernel->stages)
        stages.push_back (std::make_unique<Stage> (blockSize, partitions));

    if (! stages.empty())
    {
        // Without a thread (the system refused one) the stages run in the calling thread:
        // slower blocks, but never a wait for work nobody does.
        thread = std::make_unique<BackgroundThread> (*this);
        if (! thread->startThread())
            thread.reset();
    }
}

std::vector<std::size_t> MultiThreadedFFTConvolver::getBackgroundBlockSizes() const
{
    std::vector<std::size_t> sizes;
    for (auto& stage : stages)
        sizes.push_back (stage->blockSize);
    return sizes;
}

void MultiThreadedFFTConvolver::process (const float* input, float* output, std::size_t length) noexcept
{
    if (head == nullptr)
    {
        std::fill (output, output + length, 0.0f);
        return;
    }

    // Pieces end where a stage's block ends, so every hand-over falls between two pieces.
    while (length > 0)
    {
        // With a stage of 1024 samples at position 1000, a call of 512 runs as pieces of 24 and
        // 488.
        auto piece = length;
        for (auto& stage : stages)
            piece = std::min (piece, stage->blockSize - stage->position);

        processPiece (input, output, piece);
        input += piece;
        output += piece;
        length -= piece;
    }
}

void MultiThreadedFFTConvolver::processPiece (const float* input, float* output, std::size_t length) noexcept
{
    // The stages gather the input before the head may overwrite it.
    for (auto& stage : stages)
        std::copy (input, input + length, stage->gathering.data() + stage->position);

    head->process (input, output, length);

    for (std::size_t k = 0; k < stages.size(); ++k)
    {
        auto& stage = *stages[k];
        const auto* heard = stage.playing.data() + stage.position;

        for (std::size_t i = 0; i < length; ++i)
            output[i] += heard[i];

        stage.position += length;

        if (stage.position == stage.blockSize)
            handOver (k);
    }
}

void MultiThreadedFFTConvolver::handOver (std::size_t k) noexcept
{
    // Counted before the wait, which returns with the flag clear.
    if (stages[k]->workPending.load (std::memory_order_acquire))
        lateBlocks.fetch_add (1, std::memory_order_relaxed);

    waitForBackgroundProcessing (k);

    // The result of the block handed over last is heard during the stage's next block.
    auto& stage = *stages[k];
    // The wait has given both of the worker's buffers back to this thread. Swapping vectors
    // exchanges their storage, without a copy or an allocation. Block 0 is handed over at its end,
    // swapped into playing at the end of block 1 and heard during block 2.
    std::swap (stage.playing, stage.convolved);
    std::swap (stage.gathering, stage.handedOver);
    stage.position = 0;

    startBackgroundProcessing (k);
}

void MultiThreadedFFTConvolver::startBackgroundProcessing (std::size_t k) noexcept
{
    if (thread == nullptr)
    {
        // The block is finished before this returns and workPending stays false, so the next
        // hand-over has nothing to wait for.
        doBackgroundProcessing (k);
        return;
    }

    // The flag goes up before the post; otherwise the woken thread could scan, find nothing and
    // use up its wake-up.
    stages[k]->workPending.store (true, std::memory_order_release);
    thread->wake();
}

void MultiThreadedFFTConvolver::waitForBackgroundProcessing (std::size_t k) noexcept
{
    auto& pending = stages[k]->workPending;

    if (! pending.load (std::memory_order_acquire))
        return;

    const auto start = juce::Time::getHighResolutionTicks();

    while (pending.load (std::memory_order_acquire))
        std::this_thread::yield();

    const auto waited = juce::Time::getHighResolutionTicks() - start;
    auto longest = longestWaitTicks.load (std::memory_order_relaxed);
    // A failed exchange reloads longest, so the loop ends as soon as a longer wait is already
    // stored.
    while (waited > longest && ! longestWaitTicks.compare_exchange_weak (longest, waited))
    {
    }
}

void MultiThreadedFFTConvolver::doBackgroundProcessing (std::size_t k) noexcept
{
    auto& stage = *stages[k];
    // Convolves the whole block in one call, without slices.
    stage.convolver.process (stage.handedOver.data(), stage.convolved.data(), stage.blockSize);
}

void MultiThreadedFFTConvolver::reset() noexcept
{
    if (head != nullptr)
        head->reset();

    for (std::size_t k = 0; k < stages.size(); ++k)
    {
        // The background thread may still be using this stage's convolver and buffers, so they are
        // cleared after it is done.
        waitForBackgroundProcessing (k);
        auto& stage = *stages[k];
        stage.convolver.reset();
        for (auto* buffer : { &stage.gathering, &stage.handedOver, &stage.convolved, &stage.playing })
            std::fill (buffer->begin(), buffer->end(), 0.0f);
        stage.position = 0;
    }
}

double MultiThreadedFFTConvolver::getLongestWaitMicroseconds() const noexcept
{
    // Covers the object's whole life: neither init nor reset sets the longest wait back.
    return juce::Time::highResolutionTicksToSeconds (longestWaitTicks.load()) * 1.0e6;
}
