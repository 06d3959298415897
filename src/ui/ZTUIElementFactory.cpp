/*
 * Turns a preset element into a configured control and, separately, into the rectangle it
 * occupies. createControl compares the element's tag with the known kinds, constructs the match
 * with the services it needs and has it read its attributes before returning it. boundsFor creates
 * no control, so bounds can be computed at any time from the element alone.
 */
#include "ZTUIElementFactory.h"

#include "ZTButtonUIElement.h"
#include "ZTImageUIElement.h"
#include "ZTLabelUIElement.h"
#include "ZTLabeledKnob.h"
#include "ZTMultiFrameImageUIElement.h"
#include "ZTOptionsMenu.h"
#include "ZTShapeUIElements.h"
#include "ZTXYPad.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTLog.h"

namespace id = ZTIdentifiers;

namespace ZTUIElementFactory
{
namespace
{
/** Larger than any screen, small enough that sums of positions and sizes cannot overflow. */
constexpr double coordinateLimit = 1 << 20;

int readCoordinate (const juce::ValueTree& element, const juce::Identifier& name, double low)
{
    const auto value = (double) element.getProperty (name, 0);
    // Limited before the conversion, because a double outside the int range has no defined result.
    // 12.9 becomes 12, a width of -5 becomes 0 and 5000000 becomes 1048576.
    return std::isfinite (value) ? (int) juce::jlimit (low, coordinateLimit, value) : 0;
}

/** A control of the kind, given the element through its own build step. */
template <typename Control, typename... Arguments>
ZTUIElement::Ptr build (const juce::ValueTree& element, Arguments... arguments)
{
    // Held by a counted pointer before the build step, so a temporary reference taken and released
    // during it cannot delete the control.
    juce::ReferenceCountedObjectPtr<Control> control (new Control (arguments...));
    control->buildFromElement (element);
    return control.get();
}
} // namespace

ZTUIElement::Ptr createControl (juce::ValueTree element, const Services& services)
{
    const auto flag = services.showBoundingBoxes;
    // Three tags share one kind. It has its own branch because its build step also takes the
    // folders, which the build helper does not pass on.
    if (element.hasType (id::labeledKnob) || element.hasType (id::labeledKnobHyphenated) || element.hasType (id::control))
    {
        juce::ReferenceCountedObjectPtr<ZTLabeledKnob> knob (new ZTLabeledKnob (flag));
        knob->buildFromElement (element, services.folders);
        return knob.get();
    }
    if (element.hasType (id::button))
    {
        // The button receives its element in the constructor, so only the view attributes remain
        // to be applied.
        juce::ReferenceCountedObjectPtr<ZTButtonUIElement> button (
            new ZTButtonUIElement (services.undoManager, services.folders, element, flag));
        button->applyViewAttributes();
        return button.get();
    }
    if (element.hasType (id::label))
        return build<ZTLabelUIElement> (element, flag);
    if (element.hasType (id::image))
        return build<ZTImageUIElement> (element, services.folders, flag);
    if (element.hasType (id::rectangle))
        return build<ZTRectangleUIElement> (element, flag);
    if (element.hasType (id::line))
        return build<ZTLineUIElement> (element, flag);
    if (element.hasType (id::menu))
        return build<ZTOptionsMenu> (element, services.undoManager, flag);
    if (element.hasType (id::xyPad))
        return build<ZTXYPadUIElement> (element, flag);
    if (element.hasType (id::multiFrameImage))
        return build<ZTMultiFrameImageUIElement> (element, services.folders, flag);
    ZTLog::getInstance()->logWarning ("The user interface has no control named " + element.getType().toString()
                                      + "; it is left out");
    // Callers must expect null for an unknown tag.
    return nullptr;
}

juce::Rectangle<int> boundsFor (const juce::ValueTree& element)
{
    // Tested first, since a line is placed by its end points and not by the four attributes below.
    if (element.hasType (id::line))
        return ZTLineUIElement::boundsFor (element);
    // Positions may be negative, so a control can start left of or above its parent; sizes stop at
    // 0.
    return { readCoordinate (element, id::x, -coordinateLimit), readCoordinate (element, id::y, -coordinateLimit),
             readCoordinate (element, id::width, 0.0), readCoordinate (element, id::height, 0.0) };
}
} // namespace ZTUIElementFactory
