#include "engine/SteppedWavetableOscillator.h"

SteppedWavetableOscillator::SteppedWavetableOscillator (const ZTOscillatorTables::BandLimitedSet& set) noexcept
    : tableSet (set), table (set[0].getReadPointer (0))
{
}

void SteppedWavetableOscillator::setFrequency (float frequency, float sampleRate)
{
    if (frequency == lastFrequency && sampleRate == lastSampleRate)
        return;

    lastFrequency = frequency;
    lastSampleRate = sampleRate;
    tableIndex = ZTOscillatorTables::chooseBandLimitedLevel (frequency, sampleRate);
    table = tableSet[(size_t) tableIndex].getReadPointer (0);
    phaseIncrement = tableIndex == ZTOscillatorTables::silentLevel
                         ? 0.0f
                         : tableIncrement (tableLength, frequency, sampleRate);
}

float SteppedWavetableOscillator::getNextSample()
{
    const float out = readTable (table, phase);
    phase = wrapTablePhase (phase + phaseIncrement, (float) tableLength);
    return out;
}

void SteppedWavetableOscillator::skip (unsigned int numSamples)
{
    // Step by step, so that the phase lands exactly where as many reads would have left it.
    for (unsigned int i = 0; i < numSamples; ++i)
        phase = wrapTablePhase (phase + phaseIncrement, (float) tableLength);
}
