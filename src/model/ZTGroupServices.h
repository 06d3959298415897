#pragma once

#include "model/ZTSampleZone.h"

class ZTGroup;
class ZTPresetFolders;

/**
    What a group needs of the subsystems above the model: building the engine's sounds for its
    children, taking a removed zone out of the engine and its file out of the sample-file registry,
    and starting the sample load for added zones. The processor's side implements it; tests give
    their own. Message thread.
*/
class ZTGroupServices
{
public:
    virtual ~ZTGroupServices() = default;

    /** The sound of a `sample` element of the group. */
    virtual ZTSampleZone::Ptr createSampleZone (ZTGroup& group, const juce::ValueTree& sample,
                                                const juce::ValueTree& groupTree,
                                                const juce::ValueTree& groupsTree) = 0;

    /** The sound of an `oscillator` element; null where no engine plays oscillators (tests). */
    virtual juce::SynthesiserSound::Ptr createOscillatorSound (ZTGroup& group, const juce::ValueTree& oscillator,
                                                               const juce::ValueTree& groupTree,
                                                               const juce::ValueTree& groupsTree)
    {
        juce::ignoreUnused (group, oscillator, groupTree, groupsTree);
        return {};
    }

    /** Takes an oscillator sound of the group (every one, when sound is null) out of the engine:
        its notes fade out without reading the group, and the sound forgets the group, so the
        group may go right after. */
    virtual void removeOscillatorSoundsFromEngine (ZTGroup& group, const juce::SynthesiserSound* sound)
    {
        juce::ignoreUnused (group, sound);
    }

    /** Takes the zone out of the engine's sound list (under the engine's lock). */
    virtual void removeSoundFromEngine (ZTSampleZone& zone) = 0;

    /** Deletes a sample file that no zone of any group uses any more (under the registry's lock). */
    virtual void removeSampleFile (ZTWaveCacheFile* file) = 0;

    /** Loads the files of the zones waiting in the instrument's list and adds them to the engine. */
    virtual void beginSampleLoad() = 0;

    /** The instrument's groups were renumbered: a group was added, removed or moved while the
        preset is loaded. What is keyed by group index (the players' effect chains, the velocity
        bindings of group effects) is built again for the new numbers. */
    virtual void groupsRenumbered() {}

    /** Where the group's effect settings find their impulse-response files. */
    virtual const ZTPresetFolders& getPresetFolders() const = 0;
};
