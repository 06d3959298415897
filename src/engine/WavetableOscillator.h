#pragma once

#include "engine/ZTOscillator.h"
#include "engine/ZTOscillatorMath.h"

/**
    A table read with linear interpolation. Over the engine's sine table it is the oscillator of
    the sine waveform and the fallback of every waveform that has nothing else to play; the
    band-limited shapes read their tables through it too.

    The phase counts table points (0 .. N, N the table's points without its guard point). A
    frequency above the sample rate still keeps the phase inside the table; a negative or NaN
    frequency, or a rate that is not positive, stops the phase where it is.
*/
class WavetableOscillator : public ZTOscillator
{
public:
    /** `table` holds `tableLength` points plus one guard point equal to the first. */
    WavetableOscillator (const float* table, int tableLength) noexcept;

    void setFrequency (float frequency, float sampleRate) override;
    void resetPhase() override { phase = 0.0f; }
    float getNextSample() override;
    void skip (unsigned int numSamples) override;

    float getPhase() const noexcept { return phase; }
    float getPhaseIncrement() const noexcept { return phaseIncrement; }

protected:
    /** Reads another table of the same length from here on, the phase kept. */
    void readTable (const float* newTable, float newIncrement) noexcept
    {
        table = newTable;
        phaseIncrement = newIncrement;
    }

private:
    const float* table;
    int tableLength;
    float tableLengthAsFloat;
    float phase = 0.0f;
    float phaseIncrement = 0.0f;
    ZTOscillatorMath::LastTuning lastTuning;
};

/** Keeps a phase inside 0 ..< length after it advanced by an increment of 0 ..< length: one
    subtraction, exact for a phase below twice the length, brings it back. */
inline float wrapTablePhase (float phase, float length) noexcept
{
    return phase >= length ? phase - length : phase;
}

/** The increment in table points per sample for a frequency, 0 for one that cannot be used. The
    length is divided by the rate first, as the increment has always been computed; an increment
    of a table length or more is brought inside one table so the wrap takes one step. */
inline float tableIncrement (int length, float frequency, float sampleRate) noexcept
{
    if (! std::isfinite (frequency) || frequency < 0.0f || ! (sampleRate > 0.0f) || ! std::isfinite (sampleRate))
        return 0.0f;

    const float increment = (float) length / sampleRate * frequency;
    return increment < (float) length ? increment : std::fmod (increment, (float) length);
}

/** Linear interpolation in a table with a guard point; the phase is inside 0 ..< length. */
inline float readTablePoint (const float* table, float phase) noexcept
{
    const int i = (int) phase;
    return table[i] + (table[i + 1] - table[i]) * (phase - (float) i);
}
