/*
 * Copies an X11 window's own pixels into an image laid out like a given screen area. The
 * constructor opens a private display connection and asks the Composite extension to keep the
 * window's picture off screen; captures then read through that connection until the destructor
 * closes it. If the display can't be opened, captures return an invalid image.
 */
#include "ZentaroScreenCapture.h"

// After the framework's headers: Xlib's macros would clash with their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace
{
// Counts the zero bits below the mask's lowest set bit: 0xff00 gives 8. An empty mask gives 0
// instead of looping forever.
int shiftOf (unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

juce::Colour colourOf (const XImage& pixels, unsigned long pixel)
{
    return juce::Colour ((juce::uint8) ((pixel & pixels.red_mask) >> shiftOf (pixels.red_mask)),
                         (juce::uint8) ((pixel & pixels.green_mask) >> shiftOf (pixels.green_mask)),
                         (juce::uint8) ((pixel & pixels.blue_mask) >> shiftOf (pixels.blue_mask)));
}
} // namespace

/** The server keeps a redirected window's picture only while the connection that asked lives. */
struct ZentaroWindowPicture::Connection
{
    Display* display = nullptr;
    ::Window window = 0;
};

ZentaroWindowPicture::ZentaroWindowPicture (void* nativeWindow) : connection (std::make_unique<Connection> ())
{
    int eventBase = 0, errorBase = 0;
    connection->display = XOpenDisplay (nullptr);
    if (connection->display == nullptr)
        return;
    connection->window = (::Window) (juce::pointer_sized_uint)nativeWindow;
    // Automatic redirection lets the server go on painting the window on screen as usual.
    if (XCompositeQueryExtension (connection->display, &eventBase, &errorBase))
        XCompositeRedirectWindow (connection->display, connection->window, CompositeRedirectAutomatic);
    // Requests are buffered, so this waits until the server has handled the redirection.
    XSync (connection->display, False);
}

ZentaroWindowPicture::~ZentaroWindowPicture ()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);
}

juce::Image ZentaroWindowPicture::capture (juce::Rectangle<int> screenBounds,
                                           juce::Rectangle<int> screenArea) const
{
    if (connection->display == nullptr)
        return {};
    const auto shown = screenBounds.getIntersection (screenArea);
    if (shown.isEmpty ())
        return {};
    // XGetImage takes window coordinates and fails on a rectangle reaching outside the window.
    // With the window at x = -20 and the area at 0, reading starts at window column 20 and writing
    // at image column 0.
    auto* pixels = XGetImage (connection->display, connection->window, shown.getX () - screenBounds.getX (),
                              shown.getY () - screenBounds.getY (), (unsigned int)shown.getWidth (),
                              (unsigned int)shown.getHeight (), AllPlanes, ZPixmap);
    if (pixels == nullptr)
        return {};
    // Cleared on creation, so whatever the window doesn't cover stays black.
    juce::Image image (juce::Image::RGB, screenArea.getWidth (), screenArea.getHeight (), true);
    {
        juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < pixels->height; ++y)
            for (int x = 0; x < pixels->width; ++x)
                out.setPixelColour (shown.getX () - screenArea.getX () + x,
                                    shown.getY () - screenArea.getY () + y,
                                    colourOf (*pixels, XGetPixel (pixels, x, y)));
    }
    XDestroyImage (pixels);
    return image;
}
