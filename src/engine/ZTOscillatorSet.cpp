#include "engine/ZTOscillatorSet.h"

ZTOscillatorSet::ZTOscillatorSet (const ZTOscillatorTables& sourceTables) : tables (sourceTables)
{
    // Every slot is built once here, off the audio thread, so that no start ever meets an empty
    // slot's first construction.
    startSaw();
    startNoise();
    startPluck();
    startFM();
    startSine();
}

WavetableOscillator& ZTOscillatorSet::startSine()
{
    return start (sine, tables.getSineTable().getReadPointer (0), ZTOscillatorTables::tableSize);
}

SteppedWavetableOscillator& ZTOscillatorSet::startStepped (const ZTOscillatorTables::BandLimitedSet& set)
{
    return start (stepped, set);
}

WhiteNoiseOscillator& ZTOscillatorSet::startNoise()
{
    return start (noise);
}

GayageumPluckOscillator& ZTOscillatorSet::startPluck()
{
    return start (pluck);
}

UserWavetableOscillator& ZTOscillatorSet::startUserWavetable (const ZTWavetableLevels& levels, int frameSize,
                                                              float position)
{
    return start (userWavetable, levels, frameSize, position);
}

FM6OperatorOscillator& ZTOscillatorSet::startFM()
{
    return start (fm);
}
