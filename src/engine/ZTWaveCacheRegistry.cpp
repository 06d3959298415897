/*
 * Finds or creates sample files by path in an owning list and passes the folder where one was
 * found on to the preset tree. A linear search under one lock serves both lookups. The folder path
 * travels separately, through a pending string with its own lock, to the one method that writes
 * the tree.
 */
#include "engine/ZTWaveCacheRegistry.h"

#include "model/ZTPresetFolders.h"

namespace
{
const juce::Identifier samplePathId ("_samplePath");
}

ZTWaveCacheRegistry::ZTWaveCacheRegistry (ZTPresetFolders& foldersToUse, std::function<juce::ValueTree()> root)
    : folders (foldersToUse), presetRoot (std::move (root))
{
}

ZTWaveCacheRegistry::~ZTWaveCacheRegistry()
{
    // A callback still queued must not reach a registry whose members are gone.
    cancelPendingUpdate();
    clear();
}

ZTWaveCacheFile* ZTWaveCacheRegistry::getOrCreate (const juce::String& path)
{
    // Search and insertion share one lock hold, so two threads asking for the same new path cannot
    // each create a file.
    const juce::ScopedLock sl (lock);

    for (auto* file : files)
        if (file->getPath() == path)
            return file;

    return files.add (new ZTWaveCacheFile (*this, path));
}

juce::NamedValueSet ZTWaveCacheRegistry::getOpenedFileFacts (const juce::String& path) const
{
    const juce::ScopedLock sl (lock);

    for (auto* file : files)
        if (file->getPath() == path)
            return file->getFactsAsAttributes();

    return {};
}

void ZTWaveCacheRegistry::remove (ZTWaveCacheFile* file)
{
    const juce::ScopedLock sl (lock);
    files.removeObject (file, true);
}

void ZTWaveCacheRegistry::clear()
{
    const juce::ScopedLock sl (lock);

    for (int i = files.size(); --i >= 0;)
        files.remove (i, true);

    files.clear (true);
}

int ZTWaveCacheRegistry::size() const
{
    const juce::ScopedLock sl (lock);
    return files.size();
}

juce::int64 ZTWaveCacheRegistry::getMemoryUsage() const
{
    const juce::ScopedLock sl (lock);

    juce::int64 bytes = 0;
    for (auto* file : files)
        bytes += file->getMemoryCopyBytes();

    return bytes;
}

//==============================================================================
void ZTWaveCacheRegistry::sampleFolderFound (const juce::File& folder)
{
    folders.setSampleFolder (folder);

    {
        const juce::ScopedLock sl (samplePathLock);
        pendingSamplePath = folder.getFullPathName();
    }

    // Off the message thread, triggers coalesce: two folders found before the callback runs give
    // one write, with the later path.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        writeSamplePath();
    else
        triggerAsyncUpdate();
}

void ZTWaveCacheRegistry::handleAsyncUpdate()
{
    writeSamplePath();
}

void ZTWaveCacheRegistry::writeSamplePath()
{
    // Copied out so that the lock is free before setProperty, which calls the tree's listeners
    // synchronously.
    juce::String samplePath;
    {
        const juce::ScopedLock sl (samplePathLock);
        samplePath = pendingSamplePath;
    }

    // The folder is a fact found while loading, not an edit: it stays out of the undo history.
    if (auto root = presetRoot ? presetRoot() : juce::ValueTree(); root.isValid())
        root.setProperty (samplePathId, samplePath, nullptr);
}
