/*
 * Places a loop's crossfade and blends its frames. update must have found an active fade before
 * mix runs, as mix divides by the length and uses the starts stored there; an inactive update
 * leaves those three unchanged.
 */
#include "engine/ZTLoopCrossfade.h"

#include <cmath>

namespace
{
std::array<float, ZTLoopCrossfade::equalPowerSteps + 1> makeEqualPowerTable()
{
    std::array<float, ZTLoopCrossfade::equalPowerSteps + 1> table {};
    for (int i = 0; i <= ZTLoopCrossfade::equalPowerSteps; ++i)
        table[(size_t) i] = (float) std::sqrt (1.0 - (double) i / ZTLoopCrossfade::equalPowerSteps);
    return table;
}

const auto equalPowerTable = makeEqualPowerTable();
} // namespace

float ZTLoopCrossfade::getEqualPowerGain (int i) noexcept
{
    return equalPowerTable[(size_t) juce::jlimit (0, equalPowerSteps, i)];
}

void ZTLoopCrossfade::update (bool looping, int effectiveEnd, int loopStart, int loopEnd, int crossfadeFrames,
                              int newMode) noexcept
{
    const auto start = juce::jmin (loopStart, loopEnd);
    const auto fadeLength = juce::jmin (effectiveEnd, start, crossfadeFrames);

    active = looping && fadeLength > 0;
    mode = newMode;

    if (! active)
        return;

    length = fadeLength;
    // For an end of 1000, a loop from 400 to 900 and a crossfade of 100, frames 801 to 900 fade
    // into 300 to 399. The + 1 makes the loop end the last faded frame.
    sourceStart = (juce::int64) juce::jmin (effectiveEnd, start) - fadeLength;
    zoneStart = (juce::int64) juce::jmin (effectiveEnd, loopEnd) + 1 - fadeLength;
}

float ZTLoopCrossfade::mix (const float* data, juce::int64 numFrames, juce::int64 k) const noexcept
{
    const auto d = k - zoneStart;
    const auto c = (double) d / (double) length;
    const auto tail = frameAt (data, numFrames, k);
    const auto source = frameAt (data, numFrames, sourceStart + d);

    if (mode == linear)
        return (float) ((1.0 - c) * tail + c * source);

    // Halfway, i is 50 and both gains are about 0.707.
    const auto i = juce::jlimit (0, equalPowerSteps, (int) std::lround (c * equalPowerSteps));
    return tail * equalPowerTable[(size_t) i] + source * equalPowerTable[(size_t) (equalPowerSteps - i)];
}
