#pragma once

#include <juce_core/juce_core.h>

/*  A linear ramp towards a target over a fixed number of samples, the last step landing exactly
    on the target; a new target approximately equal to the present one changes nothing, and a
    length of 0 jumps. Plain state, no allocation: the audio thread owns it.
*/
class ZTLinearSmoother
{
public:
    /** A new length stops a running ramp on the current value. */
    void setLength (int samples) noexcept
    {
        length = juce::jmax (0, samples);
        settle (current);
    }

    /** Current value and target become the value; nothing ramps. */
    void settle (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    void setTarget (float newTarget) noexcept
    {
        if (juce::approximatelyEqual (newTarget, target))
            return;

        if (length <= 0)
        {
            settle (newTarget);
            return;
        }

        target = newTarget;
        countdown = length;
        step = (target - current) / (float) length;
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current = countdown == 0 ? target : current + step;
        return current;
    }

    float getCurrentValue() const noexcept { return current; }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, length = 0;
};
