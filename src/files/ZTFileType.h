#pragma once

#include <juce_core/juce_core.h>

/**
    What an item that someone asks to open is, decided from its URL, and whether opening it
    installs it into the library folder, leaves it where it lies, or needs the user's answer
    first.

    Extensions are compared without regard to case, the same way the command line picks the
    files it offers: "Song.ZTPRESET" is a preset, and the opener never turns away a file that the
    command line handed it.
*/
class ZTFileType
{
public:
    enum class Kind
    {
        libraryFolder,  // an existing folder, or any path ending in ".ztbundle"
        libraryArchive, // ".ztlibrary" or ".zip"
        preset,         // ".ztpreset"
        exsInstrument,  // ".exs"
        sfzInstrument,  // ".sfz"
        unknown
    };

    enum class InstallStep
    {
        openAndInstall,  // archives are always installed
        openWhereItLies, // no question applies
        askFirst         // an item from outside the library, from a caller that asks
    };

    static Kind of (const juce::URL& url);

    /** The install rule of the opener. */
    static InstallStep chooseInstallStep (const juce::URL& url, bool askToInstall, const juce::File& libraryFolder);

    /** A path ending in ".ztpreset". */
    static bool isPresetPath (const juce::File& file);

    /** An existing folder that holds a file "ZTLibraryInfo.xml", or a path ending in ".ztlibrary"
        or ".ztbundle" (existing or not). */
    static bool isSampleLibraryPath (const juce::File& file);

    /** The URL's local file lies inside the folder, at any depth. */
    static bool liesInside (const juce::URL& url, const juce::File& folder);

private:
    static bool extensionIs (const juce::String& extension, std::initializer_list<const char*> candidates);
};
