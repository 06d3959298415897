#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The pictures of the store and account screens, drawn once on first use and kept: the three
    install badges of a product tile, the refresh icon of the store grid, the back arrow and the
    "more" dots. Drawn rather than decoded, so no damaged resource can reach an image decoder.
    Message thread (the first call draws).
*/
namespace ZTStoreIcons
{
/** White downward arrow into a tray, on a dark disc: the product is not installed (100 x 100). */
juce::Image downloadBadge ();
/** Two white circling arrows on a dark disc: a newer version is in the store (256 x 256). */
juce::Image updateBadge ();
/** A white tick in a white circle on a dark disc: the product is installed (100 x 100). */
juce::Image installedBadge ();

/** The refresh icon outlined, and on a light grey square (60 x 60 each). */
juce::Image refreshIcon ();
juce::Image refreshIconHover ();

/** A dotted arrow pointing left (46 x 36). */
juce::Image backArrow ();
/** Three dots in a row (100 x 100). */
juce::Image moreDots ();

/** Gives an image button the picture at the opacities the store's screens use: 1.0 normally,
    `overOpacity` under the mouse and 0.3 while pressed. */
void setUpImageButton (juce::ImageButton& button, const juce::Image& image, float overOpacity = 0.8f);
} // namespace ZTStoreIcons
