#pragma once

#include "foundation/TaskRunner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ZTPresetFolders;

/**
    The preset's background picture as the main screen draws it: a blurred copy that covers the
    whole screen, and a plain copy over the page whose bottom rows fade out when the picture is
    lower than the screen.

    The picture is found, capped and decoded as every preset picture is (ZTUIElement::findPicture
    and its pixel cap, ZTImageCheck). Reading, decoding and blurring run on the background's own
    thread, since a large picture takes longer than a frame; the result is taken over on the
    message thread, which then calls `onChange`. They run only when the file the text names
    changes (a different text, or the same text in another preset's folder) and its contents
    differ from the last picture's. Decoded pictures are shared through the framework's image
    cache, keyed by the file path's hash.

    A name that finds no file, or a file that does not decode, leaves no picture (no message).
    Message thread only.
*/
class ZTMainViewBackground
{
public:
    static constexpr int fadeRows = 200;

    ZTMainViewBackground ();
    ~ZTMainViewBackground ();

    /** Called on the message thread when a picture was taken over or dropped. */
    std::function<void ()> onChange;

    /** Takes the `bgImage` text of the preset's `ui` element; backslashes count as slashes. The
        file is looked for below the preset's folder, then below its sample folder. Returns true
        when the text or the file it names differed from the last ones. */
    bool update (const juce::String& imageText, const ZTPresetFolders& folders, int screenHeight);

    /** The blurred copy over `screen`, covering it with its proportions kept, then the plain copy
        at the top left of `page`, fitted into it and moved back by `scrolled`, how far the page's
        controls are scrolled, so that it stays behind the controls it was drawn for. Both are resampled
        once per size and then copied, since a resampled draw of a screen-sized picture costs
        more than a frame. */
    void paint (juce::Graphics& g, juce::Rectangle<int> screen, juce::Rectangle<int> page,
                juce::Point<int> scrolled = {});

    /** True from a change of the picture until its result is taken over. */
    bool isLoading () const noexcept { return requested != applied; }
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

    /** What the loading thread made of one file. */
    struct Loaded
    {
        bool unchanged = false; // the same contents as the picture shown
        juce::MemoryBlock digest;
        juce::Image image, front, blurred;
    };

    static Loaded load (const juce::File& file, const juce::MemoryBlock& shownDigest, int screenHeight);
    void takeOver (int request, Loaded loaded, const juce::File& file);
    void release ();

    juce::String path;
    juce::File source;
    juce::MemoryBlock digest;
    juce::Image image, front, blurred;
    Fitted fittedBlurred, fittedFront;

    int requested = 0, applied = 0;
    std::shared_ptr<ZTMainViewBackground*> self;
    TaskRunner loader{"Background picture"};
};
