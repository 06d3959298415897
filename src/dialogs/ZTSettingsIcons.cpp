/*
 * Draws the settings pictures in code and hands them out as images or drawables. createImage
 * clears a square image, sets the colour once and lets one branch per icon call the drawing
 * helpers; createDrawable wraps that result. The helpers rely on the colour already set and use
 * fixed coordinates laid out for a 100-pixel square, so a new iconSize would need new coordinates.
 * Results are not cached: each call draws afresh.
 */
#include "ZTSettingsIcons.h"

#include "ui/ZTSharedTypefaces.h"

namespace
{
constexpr float size = (float)ZTSettingsIcons::iconSize;

void drawCross (juce::Graphics& g)
{
    g.drawLine (20.0f, 20.0f, 80.0f, 80.0f, 12.0f);
    g.drawLine (80.0f, 20.0f, 20.0f, 80.0f, 12.0f);
}

void drawClipboard (juce::Graphics& g)
{
    g.drawRoundedRectangle (22.0f, 16.0f, 56.0f, 72.0f, 6.0f, 5.0f);
    g.fillRoundedRectangle (38.0f, 9.0f, 24.0f, 14.0f, 3.0f);
    for (int line = 0; line < 4; ++line)
        g.fillRect (32.0f, 36.0f + (float)line * 12.0f, line == 3 ? 22.0f : 36.0f, 4.0f);
}

// Walks round teeth * 2 equal sectors, alternating the full radius with 78% of it. With 8 teeth
// and radius 30 that gives 16 sectors of 22.5 degrees, at 30 and 23.4 in turn.
void drawCog (juce::Graphics& g, juce::Point<float> centre, float radius, int teeth)
{
    juce::Path cog;
    for (int i = 0; i < teeth * 2; ++i)
    {
        const auto angle = juce::MathConstants<float>::twoPi * (float)i / (float)(teeth * 2);
        const auto next = juce::MathConstants<float>::twoPi * (float)(i + 1) / (float)(teeth * 2);
        const auto r = (i % 2 == 0) ? radius : radius * 0.78f;
        const auto a = centre.getPointOnCircumference (r, angle);
        const auto b = centre.getPointOnCircumference (r, next);
        if (i == 0)
            cog.startNewSubPath (a);
        else
            cog.lineTo (a);
        cog.lineTo (b);
    }
    cog.closeSubPath ();
    cog.addEllipse (juce::Rectangle<float> (radius * 0.7f, radius * 0.7f).withCentre (centre));
    // Even-odd filling turns the ellipse inside the outline into the axle hole.
    cog.setUsingNonZeroWinding (false);
    g.fillPath (cog);
}

void drawGrid (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setOpacity (0.45f);
    for (int k = 0; k <= 4; ++k)
    {
        const auto x = area.getX () + area.getWidth () * (float)k / 4.0f;
        const auto y = area.getY () + area.getHeight () * (float)k / 4.0f;
        g.drawLine (x, area.getY (), x, area.getBottom (), 1.5f);
        g.drawLine (area.getX (), y, area.getRight (), y, 1.5f);
    }
    // setOpacity alters the current colour itself, so without this reset the curve drawn next
    // would be faint too.
    g.setOpacity (1.0f);
}

void drawRisingCurve (juce::Graphics& g, juce::Rectangle<float> area)
{
    drawGrid (g, area);
    juce::Path curve;
    curve.startNewSubPath (area.getBottomLeft ());
    // The control point sits on the bottom edge at 90% of the width, so the line starts flat and
    // then climbs. For the 70-pixel area at (15, 15) it is (78, 85), and the curve passes (64,
    // 67.5) halfway.
    curve.quadraticTo ({area.getRight () - area.getWidth () * 0.1f, area.getBottom ()}, area.getTopRight ());
    g.strokePath (curve,
                  juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawWord (juce::Graphics& g, const juce::String& word, juce::Rectangle<float> area, float height)
{
    g.setFont (ZTSharedTypefaces::bold ().withHeight (height));
    g.drawFittedText (word, area.toNearestInt (), juce::Justification::centred, 1);
}
} // namespace

juce::Image ZTSettingsIcons::createImage (Icon icon)
{
    juce::Image image (juce::Image::ARGB, iconSize, iconSize, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);

    switch (icon)
    {
    case Icon::closeCross:
        drawCross (g);
        break;
    case Icon::clipboard:
        drawClipboard (g);
        break;
    case Icon::cogWheels:
        drawCog (g, {40.0f, 58.0f}, 30.0f, 8);
        // The centres are about 48.2 apart and the radii add up to 48, so the two cogs meet
        // without overlapping.
        drawCog (g, {76.0f, 26.0f}, 18.0f, 6);
        break;
    case Icon::midiWord:
        drawWord (g, "MIDI", {0.0f, 20.0f, size, 60.0f}, 40.0f);
        break;
    case Icon::curve:
        drawRisingCurve (g, {15.0f, 15.0f, 70.0f, 70.0f});
        break;
    case Icon::mpeCurve:
        drawWord (g, "MPE", {0.0f, 4.0f, size, 34.0f}, 30.0f);
        drawRisingCurve (g, {22.0f, 42.0f, 56.0f, 50.0f});
        break;
    }
    return image;
}

std::unique_ptr<juce::Drawable> ZTSettingsIcons::createDrawable (Icon icon)
{
    auto drawable = std::make_unique<juce::DrawableImage> ();
    drawable->setImage (createImage (icon));
    return drawable;
}
