#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Stack blur with a fixed radius of 100 pixels, in place, on an image no one else shares (make
    the copy unique before calling). Each channel of each pixel, alpha included, is averaged with
    triangular weights over 201 pixels per axis; pixels beyond an edge repeat the edge pixel.
    A horizontal pass over every row runs first, then a vertical pass over every column.

    Cost is linear in the pixel count and independent of the radius; nothing is allocated.
*/
namespace ZTStackBlur
{
constexpr int radius = 100;

/** Blurs ARGB, RGB and single-channel images; any other image, or one without pixels, is left as
    it is. */
void stackBlurImage (juce::Image& image);

/** The variants for one pixel format each; the image must be of that format. */
void stackBlurARGB (juce::Image& image);
void stackBlurRGB (juce::Image& image);
void stackBlurSingleChannel (juce::Image& image);
} // namespace ZTStackBlur
