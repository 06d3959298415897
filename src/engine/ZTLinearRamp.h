#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

/**
    A gain that moves to each new target in a straight line over a fixed number of steps, by the
    same rules as juce::SmoothedValue with linear smoothing: a new target starts a fresh ramp
    from the current value, an unchanged target lets a running ramp go on, and the last step
    lands on the target exactly.

    The difference is how the values come out: a run of them at a time, value i of a run being
    start + step * (i + 1), so that no value waits for the one before it and the compiler fills
    a run with vector code. Stepping one value at a time chains one addition to the next and
    cost a wave player more than reading its frames. The values differ from stepped ones only in
    the last bits of rounding, and meet them again at every target.

    Audio thread; nothing here allocates.
*/
class ZTLinearRamp
{
public:
    explicit ZTLinearRamp (float initial = 0.0f) noexcept : current (initial), target (initial) {}

    /** The length of the ramps to come, in steps; a running ramp ends at once. */
    void reset (int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    void setTargetValue (float value) noexcept
    {
        if (value == target)
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (value);
            return;
        }

        target = value;
        countdown = stepsToTarget;
        step = (target - current) / (float) countdown;
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getTargetValue() const noexcept { return target; }
    float getCurrentValue() const noexcept { return current; }

    /** The next `count` values into dest. */
    void fill (float* dest, int count) noexcept
    {
        const auto moving = std::min (count, countdown);

        if (moving > 0)
        {
            const auto start = current;
            const auto increment = step;
            for (int i = 0; i < moving; ++i)
                dest[i] = start + increment * (float) (i + 1);

            countdown -= moving;
            current = countdown == 0 ? target : start + increment * (float) moving;
            dest[moving - 1] = current;
        }

        if (count > moving)
            juce::FloatVectorOperations::fill (dest + moving, target, count - moving);
    }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0;
    int stepsToTarget = 0;
};
