#include "ZTUIElementFactory.h"

#include "ZTButtonUIElement.h"
#include "ZTImageUIElement.h"
#include "ZTLabelUIElement.h"
#include "ZTLabeledKnob.h"
#include "ZTMultiFrameImageUIElement.h"
#include "ZTOptionsMenu.h"
#include "ZTShapeUIElements.h"
#include "ZTXYPad.h"

#include "model/ZTIdentifiers.h"
#include "processor/ZTLog.h"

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
    return std::isfinite (value) ? (int) juce::jlimit (low, coordinateLimit, value) : 0;
}

template <typename Control, typename... Arguments>
juce::ReferenceCountedObjectPtr<Control> make (Arguments&&... arguments)
{
    return new Control (std::forward<Arguments> (arguments)...);
}
} // namespace

ZTUIElement::Ptr createControl (juce::ValueTree element, const Services& services)
{
    const auto flag = services.showBoundingBoxes;
    if (element.hasType (id::labeledKnob) || element.hasType (id::labeledKnobHyphenated) || element.hasType (id::control))
    {
        auto knob = make<ZTLabeledKnob> (flag);
        knob->buildFromElement (element, services.folders);
        return knob.get();
    }
    if (element.hasType (id::button))
    {
        auto button = make<ZTButtonUIElement> (services.undoManager, services.folders, element, flag);
        button->applyViewAttributes();
        return button.get();
    }
    if (element.hasType (id::label))
    {
        auto label = make<ZTLabelUIElement> (flag);
        label->buildFromElement (element);
        return label.get();
    }
    if (element.hasType (id::image))
    {
        auto image = make<ZTImageUIElement> (services.folders, flag);
        image->buildFromElement (element);
        return image.get();
    }
    if (element.hasType (id::rectangle))
    {
        auto rectangle = make<ZTRectangleUIElement> (flag);
        rectangle->buildFromElement (element);
        return rectangle.get();
    }
    if (element.hasType (id::line))
    {
        auto line = make<ZTLineUIElement> (flag);
        line->buildFromElement (element);
        return line.get();
    }
    if (element.hasType (id::menu))
    {
        auto menu = make<ZTOptionsMenu> (services.undoManager, flag);
        menu->buildFromElement (element);
        return menu.get();
    }
    if (element.hasType (id::xyPad))
    {
        auto pad = make<ZTXYPadUIElement> (flag);
        pad->buildFromElement (element);
        return pad.get();
    }
    if (element.hasType (id::multiFrameImage))
    {
        auto animation = make<ZTMultiFrameImageUIElement> (services.folders, flag);
        animation->buildFromElement (element);
        return animation.get();
    }
    ZTLog::getInstance()->logWarning ("The user interface has no control named " + element.getType().toString()
                                      + "; it is left out");
    return nullptr;
}

juce::Rectangle<int> boundsFor (const juce::ValueTree& element)
{
    if (element.hasType (id::line))
        return ZTLineUIElement::boundsFor (element);
    return { readCoordinate (element, id::x, -coordinateLimit), readCoordinate (element, id::y, -coordinateLimit),
             readCoordinate (element, id::width, 0.0), readCoordinate (element, id::height, 0.0) };
}
} // namespace ZTUIElementFactory
