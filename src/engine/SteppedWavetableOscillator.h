#pragma once

#include "engine/WavetableOscillator.h"
#include "engine/ZTOscillatorTables.h"

/**
    A saw, square or triangle read from one of the engine's band-limited table sets. The set
    holds the shape at decreasing harmonic limits; for each frequency the oscillator reads the
    level whose harmonics all stay below half the sample rate, so high notes do not alias. All
    levels have the same length, so changing level keeps the phase where it is in the cycle.

    setFrequency returns at once when frequency and rate are the ones it last took, because the
    player calls it for every sample. A frequency that is not positive, or so high that not even
    the fundamental lies below half the rate, plays the silent level.
*/
class SteppedWavetableOscillator : public WavetableOscillator
{
public:
    explicit SteppedWavetableOscillator (const ZTOscillatorTables::BandLimitedSet& tableSet) noexcept;

    void setFrequency (float frequency, float sampleRate) override;

    int getTableIndex() const noexcept { return tableIndex; }

private:
    static constexpr int tableLength = ZTOscillatorTables::bandLimitedSize;

    const ZTOscillatorTables::BandLimitedSet& tableSet;
    ZTOscillatorMath::LastTuning lastTuning;
    int tableIndex = 0;
};
