/*
 * Turns the stored directory text into a usable library folder and writes a new choice back to the
 * user settings. Resolving starts from the default folder, replaces it with the expanded text if
 * there is one, and then checks that the result exists. Missing user settings read as an empty
 * choice and make storing do nothing.
 */
#include "files/ZTLibraryLocation.h"

#include "foundation/ZTSettingsFiles.h"

juce::String ZTLibraryLocation::getProfileFolder()
{
    return juce::SystemStats::getEnvironmentVariable ("HOME", {});
}

juce::String ZTLibraryLocation::expandProfileToken (const juce::String& storedDirectory)
{
    // With HOME unknown, a text of only the token becomes empty, which resolve treats as no folder
    // configured.
    const auto expanded = storedDirectory.replace (profileToken, getProfileFolder(), false);
    if (expanded.isEmpty())
        return {};
    // An absolute text passes through; with "/work" as the current folder, "Libs" becomes
    // "/work/Libs".
    return juce::File::getCurrentWorkingDirectory().getChildFile (expanded).getFullPathName();
}

ZTLibraryLocation::Resolved ZTLibraryLocation::resolve (const juce::String& storedDirectory,
                                                        const juce::File& defaultFolder)
{
    Resolved resolved;
    resolved.folder = defaultFolder.getFullPathName();

    if (const auto expanded = expandProfileToken (storedDirectory); expanded.isEmpty())
        resolved.status = noFolderConfigured;
    else
        resolved.folder = expanded;

    if (resolved.folder.isEmpty() || ! juce::File (resolved.folder).exists())
    {
        // Compares paths, not status: a stored text that names the default folder itself also gets
        // it created, and keeps configuredFolderInUse.
        if (resolved.folder != defaultFolder.getFullPathName())
            resolved.status = configuredFolderMissing;
        else if (resolved.folder.isNotEmpty())
            juce::File (resolved.folder).createDirectory();
    }

    return resolved;
}

juce::File ZTLibraryLocation::getDefaultInstrument (const juce::String& libraryFolder)
{
    if (! juce::File::isAbsolutePath (libraryFolder))
        return {};
    return juce::File (libraryFolder).getChildFile (defaultInstrumentName);
}

juce::String ZTLibraryLocation::readStoredDirectory (ZTSettingsFiles& settings)
{
    auto* user = settings.getUserSettings();
    return user != nullptr ? user->getValue (directoryKey, {}) : juce::String();
}

void ZTLibraryLocation::store (ZTSettingsFiles& settings, const juce::String& directory, const juce::String& urlText,
                               const juce::String& resolvedFolder)
{
    auto* user = settings.getUserSettings();
    if (user == nullptr)
        return;

    user->setValue (directoryKey, directory);
    const auto url = urlText.isNotEmpty() ? juce::URL (urlText)
                     : juce::File::isAbsolutePath (resolvedFolder) ? juce::URL (juce::File (resolvedFolder))
                                                                   : juce::URL();
    // With neither a URL text nor an absolute folder this writes an empty text, so no URL of an
    // earlier choice remains.
    user->setValue (urlKey, url.toString (false));
    settings.saveIfNeeded();
}
