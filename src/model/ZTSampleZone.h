#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

class ZTWaveCacheFile;

/**
    A sample zone as the model holds it: the sound of one `sample` element. The engine's
    ZTSamplerSound is the implementation; groups and the instrument keep, find and remove zones
    through this view, so the model needs nothing of the engine's classes.

    Reference-counted like every framework sound: the group, the instrument's list of samples to
    load and the engine's sound list share it.
*/
class ZTSampleZone : public juce::SynthesiserSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ZTSampleZone>;

    /** The `sample` element this zone views (the same shared node). */
    virtual const juce::ValueTree& getSampleTree() const noexcept = 0;

    /** The shared sample file the zone plays, or null before its `path` was read. */
    virtual ZTWaveCacheFile* getWaveCacheFile() const noexcept = 0;

    /** Stops listening to the sample file and forgets it (message thread). */
    virtual void detachFromFile() = 0;

    /** The zone's element has left the preset: the zone lets go of its file and never takes one
        again, so a load still opening it on another thread leaves no file listed by it. */
    virtual void leavePreset() { detachFromFile(); }
};
