#include "files/ZTFolderCopy.h"

bool ZTFolderCopy::copyFolder (const juce::File& source, const juce::File& destination)
{
    if (! source.isDirectory() || ! destination.createDirectory())
        return false;

    using Follow = juce::File::FollowSymlinks;
    for (const auto& file : source.findChildFiles (juce::File::findFiles, false, "*", Follow::no))
        file.copyFileTo (destination.getChildFile (file.getFileName()));

    for (const auto& folder : source.findChildFiles (juce::File::findDirectories, false, "*", Follow::no))
        if (! folder.isSymbolicLink())
            copyFolder (folder, destination.getChildFile (folder.getFileName()));

    return true;
}

bool ZTFolderCopy::moveFolder (const juce::File& source, const juce::File& destination)
{
    if (! source.isDirectory() || destination.exists())
        return false;

    if (source.moveFileTo (destination))
        return true;

    if (! copyFolder (source, destination))
    {
        destination.deleteRecursively();
        return false;
    }

    source.deleteRecursively();
    return true;
}
