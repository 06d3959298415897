#pragma once

#include <cmath>
#include <cstdint>

/** Small numeric helpers the oscillators share on the audio thread. */
namespace ZTOscillatorMath
{
/** Zero for NaN, infinities and numbers too small to be heard (subnormals among them), so that
    nothing an oscillator feeds back or puts out can turn into a NaN or slow the processor down. */
inline float sanitise (float x) noexcept
{
    return std::abs (x) > 1.0e-30f && std::abs (x) < 1.0e30f ? x : 0.0f;
}

/** A frequency an oscillator can follow: finite and not negative, else 0. */
inline float usableFrequency (float frequency) noexcept
{
    return std::isfinite (frequency) && frequency > 0.0f ? frequency : 0.0f;
}

/** sin (2 pi x) for any finite x, to about 2e-7 absolute: the argument is brought to the quarter
    wave around 0 or 1/2 and an odd polynomial does the rest. Cheap enough for six operators per
    sample where the library's double sine is not. */
inline float sinCycles (double x) noexcept
{
    if (! (std::abs (x) < 1.0e15))
        return 0.0f;

    auto r = (float) (x - (double) (std::int64_t) x); // -1 .. 1
    r = r > 0.5f ? r - 1.0f : (r < -0.5f ? r + 1.0f : r);
    if (r > 0.25f)
        r = 0.5f - r;
    else if (r < -0.25f)
        r = -0.5f - r;

    const float t = r * 6.2831853f; // -pi/2 .. pi/2
    const float t2 = t * t;
    return t * (1.0f + t2 * (-1.6666667e-1f + t2 * (8.3333333e-3f + t2 * (-1.9841270e-4f + t2 * (2.7557319e-6f + t2 * -2.5052108e-8f)))));
}
} // namespace ZTOscillatorMath
