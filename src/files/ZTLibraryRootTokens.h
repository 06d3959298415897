#pragma once

#include <juce_core/juce_core.h>

/**
    Paths into the user's sample library stored relative to the library folder, so that a saved
    project opens on a computer whose library folder lies elsewhere. "{instrumentLibraryRoot}"
    stands for the folder's full path, "file://{instrumentLibraryRoot}" for its file-URL text.

    Only items inside the folder are tokenised: a sibling whose name merely begins the same way
    (its relative path starts with "..") keeps its full text.
*/
class ZTLibraryRootTokens
{
public:
    static constexpr const char* pathToken = "{instrumentLibraryRoot}";
    static constexpr const char* urlToken = "file://{instrumentLibraryRoot}";

    /** A file URL inside the folder as "file://{instrumentLibraryRoot}/" + its relative path with
        "/" separators, its "%", "?" and "#" escaped (so "What?.ztpreset" reads back as itself);
        any other text unchanged. Names without those characters are written as they are. */
    static juce::String tokeniseLibraryUrl (const juce::String& urlText, const juce::File& libraryFolder);

    /** A path inside the folder as "{instrumentLibraryRoot}/" + its relative path; any other
        path unchanged. */
    static juce::String tokeniseLibraryPath (const juce::String& path, const juce::File& libraryFolder);

    /** Every path token replaced by the folder's full path. */
    static juce::String expandLibraryPath (const juce::String& text, const juce::File& libraryFolder);

    /** Every URL token replaced by the folder's file-URL text. A text after the token that
        cannot be the escaped form (a raw "?", "#" or "%" of a state saved before names were
        escaped) is escaped first, so such states still name their files. */
    static juce::String expandLibraryUrl (const juce::String& text, const juce::File& libraryFolder);

private:
    /** The path relative to the folder, or empty when it does not lie inside it. */
    static juce::String relativePathInside (const juce::File& item, const juce::File& libraryFolder);
};
