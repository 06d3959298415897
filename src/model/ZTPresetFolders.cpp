/*
 * Resolves preset file paths against the folders that the implementing class supplies.
 */
#include "model/ZTPresetFolders.h"

namespace
{
void addIfSet (juce::Array<juce::File>& folders, const juce::File& folder)
{
    // A default File stands for a folder that is not set.
    if (folder != juce::File())
        folders.add (folder);
}
} // namespace

juce::Array<juce::File> ZTPresetFolders::getSampleSearchFolders() const
{
    juce::Array<juce::File> folders;
    addIfSet (folders, getPresetFolder());
    addIfSet (folders, getSampleFolder());

    auto library = getLibraryFile();
    if (library != juce::File())
        folders.add (library.getParentDirectory());

    return folders;
}

juce::String ZTPresetFolders::getFileRelativeToPreset (const juce::String& path) const
{
    if (path.isEmpty())
        return {};

    auto portablePath = withPlatformSeparators (path);

    for (auto& base : { getPresetFolder(), getSampleFolder() })
    {
        // An absolute path is still tried with an unset base, because getChildFile then returns
        // that path itself.
        if (base == juce::File() && ! juce::File::isAbsolutePath (portablePath))
            continue;

        auto candidate = base.getChildFile (portablePath);
        if (candidate.existsAsFile())
            return candidate.getFullPathName();
    }

    return {};
}

juce::String ZTPresetFolders::withPlatformSeparators (const juce::String& path)
{
    auto separator = juce::File::getSeparatorString();
    // One of the two replacements changes nothing on a given platform: "a\b/c" becomes "a/b/c" on
    // macOS and "a\b\c" on Windows.
    return path.replace ("\\", separator).replace ("/", separator);
}
