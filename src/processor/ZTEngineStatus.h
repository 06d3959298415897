#pragma once

#include <atomic>

/** What the engine and the audio road report to the user interface: output peaks of the last
    block (after the master limiter) and the counts of busy voices and players.

    Written by the audio thread with single relaxed stores, read by timers on the message thread
    without a lock; a reader may see values of different blocks. */
struct ZTEngineStatus
{
    std::atomic<float> outputPeakLeft { 0.0f };
    std::atomic<float> outputPeakRight { 0.0f };
    std::atomic<int> activeVoices { 0 };
    std::atomic<int> activeExtraVoices { 0 };     // voices started by controllers
    std::atomic<int> continuousSoundVoiceActive { 0 };
    std::atomic<int> wavePlayersInUse { 0 };
    std::atomic<int> oscillatorPlayersInUse { 0 };

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                   "the audio thread must never lock to report its status");
};
