#pragma once

#include "engine/ZTMPECurveSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

/**
    Named sets of the six MPE curve values, one file "<name>.ztmpecurvesettings" each in one
    folder: an XML document whose root element (`MPECurveSettings` when written here, any name
    when read) carries the values as attributes.

    Names come from the user. A name is made into one file name inside the folder before it is
    used: separators and control characters become "_", surrounding white space and leading
    dots go, and it is cut to at most maximumNameBytes bytes of UTF-8, so a preset can never be
    written, read, moved or deleted outside the folder, and never hides itself from the list.
    What is left empty is refused.

    Message thread (it touches the disk).
*/
class ZTMPECurvePresets
{
public:
    static constexpr const char* fileExtension = ".ztmpecurvesettings";
    static constexpr const char* rootElementName = "MPECurveSettings";
    /** Well inside the 255 bytes a file name may take, with room for the extension. */
    static constexpr int maximumNameBytes = 200;

    using Values = std::array<float, 6>; // in the order of ZTMPECurveSettings::allFields

    /** "MPECurveSettings" in the folder "Settings" of the program's data folder. */
    static juce::File getDefaultFolder ();

    explicit ZTMPECurvePresets (juce::File folder);

    const juce::File& getFolder () const noexcept { return folder; }

    /** The name as it can be stored, or empty when nothing usable is left of it. */
    static juce::String makeSafeName (const juce::String& typedName);
    /** The file of a (safe) name; an empty File when the name is refused. */
    juce::File fileFor (const juce::String& name) const;

    /** The names of the preset files in the folder, created when missing, sorted by plain
        case-sensitive comparison. */
    juce::StringArray listNames () const;

    /** Writes the values under the name, replacing a file of that name; false when the name is
        refused or the file could not be written. */
    bool save (const juce::String& name, const Values& values) const;
    /** The values of a preset file, each read with its default when missing and clamped to its
        limits; none when the file is missing or is not XML. */
    std::optional<Values> load (const juce::String& name) const;
    bool remove (const juce::String& name) const;

    static Values valuesOf (const ZTMPECurveSettings& settings);
    static void apply (const Values& values, ZTMPECurveSettings& settings);
    static std::unique_ptr<juce::XmlElement> toXml (const Values& values);
    static Values fromXml (const juce::XmlElement& element);
    static const char* attributeNameOf (ZTMPECurveSettings::Field field);

private:
    juce::File folder;
};
