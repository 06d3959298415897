/*
 * Draws rectangles and lines from cached copies of their element's attributes. A tree change is
 * read into the cache under `shapeLock` on whichever thread made it, and then an asynchronous
 * update applies the visibility and repaints on the message thread. Painting takes the same lock,
 * so it never sees a half-read shape. The base class runs this sequence, while each shape supplies
 * its attribute reader and its element type.
 */
#include "ZTShapeUIElements.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTTextParsing.h"

namespace id = ZTIdentifiers;

namespace
{
/** Coordinates far outside any screen would overflow the drawing arithmetic. */
constexpr int coordinateLimit = 1 << 20;
constexpr float thicknessLimit = 10000.0f;

// A missing coordinate is 0, and so is an infinite or undefined one, which could not be converted
// to int. Others are limited, then cut towards zero: 2000000 becomes 1048576 and 7.8 becomes 7.
int readCoordinate (const juce::ValueTree& element, const juce::Identifier& name)
{
    const auto value = (double) element.getProperty (name, 0);
    return std::isfinite (value) ? (int) juce::jlimit ((double) -coordinateLimit, (double) coordinateLimit, value) : 0;
}

// A negative thickness becomes 0, which both shapes take as nothing to stroke.
float readThickness (const juce::ValueTree& element, const juce::Identifier& name, float fallback)
{
    return juce::jlimit (0.0f, thicknessLimit, ZTUIElement::readFiniteFloat (element, name, fallback));
}

juce::Colour readColour (const juce::ValueTree& element, const juce::Identifier& name, const char* fallback)
{
    // A missing attribute and an empty one both read as empty text, so both get the fallback.
    const auto text = element[name].toString();
    return parseColour (text.isNotEmpty() ? text : juce::String (fallback));
}
} // namespace

ZTShapeUIElement::ZTShapeUIElement (const bool* showBoundingBoxes) : ZTUIElement (showBoundingBoxes)
{
    setInterceptsMouseClicks (false, false);
}

ZTShapeUIElement::~ZTShapeUIElement()
{
    cancelPendingUpdate();
    tree.removeListener (this);
}

void ZTShapeUIElement::setValueTree (juce::ValueTree element)
{
    adoptElement (element, *this);
}

void ZTShapeUIElement::buildFromElement (juce::ValueTree element)
{
    // The attribute readers take their values from `tree`, not from this argument, so the element
    // has to be adopted before the loop.
    setValueTree (element);
    for (int i = 0; i < element.getNumProperties(); ++i)
        readAttribute (element.getPropertyName (i));
    // Attributes the element lacks still need their defaults read once.
    readAttribute (id::color);
    // Each shape is asked for both colours; the one it does not know is refused without effect.
    readAttribute (id::lineColor);
    setVisible (readBool (element.getProperty (id::visible, true)));
}

void ZTShapeUIElement::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // A tree listener also hears of changes in child elements, so anything but this very element
    // is ignored.
    if (! changed.hasType (elementType()) || changed != tree)
        return;
    bool isOwn;
    {
        const juce::ScopedLock lock (shapeLock);
        isOwn = readAttribute (property);
    }
    // Triggered after the lock is released, and only for attributes the shape claims.
    if (isOwn)
        triggerAsyncUpdate();
}

void ZTShapeUIElement::handleAsyncUpdate()
{
    // The visibility is read here rather than in the listener, because a component may only be
    // shown or hidden on the message thread.
    setVisible (readBool (tree.getProperty (id::visible, true)));
    repaint();
}

bool ZTRectangleUIElement::readAttribute (const juce::Identifier& property)
{
    if (property == id::color || property == id::fillColor)
    {
        // `fillColor` wins over `color`, whichever of them changed: with `color` red and
        // `fillColor` green, a new `color` leaves the fill green. Emptying `fillColor` brings
        // `color` back, and without either the fill is grey. Position and size are claimed further
        // down without being stored, just to get a repaint.
        const auto fill = tree[id::fillColor].toString();
        fillColour = fill.isNotEmpty() ? parseColour (fill) : readColour (tree, id::color, "#808080");
    }
    else if (property == id::borderColor)
        borderColour = readColour (tree, id::borderColor, "#00000000");
    else if (property == id::borderThickness)
        borderThickness = readThickness (tree, id::borderThickness, 0.0f);
    else
        return property == id::x || property == id::y || property == id::width || property == id::height
               || property == id::visible;
    return true;
}

