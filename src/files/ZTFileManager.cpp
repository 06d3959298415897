// The file manager: its folders, its timer and its start-up load. Its other parts:
// ZTFileManagerLoading.cpp (a preset into the instrument, its samples, its checks),
// ZTFileManagerLibraries.cpp (the library folder, its presets, downloads),
// ZTFileManagerOpening.cpp (preset files, imports and files opened by type) and
// ZTFileManagerSaving.cpp.

#include "ZTFileManager.h"

#include "database/ZTDatabase.h"
#include "engine/TuningError.h"
#include "engine/ZTTuningState.h"
#include "engine/ZTWaveCacheRegistry.h"
#include "files/ZTFileType.h"
#include "files/ZTExsData.h"
#include "foundation/ZTFolderCopy.h"
#include "files/ZTImportConverter.h"
#include "files/ZTLibraryPathTranslator.h"
#include "files/ZTLibraryInstaller.h"
#include "files/ZTLibraryLocation.h"
#include "files/ZTLibraryRemoval.h"
#include "foundation/ZTTextParsing.h"
#include "files/ZTPresetNeighbours.h"
#include "files/ZTSystemFileBrowser.h"
#include "files/ZTTempFolderCleanup.h"
#include "files/ZTSampleLoad.h"
#include "files/ZTSfzParser.h"
#include "foundation/ZTVersionNumber.h"
#include "foundation/ZTFolders.h"
#include "foundation/ZTIdentifiers.h"
#include "model/ZTInstrument.h"
#include "foundation/ZTSafePath.h"
#include "foundation/ZTLog.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include "files/ZTFileManagerShared.h"

namespace
{
int defaultFileOpeningThreads()
{
    // One processor still gives two threads, six give six, and 32 are held to eight.
    return juce::jlimit (2, 8, juce::SystemStats::getNumCpus());
}
} // namespace

//==============================================================================
ZTFileManager::ZTFileManager (ZTFileManagerHost& h, ZTFileManagerDelegate* d)
    : host (h), delegate (d != nullptr ? d : &headlessDelegate), numFileOpeningThreads (defaultFileOpeningThreads())
{
    loadingStatus.reset();
    // An absolute path to begin with, so getPresetFolder() gives a real folder before any preset
    // has set one.
    presetFolder = juce::File::getCurrentWorkingDirectory().getFullPathName();

    // Kept as a replaceable function, which runStartupLoadIfDue calls once the start-up delay is
    // over.
    initialLoadHandler = [this] { loadInitialPreset(); };
    // The mappings belong to the host's instrument, not to this object, so the destructor must
    // take this callback away again.
    host.getInstrument().getMidiMappings().onLoadingError = [this] (const juce::String& text) { reportLoadingError (text); };
}

// The order matters: the flag and the callback go first so that nothing new reaches this object,
// then loading and the timer are stopped, then running tasks are waited for. Only after that are
// the load and the thread pool released, since a task may still be using them.
ZTFileManager::~ZTFileManager()
{
    *alive = false;
    host.getInstrument().getMidiMappings().onLoadingError = nullptr;
    stopSampleLoading (0);
    stopTimer();

    // No task may outlive the objects it works on: a stalled one is waited for, with a warning
    // each time the sample-task time-out passes.
    while (! waitForSampleTasksToEnd())
        logger()->logWarning ("Waiting for a sample task before the file manager goes.");
    {
        // The load is dropped under commitLock and only once the wait above has ended.
        const juce::ScopedLock sl (commitLock);
        currentLoad.reset();
    }
    fileOpeningPool.reset();
}

// The constructor starts no timer; the ticks that lead to the start-up load begin here, after the
// folders are set.
void ZTFileManager::initialise()
{
    presetNameValue = host.getVersionString();
    defaultSampleLibraryFolder = ::getDefaultSampleLibraryFolder().getFullPathName();
    resolveSampleLibraryFolder();
    cleanUpTempFolders();
    startTimer (idleTimerPeriodMs);
    loadingStatus.clearMessages();
    hostState.publishInstanceValues();
}

//==============================================================================
// Folders

