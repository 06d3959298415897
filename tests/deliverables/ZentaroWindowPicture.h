#pragma once

#include <juce_graphics/juce_graphics.h>

/** The whole X screen, read while the server holds every other program still, provided no other
    program's window lies over `area` (screen coordinates) of the top-level window `nativeWindow`;
    an invalid image when one does or no display opens. Test programs share one display: a window
    of another one may cover this one at any moment. */
juce::Image captureScreenWhereWindowIsUncovered (void* nativeWindow, juce::Rectangle<int> area);
