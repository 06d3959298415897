#include "engine/WavetableOscillator.h"

WavetableOscillator::WavetableOscillator (const float* sourceTable, int length) noexcept
    : table (sourceTable), tableLength (length), tableLengthAsFloat ((float) length)
{
}

void WavetableOscillator::setFrequency (float frequency, float sampleRate)
{
    if (! lastTuning.changesTo (frequency, sampleRate))
        return;
    phaseIncrement = tableIncrement (tableLength, frequency, sampleRate);
}

float WavetableOscillator::getNextSample()
{
    const float out = readTablePoint (table, phase);
    phase = wrapTablePhase (phase + phaseIncrement, tableLengthAsFloat);
    return out;
}

void WavetableOscillator::skip (unsigned int numSamples)
{
    // Step by step, so that the phase lands exactly where as many reads would have left it.
    for (unsigned int i = 0; i < numSamples; ++i)
        phase = wrapTablePhase (phase + phaseIncrement, tableLengthAsFloat);
}
