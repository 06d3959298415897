#pragma once

#include "ZTUIElement.h"

/**
    Builds the control a child of a preset's `tab` element names, configured from the element as
    the performance view needs it (everything but its bounds). The tag is matched exactly:
    `labeled-knob`, `labeledKnob`, `control`, `button`, `label`, `image`, `rectangle`, `line`,
    `menu`, `xyPad` and `multiFrameImage`. Any other tag builds nothing and is logged.
*/
namespace ZTUIElementFactory
{
struct Services
{
    juce::UndoManager* undoManager = nullptr;
    const ZTPresetFolders* folders = nullptr;
    const bool* showBoundingBoxes = nullptr;
};

ZTUIElement::Ptr createControl (juce::ValueTree element, const Services& services);

/** The bounds the element's attributes give: `x`, `y`, `width`, `height`, or the end points of a
    line. Numbers that are no numbers count as 0, and every coordinate and size is kept to a range
    the drawing can handle; sizes are never negative. */
juce::Rectangle<int> boundsFor (const juce::ValueTree& element);
} // namespace ZTUIElementFactory
