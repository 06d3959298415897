#pragma once

#include <array>
#include <cstdint>

/**
    The four-rate, four-level envelope of an FM operator, on a logarithmic level scale in 8.24
    fixed point (one unit of the integer part is one octave of gain). Stages 0, 1 and 2 run while
    the key is down and wait at the third level; key release runs stage 3 towards the fourth;
    stage 4 is the end. Rates and levels are 0..99.

    The level moves once every 64 samples; per sample the envelope only counts. Rates and hold
    times are given for 44100 Hz and scaled to the rate the note starts at.

    Audio thread; nothing allocates.
*/
class ZTRateLevelEnvelope
{
public:
    using Values = std::array<int, 4>;

    /** Starts a note: stage 0 from the lowest level, the key down. Rates and levels are limited
        to 0..99; a rate that is not positive counts as 44100 Hz. */
    void start (const Values& rates, const Values& levels, double sampleRate) noexcept;

    /** Key release: stage 3, once. */
    void release() noexcept;

    /** Finished and silent, the key up. */
    void reset() noexcept;

    /** The gain of the next sample. */
    float getNextSample() noexcept
    {
        if (++stepCounter > 63)
        {
            stepCounter = 0;
            step();
        }
        return gain;
    }

    /** The gain after `samples` more samples, as many getNextSample calls would leave it. */
    float advanceSamples (int samples) noexcept
    {
        stepCounter += samples;
        while (stepCounter > 63)
        {
            stepCounter -= 64;
            step();
        }
        return gain;
    }

    /** Whether the envelope has ended at a fourth level of 0, so the operator is silent for good. */
    bool isFinished() const noexcept { return stage >= 4 && levels[3] == 0; }

    int getStage() const noexcept { return stage; }
    float getGain() const noexcept { return gain; }

private:
    void advance (int newStage) noexcept;
    void step() noexcept;
    void updateGain() noexcept;

    Values rates {};
    Values levels {};
    std::int64_t srMultiplier = std::int64_t (1) << 24;
    std::int64_t level = 0;
    std::int64_t targetLevel = 0;
    std::int64_t increment = 0;
    std::int64_t holdCount = 0;
    int stage = 4;
    int stepCounter = 0;
    bool rising = false;
    bool keyDown = false;
    float gain = 0.0f;
};
