/*
 * Builds the zones, oscillator sounds and effect settings of one group element and keeps them in
 * step with edits to it. The constructor reads the group-wide values, starts listening, makes sure
 * an effects child exists and then walks the children; later additions and removals arrive through
 * the ValueTree callbacks. Engine and file work goes through the services, while the queue of
 * zones to load and the tag numbering belong to the instrument. On removal a sound leaves the
 * engine before it leaves the lists here.
 */
#include "model/ZTGroup.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTTextParsing.h"
#include "foundation/ZTValueTreeHelpers.h"
#include "foundation/ZTLog.h"

#include <algorithm>

namespace
{
void logError (const juce::String& message)
{
    ZTLog::getInstance()->logError (message);
}

// A missing attribute means unity gain. The upper limit of 16 is about +24 dB.
float readGain (const juce::ValueTree& tree, const juce::Identifier& name)
{
    if (! tree.hasProperty (name))
        return 1.0f;

    return juce::jlimit (0.0f, 16.0f, (float) gainTextToLinear (tree[name].toString()));
}
} // namespace

ZTGroup::ZTGroup (ZTGroupServices& servicesToUse, ZTInstrumentContext& instrumentToUse, const juce::ValueTree& group,
                  const juce::ValueTree& groups, int index)
    : services (servicesToUse), instrument (instrumentToUse), groupsTree (groups), groupIndex (index), groupTree (group)
{
    // Reads all five, present or not: a missing groupPan or groupTuning converts from empty text
    // to 0.
    for (auto* name : { &ZTIdentifiers::volume, &ZTIdentifiers::modVolume, &ZTIdentifiers::groupPan,
                        &ZTIdentifiers::groupTuning, &ZTIdentifiers::tags })
        readAttribute (*name);

    // Listening starts before the effects child is appended, so that append already calls
    // valueTreeChildAdded. The new element is empty, so neither that call nor the loop below makes
    // a setting from it.
    groupTree.addListener (this);

    effectsTree = groupTree.getChildWithName (ZTIdentifiers::effects);
    if (! effectsTree.isValid())
    {
        effectsTree = juce::ValueTree (ZTIdentifiers::effects);
        // Passed no undo manager, so undoing a user's edit cannot take this element away again.
        groupTree.appendChild (effectsTree, nullptr);
    }

    // Zones made here are only queued for loading. Unlike insertSampleSound, this path does not
    // start the load itself.
    for (const auto& child : groupTree)
        addChild (child);
}

ZTGroup::~ZTGroup()
{
    groupTree.removeListener (this);
}

//==============================================================================
void ZTGroup::readAttribute (const juce::Identifier& name)
{
    // Serves both the constructor and later edits; other names are ignored. groupPan is a
    // percentage: -50 becomes -0.5.
    if (name == ZTIdentifiers::volume)
        volume = readGain (groupTree, name);
    else if (name == ZTIdentifiers::modVolume)
        modVolume = readGain (groupTree, name);
    else if (name == ZTIdentifiers::groupPan)
        setPan ((float) groupTree[name].toString().getDoubleValue() / 100.0f);
    else if (name == ZTIdentifiers::groupTuning)
        setTuning ((float) groupTree[name].toString().getDoubleValue());
    else if (name == ZTIdentifiers::tags)
        readTags();
}

void ZTGroup::readTags()
{
    // A re-read replaces the list. Readers on the audio thread see the count fall first, so they
    // never read past the entries being refilled.
    juce::StringArray names;
    // A comma inside double quotes does not split a name. Empty text gives no names, so removing
    // the attribute empties the list.
    names.addTokens (groupTree[ZTIdentifiers::tags].toString(), ",", "\"");

    tagCount.store (0, std::memory_order_release);

    int count = 0;
    for (auto& name : names)
    {
        // The storage is fixed, so names after the first 128 are dropped.
        if (count >= maxTags)
            break;

        // Stores the position in the instrument's tag list; a name not yet known there is added as
        // a new tag.
        tagIndices[(size_t) count++] = instrument.getOrCreateTagIndex (name);
    }

    // Pairs with the acquire in getTagCount: a reader that sees this count also sees the entries
    // written before it.
    tagCount.store (count, std::memory_order_release);
}

