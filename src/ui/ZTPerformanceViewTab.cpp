/*
 * Turns the children of a `tab` element into controls on a scrolled content component and places
 * them. Every layout reads the attributes and the view's scale afresh, so nothing about positions
 * is cached and running it twice does no harm. Building, resizing and changed position attributes
 * all end in the same layout. A right click on a knob goes the other way, from the slider's name
 * back to the element with that `_uid`.
 */
#include "ZTPerformanceViewTab.h"

#include "ZTLabeledKnob.h"
#include "ZTPerformanceView.h"
#include "ZTUIElementFactory.h"

#include "foundation/ZTFolders.h"
#include "foundation/ZTIdentifiers.h"
#include "processor/ZTAudioProcessor.h"

namespace id = ZTIdentifiers;

namespace
{
constexpr int defaultControlWidth = 110;
constexpr int defaultControlHeight = 130;
/** Controls are scaled vertically about the top of the screen's header row, this far above the
    view, so a page enlarged with the window stays under the header. */
constexpr int headerHeight = 50;

// Both ways of placing a control count: a corner with a size, and the two end points of a line.
bool isLayoutProperty (const juce::Identifier& property)
{
    return property == id::x || property == id::y || property == id::width || property == id::height ||
           property == id::x1 || property == id::y1 || property == id::x2 || property == id::y2;
}

int truncated (double value)
{
    // Converting a double beyond the int range is undefined, so it is limited first. At 2^28 a
    // position plus a size still fits an int. Fractions are dropped towards zero: 10.9 gives 10.
    return (int)juce::jlimit ((double)-(1 << 28), (double)(1 << 28), value);
}

/** The control's bounds at scale s, from its element's attributes as they are now. */
juce::Rectangle<int> scaledBounds (const juce::ValueTree& element, double s)
{
    auto bounds = ZTUIElementFactory::boundsFor (element);
    // A line takes its whole box from its end points and thickness, so it gets no default size,
    // and it is scaled about the view's top rather than the header's.
    if (element.hasType (id::line))
        return {truncated (bounds.getX () * s), truncated (bounds.getY () * s),
                truncated (bounds.getWidth () * s), truncated (bounds.getHeight () * s)};
    if (!element.hasProperty (id::width))
        bounds.setWidth (defaultControlWidth);
    if (!element.hasProperty (id::height))
        bounds.setHeight (defaultControlHeight);
    // At scale 1.5 a control at y 40 moves to (40 + 50) * 1.5 - 50 = 85, and a height of 130
    // becomes 195. At scale 1 the header term cancels out and y stays 40.
    return {truncated (bounds.getX () * s), truncated ((bounds.getY () + headerHeight) * s - headerHeight),
            truncated (bounds.getWidth () * s), truncated (bounds.getHeight () * s)};
}

bool isKnobTag (const juce::ValueTree& element)
{
    return element.hasType (id::labeledKnob) || element.hasType (id::labeledKnobHyphenated) ||
           element.hasType (id::control);
}

// Building the page and measuring its lowest edge share this test, so an element with an unknown
// tag cannot make the page taller.
bool isControlTag (const juce::ValueTree& element)
{
    static const juce::Identifier tags[] = {id::button, id::image, id::rectangle,       id::line,
                                            id::label,  id::menu,  id::multiFrameImage, id::xyPad};
    return isKnobTag (element) || std::any_of (std::begin (tags), std::end (tags),
                                               [&] (auto& tag) { return element.hasType (tag); });
}

/** Whether the element asks to be shown, by its own kind's reading of `visible`: labels hide only
    for the exact text "false", every other kind reads it as a bool ("no", "0" and "False" hide). */
bool isShownByElement (const juce::ValueTree& element)
{
    const auto visible = element.getProperty (id::visible, true);
    return element.hasType (id::label) ? ZTUIElement::readNotFalse (visible) : ZTUIElement::readBool (visible);
}
} // namespace

ZTPerformanceViewTab::ZTPerformanceViewTab (juce::ValueTree tabElement, Host& hostToUse,
                                            ZTPerformanceView& owner, ZTAudioProcessor& processorToUse,
                                            const bool* boundingBoxFlag)
    : juce::Viewport (juce::String ()), host (hostToUse), view (owner), processor (processorToUse),
      tabTree (std::move (tabElement)), showBoundingBoxes (boundingBoxFlag)
{
    // The content is a member of this class, so the viewport must not delete it.
    setViewedComponent (&content, false);
    tabTree.addListener (this);
    buildElements ();
}

