#pragma once

#include "model/ZTEffectSetting.h"
#include "model/ZTGroupServices.h"
#include "model/ZTInstrumentContext.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/**
    The live model of one `group` element: its sample zones, oscillator sounds and group-wide
    values (volume, modulation volume, pan, tuning, tags), following edits of its element.

    Threads: built, edited and destroyed on the message thread, like its lists of sounds and effect
    settings (the engine keeps its own lists for the audio thread). The audio thread reads the
    group-wide values through the sounds; they are single atomic numbers, and a re-read of `tags`
    fills the list in place (fixed storage, never reallocated) before it publishes the new count.
*/
class ZTGroup : public juce::ValueTree::Listener
{
public:
    static constexpr int maxTags = 128;

    ZTGroup (ZTGroupServices& services, ZTInstrumentContext& instrument, const juce::ValueTree& groupTree,
             const juce::ValueTree& groupsTree, int groupIndex);
    ~ZTGroup() override;

    /** Re-reads one group-wide value from the group element. */
    void readAttribute (const juce::Identifier& name);

    /** Takes the zone of a removed `sample` element out of the group and the engine, and deletes
        its file when no zone of any group plays it any more. */
    void removeSampleForTree (const juce::ValueTree& sample);

    /** Takes every zone out of the group and the engine, as removeSampleForTree does for one:
        the group's element left the preset, and its zones must not outlive it in the engine. */
    void removeAllSamples();

    /** Takes every zone and every oscillator sound out of the engine before the group goes:
        no block may reach the group through them any more. */
    void removeAllSounds();

    /** A zone of this group is about to bind another file (its `path` was edited): it leaves the
        engine first, its players stopped, so no block reads the file it lets go of. */
    void zoneFileChanging (ZTSampleZone& zone);

    /** The zone has bound its new file: it joins the engine again once the file is open. */
    void zoneFileChanged (ZTSampleZone& zone);

    /** The zone viewing this `sample` element (the same shared node), or null. */
    ZTSampleZone::Ptr getSoundForTree (const juce::ValueTree& sample) const;

    /** Whether any zone of this group plays from the file. */
    bool usesWaveCacheFile (const ZTWaveCacheFile* file) const;

    /** In memory only; the element is not written. */
    void setPan (float newPan);
    void setTuning (float newTuning);

    //==============================================================================
    /** The group's position in the instrument's list, which addresses it everywhere (effect
        chains, modulation, bindings). The instrument renumbers its groups after every insert,
        removal and move; the audio thread reads the number as it plays. */
    int getGroupIndex() const noexcept { return groupIndex.load (std::memory_order_relaxed); }
    void setGroupIndex (int newIndex) noexcept { groupIndex.store (newIndex, std::memory_order_relaxed); }
    const juce::ValueTree& getGroupTree() const noexcept { return groupTree; }
    const juce::ValueTree& getEffectsTree() const noexcept { return effectsTree; }

    float getVolume() const noexcept { return volume.load(); }
    float getModVolume() const noexcept { return modVolume.load(); }
    float getGain() const noexcept { return getVolume() * getModVolume(); }
    float getPan() const noexcept { return pan.load(); }
    float getTuning() const noexcept { return tuning.load(); }

    const int* getTagIndices() const noexcept { return tagIndices.data(); }
    int getTagCount() const noexcept { return tagCount.load (std::memory_order_acquire); }

    const juce::ReferenceCountedArray<ZTSampleZone>& getSampleSounds() const noexcept { return sampleSounds; }
    const juce::ReferenceCountedArray<juce::SynthesiserSound>& getOscillatorSounds() const noexcept
    {
        return oscillatorSounds;
    }

    /** The group's effects in the order read; the players' effect chains are built from them. */
    const std::vector<std::shared_ptr<ZTEffectSetting>>& getEffectSettings() const noexcept { return effectSettings; }

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}

    void readTags();
    void addChild (const juce::ValueTree& child);
    void insertSampleSound (const juce::ValueTree& sample);
    void insertOscillatorSound (const juce::ValueTree& oscillator);
    void removeOscillatorForTree (const juce::ValueTree& oscillator);
    void addEffectSettings (const juce::ValueTree& effects);
    bool isSampleFileUsedByAnyGroup (const ZTWaveCacheFile* file) const;

    ZTGroupServices& services;
    ZTInstrumentContext& instrument;
    juce::ValueTree groupsTree;
    std::atomic<int> groupIndex;
    juce::ValueTree groupTree;
    juce::ValueTree effectsTree;

    std::atomic<float> volume { 1.0f };
    std::atomic<float> modVolume { 1.0f };
    std::atomic<float> pan { 0.0f };
    std::atomic<float> tuning { 0.0f };
    std::array<int, maxTags> tagIndices {};
    std::atomic<int> tagCount { 0 };

    juce::ReferenceCountedArray<ZTSampleZone> sampleSounds;
    juce::ReferenceCountedArray<juce::SynthesiserSound> oscillatorSounds;
    std::vector<juce::ValueTree> oscillatorTrees; // the element of each oscillator sound, in its order
    std::vector<std::shared_ptr<ZTEffectSetting>> effectSettings;

    JUCE_DECLARE_NON_COPYABLE (ZTGroup)
};
