#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/*  Where events made on the message thread land in the next block: their millisecond stamps
    are stretched over the block so that the first lands at sample 0 and the relative timing is
    kept, the last just short of the block's end. Shared by the on-screen keyboard and the
    on-screen wheels. */
namespace ZTQueuedEventTiming
{
    /** Position of an event stamped `stamp` among events stamped `first`..`last`, for a block
        of numSamples: (stamp - first) x numSamples / (last - first + 1), rounded to the nearest
        sample (halves to even) and kept within 0..numSamples - 1. Wrapping stamps are fine. */
    inline int positionInBlock (juce::uint32 stamp, juce::uint32 first, juce::uint32 last, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return 0;

        const auto scale = (double) numSamples / ((double) (juce::uint32) (last - first) + 1.0);
        const auto position = (long) std::nearbyint ((double) (juce::uint32) (stamp - first) * scale);
        return (int) juce::jlimit (0L, (long) numSamples - 1, position);
    }
}
