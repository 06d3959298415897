/*
 * Keeps a pad's marker and a preset element's position in step. The pad turns presses into values
 * from 0 to 1 and tells its listeners; the element's class is such a listener and writes the
 * values into its tree. Tree changes travel the other way: they are copied into pending fields
 * under a lock, and handleAsyncUpdate later gives them to the pad. The element's own tree listener
 * is left out of its writes, so a movement does not come back as a tree change.
 */
#include "ZTXYPad.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTTextParsing.h"

namespace id = ZTIdentifiers;

namespace
{
float clampUnit (float value)
{
    // The finite test comes first because jlimit lets a NaN through, and a NaN differs even from
    // itself, so setValue would see a change at every call. An infinity gives 0 as well, not the
    // nearer limit.
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
}

/** A marker larger than any screen has no place to move in. */
constexpr float markerDiameterLimit = 10000.0f;
} // namespace

ZTXYPad::ZTXYPad() = default;

void ZTXYPad::setValue (float newX, float newY)
{
    newX = clampUnit (newX);
    newY = clampUnit (newY);
    if (newX == x && newY == y)
        return;
    x = newX;
    y = newY;
    repaint();
    listeners.call ([this] (Listener& l) { l.xyPadValueChanged (this, x, y); });
}

void ZTXYPad::setPadEnabled (bool shouldBeEnabled)
{
    setEnabled (shouldBeEnabled);
    repaint();
}

void ZTXYPad::setMarkerDiameter (float diameter)
{
    diameter = std::isfinite (diameter) ? juce::jlimit (0.0f, markerDiameterLimit, diameter) : 10.0f;
    if (diameter != markerDiameter)
    {
        markerDiameter = diameter;
        repaint();
    }
}

void ZTXYPad::setColour (juce::Colour& target, juce::Colour colour)
{
    if (target != colour)
    {
        target = colour;
        repaint();
    }
}

void ZTXYPad::setOutlineColour (juce::Colour colour) { setColour (outlineColour, colour); }
void ZTXYPad::setBackgroundColour (juce::Colour colour) { setColour (backgroundColour, colour); }
void ZTXYPad::setMarkerFillColour (juce::Colour colour) { setColour (markerFillColour, colour); }
void ZTXYPad::setMarkerOutlineColour (juce::Colour colour) { setColour (markerOutlineColour, colour); }

juce::Point<float> ZTXYPad::valueAt (juce::Point<float> position) const
{
    // With a diameter of 10 on a pad 110 by 110, r is 5 and the centre moves between 5 and 105: a
    // press at (55, 5) gives (0.5, 1). A press in the outer 5 pixels counts as one on the limit.
    const auto r = markerDiameter / 2.0f;
    const auto right = (float) getWidth() - r;
    const auto bottom = (float) getHeight() - r;
    // Along an axis no longer than the marker there is nowhere to move: the centre it is.
    const auto px = right > r ? (juce::jlimit (r, right, position.x) - r) / (right - r) : 0.5f;
    const auto py = bottom > r ? (bottom - juce::jlimit (r, bottom, position.y)) / (bottom - r) : 0.5f;
    return { px, py };
}

bool ZTXYPad::takesInput() const
{
    return isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
}

void ZTXYPad::mouseDown (const juce::MouseEvent& e)
{
    if (! takesInput())
        return;
    const auto value = valueAt (e.position);
    setValue (value.x, value.y);
}

void ZTXYPad::mouseDrag (const juce::MouseEvent& e)
{
    mouseDown (e);
}

void ZTXYPad::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    g.setColour (outlineColour);
    g.drawRect (getLocalBounds(), 1);

    const auto r = markerDiameter / 2.0f;
    // The inverse of valueAt: on a pad 110 wide with a marker of 10, an x of 0.5 puts the centre
    // at 5 + 100 * 0.5 = 55.
    const juce::Point<float> centre (r + ((float) getWidth() - 2.0f * r) * x,
                                     (float) getHeight() - r - ((float) getHeight() - 2.0f * r) * y);
    const auto marker = juce::Rectangle<float> (markerDiameter, markerDiameter).withCentre (centre);
    const auto alpha = takesInput() ? 1.0f : 0.5f;
    g.setColour (markerOutlineColour.withAlpha (alpha));
    g.drawEllipse (marker, 1.0f);
    g.setColour (markerFillColour.withAlpha (alpha));
    g.fillEllipse (marker);
}

