#include "foundation/ZTActualCasePath.h"

#include "foundation/ZTSafePath.h"

namespace
{
/** The name, as on disk, of the first entry of the folder of that kind whose name equals the
    part ignoring case; empty when there is none. The part is compared, never joined, so a "~"
    or a separator in it cannot lead anywhere. */
juce::String findEntryIgnoringCase (const juce::File& folder, const juce::String& part, int whatToLookFor)
{
    if (! folder.isDirectory())
        return {};

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", whatToLookFor))
    {
        const auto name = entry.getFile().getFileName();
        if (name.equalsIgnoreCase (part))
            return name;
    }
    return {};
}
} // namespace

ZTActualCasePath ZTActualCasePath::find (const juce::File& baseFolder, const juce::String& relativePath)
{
    const auto parts = juce::StringArray::fromTokens (relativePath.replaceCharacter ('\\', '/').trim(), "/", {});
    if (parts.isEmpty() || parts.joinIntoString ({}).isEmpty())
        return {};

    auto folder = baseFolder;
    juce::StringArray foundParts;

    for (int i = 0; i < parts.size() - 1; ++i)
    {
        const auto& part = parts[i];
        if (part.isEmpty() || part == ".")
            continue;

        if (part == "..")
        {
            folder = folder.getParentDirectory();
            foundParts.add ("..");
            continue;
        }

        const auto name = findEntryIgnoringCase (folder, part, juce::File::findDirectories);
        if (name.isEmpty())
            return {};

        folder = ZTSafePath::childOf (folder, name);
        foundParts.add (name);
    }

    const auto& last = parts[parts.size() - 1];
    if (last.isEmpty())
        return {};

    const auto name = findEntryIgnoringCase (folder, last, juce::File::findFiles);
    if (name.isEmpty())
        return {};

    foundParts.add (name);
    return { true, foundParts.joinIntoString ("/") };
}
