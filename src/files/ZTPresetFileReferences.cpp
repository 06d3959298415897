/*
 * Knows which attributes of a preset document name files and what kind of file each one names. A
 * recursive walk hands them to the caller's visitor one by one, so callers share a single list of
 * attributes. The kind passed along then decides which extensions are accepted and which bundle
 * subfolder is used.
 */
#include "files/ZTPresetFileReferences.h"

#include "foundation/ZTIdentifiers.h"

namespace
{
const char* const imageAttributes[] = { "bgImage",         "mainImage", "hoverImage",     "clickImage", "image",
                                        "backgroundImage", "skinImage", "customSkinImage" };

/** Picture elements of the user interface name their picture with `path`, as sounds name
    their sample. */
bool isPictureElement (const juce::XmlElement& element)
{
    return element.hasTagName (ZTIdentifiers::image.toString()) || element.hasTagName (ZTIdentifiers::multiFrameImage.toString());
}

// Compares only the end of the text, so each extension must be given with its dot; "wav" alone
// would also match a name like "mywav".
bool hasExtension (const juce::String& text, std::initializer_list<const char*> extensions)
{
    for (const auto* extension : extensions)
        if (text.endsWithIgnoreCase (extension))
            return true;
    return false;
}

// Attributes are looked for on every element whatever its tag, and an element with several of them
// is visited once for each. The tag matters only for `path`, which means a picture on the image
// elements and a sample anywhere else.
void visitElement (juce::XmlElement& element, const ZTPresetFileReferences::Visitor& visit)
{
    using Kind = ZTPresetFileReferences::Kind;

    if (element.hasAttribute (ZTIdentifiers::path.toString()))
        visit (element, ZTIdentifiers::path.toString(), isPictureElement (element) ? Kind::image : Kind::sample);
    if (element.hasAttribute (ZTIdentifiers::irFile.toString()))
        visit (element, ZTIdentifiers::irFile.toString(), Kind::impulseResponse);

    for (const auto* attribute : imageAttributes)
        if (element.hasAttribute (attribute))
            visit (element, attribute, Kind::image);

    // This attribute can hold other things than a picture, so its value is examined before it is
    // reported.
    const auto translation = ZTIdentifiers::translationValue.toString();
    if (element.hasAttribute (translation)
        && ZTPresetFileReferences::translationValueNamesImage (element.getStringAttribute (translation)))
        visit (element, translation, Kind::image);

    for (auto* child : element.getChildIterator())
        visitElement (*child, visit);
}
} // namespace

void ZTPresetFileReferences::forEach (juce::XmlElement& root, const Visitor& visit)
{
    visitElement (root, visit);
}

bool ZTPresetFileReferences::translationValueNamesImage (const juce::String& value)
{
    // The word is matched with its case but the extensions without: "image_3" and "Knob.PNG" both
    // count, "Image" alone does not.
    return value.contains ("image") || hasExtension (value, { ".jpg", ".png", ".jpeg", ".bmp", ".gif" });
}

// Judges by the name alone and never opens the file. Every kind but image is held to the audio
// extensions.
bool ZTPresetFileReferences::fileSuitsKind (const juce::File& file, Kind kind)
{
    const auto name = file.getFileName();
    if (kind == Kind::image)
        return hasExtension (name, { ".png", ".jpg", ".jpeg", ".gif", ".bmp", ".svg" });

    return hasExtension (name, { ".wav", ".wave", ".bwf", ".aif", ".aiff", ".aifc", ".flac", ".ogg", ".oga" });
}

juce::String ZTPresetFileReferences::bundleFolderName (Kind kind)
{
    switch (kind)
    {
        case Kind::sample: return "Samples";
        case Kind::impulseResponse: return "IR";
        case Kind::image: return "Images";
    }
    return {};
}
