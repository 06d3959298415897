#pragma once

#include "model/ZTSampleZone.h"

class ZTGroup;

/**
    What groups and their sounds need of the instrument that holds them. ZTInstrument implements
    it; tests give their own. Message thread, except where a function says otherwise.
*/
class ZTInstrumentContext
{
public:
    virtual ~ZTInstrumentContext() = default;

    /** The index of the tag with exactly this name, creating the tag when there is none. */
    virtual int getOrCreateTagIndex (const juce::String& name) = 0;

    /** A sound answers this key (0..127): the on-screen keyboard shows it as mapped. */
    virtual void markMappedNote (int note) = 0;

    /** The instrument's tuning in semitones; read on the audio thread. */
    virtual float getGlobalTuning() const noexcept = 0;

    /** A zone whose sample file the next sample load has to open. */
    virtual void addSampleToLoad (ZTSampleZone::Ptr zone) = 0;

    /** The zone left the preset before its file was opened: no later load may open it. */
    virtual void removeSampleToLoad (ZTSampleZone* zone) { juce::ignoreUnused (zone); }

    /** The instrument's groups, in group-index order. */
    virtual int getNumGroups() const = 0;
    virtual ZTGroup* getGroup (int index) const = 0;
};
