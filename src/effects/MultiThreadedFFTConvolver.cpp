#include "effects/MultiThreadedFFTConvolver.h"

#include <algorithm>
#include <thread>

namespace
{
std::size_t nextPowerOfTwo (std::size_t value) noexcept
{
    std::size_t power = 1;
    while (power < value)
        power *= 2;
    return power;
}
} // namespace

MultiThreadedFFTConvolver::BackgroundThread::BackgroundThread (MultiThreadedFFTConvolver& ownerToUse)
    : juce::Thread (MultiThreadedFFTConvolver::threadName), owner (ownerToUse)
{
}

MultiThreadedFFTConvolver::BackgroundThread::~BackgroundThread()
{
    stopThread (threadStopTimeoutMs);
}

void MultiThreadedFFTConvolver::BackgroundThread::run()
{
    while (! threadShouldExit())
    {
        if (workPending.load (std::memory_order_acquire))
        {
            busy.store (true, std::memory_order_relaxed);
            owner.doBackgroundProcessing();
            busy.store (false, std::memory_order_relaxed);
            workPending.store (false, std::memory_order_release);
        }
        else
        {
            wait (threadWaitMs);
        }
    }
}

MultiThreadedFFTConvolver::MultiThreadedFFTConvolver() = default;

MultiThreadedFFTConvolver::~MultiThreadedFFTConvolver()
{
    thread.reset();
}

void MultiThreadedFFTConvolver::init (std::size_t headSize, std::size_t tailSize,
                                      const float* impulse, std::size_t impulseLength)
{
    thread.reset();
    headBlockSize = nextPowerOfTwo (std::max<std::size_t> (1, headSize));
    tailBlockSize = std::max (headBlockSize, nextPowerOfTwo (tailSize));

    // The tail's result for a block is heard from two tail blocks after that block began, so
    // the head covers the impulse's first two tail blocks.
    const auto headLength = std::min (impulseLength, 2 * tailBlockSize);
    head = std::make_unique<ZTUniformConvolver> (headBlockSize, impulse, headLength);
    tail.reset();

    if (impulseLength > headLength)
    {
        tail = std::make_unique<ZTUniformConvolver> (tailBlockSize, impulse + headLength,
                                                     impulseLength - headLength);
        for (auto* buffer : { &gathering, &handedOver, &convolved, &playing })
            buffer->assign (tailBlockSize, 0.0f);

        thread = std::make_unique<BackgroundThread> (*this);
        thread->startThread();
    }

    tailPosition = 0;
}

void MultiThreadedFFTConvolver::process (const float* input, float* output, std::size_t length) noexcept
{
    if (head == nullptr)
    {
        std::fill (output, output + length, 0.0f);
        return;
    }

    if (tail == nullptr)
    {
        head->process (input, output, length);
        return;
    }

    // The tail gathers the input before the head may overwrite it (output may be the input).
    while (length > 0)
    {
        const auto piece = std::min (length, tailBlockSize - tailPosition);
        std::copy (input, input + piece, gathering.data() + tailPosition);
        head->process (input, output, piece);
        addTail (output, piece);
        input += piece;
        output += piece;
        length -= piece;
    }
}

void MultiThreadedFFTConvolver::addTail (float* output, std::size_t length) noexcept
{
    for (std::size_t i = 0; i < length; ++i)
        output[i] += playing[tailPosition + i];
    tailPosition += length;

    if (tailPosition == tailBlockSize)
        handOverTailBlock();
}

void MultiThreadedFFTConvolver::handOverTailBlock() noexcept
{
    waitForBackgroundProcessing();

    // The result of the block handed over last is heard during the next tail block.
    std::swap (playing, convolved);
    std::swap (gathering, handedOver);
    tailPosition = 0;

    startBackgroundProcessing();
}

void MultiThreadedFFTConvolver::startBackgroundProcessing() noexcept
{
    thread->workPending.store (true, std::memory_order_release);
    thread->notify();
}

void MultiThreadedFFTConvolver::waitForBackgroundProcessing() noexcept
{
    if (thread == nullptr || ! thread->workPending.load (std::memory_order_acquire))
        return;

    const auto start = juce::Time::getHighResolutionTicks();

    while (thread->workPending.load (std::memory_order_acquire))
        std::this_thread::yield();

    const auto waited = juce::Time::getHighResolutionTicks() - start;
    auto longest = longestWaitTicks.load (std::memory_order_relaxed);
    while (waited > longest && ! longestWaitTicks.compare_exchange_weak (longest, waited))
    {
    }
}

void MultiThreadedFFTConvolver::doBackgroundProcessing() noexcept
{
    tail->process (handedOver.data(), convolved.data(), tailBlockSize);
}

void MultiThreadedFFTConvolver::reset() noexcept
{
    waitForBackgroundProcessing();

    if (head != nullptr)
        head->reset();

    if (tail != nullptr)
    {
        tail->reset();
        for (auto* buffer : { &gathering, &handedOver, &convolved, &playing })
            std::fill (buffer->begin(), buffer->end(), 0.0f);
    }

    tailPosition = 0;
}

double MultiThreadedFFTConvolver::getLongestWaitMicroseconds() const noexcept
{
    return juce::Time::highResolutionTicksToSeconds (longestWaitTicks.load()) * 1.0e6;
}
