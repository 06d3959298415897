#pragma once

#include <juce_core/juce_core.h>

class ZTSettingsFiles;

/**
    Where the library folder is: the stored choice of the user, with the profile-folder token
    expanded, or the default folder in the program's data folder.

    The stored text may begin with "%USERPROFILE%", which stands for the user's home folder
    (HOME), so a choice written on one account works under another. The default folder is the
    only one ever created here: a configured folder that is missing (an unplugged drive) stays
    configured and is reported, never silently re-created.
*/
class ZTLibraryLocation
{
public:
    /** How the folder was found, as the loading status reports it to the user interface. */
    enum Status : int
    {
        configuredFolderInUse = 0,
        configuredFolderMissing = 2,
        noFolderConfigured = 3
    };

    struct Resolved
    {
        juce::String folder; // full path of the library folder to use
        int status = configuredFolderInUse;
    };

    static constexpr const char* directoryKey = "sampleLibraryDirectory";
    static constexpr const char* urlKey = "sampleLibraryUrl";
    static constexpr const char* profileToken = "%USERPROFILE%";
    static constexpr const char* defaultInstrumentName = "Tessaline.ztbundle";

    /** The user's profile folder: HOME; empty when it is not known. */
    static juce::String getProfileFolder();

    /** Every "%USERPROFILE%" (exact case) replaced by the profile folder, made a full path
        against the current working folder; empty for an empty text. */
    static juce::String expandProfileToken (const juce::String& storedDirectory);

    /** The folder for a stored directory text; creates the default folder when it is the one
        in use and missing. */
    static Resolved resolve (const juce::String& storedDirectory, const juce::File& defaultFolder);

    /** The stored directory text ("sampleLibraryDirectory" of the user settings; empty when none). */
    static juce::String readStoredDirectory (ZTSettingsFiles& settings);

    /** Stores a chosen folder: the directory text as given (the token stays unexpanded) and its
        URL text (the given one when not empty, else the URL of the resolved folder), then saves. */
    static void store (ZTSettingsFiles& settings, const juce::String& directory, const juce::String& urlText,
                       const juce::String& resolvedFolder);

    /** The library folder's default instrument. */
    static juce::File getDefaultInstrument (const juce::String& libraryFolder);
};
