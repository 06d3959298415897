#pragma once

#include "engine/ZTWaveCacheFile.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

class ZTPresetFolders;

/**
    Every open sample file of one processor, keyed by the path exactly as the preset writes it, so
    that all zones naming one path share one reader and one memory copy.

    The list is changed under getLock() from the message thread and the sample-loading thread,
    never from the audio thread. When a file is found, the folder that held it becomes the sample
    folder and the preset root's `_samplePath`; that tree write is done on the message thread and
    kept out of the undo history.
*/
class ZTWaveCacheRegistry : private juce::AsyncUpdater
{
public:
    /** presetRoot gives the current preset root; it is called on the message thread only. */
    ZTWaveCacheRegistry (ZTPresetFolders& folders, std::function<juce::ValueTree()> presetRoot);
    ~ZTWaveCacheRegistry() override;

    /** The file of that path, created (unopened) when no zone named it yet. */
    ZTWaveCacheFile* getOrCreate (const juce::String& path);

    /** The recorded facts of the opened file of that path (ZTWaveCacheFile::getFactsAsAttributes),
        empty when no opened file has it. Any thread: a host may save while a load runs. */
    juce::NamedValueSet getOpenedFileFacts (const juce::String& path) const;

    /** Deletes the file. The caller makes sure that no zone uses it any more. */
    void remove (ZTWaveCacheFile* file);

    /** Deletes every file, last first (the preset is being unloaded). */
    void clear();

    int size() const;

    /** Bytes held by the memory copies of all files. */
    juce::int64 getMemoryUsage() const;

    juce::CriticalSection& getLock() noexcept { return lock; }
    ZTPresetFolders& getFolders() noexcept { return folders; }

    /** A file was found in this search folder (any thread but the audio thread). */
    void sampleFolderFound (const juce::File& folder);

private:
    void handleAsyncUpdate() override;
    void writeSamplePath();

    ZTPresetFolders& folders;
    std::function<juce::ValueTree()> presetRoot;
    juce::OwnedArray<ZTWaveCacheFile> files;
    juce::CriticalSection lock;

    juce::CriticalSection samplePathLock;
    juce::String pendingSamplePath;

    JUCE_DECLARE_NON_COPYABLE (ZTWaveCacheRegistry)
};
