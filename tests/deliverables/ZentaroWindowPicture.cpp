#include "ZentaroWindowPicture.h"

// After the framework's headers: Xlib's macros would clash with their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
/** Whether a viewable top-level window stacked above `ours` overlaps `area`; also true when `ours`
    is not among the top-level windows, as nothing can then be said of what covers it. */
bool isCoveredByAnotherWindow (Display* display, ::Window ours, juce::Rectangle<int> area)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return true;
    bool foundOurs = false, covered = false;
    // Bottom to top: every window after ours lies above it.
    for (unsigned int i = 0; i < count && !covered; ++i)
    {
        if (children[i] == ours)
        {
            foundOurs = true;
            continue;
        }
        XWindowAttributes attributes;
        if (!foundOurs || XGetWindowAttributes (display, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable)
            continue;
        const juce::Rectangle<int> bounds (attributes.x, attributes.y,
                                           attributes.width + 2 * attributes.border_width,
                                           attributes.height + 2 * attributes.border_width);
        covered = bounds.intersects (area);
    }
    if (children != nullptr)
        XFree (children);
    return covered || !foundOurs;
}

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

juce::Image toImage (XImage& pixels)
{
    juce::Image image (juce::Image::RGB, pixels.width, pixels.height, false);
    juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    const int red = shiftOf (pixels.red_mask), green = shiftOf (pixels.green_mask),
              blue = shiftOf (pixels.blue_mask);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto pixel = XGetPixel (&pixels, x, y);
            out.setPixelColour (x, y,
                                juce::Colour ((juce::uint8) ((pixel & pixels.red_mask) >> red),
                                              (juce::uint8) ((pixel & pixels.green_mask) >> green),
                                              (juce::uint8) ((pixel & pixels.blue_mask) >> blue)));
        }
    return image;
}
} // namespace

juce::Image captureScreenWhereWindowIsUncovered (void* nativeWindow, juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};
    const auto ours = (::Window) (juce::pointer_sized_uint)nativeWindow;
    const auto screen = DefaultScreen (display);
    XImage* pixels = nullptr;
    // Nothing moves while the server is held: what covers the window now is what the picture shows.
    XGrabServer (display);
    if (!isCoveredByAnotherWindow (display, ours, area))
        pixels = XGetImage (display, DefaultRootWindow (display), 0, 0,
                            (unsigned int)DisplayWidth (display, screen),
                            (unsigned int)DisplayHeight (display, screen), AllPlanes, ZPixmap);
    XUngrabServer (display);
    XFlush (display);
    juce::Image image;
    if (pixels != nullptr)
    {
        image = toImage (*pixels);
        XDestroyImage (pixels);
    }
    XCloseDisplay (display);
    return image;
}