juce::String ZTFileManager::getSamplePath() const
{
    // foldersLock guards the sample path, the preset folder, the library folder and the library
    // file. The getters return copies, so a later change does not touch what a caller already
    // holds.
    const juce::ScopedLock sl (foldersLock);
    return samplePath;
}

juce::String ZTFileManager::getPresetFolderPath() const
{
    const juce::ScopedLock sl (foldersLock);
    return presetFolder;
}

juce::String ZTFileManager::getSampleLibraryFolder() const
{
    const juce::ScopedLock sl (foldersLock);
    return sampleLibraryFolder;
}

void ZTFileManager::setSampleLibraryFolder (const juce::String& folder)
{
    const juce::ScopedLock sl (foldersLock);
    sampleLibraryFolder = folder;
}

void ZTFileManager::setPresetFolderPath (const juce::String& folder)
{
    const juce::ScopedLock sl (foldersLock);
    presetFolder = folder;
}

juce::File ZTFileManager::getLibraryFolderFile() const
{
    const auto folder = getSampleLibraryFolder();
    // juce::File expects an absolute path, so an empty or relative one gives a default File, which
    // callers must be ready for.
    return juce::File::isAbsolutePath (folder) ? juce::File (folder) : juce::File();
}

juce::File ZTFileManager::getPresetFolder() const
{
    const juce::ScopedLock sl (foldersLock);
    return juce::File::isAbsolutePath (presetFolder) ? juce::File (presetFolder) : juce::File();
}

juce::File ZTFileManager::getSampleFolder() const
{
    const juce::ScopedLock sl (foldersLock);
    // The sample path wins whenever it is not empty, and both are read under one lock so that they
    // belong together. A relative sample path gives a default File; it does not fall back to the
    // preset folder.
    const auto& folder = samplePath.isNotEmpty() ? samplePath : presetFolder;
    return juce::File::isAbsolutePath (folder) ? juce::File (folder) : juce::File();
}

void ZTFileManager::setSampleFolder (const juce::File& folder)
{
    const juce::ScopedLock sl (foldersLock);
    // A default File stores an empty path, which makes getSampleFolder() return the preset folder
    // again.
    samplePath = folder.getFullPathName();
}

juce::File ZTFileManager::getLibraryFile() const
{
    const juce::ScopedLock sl (foldersLock);
    return libraryFile;
}

juce::String ZTFileManager::translateLibraryPath (const juce::String& path) const
{
    return ZTLibraryPathTranslator::translate (path, getSampleLibraryFolder());
}

//==============================================================================
// The timer

void ZTFileManager::timerCallback()
{
    if (loadingStatus.isVerificationDue())
    {
        logger()->logDebug ("timerCallback(): about to verify preset");
        verifyPreset (true);
    }

    if (! initialLoadDone)
    {
        // Returns with the timer still running, so the next tick tries again.
        if (! host.isPastStartupDelay())
            return;
        runStartupLoadIfDue();
    }

    // Asked afresh because the start-up load may itself have made a verification due. Once the
    // timer has stopped, a later verification needs it started again.
    if (! loadingStatus.isVerificationDue())
        stopTimer();
}

// Repeats the timer's conditions, so calling it from elsewhere, too early or twice, does nothing.
// Message thread only.
void ZTFileManager::runStartupLoadIfDue()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (initialLoadDone || ! host.isPastStartupDelay())
        return;

    logger()->logDebug ("timerCallback(): We are out of embargo.");
    logger()->logDebug ("timerCallback(): About to load the initial preset.");

    // Counted as on its way until the load it starts has set its own mark.
    startupLoadRunning = true;
    // Set before the handler runs, so that a call coming back here from inside the handler cannot
    // start a second load. It stays set even if no handler is installed.
    initialLoadDone = true;
    if (initialLoadHandler)
        initialLoadHandler();
    startupLoadRunning = false;

    // Nothing on its way (no default bundle, or one that failed at once): the empty instrument
    // is what a fresh instance gives.
    if (! isFindingLibraryPresets() && ! hostState.isStatePending() && ! loadingStatus.isLoadInProgress())
        startupInstrumentPending = false;
}
