/*
 * Paints the store pictures with vector calls and keeps each in a function-local static. The first
 * call to a getter runs its drawing lambda through drawn; later calls return the stored image. A
 * returned juce::Image shares its pixels with the stored one, so callers must not draw into it.
 * The badges share one disc, and the update and refresh pictures are both built from pairs of
 * circling arrows.
 */
#include "dialogs/ZTStoreIcons.h"

namespace
{
const juce::Colour badgeDisc (0xe0333333);

// Starts from a cleared, transparent image, so whatever `draw` leaves untouched stays see-through.
// The rectangle it receives covers the whole image, from (0, 0).
juce::Image drawn (int width, int height,
                   const std::function<void (juce::Graphics&, juce::Rectangle<float>)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g, image.getBounds ().toFloat ());
    return image;
}

void fillDisc (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (badgeDisc);
    // Insets each side by 2% of the width, which keeps the soft edge inside the image: a 100-pixel
    // badge gets a disc 96 across.
    g.fillEllipse (area.reduced (area.getWidth () * 0.02f));
}

// Builds a 135-degree clockwise arc as a filled outline and adds a triangular head at its end.
// Angles count from twelve o'clock, as in JUCE's arcs.
juce::Path circlingArrow (juce::Rectangle<float> area, float startAngle, float thickness)
{
    juce::Path arc;
    const auto radius = area.getWidth () * 0.5f;
    arc.addCentredArc (area.getCentreX (), area.getCentreY (), radius, radius, 0.0f, startAngle,
                       startAngle + juce::MathConstants<float>::pi * 0.75f, true);
    juce::Path stroked;
    juce::PathStrokeType (thickness).createStrokedPath (stroked, arc);

    // Taken from the bare arc, because the stroked path is an outline whose last point is not the
    // arc's end.
    const auto end = arc.getCurrentPosition ();
    const auto tangent = startAngle + juce::MathConstants<float>::pi * 0.75f;
    // With angles clockwise from the top and y pointing down, (cos, sin) is the direction of
    // travel at the arc's end. At 90 degrees, the rightmost point, it gives (0, 1): straight down.
    const juce::Point<float> along (std::cos (tangent), std::sin (tangent));
    const juce::Point<float> across (-along.y, along.x);
    juce::Path head;
    // The base is 3.2 thicknesses wide and the tip lies 1.8 ahead; for a thickness of 16 that is
    // 51.2 and 28.8 pixels.
    head.addTriangle (end + across * thickness * 1.6f, end - across * thickness * 1.6f,
                      end + along * thickness * 1.8f);
    stroked.addPath (head);
    return stroked;
}
} // namespace

juce::Image ZTStoreIcons::downloadBadge ()
{
    static const auto image = drawn (100, 100,
                                     [] (juce::Graphics& g, juce::Rectangle<float> r)
                                     {
                                         fillDisc (g, r);
                                         g.setColour (juce::Colours::white);
                                         g.fillRect (46.0f, 22.0f, 8.0f, 34.0f);
                                         juce::Path head;
                                         // The head starts at y 52 while the shaft runs to 56, so
                                         // the overlap leaves no seam between them.
                                         head.addTriangle (32.0f, 52.0f, 68.0f, 52.0f, 50.0f, 68.0f);
                                         g.fillPath (head);
                                         juce::Path tray;
                                         tray.startNewSubPath (26.0f, 64.0f);
                                         tray.lineTo (26.0f, 76.0f);
                                         tray.lineTo (74.0f, 76.0f);
                                         tray.lineTo (74.0f, 64.0f);
                                         g.strokePath (tray, juce::PathStrokeType (6.0f));
                                     });
    return image;
}

juce::Image ZTStoreIcons::updateBadge ()
{
    static const auto image =
        drawn (256, 256,
               [] (juce::Graphics& g, juce::Rectangle<float> r)
               {
                   fillDisc (g, r);
                   g.setColour (juce::Colours::white);
                   const auto inner = r.reduced (68.0f);
                   // The start angles, -45 and 135 degrees, lie half a turn apart. Each arc covers
                   // 135 degrees, which leaves two 45-degree gaps for the heads.
                   g.fillPath (circlingArrow (inner, -juce::MathConstants<float>::halfPi * 0.5f, 16.0f));
                   g.fillPath (circlingArrow (inner, juce::MathConstants<float>::pi * 0.75f, 16.0f));
               });
    return image;
}

