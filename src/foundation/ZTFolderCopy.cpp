#include "foundation/ZTFolderCopy.h"

#include "foundation/ZTSafePath.h"
#include "foundation/ZTLog.h"

namespace
{
/** The framework's copy can end without an error while the last buffered bytes never reached
    the disk (a full disk reports itself on the final flush), so the copy is measured. */
bool copyWholeFile (const juce::File& file, const juce::File& target)
{
    return file.copyFileTo (target) && target.existsAsFile() && target.getSize() == file.getSize();
}

void reportFailure (const juce::String& line, juce::StringArray* failures)
{
    ZTLog::getInstance()->logWarning ("copyFolder(): " + line);
    if (failures != nullptr)
        failures->add (line);
}

bool copyInto (const juce::File& source, const juce::File& destination, juce::StringArray* failures)
{
    if (! source.isDirectory() || destination == juce::File() || ! destination.createDirectory())
    {
        reportFailure ("unable to create " + destination.getFullPathName(), failures);
        return false;
    }

    bool whole = true;
    using Follow = juce::File::FollowSymlinks;
    for (const auto& file : source.findChildFiles (juce::File::findFiles, false, "*", Follow::no))
    {
        const auto target = ZTSafePath::childOf (destination, file.getFileName());
        if (target == juce::File() || ! copyWholeFile (file, target))
        {
            reportFailure ("unable to copy " + file.getFullPathName() + " to " + target.getFullPathName(), failures);
            whole = false;
        }
    }

    for (const auto& folder : source.findChildFiles (juce::File::findDirectories, false, "*", Follow::no))
        if (! folder.isSymbolicLink())
            whole = copyInto (folder, ZTSafePath::childOf (destination, folder.getFileName()), failures) && whole;

    return whole;
}
} // namespace

bool ZTFolderCopy::copyFolder (const juce::File& source, const juce::File& destination, juce::StringArray* failures)
{
    if (! source.isDirectory())
        return false;
    return copyInto (source, destination, failures);
}

bool ZTFolderCopy::moveFolder (const juce::File& source, const juce::File& destination)
{
    if (! source.isDirectory() || destination.exists())
        return false;

    if (source.moveFileTo (destination))
        return true;

    // Across file systems the move is a copy: the source goes only once the copy is whole.
    if (! copyFolder (source, destination))
    {
        destination.deleteRecursively();
        return false;
    }

    source.deleteRecursively();
    return true;
}