void ZTGroup::setPan (float newPan)
{
    pan = juce::jlimit (-1.0f, 1.0f, newPan);
}

void ZTGroup::setTuning (float newTuning)
{
    tuning = juce::jlimit (-36.0f, 36.0f, newTuning);
}

//==============================================================================
void ZTGroup::addChild (const juce::ValueTree& child)
{
    if (child.hasType (ZTIdentifiers::sample))
    {
        auto zone = services.createSampleZone (*this, child, groupTree, groupsTree);
        sampleSounds.add (zone);
        instrument.addSampleToLoad (zone);
    }
    else if (child.hasType (ZTIdentifiers::oscillator))
    {
        // A null sound adds nothing to either list, so oscillatorSounds and oscillatorTrees keep
        // equal length and order. Removal finds the sound by its element's position.
        if (auto sound = services.createOscillatorSound (*this, child, groupTree, groupsTree))
        {
            oscillatorSounds.add (sound);
            oscillatorTrees.push_back (child);
        }
    }
    else if (child.hasType (ZTIdentifiers::effects))
    {
        addEffectSettings (child);
    }
}

void ZTGroup::addEffectSettings (const juce::ValueTree& effects)
{
    // Each setting keeps a reference to the preset folders, so what getPresetFolders returns must
    // outlive the settings.
    for (const auto& effect : effects)
        if (effect.hasType (ZTIdentifiers::effect))
            effectSettings.push_back (std::make_shared<ZTEffectSetting> (services.getPresetFolders(), effect));
}

void ZTGroup::insertSampleSound (const juce::ValueTree& sample)
{
    // The position counts sample elements only, because sampleSounds holds nothing else. With
    // effects, sample, new sample as children, the new zone goes to 1, not 2.
    auto position = indexAmongSiblingsOfType (ZTIdentifiers::sample, groupTree, sample);
    if (position < 0)
    {
        logError ("Unable to find newly added sample!!!!");
        return;
    }

    auto zone = services.createSampleZone (*this, sample, groupTree, groupsTree);
    sampleSounds.insert (position, zone);
    // The zone must be queued before the load starts, since the load works through the waiting
    // zones.
    instrument.addSampleToLoad (zone);
    services.beginSampleLoad();
}

void ZTGroup::insertOscillatorSound (const juce::ValueTree& oscillator)
{
    auto position = indexAmongSiblingsOfType (ZTIdentifiers::oscillator, groupTree, oscillator);
    if (position < 0)
    {
        logError ("Unable to find newly added oscillator!!!!");
        return;
    }

    if (auto sound = services.createOscillatorSound (*this, oscillator, groupTree, groupsTree))
    {
        // Elements whose sound was null have no entry, so the position can exceed the list:
        // position 2 with one entry becomes 1. Inserting past the end of a vector is undefined.
        position = juce::jmin (position, oscillatorSounds.size());
        oscillatorSounds.insert (position, sound);
        oscillatorTrees.insert (oscillatorTrees.begin() + position, oscillator);
    }
}

//==============================================================================
void ZTGroup::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Edits to samples and other elements below the group arrive here too and must not be read as
    // group values.
    if (tree == groupTree)
        readAttribute (property);
}

void ZTGroup::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent != groupTree)
        return;

    if (child.hasType (ZTIdentifiers::sample))
        insertSampleSound (child);
    else if (child.hasType (ZTIdentifiers::oscillator))
        insertOscillatorSound (child);
    else if (child.hasType (ZTIdentifiers::effects))
        addEffectSettings (child);
}

