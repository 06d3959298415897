#include "files/ZTLibraryRootTokens.h"

namespace
{
juce::String fileUrlTextOf (const juce::File& folder)
{
    return juce::URL (folder).toString (false);
}
} // namespace

juce::String ZTLibraryRootTokens::relativePathInside (const juce::File& item, const juce::File& libraryFolder)
{
    if (libraryFolder == juce::File())
        return {};

    const auto relative = item.getRelativePathFrom (libraryFolder);
    if (relative.isEmpty() || relative.startsWith ("..") || juce::File::isAbsolutePath (relative))
        return {};
    return relative;
}

juce::String ZTLibraryRootTokens::tokeniseLibraryUrl (const juce::String& urlText, const juce::File& libraryFolder)
{
    const juce::URL url (urlText);
    if (url.getScheme() != "file")
        return urlText;

    const auto relative = relativePathInside (url.getLocalFile(), libraryFolder).replaceCharacter ('\\', '/');
    return relative.isEmpty() ? urlText : juce::String (urlToken) + "/" + relative;
}

juce::String ZTLibraryRootTokens::tokeniseLibraryPath (const juce::String& path, const juce::File& libraryFolder)
{
    if (! juce::File::isAbsolutePath (path))
        return path;

    const auto relative = relativePathInside (juce::File (path), libraryFolder);
    return relative.isEmpty() ? path : juce::String (pathToken) + "/" + relative;
}

juce::String ZTLibraryRootTokens::expandLibraryPath (const juce::String& text, const juce::File& libraryFolder)
{
    return text.replace (pathToken, libraryFolder.getFullPathName());
}

juce::String ZTLibraryRootTokens::expandLibraryUrl (const juce::String& text, const juce::File& libraryFolder)
{
    return text.replace (urlToken, fileUrlTextOf (libraryFolder));
}
