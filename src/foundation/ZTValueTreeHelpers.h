#pragma once

#include <juce_data_structures/juce_data_structures.h>

/*  Look-ups in the preset value tree by node type and position. Children are compared by
    identity (the same shared node), never by content. Message thread, like every tree access.
*/

/** The n-th child (from 0) among the children of `parent` whose type is `type`; an invalid tree
    when there are not that many. */
juce::ValueTree getNthChildOfType (const juce::ValueTree& parent, const juce::Identifier& type, int n);

/** How many children of `parent` with this type come before `child`; -1 when `child` is not a
    child of `parent` of this type. */
int indexAmongSiblingsOfType (const juce::Identifier& type, const juce::ValueTree& parent, const juce::ValueTree& child);

/** True for a valid tree whose type is one of the preset control elements: button, control,
    image, label, labeled-knob, labeledKnob, multiFrameImage, menu and xyPad. */
bool isControlElement (const juce::ValueTree& tree);
