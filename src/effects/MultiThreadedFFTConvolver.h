#pragma once

#include "effects/ZTUniformConvolver.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

/*  A two-stage partitioned convolver without latency whose long tail is convolved on a
    background thread of its own.

    The impulse's first two tail blocks are convolved in the calling (audio) thread in head
    blocks. The rest, the tail, is convolved in whole tail blocks: each finished tail block of
    input goes to the background thread, whose result is first heard one tail block later, so
    the thread has a whole tail block's time for it. Before the audio thread hands over the
    next block it waits until the previous one is done; that wait is the only time the audio
    thread waits for the background thread, and it is normally over at once.

    Threads. init and destruction belong to a builder thread (message
    or loading thread); they allocate, plan transforms and start or stop the background thread.
    process and reset run on one audio thread and allocate, lock and free nothing. A convolver
    whose impulse has no tail starts no thread.
*/
class MultiThreadedFFTConvolver
{
public:
    static constexpr const char* threadName = "MultiThreadedFFTConvolverThread";
    static constexpr int threadWaitMs = 500;
    static constexpr int threadStopTimeoutMs = 1000;

    MultiThreadedFFTConvolver();
    virtual ~MultiThreadedFFTConvolver();

    /** Cuts the impulse into a head of two tail blocks, convolved in head blocks, and a tail
        convolved in tail blocks on the background thread. Both sizes are rounded up to powers
        of two; the tail block is at least the head block. Builder thread. */
    void init (std::size_t headBlockSize, std::size_t tailBlockSize, const float* impulse,
               std::size_t impulseLength);

    /** Writes the convolution of the next length input samples into output (audio thread). */
    void process (const float* input, float* output, std::size_t length) noexcept;

    /** Forgets every input heard so far (audio thread, or while nothing processes). */
    void reset() noexcept;

    std::size_t getHeadBlockSize() const noexcept { return headBlockSize; }
    std::size_t getTailBlockSize() const noexcept { return tailBlockSize; }
    bool hasTail() const noexcept { return tail != nullptr; }

    /** The longest time the audio thread has waited for a tail block, in microseconds. */
    double getLongestWaitMicroseconds() const noexcept;

protected:
    /** Hands the finished tail block to the background thread (audio thread). */
    virtual void startBackgroundProcessing() noexcept;
    /** Returns once no tail block is pending or being convolved (audio thread). */
    virtual void waitForBackgroundProcessing() noexcept;
    /** Convolves the handed-over tail block (background thread). */
    void doBackgroundProcessing() noexcept;

private:
    class BackgroundThread : public juce::Thread
    {
    public:
        explicit BackgroundThread (MultiThreadedFFTConvolver& ownerToUse);
        ~BackgroundThread() override;
        void run() override;

        MultiThreadedFFTConvolver& owner;
        std::atomic<bool> workPending { false };
        std::atomic<bool> busy { false };
    };

    void addTail (float* output, std::size_t length) noexcept;
    void handOverTailBlock() noexcept;

    std::size_t headBlockSize = 0;
    std::size_t tailBlockSize = 0;
    std::unique_ptr<ZTUniformConvolver> head;
    std::unique_ptr<ZTUniformConvolver> tail;

    // The tail block being gathered, the one the background thread convolves, its result and
    // the result being heard now. The audio thread swaps them only while the thread is idle.
    std::vector<float> gathering, handedOver, convolved, playing;
    std::size_t tailPosition = 0;

    std::atomic<juce::int64> longestWaitTicks { 0 };
    std::unique_ptr<BackgroundThread> thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiThreadedFFTConvolver)
};
