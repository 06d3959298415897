/*
 * Keeps a modulator in step with its preset element and hands its bindings to the audio thread.
 * The working bindings stay private to the updating side; after a rebuild or a binding's property
 * change, publishBindings() copies them all into a new list and publishes it whole. Changes to the
 * element's own properties go to the concrete kind through readAttribute() instead.
 */
#include "modulation/ZTModulator.h"

#include "foundation/ZTIdentifiers.h"

ZTModulator::ZTModulator (ZTTagIndexSource& tagSource, ZTRenderEpoch& renderEpoch,
                          const juce::ValueTree& element, const juce::String& kindName,
                          double inputMinimum, double inputMaximum)
    : instrument (tagSource),
      tree (element),
      typeName (kindName),
      inputMin (inputMinimum),
      inputMax (inputMaximum),
      publishedBindings (renderEpoch)
{
    // Publishes a list even when the element has no bindings, so getBindings() has one to return
    // from construction on.
    rebuildBindings();
    tree.addListener (this);
}

ZTModulator::~ZTModulator()
{
    tree.removeListener (this);
}

void ZTModulator::setTree (const juce::ValueTree& element)
{
    if (element != tree)
    {
        tree.removeListener (this);
        tree = element;
        tree.addListener (this);
    }

    readAllAttributes();
    rebuildBindings();
}

void ZTModulator::rebuildBindings()
{
    bindings.clear();

    for (const auto& child : tree)
    {
        if (! child.hasType (ZTIdentifiers::binding))
            continue;

        auto binding = std::make_unique<ZTBinding> (instrument);
        binding->setTree (child);
        // The range is set before publishBindings() runs, so the published copies carry it.
        binding->inputMin = inputMin;
        binding->inputMax = inputMax;
        bindings.push_back (std::move (binding));
    }

    publishBindings();
}

void ZTModulator::publishBindings()
{
    auto copies = std::make_shared<BindingList>();
    copies->reserve (bindings.size());

    for (const auto& binding : bindings)
        copies->push_back (*binding);

    publishedBindings.publish (std::move (copies));
}

void ZTModulator::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    // The listener also hears changes deeper in the tree; the parent check below limits
    // republishing to direct binding children.
    if (changedTree == tree)
    {
        readAttribute (property);
        return;
    }

    // A binding has parsed its element again (its own listener runs before this one): the
    // audio thread gets fresh copies.
    if (changedTree.getParent() == tree && changedTree.hasType (ZTIdentifiers::binding))
        publishBindings();
}
