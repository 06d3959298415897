#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/ZTMessageLoop.h"

#include <functional>

#include <unistd.h>

/** Helpers shared by the user-interface tests: pictures of components, measured ink, and a real
    desktop window that takes mouse and key events through its peer as the windowing system's
    would. */
namespace ZTUiTest
{
/** The folder under the build folder where pictures are saved for a person to look at. */
inline juce::File screenshotFolder()
{
    juce::File folder (ZENTARO_UI_SCREENSHOT_FOLDER);
    folder.createDirectory();
    return folder;
}

/** A file of this program's own in the picture folder, for a picture being written: copies of a
    test program running side by side share the folder and the pictures' names. */
inline juce::File privateScreenshotFile (const juce::String& name)
{
    return screenshotFolder().getChildFile ("writing-" + juce::String ((int) ::getpid()) + "-" + name);
}

/** Moves a whole picture into place under `name`, so nobody reads one half written. */
inline juce::File publishScreenshot (const juce::File& written, const juce::String& name)
{
    auto file = screenshotFolder().getChildFile (name);
    if (! written.moveFileTo (file))
        written.deleteFile();
    return file;
}

/** A copy of a picture the program under test wrote to a folder of the test's own, put under
    `name` in the picture folder for a person to look at. */
inline juce::File copyToScreenshotFolder (const juce::File& picture, const juce::String& name)
{
    const auto copy = privateScreenshotFile (name);
    picture.copyFileTo (copy);
    return publishScreenshot (copy, name);
}

inline juce::File savePng (const juce::Image& image, const juce::String& name)
{
    const auto written = privateScreenshotFile (name);
    {
        written.deleteFile();
        juce::FileOutputStream out (written);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    return publishScreenshot (written, name);
}

/** The component drawn alone, at scale 1, into an ARGB image. */
inline juce::Image snapshot (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

/** The smallest rectangle holding every pixel that differs from `background` by more than
    `threshold` in a channel; empty when there is none. */
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background, int threshold = 40)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (channelDistance (pixels.getPixelColour (x, y), background) > threshold)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    if (right < 0)
        return {};
    return { left, top, right - left + 1, bottom - top + 1 };
}

/** How many pixels differ from `background` by more than `threshold`. */
inline int inkPixelCount (const juce::Image& image, juce::Colour background, int threshold = 40)
{
    int count = 0;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += channelDistance (pixels.getPixelColour (x, y), background) > threshold ? 1 : 0;
    return count;
}

/** A component put on the desktop as a real window, fed mouse and key events through its peer,
    so hit-testing, capture, drag detection, double clicks and focus run as they do for a user. */
class DesktopWindow
{
public:
    DesktopWindow (juce::Component& contentToShow, juce::Point<int> screenPosition = { 40, 40 })
        : content (contentToShow)
    {
        content.setTopLeftPosition (screenPosition);
        content.addToDesktop (0);
        content.setVisible (true);
        // The window does not ask for the display's keyboard focus: test programs running side
        // by side share one display.
        content.toFront (false);
        ZTRunMessageLoopUntil ([this] { return content.getPeer() != nullptr && content.isShowing(); }, 5000);
        pump();
    }

    ~DesktopWindow()
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        content.removeFromDesktop();
    }

    juce::ComponentPeer& peer() const { return *content.getPeer(); }

    /** Lets posted messages, async updates and repaints run. */
    static void pump (int milliseconds = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    /** Positions are in the window's own coordinates. Each event is a few ms after the last. */
    void move (juce::Point<float> position, juce::ModifierKeys mods = {})
    {
        send (position, mods);
    }

    void press (juce::Point<float> position, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        send (position, heldKeys().withFlags (button));
    }

    void dragTo (juce::Point<float> position, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier,
                 int steps = 8)
    {
        const auto from = lastPosition;
        for (int i = 1; i <= steps; ++i)
            send (from + (position - from) * ((float) i / (float) steps), heldKeys().withFlags (button));
    }

    void release (juce::Point<float> position) { send (position, heldKeys()); }

    void click (juce::Point<float> position, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        move (position, heldKeys());
        press (position, button);
        release (position);
    }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        move (from, heldKeys());
        press (from);
        dragTo (to);
        release (to);
    }

    void doubleClick (juce::Point<float> position)
    {
        click (position);
        click (position);
    }

    /** Lets a second pass after the last event, so the next click starts a new count of clicks.
        Event times are the window's own, not the clock's. */
    void pause() { eventTime += 1000; }

    /** Holds Shift (or lets it go) the way the windowing system's key events set it. */
    void holdShift (bool isDown)
    {
        juce::ModifierKeys::currentModifiers
            = isDown ? juce::ModifierKeys::currentModifiers.withFlags (juce::ModifierKeys::shiftModifier)
                     : juce::ModifierKeys::currentModifiers.withoutFlags (juce::ModifierKeys::shiftModifier);
        peer().handleModifierKeysChange();
    }

    /** Key presses for `target`, the component that would hold the keyboard focus. They are
        handed over at once, without running the message loop: a program beside this one may take
        the display's focus at any moment, and the focus loss, once dispatched, would close an
        open text editor under the test's hands. */
    static void type (juce::Component& target, const juce::String& text)
    {
        for (auto character : text)
            target.keyPressed (juce::KeyPress (character, {}, character));
    }

    static void key (juce::Component& target, int keyCode) { target.keyPressed (juce::KeyPress (keyCode)); }

private:
    static juce::ModifierKeys heldKeys() { return juce::ModifierKeys::currentModifiers.withoutMouseButtons(); }

    void send (juce::Point<float> position, juce::ModifierKeys mods)
    {
        eventTime += 20;
        lastPosition = position;
        // The windowing system's own button events keep these in step with the buttons held. The
        // framework looks at them when the display reports the real pointer crossing into or out
        // of a window (another program's window opening or closing under it, say): with no
        // button held there, it takes the crossing for a move without buttons and ends the drag.
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 eventTime);
    }

    juce::Component& content;
    juce::Point<float> lastPosition;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};

/** The whole X screen as the windowing system shows it, through imagemagick's `import`, saved
    under `name` and returned; an invalid image when the tool is missing or keeps failing. The
    capture goes to a file of its own first and is moved into place whole, so a test program
    running beside this one never reads half a picture; a capture that loses a race with a
    window of another program closing is taken again. */
inline juce::Image saveScreen (const juce::String& name)
{
    const auto folder = screenshotFolder();
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto capture = folder.getChildFile ("capture-" + juce::String ((int) ::getpid()) + "-"
                                                  + juce::String (attempt) + ".png");
        juce::ChildProcess process;
        if (! process.start (juce::StringArray { "import", "-window", "root", capture.getFullPathName() }))
            return {};
        process.waitForProcessToFinish (20000);
        auto image = process.getExitCode() == 0 ? juce::ImageFileFormat::loadFrom (capture) : juce::Image();
        if (image.isValid() && capture.moveFileTo (folder.getChildFile (name)))
            return image;
        capture.deleteFile();
    }
    return {};
}
} // namespace ZTUiTest
