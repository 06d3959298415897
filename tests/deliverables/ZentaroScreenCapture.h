#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

/** Keeps what a top-level window and the windows inside it (a plug-in's view among them) draw in
    a picture of its own on the X server, and reads that picture back. Test programs share one
    display: a window of another one may lie over this one at any moment, and the screen would
    show that window instead. */
class ZentaroWindowPicture
{
public:
    /** Starts keeping the window's picture; does nothing without a display. */
    explicit ZentaroWindowPicture (void* nativeWindow);
    ~ZentaroWindowPicture ();

    /** A screen-sized image holding the window's own pixels at `screenBounds` (where the screen
        shows them); invalid when the window's picture cannot be read. */
    juce::Image capture (juce::Rectangle<int> screenBounds, juce::Rectangle<int> screenArea) const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
