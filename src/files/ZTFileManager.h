#pragma once

#include "model/ZTPresetFolders.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The owner of the loaded preset's file state.

    For now it holds the preset name shown until a preset loads, the folders the preset's files
    are looked for in, and answers the start-up and tear-down calls of the processor; opening
    and loading files join it later.

    Threads: message thread, except the folder queries, which the sample-loading thread may
    make at the same time (they take the folders' lock). */
class ZTFileManager : public ZTPresetFolders
{
public:
    explicit ZTFileManager (juce::AudioProcessor& processor);

    /** The start-up steps: the preset name becomes the given text (the program's version text)
        and the loading-status messages are cleared. */
    void initialise (const juce::String& initialPresetName);

    /** Stops background sample loading, waiting at most timeoutMs; nothing loads yet. */
    void stopSampleLoading (int timeoutMs);

    juce::String getPresetName() const { return presetName; }
    bool isLoadInProgress() const noexcept { return false; }

    // ZTPresetFolders: before any preset, the folder the program started from.
    juce::File getPresetFolder() const override;
    juce::File getSampleFolder() const override;
    void setSampleFolder (const juce::File& folder) override;
    juce::File getLibraryFile() const override;

private:
    juce::AudioProcessor& processor;
    juce::String presetName;
    juce::StringArray loadingStatusMessages;

    juce::CriticalSection foldersLock;
    juce::File presetFolder { juce::File::getCurrentWorkingDirectory() };
    juce::File sampleFolder, libraryFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTFileManager)
};
