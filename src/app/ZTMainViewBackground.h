#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZTPresetFolders;

/**
    The preset's background picture as the main screen draws it: a blurred copy that covers the
    whole screen, and a plain copy over the page whose bottom rows fade out when the picture is
    lower than the screen. Decoding and blurring happen only when the picture's name changes and
    its file's contents differ from the last one; pictures are shared through the framework's
    image cache, keyed by the file path's hash.

    A name that finds no file, or a file that does not decode, leaves no picture (no message).
    Message thread only.
*/
class ZTMainViewBackground
{
public:
    static constexpr int fadeRows = 200;

    /** Takes the `bgImage` text of the preset's `ui` element; backslashes count as slashes. The
        file is looked for below the preset's folder, then below its sample folder. Returns true
        when the text differed from the last one. */
    bool update (const juce::String& imageText, const ZTPresetFolders& folders, int screenHeight);

    /** The blurred copy over `screen`, covering it with its proportions kept, then the plain copy
        at the top left of `page`, fitted into it. Both are resampled once per size and then
        copied, since a resampled draw of a screen-sized picture costs more than a frame. */
    void paint (juce::Graphics& g, juce::Rectangle<int> screen, juce::Rectangle<int> page);

    bool hasImage () const noexcept { return image.isValid (); }
    const juce::Image& getImage () const noexcept { return image; }
    const juce::Image& getFront () const noexcept { return front; }
    const juce::Image& getBlurred () const noexcept { return blurred; }
    const juce::String& getPath () const noexcept { return path; }

    /** Multiplies the alpha (and the premultiplied colour) of the bottom `fadeRows` rows by a
        ramp from 1 down to 1/200; pictures without alpha are left as they are. */
    static void fadeBottomRows (juce::Image& picture);

    /** The first existing file the text names: below the preset folder, then the sample folder. */
    static juce::File resolve (const juce::String& path, const ZTPresetFolders& folders);

private:
    /** A picture resampled into an image of the given size with a placement, once per size. */
    struct Fitted
    {
        juce::Image image;
        juce::Rectangle<int> area;
        const juce::Image& get (const juce::Image& picture, juce::Rectangle<int> pixels,
                                juce::RectanglePlacement placement);
    };

    void release ();

    juce::String path;
    juce::MemoryBlock digest;
    juce::Image image, front, blurred;
    Fitted fittedBlurred, fittedFront;
};
