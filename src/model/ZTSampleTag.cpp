/*
 * Construction and later changes share readProperty(), so an attribute that is absent or gets
 * removed falls back to the same default in both cases. The listener is registered only after the
 * first read and removed in the destructor, before the tree member goes.
 */
#include "model/ZTSampleTag.h"

#include "foundation/ZTIdentifiers.h"

namespace ids = ZTIdentifiers;

ZTSampleTag::ZTSampleTag (const juce::ValueTree& tagElement) : tree (tagElement)
{
    for (auto* property : { &ids::name, &ids::enabled, &ids::volume, &ids::polyphony })
        readProperty (*property);

    tree.addListener (this);
}

ZTSampleTag::~ZTSampleTag()
{
    tree.removeListener (this);
}

void ZTSampleTag::readProperty (const juce::Identifier& property)
{
    if (property == ids::name)
        name = tree.getProperty (ids::name, "").toString();
    else if (property == ids::enabled)
        enabled = (bool) tree.getProperty (ids::enabled, true);
    else if (property == ids::volume)
        volume = (float) (double) tree.getProperty (ids::volume, 1.0);
    else if (property == ids::polyphony)
        polyphony = (int) tree.getProperty (ids::polyphony, -1);
}

void ZTSampleTag::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    // Listeners also hear of changes in child elements, whose attributes must not overwrite this
    // tag's values.
    if (changedTree == tree)
        readProperty (property);
}