const juce::Identifier& ZTRectangleUIElement::elementType() const
{
    return id::rectangle;
}

void ZTRectangleUIElement::paint (juce::Graphics& g)
{
    paintBoundingBox (g);
    const juce::ScopedLock lock (shapeLock);
    g.setColour (fillColour);
    g.fillRect (getLocalBounds());
    if (borderThickness > 0.0f)
    {
        g.setColour (borderColour);
        // The border is drawn inside the bounds, over the edge of the fill. Its thickness is cut
        // to whole pixels, 2.9 to 2, and does not grow with the page.
        g.drawRect (getLocalBounds(), (int) borderThickness);
    }
}

bool ZTLineUIElement::readAttribute (const juce::Identifier& property)
{
    if (property == id::x1 || property == id::y1 || property == id::x2 || property == id::y2)
    {
        // All four are read again whichever changed, so the end points always come from the same
        // reading.
        x1 = readCoordinate (tree, id::x1);
        y1 = readCoordinate (tree, id::y1);
        x2 = readCoordinate (tree, id::x2);
        y2 = readCoordinate (tree, id::y2);
    }
    else if (property == id::lineColor)
        lineColour = readColour (tree, id::lineColor, "#000000");
    else if (property == id::lineThickness)
        lineThickness = readThickness (tree, id::lineThickness, 1.0f);
    else
        return property == id::visible;
    return true;
}

const juce::Identifier& ZTLineUIElement::elementType() const
{
    return id::line;
}

juce::Rectangle<int> ZTLineUIElement::boundsFor (const juce::ValueTree& element)
{
    const auto margin = (int) std::ceil (readThickness (element, id::lineThickness, 1.0f) / 2.0f);
    const auto a = juce::Point<int> (readCoordinate (element, id::x1), readCoordinate (element, id::y1));
    const auto b = juce::Point<int> (readCoordinate (element, id::x2), readCoordinate (element, id::y2));
    // The end points may come in any order. From (10, 20) to (110, 20) with thickness 3 the margin
    // is 2, so the bounds start at (8, 18) and measure 104 by 4.
    return juce::Rectangle<int> (a, b).expanded (margin);
}

void ZTLineUIElement::paint (juce::Graphics& g)
{
    paintBoundingBox (g);
    const juce::ScopedLock lock (shapeLock);
    if (! (lineThickness > 0.0f))
        return;
    // This must be the same margin as in boundsFor, or the line would sit off its place. The
    // thickness is above 0 here, so the margin is at least 1 and the divisions below never divide
    // by zero.
    const auto margin = (float) std::ceil (lineThickness / 2.0f);
    // Moves the line from page to component coordinates: (10, 20) to (110, 20) with margin 2
    // shifts by (-8, -18) and runs from (2, 2) to (102, 2).
    const juce::Point<float> shift (margin - (float) juce::jmin (x1, x2), margin - (float) juce::jmin (y1, y2));
    // The end points are in the page's unscaled pixels; the tab enlarges the bounds with the
    // window, so the line is drawn at the same enlargement to stay where the page put it.
    const auto unscaledWidth = (float) std::abs (x2 - x1) + 2.0f * margin;
    const auto unscaledHeight = (float) std::abs (y2 - y1) + 2.0f * margin;
    // Bounds of 156 by 6 for an unscaled 104 by 4 give 1.5 both ways, so a thickness of 3 is drawn
    // as 4.5.
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / unscaledWidth,
                                                  (float) getHeight() / unscaledHeight));
    g.setColour (lineColour);
    g.drawLine (juce::Line<float> (juce::Point<float> ((float) x1, (float) y1) + shift,
                                   juce::Point<float> ((float) x2, (float) y2) + shift),
                lineThickness);
}
