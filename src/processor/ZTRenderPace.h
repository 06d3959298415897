#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Tells from the blocks' own pace whether a host renders ahead of time: a host that exports
    offline without saying so (a VST 2 host that answers the process-level question with
    "unknown") sends its blocks back to back, many times faster than they play, which a host
    playing in real time cannot do beyond its few buffers.

    The blocks are measured in stretches of stretchSeconds of audio. A stretch that arrived at
    least minimumSpeed times faster than it plays marks the render as ahead of time; the next
    stretch at a slower pace clears the mark. Between stretchSeconds x (1 - 1 / minimumSpeed)
    of lead, more than a real-time host buffers, and an export's first stretch, this tells a
    render that may wait from one that must never wait.

    Threads: blockArrived and restartAfterAWait on the audio thread (no lock, no allocation);
    isAheadOfTime on any. */
class ZTRenderPace
{
public:
    static constexpr double stretchSeconds = 0.3;
    static constexpr double minimumSpeed = 10.0;

    void prepare (double sampleRate) noexcept;

    /** Counts a block of numSamples that arrived at nowMs (a high-resolution millisecond clock). */
    void blockArrived (int numSamples, double nowMs) noexcept;

    /** A wait for the instrument is no slowness of the host's: the stretch starts again after it. */
    void restartAfterAWait (double nowMs) noexcept;

    bool isAheadOfTime() const noexcept { return aheadOfTime.load (std::memory_order_relaxed); }

private:
    double sampleRate = 44100.0;
    double stretchStartMs = -1.0;
    double samplesInStretch = 0.0;
    std::atomic<bool> aheadOfTime { false };
};
