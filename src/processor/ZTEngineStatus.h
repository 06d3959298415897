#pragma once

#include "engine/ZTEngineCounts.h"

#include <atomic>

/** What the engine and the audio road report to the user interface: output peaks of the last
    block (after the master limiter) and, written by the engine, the counts of busy voices and
    players.

    Written by the audio thread with single relaxed stores, read by timers on the message thread
    without a lock; a reader may see values of different blocks. */
struct ZTEngineStatus : ZTEngineCounts
{
    std::atomic<float> outputPeakLeft { 0.0f };
    std::atomic<float> outputPeakRight { 0.0f };

    static_assert (std::atomic<float>::is_always_lock_free, "the audio thread must never lock to report its status");
};