void ZTGroup::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent != groupTree)
    {
        logError ("valueTreeChildRemoved(): Being notified about someone else's child being removed!");
        return;
    }

    // The child has already left the group, so its former position among its siblings cannot be
    // asked for; both methods look it up by the element itself.
    if (child.hasType (ZTIdentifiers::sample))
        removeSampleForTree (child);
    else if (child.hasType (ZTIdentifiers::oscillator))
        removeOscillatorForTree (child);
}

void ZTGroup::removeOscillatorForTree (const juce::ValueTree& oscillator)
{
    const auto found = std::find (oscillatorTrees.begin(), oscillatorTrees.end(), oscillator);
    if (found == oscillatorTrees.end())
        return; // no engine plays oscillators here (its sound was never made)

    const auto index = (int) std::distance (oscillatorTrees.begin(), found);
    // Must come before the two removals, while the list still owns the sound. The pointer must not
    // be null, because null asks for every oscillator sound of the group.
    services.removeOscillatorSoundsFromEngine (*this, oscillatorSounds[index].get());
    oscillatorSounds.remove (index);
    oscillatorTrees.erase (found);
}

//==============================================================================
void ZTGroup::zoneFileChanging (ZTSampleZone& zone) { services.removeSoundFromEngine (zone); }

void ZTGroup::zoneFileChanged (ZTSampleZone& zone)
{
    instrument.addSampleToLoad (&zone);
    services.beginSampleLoad();
}

void ZTGroup::removeSampleForTree (const juce::ValueTree& sample)
{
    // This counted pointer keeps the zone alive until the method ends, even after sampleSounds has
    // let go of it.
    auto zone = getSoundForTree (sample);
    if (zone == nullptr)
    {
        logError ("valueTreeChildRemoved(): We were just asked to remove a sample that seemingly wasn't in the preset!");
        return;
    }

    // The engine stops the zone's players first (under its lock, waiting for their chunk reads),
    // so the memory copy and the file that go below are no longer read by any block.
    services.removeSoundFromEngine (*zone);
    // A zone whose file had not opened yet would otherwise be opened, and played, by the next
    // sample load, though its element has left the preset.
    instrument.removeSampleToLoad (zone.get());
    auto* file = zone->getWaveCacheFile();
    zone->leavePreset();
    sampleSounds.removeObject (zone.get());

    // The zone must be out of sampleSounds by now, or it would count as a user of its own file. Of
    // two zones sharing a file, removing the first keeps the file and removing the second deletes
    // it.
    if (file != nullptr && ! isSampleFileUsedByAnyGroup (file))
        services.removeSampleFile (file);
}

void ZTGroup::removeAllSamples()
{
    // Runs backwards because each removal shortens the array.
    for (auto i = sampleSounds.size(); --i >= 0;)
    {
        // Copied, not referenced: the zone that holds the element may be destroyed during the
        // call.
        const auto sample = sampleSounds[i]->getSampleTree();
        removeSampleForTree (sample);
    }
}

void ZTGroup::removeAllSounds()
{
    removeAllSamples();
    // Null stands for all oscillator sounds. The lists here stay filled and go with the group.
    services.removeOscillatorSoundsFromEngine (*this, nullptr);
}

bool ZTGroup::isSampleFileUsedByAnyGroup (const ZTWaveCacheFile* file) const
{
    for (int i = 0; i < instrument.getNumGroups(); ++i)
        if (auto* group = instrument.getGroup (i); group != nullptr && group->usesWaveCacheFile (file))
            return true;

    // A group not (yet) listed by the instrument still knows its own zones.
    return usesWaveCacheFile (file);
}

ZTSampleZone::Ptr ZTGroup::getSoundForTree (const juce::ValueTree& sample) const
{
    for (auto* zone : sampleSounds)
        if (zone->getSampleTree() == sample)
            return zone;

    return {};
}

// A null file would match any zone that has none, which is why removeSampleForTree tests for null
// before it asks.
bool ZTGroup::usesWaveCacheFile (const ZTWaveCacheFile* file) const
{
    for (auto* zone : sampleSounds)
        if (zone->getWaveCacheFile() == file)
            return true;

    return false;
}
