#pragma once

#include <array>
#include <cmath>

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

/** The frequency and rate an oscillator last worked out its step for. The player sets the
    frequency before every sample and most calls repeat the last one, so an oscillator redoes
    its work only when `changesTo` says the pair is new (and then remembers it). */
struct LastTuning
{
    float frequency = 0.0f, sampleRate = 0.0f;

    bool changesTo (float newFrequency, float newSampleRate) noexcept
    {
        if (newFrequency == frequency && newSampleRate == sampleRate)
            return false;
        frequency = newFrequency;
        sampleRate = newSampleRate;
        return true;
    }
};

/** One cycle of a sine in sineTableSize points and a guard point equal to the first. */
constexpr int sineTableSize = 4096;

/** Filled when the program starts, before anything can play; a plain object rather than a
    function's static, so that reading it costs no guard and no call. */
extern const std::array<float, sineTableSize + 1> sineTable;

/** sin (2 pi x) for a finite |x| below 2^19, to about 3e-7 (a linear read of a table of 4096
    points), in few steps one after another and without a branch: the FM operator that feeds
    back on itself needs each sample's sine before it can start the next one, so this chain sets
    the pace of the whole oscillator. The caller keeps x in range. */
inline float sinCycles (float x) noexcept
{
    const float scaled = x * (float) sineTableSize;
    // Rounded towards zero, then one point lower for a negative argument: the point at or below
    // it (a negative whole number lands one point early with a fraction of 1, the same value).
    int i = (int) scaled;
    i -= scaled < 0.0f ? 1 : 0;
    const float fraction = scaled - (float) i;
    const auto* table = sineTable.data() + (i & (sineTableSize - 1));
    return table[0] + (table[1] - table[0]) * fraction;
}
} // namespace ZTOscillatorMath
