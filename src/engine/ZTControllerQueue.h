#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>

/** Controller messages on their way from the audio thread to the message thread: a fixed ring
    of {channel, controller, value} records.

    push runs on the audio thread and never allocates, locks or waits; when the ring is full the
    message is dropped and counted. drain runs on the message thread (one reader). */
class ZTControllerQueue
{
public:
    static constexpr int capacity = 1024;

    struct Message
    {
        int channel = 0;
        int controller = 0;
        int value = 0;
    };

    /** Audio thread: false when the ring was full and the message was dropped. */
    bool push (const Message& message) noexcept;

    /** Message thread: hands every waiting message to the callback in arrival order. Returns how
        many it handed on. */
    int drain (const std::function<void (const Message&)>& handle);

    bool isEmpty() const noexcept { return fifo.getNumReady() == 0; }
    int getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    juce::AbstractFifo fifo { capacity };
    std::array<Message, capacity> messages {};
    std::atomic<int> dropped { 0 };
};
