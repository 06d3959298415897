#include "files/ZTLibraryLocation.h"

juce::String ZTLibraryLocation::getProfileFolder()
{
    return juce::SystemStats::getEnvironmentVariable ("HOME", {});
}

juce::String ZTLibraryLocation::expandProfileToken (const juce::String& storedDirectory)
{
    const auto expanded = storedDirectory.replace (profileToken, getProfileFolder(), false);
    if (expanded.isEmpty())
        return {};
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
