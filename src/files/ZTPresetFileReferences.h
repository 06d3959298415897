#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    The attributes of a preset document that name files: samples and wavetables (`path`),
    impulse responses (`irFile`) and images (the `path` of an image or multi-frame image
    element, the image attributes of the user interface, a knob's skin and a
    `translationValue` that names an image). Saving and exporting rewrite them; both walk them
    here, in one order: each element before its children, children in document order.

    Free of state; any thread.
*/
struct ZTPresetFileReferences
{
    enum class Kind
    {
        sample,
        impulseResponse,
        image
    };

    /** Calls visit for every file-naming attribute present, with the element, the attribute's
        name and what kind of file it names. visit may change the attribute's value. */
    using Visitor = std::function<void (juce::XmlElement& element, const juce::String& attribute, Kind kind)>;
    static void forEach (juce::XmlElement& root, const Visitor& visit);

    /** A translation value names an image when it speaks of one or ends in an image extension. */
    static bool translationValueNamesImage (const juce::String& value);

    /** Whether a file's extension fits what the reference is for. An export copies only such
        files: a preset from elsewhere must not pull a key file or a password store into a
        bundle its user may pass on. */
    static bool fileSuitsKind (const juce::File& file, Kind kind);

    /** The bundle subfolder a kind of file is copied into: "Samples", "IR" or "Images". */
    static juce::String bundleFolderName (Kind kind);
};
