/*
 * Reduces outside names to one path component and finds a free place for them in a folder. Both
 * searches join a candidate with ZTSafePath::childOf, look at the disk and move to the next number
 * while the name is taken. They create nothing, so a result holds only until something else takes
 * that name.
 */
#include "foundation/ZTInstallNaming.h"

#include "foundation/ZTSafePath.h"

namespace
{
constexpr const char* bundleExtension = ".ztbundle";
}

juce::String ZTInstallNaming::toSingleComponent (const juce::String& name)
{
    return ZTSafePath::toSingleComponent (name, fallbackName);
}

juce::String ZTInstallNaming::archiveBaseName (const juce::URL& archive)
{
    // Escapes are decoded before the name is reduced, so a decoded separator is caught too.
    // "Piano%20v1.2.zip" gives "Piano v1".
    const auto fileName = juce::URL::removeEscapeChars (archive.getFileName());
    return toSingleComponent (fileName.upToFirstOccurrenceOf (".", false, false));
}

juce::File ZTInstallNaming::firstFreeArchiveTarget (const juce::File& parent, const juce::String& baseName)
{
    const auto base = toSingleComponent (baseName);
    auto target = ZTSafePath::childOf (parent, base);
    for (int number = 2; target.exists(); ++number)
        target = ZTSafePath::childOf (parent, base + " (" + juce::String (number) + ")");
    return target;
}

juce::String ZTInstallNaming::numberedBundleName (const juce::String& fileName, int number)
{
    const auto suffix = " (" + juce::String (number) + ")";
    // Strictly longer, so a bare ".ztbundle" has no stem and becomes ".ztbundle (0)".
    if (fileName.length() > (int) std::strlen (bundleExtension) && fileName.endsWithIgnoreCase (bundleExtension))
    {
        const auto stem = fileName.dropLastCharacters ((int) std::strlen (bundleExtension));
        return stem + suffix + fileName.getLastCharacters ((int) std::strlen (bundleExtension));
    }
    return fileName + suffix;
}

juce::File ZTInstallNaming::bundleDestination (const juce::File& libraryFolder, const juce::String& fileName)
{
    const auto name = toSingleComponent (fileName);
    auto destination = ZTSafePath::childOf (libraryFolder, name);
    for (int number = 0; destination.isDirectory(); ++number)
        destination = ZTSafePath::childOf (libraryFolder, numberedBundleName (name, number));
    return destination;
}
