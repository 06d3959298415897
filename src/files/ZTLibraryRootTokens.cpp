#include "files/ZTLibraryRootTokens.h"

namespace
{
juce::String fileUrlTextOf (const juce::File& folder)
{
    return juce::URL (folder).toString (false);
}

/** The three characters a URL reads as syntax in a path: an escape, the query and the anchor. */
juce::String escapeUrlSyntax (const juce::String& relativePath)
{
    return relativePath.replace ("%", "%25").replace ("?", "%3F").replace ("#", "%23");
}

/** Whether the text after the token can be the form escapeUrlSyntax writes: no "?" or "#" of
    its own, and no "%" but the three escapes. Older states wrote names unescaped; a text that
    cannot be the escaped form is one of those and is escaped on reading. */
bool isEscapedForm (const juce::String& text)
{
    if (text.containsAnyOf ("?#"))
        return false;

    for (int i = text.indexOfChar ('%'); i >= 0; i = text.indexOfChar (i + 1, '%'))
    {
        const auto escape = text.substring (i, i + 3).toUpperCase();
        if (escape != "%25" && escape != "%3F" && escape != "%23")
            return false;
    }
    return true;
}
} // namespace

juce::String ZTLibraryRootTokens::relativePathInside (const juce::File& item, const juce::File& libraryFolder)
{
    if (libraryFolder == juce::File())
        return {};

    // Asked of the files, not of the text: a relative path may begin with "~" like a home path.
    if (item != libraryFolder && ! item.isAChildOf (libraryFolder))
        return {};

    const auto relative = item.getRelativePathFrom (libraryFolder);
    if (juce::StringArray::fromTokens (relative, "/\\", {}).contains (".."))
        return {};
    return relative;
}

juce::String ZTLibraryRootTokens::tokeniseLibraryUrl (const juce::String& urlText, const juce::File& libraryFolder)
{
    const juce::URL url (urlText);
    if (url.getScheme() != "file")
        return urlText;

    const auto relative = relativePathInside (url.getLocalFile(), libraryFolder).replaceCharacter ('\\', '/');
    return relative.isEmpty() ? urlText : juce::String (urlToken) + "/" + escapeUrlSyntax (relative);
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
    if (! text.startsWith (urlToken))
        return text.replace (urlToken, fileUrlTextOf (libraryFolder));

    auto rest = text.substring ((int) std::strlen (urlToken));
    if (! isEscapedForm (rest))
        rest = escapeUrlSyntax (rest);
    return fileUrlTextOf (libraryFolder) + rest;
}
