#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The file browser's small pictures, drawn as paths so they stay sharp at any scale. */
struct ZTFileBrowserIcons
{
    enum Kind
    {
        threeDots,
        filledStar,
        outlinedStar,
        newFolder,
        menuLines
    };

    /** The picture in dark grey on a transparent square of `size` pixels. */
    static juce::Image make (Kind kind, int size);

    /** Draws a star into the rectangle, filled or as an outline. */
    static void drawStar (juce::Graphics&, juce::Rectangle<float> area, bool filled);

    /** The same image for the normal, hover and pressed states at opacities 1.0, 0.8 and 0.3. */
    static void applyTo (juce::ImageButton& button, Kind kind, int size);
};
