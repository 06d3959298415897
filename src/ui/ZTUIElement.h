#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZTPresetFolders;

/**
    The base of every control a preset draws in its own user interface: a component that holds its
    element of the preset tree (shared with the preset, not a copy), follows changes of it and
    writes its value back into it. Values never go from a control to the engine directly; the
    instrument hears the write-back in the tree and applies the element's bindings.

    Controls live on the message thread. Their tree listeners may be called on any thread (a MIDI
    binding can change the tree away from it); such a change is kept in a pending field under the
    control's lock and applied later by an asynchronous update, so component calls stay on the
    message thread and only the latest value counts.
*/
class ZTUIElement : public juce::Component,
                    public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ZTUIElement>;

    /** Images larger than this many pixels are refused before they are decoded: a preset that
        declares a huge picture must not take the program's memory. */
    static constexpr juce::int64 maximumImagePixels = 32 * 1024 * 1024;

    /** `showBoundingBoxes` is owned by the view and may be null (never shown). */
    explicit ZTUIElement (const bool* showBoundingBoxes);
    ~ZTUIElement() override;

    /** Stores the layout scale; no repaint, no relayout. */
    virtual void setScale (float newScale);
    float getScale() const noexcept { return scale; }

    /** Makes the control refer to the given element. Kinds override this to move their listener
        to it and read their attributes. */
    virtual void setValueTree (juce::ValueTree element);
    virtual juce::ValueTree getValueTree() { return tree; }

    /** Writes the control's current value into its element again, for kinds that have one. */
    virtual void sendCurrentValue() {}

    /** True for a non-zero integer, "true" or "yes" (trimmed, case ignored). */
    static bool readBool (const juce::var& value);
    /** False only for the exact text "false". */
    static bool readNotFalse (const juce::var& value);
    /** The attribute as a float, `fallback` when it is missing or not finite. */
    static float readFiniteFloat (const juce::ValueTree& element, const juce::Identifier& name, float fallback);

    /** The decoded image of a file through the process-wide cache (decoded once per file, by
        ZTImageCheck), or an invalid image when the file is missing, not a regular file, damaged,
        not a picture or declares more pixels than the cap (logged). */
    static juce::Image loadImage (const juce::File& file);
    /** The existing file a preset's picture path (backslashes allowed) names inside the loaded
        preset's folder, else inside the sample folder; an empty File when there is none or the
        path would leave the folder (absolute, or through ".."). */
    static juce::File findPicture (const ZTPresetFolders* folders, const juce::String& path);
    /** The image of the file that findPicture gives; an invalid image when none is found. */
    static juce::Image loadImageRelativeToPreset (const ZTPresetFolders* folders, const juce::String& path);
    /** Loads into `image` the picture a preset path names (backslashes allowed), unless it is
        `currentPath`, the path loaded last, which then becomes this one. */
    static void loadPictureIfPathChanged (const ZTPresetFolders* folders, const juce::String& path,
                                          juce::String& currentPath, juce::Image& image);

    /** The fill painted over the whole control while the view shows bounding boxes. */
    static juce::Colour boundingBoxColour() { return juce::Colour (0xffff0000).withAlpha ((juce::uint8) 0x80); }

protected:
    /** Fills the bounds with the bounding-box colour when the view's flag is set. */
    void paintBoundingBox (juce::Graphics&);
    static bool isOnMessageThread();
    /** Makes `tree` the element and moves the kind's listener from the previous element to it. */
    void adoptElement (juce::ValueTree element, juce::ValueTree::Listener& listener);
    /** Runs the kind's update at once on the message thread (dropping one already posted), or
        posts it from any other thread. */
    static void updateNowOrLater (juce::AsyncUpdater& update);

    juce::ValueTree tree;

private:
    float scale = 1.0f;
    const bool* showBoundingBoxes = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTUIElement)
};
