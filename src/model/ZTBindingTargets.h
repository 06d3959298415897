#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "modulation/ZTTagIndexList.h"
#include "modulation/ZTTagIndexSource.h"

/*  What the binding application asks of the instrument besides the preset tree: its groups and
    tags as the model lists them (group and tag indices are positions in those lists), and the
    tag look-up that bindings read with. The instrument implements it. Message thread. */
class ZTBindingTargets : public ZTTagIndexSource
{
public:
    /** The preset's root element (`Zentaro`), whose children the bindings write. */
    virtual const juce::ValueTree& getPresetTree() const = 0;

    virtual int getNumGroups() const = 0;

    /** Whether the group carries one of these tags. */
    virtual bool groupHasAnyTag (int groupIndex, const ZTTagIndexList& tags) const = 0;

    /** The position of the first tag with exactly this name, or -1. */
    virtual int findTagIndex (const juce::String& name) const = 0;

    /** The tag's name and its `tag` element; empty ones for an index outside the list. */
    virtual juce::String getTagName (int tagIndex) const = 0;
    virtual juce::ValueTree getTagTree (int tagIndex) const = 0;
};
