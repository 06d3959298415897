#pragma once

#include <atomic>

/** The engine's report of busy voices and players for the user interface: MPE voices that hold
    players, extra voices that hold players, whether the continuous voice plays, and the players
    of both pools that have a note.

    Written by the engine with single relaxed stores (audio thread, or the message thread after
    it turned every voice off), read by timers on the message thread without a lock; a reader may
    see values of different blocks. */
struct ZTEngineCounts
{
    std::atomic<int> activeVoices { 0 };
    std::atomic<int> activeExtraVoices { 0 };     // voices started by controllers
    std::atomic<int> continuousSoundVoiceActive { 0 };
    std::atomic<int> wavePlayersInUse { 0 };
    std::atomic<int> oscillatorPlayersInUse { 0 };

    static_assert (std::atomic<int>::is_always_lock_free, "the audio thread must never lock to report its counts");
};
