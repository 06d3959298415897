/*
 * Turns a frequency into one table of the set and a matching read step, both handed to the base
 * class through readTable.
 */
#include "engine/SteppedWavetableOscillator.h"

SteppedWavetableOscillator::SteppedWavetableOscillator (const ZTOscillatorTables::BandLimitedSet& set) noexcept
    : WavetableOscillator (set[0].getReadPointer (0), tableLength), tableSet (set)
{
}

void SteppedWavetableOscillator::setFrequency (float frequency, float sampleRate)
{
    if (! lastTuning.changesTo (frequency, sampleRate))
        return;
    tableIndex = ZTOscillatorTables::chooseBandLimitedLevel (frequency, sampleRate);
    // The silent level gets a step of 0, so no increment is computed from an unusable frequency.
    readTable (tableSet[(size_t) tableIndex].getReadPointer (0),
               tableIndex == ZTOscillatorTables::silentLevel ? 0.0f
                                                             : tableIncrement (tableLength, frequency, sampleRate));
}
