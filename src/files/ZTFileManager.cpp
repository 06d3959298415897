#include "ZTFileManager.h"

ZTFileManager::ZTFileManager (juce::AudioProcessor& p) : processor (p) {}

void ZTFileManager::initialise (const juce::String& initialPresetName)
{
    presetName = initialPresetName;
    loadingStatusMessages.clear();
}

void ZTFileManager::stopSampleLoading (int) {}

juce::File ZTFileManager::getPresetFolder() const
{
    const juce::ScopedLock sl (foldersLock);
    return presetFolder;
}

juce::File ZTFileManager::getSampleFolder() const
{
    const juce::ScopedLock sl (foldersLock);
    return sampleFolder != juce::File() ? sampleFolder : presetFolder;
}

void ZTFileManager::setSampleFolder (const juce::File& folder)
{
    const juce::ScopedLock sl (foldersLock);
    sampleFolder = folder;
}

juce::File ZTFileManager::getLibraryFile() const
{
    const juce::ScopedLock sl (foldersLock);
    return libraryFile;
}