juce::Image ZTStoreIcons::installedBadge ()
{
    static const auto image =
        drawn (100, 100,
               [] (juce::Graphics& g, juce::Rectangle<float> r)
               {
                   fillDisc (g, r);
                   g.setColour (juce::Colours::white);
                   g.drawEllipse (r.reduced (18.0f), 5.0f);
                   juce::Path tick;
                   tick.startNewSubPath (34.0f, 51.0f);
                   tick.lineTo (45.0f, 62.0f);
                   tick.lineTo (67.0f, 38.0f);
                   g.strokePath (tick, juce::PathStrokeType (7.0f, juce::PathStrokeType::curved,
                                                             juce::PathStrokeType::rounded));
               });
    return image;
}

juce::Image ZTStoreIcons::refreshIcon ()
{
    static const auto image =
        drawn (60, 60,
               [] (juce::Graphics& g, juce::Rectangle<float> r)
               {
                   g.setColour (juce::Colour (0xff333333));
                   g.fillPath (circlingArrow (r.reduced (16.0f), -juce::MathConstants<float>::halfPi, 3.5f));
                   g.fillPath (circlingArrow (r.reduced (16.0f), juce::MathConstants<float>::halfPi, 3.5f));
               });
    return image;
}

juce::Image ZTStoreIcons::refreshIconHover ()
{
    static const auto image = drawn (60, 60,
                                     [] (juce::Graphics& g, juce::Rectangle<float> r)
                                     {
                                         g.setColour (juce::Colour (0xffe4e4e4));
                                         g.fillRoundedRectangle (r, 6.0f);
                                         // Goes on after the square, which would otherwise cover
                                         // it. Both pictures are 60 x 60, so the arrows stay in
                                         // place when the two are swapped.
                                         g.drawImageAt (refreshIcon (), 0, 0);
                                     });
    return image;
}

juce::Image ZTStoreIcons::backArrow ()
{
    static const auto image =
        drawn (46, 36,
               [] (juce::Graphics& g, juce::Rectangle<float>)
               {
                   g.setColour (juce::Colour (0xff555555));
                   for (int i = 0; i < 5; ++i)
                       g.fillEllipse (14.0f + (float)i * 6.0f, 16.0f, 4.0f, 4.0f);
                   // The arms start at 1 because both would otherwise paint the tip at (8, 16),
                   // which is drawn once below. Their dots sit at x 13, 18 and 23, moving 5 pixels
                   // up or down each time; the lowest ends at y 35, inside the height of 36.
                   for (int i = 1; i < 4; ++i)
                   {
                       g.fillEllipse (8.0f + (float)i * 5.0f, 16.0f - (float)i * 5.0f, 4.0f, 4.0f);
                       g.fillEllipse (8.0f + (float)i * 5.0f, 16.0f + (float)i * 5.0f, 4.0f, 4.0f);
                   }
                   g.fillEllipse (8.0f, 16.0f, 4.0f, 4.0f);
               });
    return image;
}

juce::Image ZTStoreIcons::moreDots ()
{
    static const auto image = drawn (100, 100,
                                     [] (juce::Graphics& g, juce::Rectangle<float>)
                                     {
                                         g.setColour (juce::Colour (0xff555555));
                                         for (int i = 0; i < 3; ++i)
                                             g.fillEllipse (18.0f + (float)i * 26.0f, 42.0f, 16.0f, 16.0f);
                                     });
    return image;
}

void ZTStoreIcons::setUpImageButton (juce::ImageButton& button, const juce::Image& image, float overOpacity)
{
    // The button keeps its own size and the picture is scaled into it with its proportions kept.
    // The empty overlay colours leave the picture untinted, so the states differ in opacity alone.
    button.setImages (false, true, true, image, 1.0f, {}, image, overOpacity, {}, image, 0.3f, {});
}
