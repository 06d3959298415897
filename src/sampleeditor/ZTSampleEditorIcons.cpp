/*
 * Renders the editor's icons as vector drawings into new images and formats MIDI note numbers as
 * text. Each icon function hands a drawing lambda to drawIcon, which prepares the canvas, runs the
 * lambda at once and returns the picture; undo and redo share roundArrow, and the zoom icons share
 * zoomSquare. Nothing is cached here, so a caller that paints repeatedly should keep the image.
 * applyTo is the step that puts a picture on a button.
 */
#include "ZTSampleEditorIcons.h"

namespace
{
constexpr int iconSize = 128;

juce::Image drawIcon (int width, int height,
                      const std::function<void (juce::Graphics&, juce::Rectangle<float>)>& draw)
{
    // The final true clears the pixels to transparent, so only what the lambda draws is opaque.
    // White is the default colour, which a lambda may override as backArrow does.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    draw (g, image.getBounds ().toFloat ());
    return image;
}

juce::Path circularArrow (juce::Rectangle<float> area, bool clockwise)
{
    const auto centre = area.getCentre ();
    const auto radius = area.getWidth () * 0.32f;
    juce::Path arc;
    const float from = clockwise ? -2.2f : 2.2f;
    const float to = clockwise ? 1.6f : -1.6f;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    return arc;
}

void drawArrowHead (juce::Graphics& g, juce::Point<float> tip, float angle, float size)
{
    juce::Path head;
    // The triangle is built around the origin pointing up, and the origin is what lands on the
    // given point, so the apex lies size beyond it. Size 18 gives a head 32.4 wide and 28.8 long.
    head.addTriangle (0.0f, -size, size * 0.9f, size * 0.6f, -size * 0.9f, size * 0.6f);
    // Rotation has to come before translation; the other way round the head would swing about the
    // image's corner.
    g.fillPath (head, juce::AffineTransform::rotation (angle).translated (tip));
}

juce::Image roundArrow (bool clockwise)
{
    return drawIcon (iconSize, iconSize,
                     [clockwise] (juce::Graphics& g, juce::Rectangle<float> area)
                     {
                         const auto arc = circularArrow (area, clockwise);
                         g.strokePath (arc, juce::PathStrokeType (10.0f));
                         const auto centre = area.getCentre ();
                         // This factor must match the one in circularArrow, or the head leaves the
                         // stroked line.
                         const auto radius = area.getWidth () * 0.32f;
                         const float end = clockwise ? -2.2f : 2.2f;
                         // With angles counted clockwise from the top and y growing downwards, a
                         // point on the circle is centre plus (sin, -cos) times the radius.
                         const juce::Point<float> tip (centre.x + radius * std::sin (end),
                                                       centre.y - radius * std::cos (end));
                         // An upward triangle turned by the arc angle alone would point away from
                         // the centre; the quarter turn lays it along the tangent.
                         drawArrowHead (g, tip,
                                        clockwise ? -2.2f + juce::MathConstants<float>::halfPi
                                                  : 2.2f - juce::MathConstants<float>::halfPi,
                                        18.0f);
                     });
}

// On the 128 pixel canvas the frame covers 8 to 120 and the horizontal bar 32 to 96. The plus only
// adds the same bar upright, so the two icons line up when shown together.
juce::Image zoomSquare (bool plus)
{
    return drawIcon (iconSize, iconSize,
                     [plus] (juce::Graphics& g, juce::Rectangle<float> area)
                     {
                         g.drawRect (area.reduced (8.0f), 10.0f);
                         const auto centre = area.getCentre ();
                         g.fillRect (juce::Rectangle<float> (64.0f, 12.0f).withCentre (centre));
                         if (plus)
                             g.fillRect (juce::Rectangle<float> (12.0f, 64.0f).withCentre (centre));
                     });
}
} // namespace

namespace ZTSampleEditorIcons
{
juce::Image backArrow ()
{
    return drawIcon (46, 36,
                     [] (juce::Graphics& g, juce::Rectangle<float> area)
                     {
                         juce::Path arrow;
                         // These points are fixed for the 46 by 36 canvas and do not scale, so a
                         // new canvas size needs new points.
                         arrow.startNewSubPath (30.0f, 6.0f);
                         arrow.lineTo (14.0f, 18.0f);
                         arrow.lineTo (30.0f, 30.0f);
                         g.setColour (juce::Colour (0xff555555));
                         g.strokePath (arrow, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved,
                                                                    juce::PathStrokeType::rounded));
                         juce::ignoreUnused (area);
                     });
}

