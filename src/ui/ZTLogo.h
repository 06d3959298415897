#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The program's logo: a white ring holding a bold "Z" of straight strokes, on transparency,
    60 x 57 pixels. Drawn from its outline once and then taken from the framework's image cache.
*/
namespace ZTLogo
{
constexpr int width = 60;
constexpr int height = 57;

/** The logo's outline within a `width` x `height` box. */
juce::Path createPath();

/** The logo picture, white on transparency. */
juce::Image getImage();
} // namespace ZTLogo
