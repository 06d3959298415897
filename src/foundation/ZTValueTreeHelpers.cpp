/*
 * Finds children of a tree node by walking them in order and testing their type; nothing here
 * writes to the tree.
 */
#include "foundation/ZTValueTreeHelpers.h"

#include "foundation/ZTIdentifiers.h"

juce::ValueTree getNthChildOfType (const juce::ValueTree& parent, const juce::Identifier& type, int n)
{
    // n goes down just on children of the right type: with types a, b, a and n = 1 the third child
    // is returned.
    for (const auto& child : parent)
        if (child.hasType (type) && n-- == 0)
            return child;

    return {};
}

int indexAmongSiblingsOfType (const juce::Identifier& type, const juce::ValueTree& parent, const juce::ValueTree& child)
{
    if (! child.isValid() || ! child.hasType (type))
        return -1;

    int index = 0;

    for (const auto& sibling : parent)
    {
        // Tested before counting, so the child itself is not included in its index.
        if (sibling == child)
            return index;

        if (sibling.hasType (type))
            ++index;
    }

    return -1;
}

bool isControlElement (const juce::ValueTree& tree)
{
    namespace IDs = ZTIdentifiers;

    if (! tree.isValid())
        return false;

    for (const auto* type : { &IDs::button, &IDs::control, &IDs::image, &IDs::label, &IDs::labeledKnobHyphenated,
                              &IDs::labeledKnob, &IDs::multiFrameImage, &IDs::menu, &IDs::xyPad })
        if (tree.hasType (*type))
            return true;

    return false;
}