juce::Image undoArrow ()
{
    return roundArrow (false);
}
juce::Image redoArrow ()
{
    return roundArrow (true);
}
juce::Image zoomPlus ()
{
    return zoomSquare (true);
}
juce::Image zoomMinus ()
{
    return zoomSquare (false);
}

// The 18 by 18 size equals the rectangle ZTSampleEditorMenuBarButton::paintButton draws it into.
// Only its alpha matters there, because the button fills it with its own text colour.
juce::Image chevronDown ()
{
    return drawIcon (18, 18,
                     [] (juce::Graphics& g, juce::Rectangle<float>)
                     {
                         juce::Path chevron;
                         chevron.startNewSubPath (4.0f, 7.0f);
                         chevron.lineTo (9.0f, 12.0f);
                         chevron.lineTo (14.0f, 7.0f);
                         g.strokePath (chevron, juce::PathStrokeType (2.0f));
                     });
}

juce::Image tableView ()
{
    return drawIcon (iconSize, iconSize,
                     [] (juce::Graphics& g, juce::Rectangle<float> area)
                     {
                         const auto grid = area.reduced (10.0f);
                         g.drawRect (grid, 6.0f);
                         for (int i = 1; i < 4; ++i)
                         {
                             // The grid runs from 10 to 118, so the three lines fall at y = 37, 64
                             // and 91 and make four equal rows.
                             const auto y = grid.getY () + grid.getHeight () * (float)i / 4.0f;
                             g.drawLine (grid.getX (), y, grid.getRight (), y, 4.0f);
                         }
                         g.drawLine (grid.getCentreX (), grid.getY (), grid.getCentreX (), grid.getBottom (),
                                     4.0f);
                         g.setFont (juce::Font (56.0f, juce::Font::bold));
                         g.drawText ("G", grid.withWidth (grid.getWidth () / 2).toNearestInt (),
                                     juce::Justification::centred);
                     });
}

juce::Image mapperView ()
{
    return drawIcon (
        iconSize, iconSize,
        [] (juce::Graphics& g, juce::Rectangle<float> area)
        {
            auto inner = area.reduced (10.0f);
            g.setFont (juce::Font (52.0f, juce::Font::bold));
            // removeFromTop also shrinks inner, so the keyboard drawn below takes only what is
            // left: y from 70 to 118.
            g.drawText ("SM", inner.removeFromTop (60.0f).toNearestInt (), juce::Justification::centred);
            g.drawRect (inner, 5.0f);
            const auto keyWidth = inner.getWidth () / 7.0f;
            for (int i = 1; i < 7; ++i)
                g.drawLine (inner.getX () + keyWidth * (float)i, inner.getY (),
                            inner.getX () + keyWidth * (float)i, inner.getBottom (), 3.0f);
            // Black keys straddle the borders between white keys. Border 3 is skipped because
            // seven keys from C have none between E and F. Each is 0.6 of a key wide, so starting
            // 0.3 to the left centres it.
            for (int i : {1, 2, 4, 5, 6})
                g.fillRect (juce::Rectangle<float> (inner.getX () + keyWidth * (float)i - keyWidth * 0.3f,
                                                    inner.getY (), keyWidth * 0.6f,
                                                    inner.getHeight () * 0.6f));
        });
}

void applyTo (juce::ImageButton& button, const juce::Image& image, juce::Colour overlay)
{
    // The first flag leaves the button's size to its owner; the other two scale the picture into
    // that size and keep its proportions, so a 128 pixel icon can serve a small button.
    button.setImages (false, true, true, image, 1.0f, overlay, image, 0.8f, overlay, image, 0.3f, overlay);
}
} // namespace ZTSampleEditorIcons

namespace ZTSampleEditorText
{
juce::String noteName (int note)
{
    if (!juce::isPositiveAndBelow (note, 128))
        return {};
    // The last argument sets the octave number of note 60, so 61 gives "C#3" and 127 gives "G8".
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}

juce::String noteWithNumber (int note)
{
    // Outside 0 to 127 the name is empty but the number is still written: 128 gives " (128)".
    return noteName (note) + " (" + juce::String (note) + ")";
}
} // namespace ZTSampleEditorText
