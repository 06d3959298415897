/*
 * Decides from a URL's or path's name, and where a folder could be meant also from the disk, how
 * an item is to be treated. One case-insensitive matcher serves both the kind and the install
 * step. Nothing is stored, opened or installed here; the answers go back to the caller.
 */
#include "files/ZTFileType.h"

#include "foundation/ZTFolders.h"

bool ZTFileType::extensionIs (const juce::String& extension, std::initializer_list<const char*> candidates)
{
    for (auto* candidate : candidates)
        if (extension.equalsIgnoreCase (candidate))
            return true;
    return false;
}

ZTFileType::Kind ZTFileType::of (const juce::URL& url)
{
    const auto extension = getUrlFileExtension (url);

    // The folder test comes first, so an existing folder named "Strings.zip" is a libraryFolder
    // and not an archive.
    if ((url.isLocalFile() && url.getLocalFile().isDirectory()) || extensionIs (extension, { ".ztbundle" }))
        return Kind::libraryFolder;
    if (extensionIs (extension, { ".ztlibrary", ".zip" }))
        return Kind::libraryArchive;
    if (extensionIs (extension, { ".ztpreset" }))
        return Kind::preset;
    if (extensionIs (extension, { ".exs" }))
        return Kind::exsInstrument;
    if (extensionIs (extension, { ".sfz" }))
        return Kind::sfzInstrument;
    return Kind::unknown;
}

bool ZTFileType::liesInside (const juce::URL& url, const juce::File& folder)
{
    // The folder itself does not count as lying inside, and an unset folder contains nothing.
    return url.isLocalFile() && folder != juce::File() && url.getLocalFile().isAChildOf (folder);
}

ZTFileType::InstallStep ZTFileType::chooseInstallStep (const juce::URL& url, bool askToInstall, const juce::File& libraryFolder)
{
    const auto extension = getUrlFileExtension (url);
    // Tested before askToInstall and the location, so a ".zip" already in the library folder still
    // gives openAndInstall.
    if (extensionIs (extension, { ".ztlibrary", ".zip" }))
        return InstallStep::openAndInstall;
    if (! askToInstall || extensionIs (extension, { ".ztbundle" }) || liesInside (url, libraryFolder))
        return InstallStep::openWhereItLies;
    return InstallStep::askFirst;
}

bool ZTFileType::isPresetPath (const juce::File& file)
{
    return file.getFullPathName().endsWithIgnoreCase (".ztpreset");
}

bool ZTFileType::isSampleLibraryPath (const juce::File& file)
{
    if (file.isDirectory() && file.getChildFile ("ZTLibraryInfo.xml").existsAsFile())
        return true;
    const auto path = file.getFullPathName();
    return path.endsWithIgnoreCase (".ztlibrary") || path.endsWithIgnoreCase (".ztbundle");
}
