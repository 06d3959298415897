#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The owner of the loaded preset's file state.

    For now it holds the preset name shown until a preset loads and answers the start-up and
    tear-down calls of the processor; opening and loading files join it later.

    Threads: message thread. */
class ZTFileManager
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

private:
    juce::AudioProcessor& processor;
    juce::String presetName;
    juce::StringArray loadingStatusMessages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTFileManager)
};
