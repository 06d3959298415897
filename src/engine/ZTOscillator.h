#pragma once

#include "modulation/ZTModulationData.h"

#include <memory>

/**
    A mono sound source pulled one sample at a time at a frequency in hertz. An oscillator
    player makes one per note: it calls setFrequency, resetPhase and noteOn at the start, then
    setFrequency and getNextSample for every output sample, so setFrequency must be cheap when
    nothing changed.

    Oscillators never own the tables they read (the engine's tables outlive every player; a user
    wavetable belongs to the sound the player keeps referenced).

    Threads: every operation runs on the audio thread. None of them allocates, locks, logs or
    touches a file, and no input (a frequency of 0, a negative one, one above half the rate, NaN)
    makes an oscillator put out NaN, infinity or a subnormal number.
*/
class ZTOscillator
{
public:
    virtual ~ZTOscillator() = default;

    virtual void setFrequency (float /*frequency*/, float /*sampleRate*/) {}
    virtual void resetPhase() {}
    virtual float getNextSample() { return 0.0f; }

    /** Advances as getNextSample called that many times would, producing nothing. */
    virtual void skip (unsigned int /*numSamples*/) {}

    /** The start of a note, velocity 0..1. */
    virtual void noteOn (float /*velocity*/) {}
};

/**
    An oscillator with parameters that modulation changes once per slice of 64 samples. The
    address (level, group index, effect index, tags) is the one the player answers to; entries
    are always looked for with the binding type `general`.
*/
class ZTModulatableOscillator : public ZTOscillator
{
public:
    /** Whether the snapshot holds an entry for any of this oscillator's parameters, so that the
        player can skip applyModulation for a block. */
    virtual bool hasModulation (const std::shared_ptr<ZTModulationData>& snapshot, int level, int groupIndex,
                                int effectIndex, const int* tags, int tagCount) const = 0;

    /** Folds the matching entries of one slice's row onto the oscillator's parameters, starting
        from the values the player last set. A null row changes nothing. */
    virtual void applyModulation (const ZTModulationData::Row* row, int level, int groupIndex, int effectIndex,
                                  const int* tags, int tagCount) = 0;
};
