/*
 * Draws the browser's icons in code and puts them on image buttons. make draws one kind into a new
 * image, with its coordinates as fractions of the size so that the shapes scale together; applyTo
 * uses that image for a button's three states. drawStar serves make and can also draw straight
 * into another component's graphics.
 */
#include "dialogs/ZTFileBrowserIcons.h"

namespace
{
const juce::Colour iconColour{0xff404040};
const juce::Colour starColour{0xffe0a000};

juce::Path starPath (juce::Rectangle<float> area)
{
    juce::Path star;
    // The inner points lie at 0.2 and the tips at 0.5 of the width from the centre, so the tips
    // reach the edge of a square area.
    star.addStar (area.getCentre (), 5, area.getWidth () * 0.2f, area.getWidth () * 0.5f);
    return star;
}
} // namespace

void ZTFileBrowserIcons::drawStar (juce::Graphics& g, juce::Rectangle<float> area, bool filled)
{
    // The half-pixel inset leaves room for part of the outline's stroke, which spreads to both
    // sides of the path.
    const auto star = starPath (area.reduced (0.5f));
    g.setColour (starColour);
    if (filled)
        g.fillPath (star);
    else
        g.strokePath (star, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved));
}

juce::Image ZTFileBrowserIcons::make (Kind kind, int size)
{
    // The last argument clears the image, so what isn't drawn stays transparent.
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto s = (float)size;
    const auto area = juce::Rectangle<float> (s, s);
    g.setColour (iconColour);

    switch (kind)
    {
    case threeDots:
        // At size 100 the dots are 12 wide, with centres at x = 28, 50 and 72.
        for (int i = -1; i <= 1; ++i)
            g.fillEllipse (juce::Rectangle<float> (s * 0.12f, s * 0.12f)
                               .withCentre (area.getCentre ().translated ((float)i * s * 0.22f, 0.0f)));
        break;

    case filledStar:
    case outlinedStar:
        drawStar (g, area, kind == filledStar);
        break;

    case newFolder:
    {
        juce::Path folder;
        folder.startNewSubPath (s * 0.15f, s * 0.3f);
        folder.lineTo (s * 0.4f, s * 0.3f);
        folder.lineTo (s * 0.47f, s * 0.38f);
        folder.lineTo (s * 0.85f, s * 0.38f);
        folder.lineTo (s * 0.85f, s * 0.75f);
        folder.lineTo (s * 0.15f, s * 0.75f);
        folder.closeSubPath ();
        g.strokePath (folder, juce::PathStrokeType (s * 0.05f));
        // The plus sign sits at about half the height of the folder's body, which runs from 0.38
        // to 0.75.
        const auto centre = juce::Point<float> (s * 0.5f, s * 0.57f);
        g.fillRect (juce::Rectangle<float> (s * 0.26f, s * 0.06f).withCentre (centre));
        g.fillRect (juce::Rectangle<float> (s * 0.06f, s * 0.26f).withCentre (centre));
        break;
    }

    case menuLines:
        for (int i = -1; i <= 1; ++i)
            g.fillRect (juce::Rectangle<float> (s * 0.5f, s * 0.06f)
                            .withCentre (area.getCentre ().translated (0.0f, (float)i * s * 0.16f)));
        break;
    }
    return image;
}

void ZTFileBrowserIcons::applyTo (juce::ImageButton& button, Kind kind, int size)
{
    const auto image = make (kind, size);
    // The button keeps its own size, and the image is scaled to fit it with its proportions kept.
    button.setImages (false, true, true, image, 1.0f, {}, image, 0.8f, {}, image, 0.3f, {});
}
