/*
 * Keeps a bus element's volume and output routing as atomics that follow the element's attributes.
 * The constructor and the tree listener both go through readProperty, so a value is parsed the
 * same way at the start and after an edit. The effect list is filled once and is not touched by
 * the listener.
 */
#include "model/ZTAudioBusSetting.h"

#include "foundation/ZTIdentifiers.h"
#include "modulation/ZTOutputTargets.h"

namespace ids = ZTIdentifiers;

namespace
{
// Position k in this table and in volumeNames stands for the same output, so the two must keep the
// same order.
const std::array<const juce::Identifier*, ZTAudioBusSetting::numOutputs> targetNames {
    &ids::output1Target, &ids::output2Target, &ids::output3Target, &ids::output4Target,
    &ids::output5Target, &ids::output6Target, &ids::output7Target, &ids::output8Target
};

const std::array<const juce::Identifier*, ZTAudioBusSetting::numOutputs> volumeNames {
    &ids::output1Volume, &ids::output2Volume, &ids::output3Volume, &ids::output4Volume,
    &ids::output5Volume, &ids::output6Volume, &ids::output7Volume, &ids::output8Volume
};

/** The output (0 .. 7) whose attribute this is, or -1. */
int outputIndexOf (const juce::Identifier& property, const std::array<const juce::Identifier*, ZTAudioBusSetting::numOutputs>& names)
{
    for (size_t k = 0; k < names.size(); ++k)
        if (property == *names[k])
            return (int) k;

    return -1;
}
} // namespace

ZTAudioBusSetting::ZTAudioBusSetting (const ZTPresetFolders& folders, juce::UndoManager* um, const juce::ValueTree& busElement)
    : presetFolders (folders), undoManager (um), tree (busElement)
{
    effectsTree = tree.getOrCreateChildWithName (ids::effects, undoManager);

    // Reads just the attributes that are present; absent ones keep the member defaults, target 0
    // and volume 1.
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto property = tree.getPropertyName (i);
        readProperty (property, tree[property]);
    }

    for (const auto& child : effectsTree)
        if (child.hasType (ids::effect))
            effects.push_back (std::make_shared<ZTEffectSetting> (presetFolders, child));

    tree.addListener (this);
    listening = true;
}

// Atomics cannot be copied, so the numbers are loaded one by one. The listening flag stays false,
// which keeps the destructor from removing a listener that was never added.
ZTAudioBusSetting::ZTAudioBusSetting (const ZTAudioBusSetting& other)
    : juce::ValueTree::Listener(),
      presetFolders (other.presetFolders),
      undoManager (other.undoManager),
      tree (other.tree),
      effectsTree (other.effectsTree),
      busVolume (other.getBusVolume()),
      effects (other.effects)
{
    for (int k = 0; k < numOutputs; ++k)
    {
        outputs[(size_t) k].target = other.getOutputTarget (k);
        outputs[(size_t) k].volume = other.getOutputVolume (k);
    }
}

ZTAudioBusSetting::~ZTAudioBusSetting()
{
    if (listening)
        tree.removeListener (this);
}

void ZTAudioBusSetting::readProperty (const juce::Identifier& property, const juce::var& value)
{
    if (property == ids::busVolume)
        busVolume = (float) (double) value;
    else if (auto k = outputIndexOf (property, targetNames); k >= 0)
        outputs[(size_t) k].target = parseOutputTarget (value.toString(), false);
    else if (auto v = outputIndexOf (property, volumeNames); v >= 0)
        outputs[(size_t) v].volume = (float) (double) value;
}

void ZTAudioBusSetting::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    // A listener also hears changes in nested elements, such as the effects; the identity test
    // keeps their attributes out.
    if (changedTree == tree)
        readProperty (property, tree[property]);
}