ZTXYPadUIElement::ZTXYPadUIElement (const bool* showBoundingBoxes) : ZTUIElement (showBoundingBoxes)
{
    addAndMakeVisible (pad);
    pad.addListener (this);
}

ZTXYPadUIElement::~ZTXYPadUIElement()
{
    // A queued update must not run on a half-destroyed object, and both listener lists must let go
    // of it before the members are destroyed.
    cancelPendingUpdate();
    pad.removeListener (this);
    tree.removeListener (this);
}

void ZTXYPadUIElement::setValueTree (juce::ValueTree element)
{
    adoptElement (element, *this);
}

void ZTXYPadUIElement::buildFromElement (juce::ValueTree element)
{
    // Done while tree still refers to the previous element; once the base class has taken the new
    // one, the old registration could no longer be reached through it.
    tree.removeListener (this);
    ZTUIElement::setValueTree (element);
    if (element.hasProperty (id::bgColor))
        pad.setBackgroundColour (colourFromHexDigits (element[id::bgColor].toString()));
    if (element.hasProperty (id::outlineColor))
        pad.setOutlineColour (colourFromHexDigits (element[id::outlineColor].toString()));
    if (element.hasProperty (id::markerFillColor))
        pad.setMarkerFillColour (colourFromHexDigits (element[id::markerFillColor].toString()));
    if (element.hasProperty (id::markerOutlineColor))
        pad.setMarkerOutlineColour (colourFromHexDigits (element[id::markerOutlineColor].toString()));
    if (element.hasProperty (id::markerDiameter))
        pad.setMarkerDiameter ((float) element[id::markerDiameter]);
    pad.setTooltip (element[id::tooltip].toString());
    readPending (element);
    pad.setPadEnabled (pendingEnabled);
    pad.setVisible (pendingVisible);
    // Given before listening: a position that clamping (or the missing attributes' 0) moves from
    // the centre is written into the element.
    pad.setValue (pendingX, pendingY);
    tree.addListener (this);
    setVisible (pendingVisible);
}

void ZTXYPadUIElement::readPending (const juce::ValueTree& element)
{
    const juce::ScopedLock lock (pendingLock);
    pendingX = (float) (double) element.getProperty (id::xValue, 0.0);
    pendingY = (float) (double) element.getProperty (id::yValue, 0.0);
    pendingEnabled = readBool (element.getProperty (id::enabled, true));
    pendingVisible = readBool (element.getProperty (id::visible, true));
}

void ZTXYPadUIElement::paint (juce::Graphics& g)
{
    paintBoundingBox (g);
}

void ZTXYPadUIElement::resized()
{
    pad.setBounds (getLocalBounds());
}

void ZTXYPadUIElement::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // A value tree also reports changes of its descendants, so the element itself is compared and
    // not just its type.
    if (! changed.hasType (id::xyPad) || changed != tree)
        return;
    if (property != id::xValue && property != id::yValue && property != id::enabled && property != id::visible)
        return;
    readPending (changed);
    updateNowOrLater (*this);
}

void ZTXYPadUIElement::handleAsyncUpdate()
{
    float x, y;
    bool enabled, visible;
    {
        // The lock covers the copying alone. The pad is called after it is released, because
        // setValue calls listeners that write to trees.
        const juce::ScopedLock lock (pendingLock);
        x = pendingX;
        y = pendingY;
        enabled = pendingEnabled;
        visible = pendingVisible;
    }
    // Enablement and visibility go before the position: setValue calls xyPadValueChanged, which
    // copies both flags from the pad back into the pending fields and would otherwise store the
    // old ones over the new.
    pad.setPadEnabled (enabled);
    pad.setVisible (visible);
    pad.setValue (x, y);
}

void ZTXYPadUIElement::xyPadValueChanged (ZTXYPad*, float x, float y)
{
    {
        const juce::ScopedLock lock (pendingLock);
        pendingX = x;
        pendingY = y;
        pendingEnabled = pad.isEnabled();
        pendingVisible = pad.isVisible();
    }
    if (! tree.isValid())
        return;
    // Writing just what differs spares the tree's other listeners a change that is none. A missing
    // attribute is written even when the position is 0, which reading it would also give.
    if (! tree.hasProperty (id::xValue) || (double) tree[id::xValue] != (double) x)
        tree.setPropertyExcludingListener (this, id::xValue, x, nullptr);
    if (! tree.hasProperty (id::yValue) || (double) tree[id::yValue] != (double) y)
        tree.setPropertyExcludingListener (this, id::yValue, y, nullptr);
}
