#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

/*  Curves precomputed once so that the audio thread shapes values with one clamped, interpolated
    table read instead of a transcendental function.

    The program-wide instance is built during static initialisation (and on first use, should an
    earlier initialiser need it), never changes afterwards and may be read from any thread,
    the audio thread included: reading allocates nothing and takes no lock.
*/
class ZTSharedCurves
{
public:
    /** A function sampled at 1024 evenly spaced points over its input range. A lookup clamps its
        input to the range (NaN reads as the range's start) and interpolates linearly. */
    class Curve
    {
    public:
        Curve (float (*function) (float), float minInput, float maxInput);

        float operator() (float input) const noexcept
        {
            return table.processSample (std::isnan (input) ? minInput : input);
        }

    private:
        juce::dsp::LookupTableTransform<float> table;
        float minInput;
    };

    static constexpr size_t numCurvePoints = 1024;
    static constexpr int numEqualPowerSteps = 100;

    /** The one instance every module shares. */
    static const ZTSharedCurves& get() noexcept;

    /** The fast tanh-like curve the table is made of: odd, 0 at 0, approaching 1 for large |x|,
        at the cost of one division. */
    static float fastTanhLike (float x) noexcept;

    const Curve tanhCurve;      // tanh over -20..20
    const Curve fastTanhCurve;  // fastTanhLike over -20..20
    const Curve atanhCurve;     // atanh over 0.001..0.999

    /** Entry i is sqrt (1 - i / 100): the gain of a fade-out at position i / 100. */
    const std::array<float, numEqualPowerSteps + 1> equalPowerTable;

private:
    ZTSharedCurves();
};

/** An equal-power crossfade gain at a position 0..1, quantised to steps of 0.01 (halves rounded
    away from zero, the position clamped to 0..1). Fading out gives sqrt (1 - position), fading in
    sqrt (position), so the two always sum to unit power. Safe on the audio thread. */
float equalPowerGain (float position, bool fadingOut) noexcept;
