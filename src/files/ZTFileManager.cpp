#include "ZTFileManager.h"

ZTFileManager::ZTFileManager (juce::AudioProcessor& p) : processor (p) {}

void ZTFileManager::initialise (const juce::String& initialPresetName)
{
    presetName = initialPresetName;
    loadingStatusMessages.clear();
}

void ZTFileManager::stopSampleLoading (int) {}
