/*
 * Copies a folder tree by recursion, each folder's files before its sub-folders, with one flag
 * that decides whether a failure ends the walk. Both public copies are this walk with the flag set
 * differently, and the move falls back on the tolerant one when a rename fails.
 */
#include "files/ZTFolderCopy.h"

namespace
{
bool copyTree (const juce::File& source, const juce::File& destination, bool stopAtFailure)
{
    if (! source.isDirectory() || ! destination.createDirectory())
        return false;

    using Follow = juce::File::FollowSymlinks;
    for (const auto& file : source.findChildFiles (juce::File::findFiles, false, "*", Follow::no))
        if (! file.copyFileTo (destination.getChildFile (file.getFileName())) && stopAtFailure)
            return false;

    // Follow::no governs recursive searches and this one is not recursive, so linked folders are
    // still listed. The isSymbolicLink() test is what skips them, and a skipped link is no
    // failure.
    for (const auto& folder : source.findChildFiles (juce::File::findDirectories, false, "*", Follow::no))
        if (! folder.isSymbolicLink())
            if (! copyTree (folder, destination.getChildFile (folder.getFileName()), stopAtFailure) && stopAtFailure)
                return false;

    return true;
}
} // namespace

bool ZTFolderCopy::copyFolder (const juce::File& source, const juce::File& destination)
{
    return copyTree (source, destination, false);
}

bool ZTFolderCopy::copyFolderCompletely (const juce::File& source, const juce::File& destination)
{
    return copyTree (source, destination, true);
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
