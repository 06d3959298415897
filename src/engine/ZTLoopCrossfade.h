#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The loop crossfade of a zone played from memory: the last L frames of the loop (the fade
    zone) are mixed with the L frames just before the loop start (the source), so that at the
    end of the zone the value has become the frame before the loop start and the jump back to
    the loop start is continuous.

    L = min (effective end, loop start, crossfade), with the loop start taken as
    min (loopStart, loopEnd). The geometry is recomputed from the zone's values at every render
    call so that edits apply at the next block. Audio thread; allocation-free. */
class ZTLoopCrossfade
{
public:
    static constexpr int equalPowerSteps = 100;
    enum Mode { equalPower = 1, linear = 2 };

    /** Takes the zone's current loop values. */
    void update (bool looping, int effectiveEnd, int loopStart, int loopEnd, int crossfadeFrames,
                 int mode) noexcept;

    bool isActive() const noexcept { return active; }
    juce::int64 getLength() const noexcept { return length; }
    juce::int64 getSourceStart() const noexcept { return sourceStart; }
    juce::int64 getZoneStart() const noexcept { return zoneStart; }

    /** Frame k of one channel of `data` (numFrames long) as it sounds with the crossfade;
        frames outside the data read as 0. */
    float read (const float* data, juce::int64 numFrames, juce::int64 k) const noexcept
    {
        if (active && k >= zoneStart && k < zoneStart + length)
            return mix (data, numFrames, k);

        return frameAt (data, numFrames, k);
    }

    /** T[i] = sqrt (1 - i / 100), i = 0 .. 100: T[i]^2 + T[100 - i]^2 = 1. */
    static float getEqualPowerGain (int i) noexcept;

private:
    static float frameAt (const float* data, juce::int64 numFrames, juce::int64 k) noexcept
    {
        return k >= 0 && k < numFrames ? data[k] : 0.0f;
    }

    float mix (const float* data, juce::int64 numFrames, juce::int64 k) const noexcept;

    bool active = false;
    int mode = equalPower;
    juce::int64 length = 0;
    juce::int64 sourceStart = 0;
    juce::int64 zoneStart = 0;
};
