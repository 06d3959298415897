#pragma once

#include <juce_core/juce_core.h>

/**
    Maps paths written on another computer or system onto this computer's library folder, and
    decides which folders the program may search for a preset's neighbours.

    A preset or a host state is outside input: nothing it names may lead the program to read or
    search folders beyond the library folder and the preset's own folder tree. Pure functions;
    any thread but the audio thread.
*/
struct ZTLibraryPathTranslator
{
    /** A path inside one of the program's default library folders (Windows as a path and as a
        URL, macOS absolute and home-relative, Linux absolute and home-relative, this port's own
        absolute and home-relative) becomes the same place inside libraryFolder, with this
        platform's separators. A path already inside the library gets this platform's
        separators; any other path, or an empty library folder, leaves the path unchanged. A
        part that would climb out of the library ("..") gives the library folder itself. */
    static juce::String translate (const juce::String& path, const juce::String& libraryFolder);

    /** Whether the folder is inside (or is) one of the allowed roots, after resolving links and
        "..": the library folder and the preset's folder. The root of the file system is never
        searched. Empty roots allow nothing. */
    static bool isSearchAllowed (const juce::File& folder, const juce::String& libraryFolder,
                                 const juce::String& presetFolder);
};