ZTPerformanceViewTab::~ZTPerformanceViewTab ()
{
    // The listener goes first, so that no further change can schedule a layout after the pending
    // one is cancelled.
    tabTree.removeListener (this);
    cancelPendingUpdate ();
    for (auto* knob : knobs)
    {
        knob->getSlider ().removeListener (static_cast<ZTSlider::Listener*> (this));
        knob->getSlider ().removeListener (static_cast<juce::Slider::Listener*> (this));
    }
    // These are plain pointers into the controls, so they are dropped before the controls are
    // released.
    knobs.clear ();
    for (auto& control : elements)
        content.removeChildComponent (control.get ());
    elements.clear ();
    // Members are destroyed before the base class, so the viewport has to let go of the content
    // here.
    setViewedComponent (nullptr, false);
}

// Gives null for a negative index or one past the last control.
ZTUIElement* ZTPerformanceViewTab::getControl (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int)elements.size ()) ? elements[(size_t)index].get () : nullptr;
}

void ZTPerformanceViewTab::buildElements ()
{
    knobs.clear ();
    ZTUIElementFactory::Services services;
    services.undoManager = &processor.getUndoManager ();
    services.folders = &processor.getFileManager ();
    services.showBoundingBoxes = showBoundingBoxes;

    for (auto element : tabTree)
    {
        // Unknown tags are a preset's own business (comments, later kinds): skipped quietly.
        if (!isControlTag (element))
            continue;
        // The identifier is written before the control is made, so the control already finds it in
        // its element.
        if (isKnobTag (element))
            giveKnobAnIdentifier (element);
        auto control = ZTUIElementFactory::createControl (element, services);
        if (control == nullptr)
            continue;
        control->setVisible (isShownByElement (element));
        elements.push_back (control);
        // Added without being made visible, which keeps the visibility set from the element two
        // steps earlier.
        content.addChildComponent (control.get ());
        if (auto* knob = dynamic_cast<ZTLabeledKnob*> (control.get ()))
        {
            knobs.push_back (knob);
            // Only right clicks are acted on here; the value callback of this listener is empty.
            knob->getSlider ().addListener (static_cast<ZTSlider::Listener*> (this));
        }
    }
    resized ();
}

void ZTPerformanceViewTab::giveKnobAnIdentifier (juce::ValueTree& element)
{
    // An existing identifier is kept, so whatever refers to it still finds the knob. A new one
    // bypasses the undo manager, so an undo cannot take it away. The page's own listener ignores
    // the change, since `_uid` is not a layout attribute.
    if (element[id::_uid].toString ().isEmpty ())
        element.setProperty (id::_uid, generateRandomIdentifier (), nullptr);
}

int ZTPerformanceViewTab::lowestControlEdge (const juce::ValueTree& tabElement)
{
    int lowest = 0;
    // Hidden controls count too, so showing one later needs no taller page. A control at y 100
    // without a height ends at 100 + 130 = 230.
    for (const auto& element : tabElement)
        if (isControlTag (element))
            lowest = juce::jmax (lowest, scaledBounds (element, 1.0).getBottom ());
    return lowest;
}

void ZTPerformanceViewTab::resized ()
{
    const auto s = (double)view.getScale ();
    content.setBounds (getLocalBounds ());
    for (auto& control : elements)
        control->setBounds (scaledBounds (control->getValueTree (), s));

    // The scale is 1 here and the content may be larger than the viewport, which is what makes it
    // scroll: a view of 600 by 200 over a page of 812 by 215 scrolls both ways. Otherwise the
    // content simply fills the viewport.
    if (view.keepsUiSize ())
    {
        const auto ui = processor.getPresetTree ().getChildWithName (id::ui);
        const auto width =
            juce::jlimit (0, 1 << 16, (int)ui.getProperty (id::width, ZTPerformanceView::defaultUiWidth));
        content.setSize (width, view.getPageHeight ());
    }
}

void ZTPerformanceViewTab::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    // The base class scrolls first, so the position read next is the new one. The host hears of it
    // only when it differs from what it already has.
    juce::Viewport::scrollBarMoved (bar, newRangeStart);
    const auto position = getViewPosition ();
    if (position != host.getPerformanceViewPosition ())
        host.setPerformanceViewPosition (position);
}

void ZTPerformanceViewTab::rightClicked (ZTSlider* slider, const juce::MouseEvent&)
{
    const auto name = slider->getName ();
    if (name.isEmpty ())
        return;
    // The lookup covers direct children of the tab only, and depends on the slider being named
    // after its element's `_uid`.
    host.showMidiLearnMenu (0, tabTree.getChildWithProperty (id::_uid, name));
}

void ZTPerformanceViewTab::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // The tree reports changes of every child element, values and colours included; those need no
    // layout.
    if (!isLayoutProperty (property))
        return;
    if (juce::MessageManager::existsAndIsCurrentThread ())
    {
        // This layout reads all attributes as they are now, so one still waiting would only repeat
        // it.
        cancelPendingUpdate ();
        resized ();
    }
    else
    {
        // Components may only be moved on the message thread. Several changes made before it runs
        // end in one layout.
        triggerAsyncUpdate ();
    }
}
