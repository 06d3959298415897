/*
 * Checks a preset file in stages, from its URL through the file and its XML to the references
 * inside. A stage that fails ends the check with one issue, while the reference stage looks at
 * every reference and collects as many issues as it finds. References are first gathered from the
 * whole element tree and then compared with the disk, in the order they were gathered.
 */
#include "files/ZTPresetValidation.h"

#include "foundation/ZTActualCasePath.h"
#include "foundation/ZTTextParsing.h"

namespace
{
struct FileReference
{
    juce::String elementTag, attributeName, value;
};

// The tag, compared without case, decides which attribute is looked for, while `file` is accepted
// on any element. An element's own references come before those of its children, which fixes the
// order of the issues.
void collectReferences (const juce::XmlElement& element, juce::Array<FileReference>& references)
{
    const auto tag = element.getTagName();
    auto addIfPresent = [&] (const char* attribute) {
        if (element.hasAttribute (attribute))
            references.add ({ tag, attribute, element.getStringAttribute (attribute) });
    };

    if (tag.equalsIgnoreCase ("sample") || tag.equalsIgnoreCase ("image"))
        addIfPresent ("path");
    else if (tag.equalsIgnoreCase ("effect"))
        addIfPresent ("irFile");
    else if (tag.equalsIgnoreCase ("ui"))
        addIfPresent ("bgImage");
    addIfPresent ("file");

    for (auto* child : element.getChildIterator())
        collectReferences (*child, references);
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

// The value is passed separately because the caller reports the trimmed text that it looked up.
// The result reads like <sample> @path="Samples/kick.wav".
juce::String describe (const FileReference& reference, const juce::String& value)
{
    return "<" + reference.elementTag + "> @" + reference.attributeName + "=" + quoted (value);
}

// Takes the report by value and hands it back with one error more, so an early return keeps the
// path and flags set so far.
ZTValidationReport withIssue (ZTValidationReport report, const juce::String& message)
{
    report.issues.add ({ ZTValidationReport::error, message });
    return report;
}
} // namespace

ZTValidationReport ZTPresetValidation::validate (const juce::URL& currentUrl, const juce::URL& canonicalUrl)
{
    ZTValidationReport report;
    const auto url = currentUrl.isEmpty() ? canonicalUrl : currentUrl;
    if (url.isEmpty() || ! url.isLocalFile())
        return withIssue (report, "No local preset file is currently loaded.");

    const auto file = url.getLocalFile();
    report.presetFile = file.getFullPathName();
    if (report.presetFile.isEmpty() || ! file.existsAsFile())
        return withIssue (report, "The preset file does not exist on disk: " + report.presetFile);

    if (! file.hasFileExtension (".ztpreset"))
        return withIssue (report, "The current file is not a .ztpreset file: " + file.getFileName());

    // Each flag is set only after its test has passed: a file with broken XML is reported with
    // isPresetFile true and xmlParsed false.
    report.isPresetFile = true;
    juce::String error;
    const auto document = parseOutsideXmlFile (file, &error);
    if (document == nullptr)
    {
        return withIssue (report, "Invalid XML: " + (error.isNotEmpty() ? error : juce::String ("Unknown XML parse error.")));
    }

    report.xmlParsed = true;
    checkReferences (*document, file.getParentDirectory(), report.issues);
    return report;
}

// Appends to `issues` without clearing it, so what the caller already put there stays in front.
void ZTPresetValidation::checkReferences (const juce::XmlElement& document, const juce::File& presetFolder,
                                          juce::Array<ZTValidationReport::Issue>& issues)
{
    juce::Array<FileReference> references;
    collectReferences (document, references);

    for (const auto& reference : references)
    {
        // Spaces around a value are ignored, and a blank value counts as no reference at all.
        const auto value = reference.value.trim();
        if (value.isEmpty())
            continue;

        // A full path is taken as written: only paths relative to the preset travel with it.
        if (value.startsWithChar ('/'))
        {
            if (! juce::File (value).existsAsFile())
                issues.add ({ ZTValidationReport::error, "Missing file reference: " + describe (reference, value) });
            continue;
        }

        // The lookup ignores case and gives the path as the disk spells it. Backslashes are turned
        // into slashes before the comparison, so they are not taken for a difference in case. With
        // Samples/Kick.wav on disk, "Samples\kick.wav" is found but reported for its
        // capitalization.
        const auto onDisk = ZTActualCasePath::find (presetFolder, value);
        if (! onDisk.found)
            issues.add ({ ZTValidationReport::error, "Missing file reference: " + describe (reference, value) });
        else if (onDisk.path != value.replaceCharacter ('\\', '/'))
            issues.add ({ ZTValidationReport::error, "Incorrect path capitalization: " + describe (reference, value)
                                                         + " (disk path: " + quoted (onDisk.path) + ")" });
    }
}
