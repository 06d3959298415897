/*
 * Stores sets of curve values as small XML files and reads them back. Saving, loading and removing
 * first turn the user's name into a file through the same cleaning step, so a name that cleans to
 * nothing stops them before the disk is touched. Values travel as a plain array whose positions
 * follow the settings' field list; the conversions to and from settings and XML all walk that
 * list, so its order must match everywhere.
 */
#include "ZTMPECurvePresets.h"

#include "foundation/ZTFolders.h"
#include "foundation/ZTOutsideJson.h"
#include "foundation/ZTSafePath.h"
#include "foundation/ZTTextParsing.h"

using Field = ZTMPECurveSettings::Field;

juce::File ZTMPECurvePresets::getDefaultFolder ()
{
    return getAppDataFolder ().getChildFile ("Settings").getChildFile ("MPECurveSettings");
}

ZTMPECurvePresets::ZTMPECurvePresets (juce::File folderToUse) : folder (std::move (folderToUse)) {}

juce::String ZTMPECurvePresets::makeSafeName (const juce::String& typedName)
{
    auto name = ZTSafePath::toSingleComponent (typedName, {});
    // A leading dot would hide the file from the list (and "..." is no better).
    name = name.trimCharactersAtStart (".").trim ();

    // Cut whole characters until the UTF-8 form fits.
    while (name.getNumBytesAsUTF8 () > (size_t)maximumNameBytes)
        name = name.dropLastCharacters (1);
    // The cut can land just after a space, so the end is trimmed again before the last check; a
    // name that is still no single component becomes empty, which callers treat as refused.
    name = name.trimEnd ();
    return ZTSafePath::isSingleComponent (name) ? name : juce::String ();
}

// Cleaning happens here and not in the callers, so different typed names can share a file: "a/b"
// and "a_b" both lead to "a_b", and saving one replaces the other.
juce::File ZTMPECurvePresets::fileFor (const juce::String& name) const
{
    const auto safe = makeSafeName (name);
    if (safe.isEmpty () || folder == juce::File ())
        return {};
    return ZTSafePath::childOf (folder, safe + fileExtension);
}

juce::StringArray ZTMPECurvePresets::listNames () const
{
    juce::StringArray names;
    if (folder == juce::File ())
        return names;
    if (!folder.isDirectory ())
        folder.createDirectory ();

    // Only the last extension is dropped, so a preset called "soft.lead" is listed under its full
    // name and can be loaded by it.
    for (const auto& file :
         folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension))
        names.add (file.getFileNameWithoutExtension ());
    names.sort (false);
    return names;
}

// These strings are the file format. Renaming one makes presets already on disk fall back to the
// factory value for that field.
const char* ZTMPECurvePresets::attributeNameOf (Field field)
{
    switch (field)
    {
    case Field::timbreSensitivity:
        return "timbreSensitivity";
    case Field::pressureSensitivity:
        return "pressureSensitivity";
    case Field::timbreMin:
        return "timbreMin";
    case Field::timbreMax:
        return "timbreMax";
    case Field::pressureMin:
        return "pressureMin";
    case Field::pressureMax:
        break;
    }
    return "pressureMax";
}

ZTMPECurvePresets::Values ZTMPECurvePresets::valuesOf (const ZTMPECurveSettings& settings)
{
    Values values{};
    for (size_t i = 0; i < values.size (); ++i)
        values[i] = settings.getValue (ZTMPECurveSettings::allFields[i]);
    return values;
}

void ZTMPECurvePresets::apply (const Values& values, ZTMPECurveSettings& settings)
{
    for (size_t i = 0; i < values.size (); ++i)
        settings.setValue (ZTMPECurveSettings::allFields[i], values[i]);
}

std::unique_ptr<juce::XmlElement> ZTMPECurvePresets::toXml (const Values& values)
{
    auto element = std::make_unique<juce::XmlElement> (rootElementName);
    for (size_t i = 0; i < values.size (); ++i)
        element->setAttribute (attributeNameOf (ZTMPECurveSettings::allFields[i]), (double)values[i]);
    return element;
}

ZTMPECurvePresets::Values ZTMPECurvePresets::fromXml (const juce::XmlElement& element)
{
    Values values{};
    for (size_t i = 0; i < values.size (); ++i)
    {
        const auto field = ZTMPECurveSettings::allFields[i];
        const auto limits = ZTMPECurveSettings::limitsOf (field);
        const auto name = attributeNameOf (field);
        // A preset file is outside input: its numbers are read without the framework's overflow
        // and clamped before they become floats.
        const auto read = element.hasAttribute (name)
                              ? ZTOutsideJson::readDouble (element.getStringAttribute (name))
                              : (double)ZTMPECurveSettings::factoryValueOf (field);
        // NaN has to be caught first: its comparisons are all false, so it would pass through the
        // clamp unchanged. An infinite number does compare and ends at a limit.
        values[i] = std::isnan (read) ? ZTMPECurveSettings::factoryValueOf (field)
                                      : (float)juce::jlimit ((double)limits.getStart (), (double)limits.getEnd (), read);
    }
    return values;
}

bool ZTMPECurvePresets::save (const juce::String& name, const Values& values) const
{
    const auto file = fileFor (name);
    // The name is tested first, so a refused one creates no folder. A folder that exists already
    // counts as success.
    if (file == juce::File () || !folder.createDirectory ())
        return false;
    return toXml (values)->writeTo (file);
}

std::optional<ZTMPECurvePresets::Values> ZTMPECurvePresets::load (const juce::String& name) const
{
    const auto file = fileFor (name);
    if (file == juce::File () || !file.existsAsFile ())
        return std::nullopt;
    const auto element = parseOutsideXmlFile (file);
    if (element == nullptr)
        return std::nullopt;
    return fromXml (*element);
}

bool ZTMPECurvePresets::remove (const juce::String& name) const
{
    const auto file = fileFor (name);
    // A refused name gives an empty file, which does not exist, so the answer is false, as it is
    // for a preset already gone.
    return file.existsAsFile () && file.deleteFile ();
}
