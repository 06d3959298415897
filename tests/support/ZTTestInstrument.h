#pragma once

// An instrument context that tests set up directly: tag names in order of creation, the mapped
// keys, the zones waiting for their files and a list of groups.

#include "model/ZTGroup.h"
#include "model/ZTInstrumentContext.h"

class ZTTestInstrument : public ZTInstrumentContext
{
public:
    juce::StringArray tagNames;
    std::array<bool, 128> mappedNotes {};
    float globalTuning = 0.0f;
    juce::ReferenceCountedArray<ZTSampleZone> samplesToLoad;
    juce::OwnedArray<ZTGroup> groups;

    int getOrCreateTagIndex (const juce::String& name) override
    {
        auto index = tagNames.indexOf (name);
        if (index >= 0)
            return index;

        tagNames.add (name);
        return tagNames.size() - 1;
    }

    void markMappedNote (int note) override { mappedNotes[(size_t) note] = true; }
    float getGlobalTuning() const noexcept override { return globalTuning; }
    void addSampleToLoad (ZTSampleZone::Ptr zone) override { samplesToLoad.add (zone); }
    int getNumGroups() const override { return groups.size(); }
    ZTGroup* getGroup (int index) const override { return groups[index]; }

    /** The tag names of a list of indices, for readable comparisons. */
    juce::StringArray namesOf (const int* indices, int count) const
    {
        juce::StringArray names;
        for (int i = 0; i < count; ++i)
            names.add (tagNames[indices[i]]);
        return names;
    }
};
