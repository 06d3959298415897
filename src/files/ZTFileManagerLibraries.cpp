// The file manager, libraries: the library folder, the presets of the current library, downloads.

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

//==============================================================================
// The library folder

void ZTFileManager::resolveSampleLibraryFolder()
{
    // A folder set on this object wins over the program-wide default.
    const auto defaultFolder = defaultSampleLibraryFolder.isNotEmpty() ? juce::File (defaultSampleLibraryFolder)
                                                                       : ::getDefaultSampleLibraryFolder();
    auto resolved = ZTLibraryLocation::resolve (ZTLibraryLocation::readStoredDirectory (host.getSettingsFiles()),
                                                defaultFolder);
    // The first start installs the demo library into the default folder: a library there makes
    // that folder the user's, so the location dialog stays for a folder that is missing or moved.
    if (resolved.status == ZTLibraryLocation::noFolderConfigured
        && ZTLibraryLocation::getDefaultInstrument (resolved.folder).isDirectory())
    {
        ZTLibraryLocation::store (host.getSettingsFiles(), resolved.folder, {}, resolved.folder);
        // Changing the status as well keeps the test below from recording a location problem for a
        // folder that has just been adopted.
        resolved.status = ZTLibraryLocation::configuredFolderInUse;
    }
    if (resolved.status != ZTLibraryLocation::configuredFolderInUse)
        loadingStatus.libraryLocationStatus = resolved.status;

    // The folder is taken over even when the status reports a problem, so the path and the default
    // instrument derived from it are set either way.
    setSampleLibraryFolder (resolved.folder);
    defaultInstrumentFile = ZTLibraryLocation::getDefaultInstrument (resolved.folder).getFullPathName();
}

void ZTFileManager::setSampleLibraryLocation (const juce::String& directory, const juce::String& urlText)
{
    // The expanded folder is what the program works with; the settings also receive the directory
    // text as it was given, with its token unexpanded.
    const auto folder = ZTLibraryLocation::expandProfileToken (directory);
    setSampleLibraryFolder (folder);
    ZTLibraryLocation::store (host.getSettingsFiles(), directory, urlText, folder);

    // Listeners are called after the folder is set and stored, so one that reads either back finds
    // the new location.
    listeners.call ([&folder] (Listener& l) { l.sampleLibraryLocationChanged (folder); });
    loadingStatus.libraryLocationStatus = ZTLibraryLocation::configuredFolderInUse;
}

void ZTFileManager::revealSampleLibraryFolder()
{
    ZTSystemFileBrowser::reveal (juce::File (getSampleLibraryFolder()));
}

bool ZTFileManager::copyFolder (const juce::File& source, const juce::File& destination)
{
    return ZTFolderCopy::copyFolder (source, destination);
}

// Returns at once; the walk's result and the continuation come later on the message thread. Each
// call takes a new generation, and only the newest may publish: if two calls in quick succession
// get 5 and 6, walk 5 is dropped on delivery together with its continuation, because the counter
// already stands at 6.
void ZTFileManager::rebuildPresetList (const juce::String& folder, std::function<void()> then)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Walking a library of thousands of presets and making their URLs held the message thread
    // for a fifth of a second: the walk runs on its own thread and only its answer comes back.
    const auto generation = ++libraryWalkGeneration;
    // Counted before the task is queued, so there is no moment when a requested walk is missing
    // from the count.
    ++libraryWalksPending;

    libraryWalker.addTask ([this, folder, generation, then = std::move (then), weakAlive = std::weak_ptr<bool> (alive)] {
        auto found = std::make_shared<LibraryPresets> (findLibraryPresets (folder));
        {
            const std::lock_guard<std::mutex> handOver (finishedWalksLock);
            // The result is stored before the message is posted, so the message finds it. One
            // message may collect several finished walks; the message of a walk already collected
            // then finds the list empty and does nothing.
            finishedWalks.push_back ({ generation, std::move (found), then });
        }
        juce::MessageManager::callAsync ([this, weakAlive] {
            // The manager may have gone by the time the message runs, so the flag is checked
            // before any member is touched.
            if (auto stillAlive = weakAlive.lock(); stillAlive != nullptr && *stillAlive)
                deliverFinishedLibraryWalks (true);
        });
    });
}

void ZTFileManager::deliverFinishedLibraryWalks (bool settleAfterPostedMessages)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<FinishedWalk> finished;
    {
        const std::lock_guard<std::mutex> handOver (finishedWalksLock);
        // Swapping keeps the lock short: the walking thread is not held up while presets are
        // published, and a continuation that leads back here does not meet a mutex its own thread
        // already holds.
        finished.swap (finishedWalks);
    }

    for (auto& walk : finished)
    {
        // A superseded walk skips only the publishing. It still reaches the countdown below, since
        // otherwise the count would never return to zero.
        if (walk.generation == libraryWalkGeneration) // else a later open or rebuild took over
        {
            publishPresetList (*walk.found);
            if (walk.then)
                walk.then();
        }

        // A walk counts as pending until what its open posted to this thread has been handled
        // too (a load that ended meanwhile has its zones' file facts queued here), so an offline
        // render waiting on another thread never sees the instrument as there before it is.
        // A message thread that itself waits for the instrument settles at once.
        if (settleAfterPostedMessages)
            juce::MessageManager::callAsync ([this, weakAlive = std::weak_ptr<bool> (alive)] {
                if (auto stillAlive = weakAlive.lock(); stillAlive != nullptr && *stillAlive)
                    --libraryWalksPending;
            });
        else
            --libraryWalksPending;
    }
}

ZTFileManager::LibraryPresets ZTFileManager::findLibraryPresets (const juce::String& folder)
{
    // An empty or relative folder gives an empty result, as juce::File expects an absolute path.
    LibraryPresets found;
    if (! juce::File::isAbsolutePath (folder))
        return found;

    for (const auto& item : findLibraryItems (juce::File (folder), 4))
    {
        // The extension test ignores case, so "Piano.ZTPRESET" counts, while a folder with such a
        // name does not.
        if (! item.hasFileExtension (".ztpreset") || ! item.existsAsFile())
            continue;

        // Both arrays grow together, so the same index names the same preset in each.
        found.urls.add (juce::URL (item));
        found.files.add (item);
    }
    return found;
}

void ZTFileManager::publishPresetList (const LibraryPresets& found)
{
    // The new list replaces the old one even when nothing was found, and does so without a
    // database too.
    libraryPresetList = found.urls;

    // One transaction on the database's worker: a write per preset here stalled the message
    // thread for seconds in a large library.
    if (auto* database = getDatabase())
        database->reindexPresetsInBackground (found.files);
}

void ZTFileManager::cleanUpTempFolders()
{
    if (auto* database = getDatabase())
        ZTTempFolderCleanup::cleanUp (*database, juce::Time::currentTimeMillis());
}

bool ZTFileManager::isLibraryInUse (const juce::String& productId)
{
    auto* database = getDatabase();
    // The removal helper is built for each call, so it works with the library folder of that
    // moment. Without a database the answer is false, the same as for a library that is not in
    // use.
    return database != nullptr
           && ZTLibraryRemoval (*database, juce::File (getSampleLibraryFolder())).isLibraryInUse (productId, currentUrl, canonicalUrl);
}

bool ZTFileManager::deleteSampleLibrary (const juce::String& productId)
{
    auto* database = getDatabase();
    // False also covers a missing database, in which case nothing is deleted.
    return database != nullptr
           && ZTLibraryRemoval (*database, juce::File (getSampleLibraryFolder())).deleteSampleLibrary (productId);
}

bool ZTFileManager::deleteLibraryFiles (const juce::File& folder, const ZTDatabase::SampleLibraryRow& row)
{
    auto* database = getDatabase();
    return database != nullptr
           && ZTLibraryRemoval (*database, juce::File (getSampleLibraryFolder())).deleteLibraryFiles (folder, row);
}

bool ZTFileManager::isLibraryFolder (const juce::File& folder)
{
    return ZTLibraryRemoval::isLibraryFolder (folder);
}

bool ZTFileManager::removeLibraryFolder (const juce::File& folder)
{
    auto* database = getDatabase();
    return database != nullptr
           && ZTLibraryRemoval (*database, juce::File (getSampleLibraryFolder())).removeLibraryFolder (folder);
}

//==============================================================================
// The current library's presets

int ZTFileManager::indexOfCurrentPreset() const
{
    return ZTPresetNeighbours::indexOfCurrent (libraryPresetList, currentUrl, canonicalUrl);
}

juce::String ZTFileManager::databaseNeighbourOf (const juce::String& path, bool next)
{
    auto* database = getDatabase();
    // An empty path stands for no neighbour when there is no database to ask.
    if (database == nullptr)
        return {};
    return next ? database->getNextPresetPath (path) : database->getPreviousPresetPath (path);
}

void ZTFileManager::loadLibraryPresetByIndex (int index)
{
    // Valid indices run from 0 to size - 1; a negative index is refused, and an empty list refuses
    // every index.
    if (! juce::isPositiveAndBelow (index, libraryPresetList.size()))
    {
        logger()->logError ("We've received a request to load a library preset with index " + juce::String (index)
                            + " this is out of range. This should never happen.");
        return;
    }

    const auto presets = libraryPresetList; // the load replaces the list it is handed
    loadPresetFromUrl (presets[index], canonicalUrl, presets, false, ZTSampleLoadingStatus::contextUserAction);
}

void ZTFileManager::loadNextPreset()
{
    // Loading a preset already looks up both neighbours, so the search is repeated only if that
    // found none.
    if (nextPresetUrl.isEmpty())
        findNextPreset();
    // Opening a preset recomputes nextPresetUrl, so a copy is handed over. If there is still no
    // neighbour, the current preset stays.
    if (const auto next = nextPresetUrl; ! next.isEmpty())
        openFile (next, false, false, ZTSampleLoadingStatus::contextUserAction);
}

void ZTFileManager::loadPreviousPreset()
{
    if (previousPresetUrl.isEmpty())
        findPreviousPreset();
    // Copied for the same reason as in loadNextPreset.
    if (const auto previous = previousPresetUrl; ! previous.isEmpty())
        openFile (previous, false, false, ZTSampleLoadingStatus::contextUserAction);
}

bool ZTFileManager::reloadCurrentPreset()
{
    // The canonical address serves only when the preset has no current one; with neither there is
    // nothing to reload.
    const auto url = ! currentUrl.isEmpty() ? currentUrl : canonicalUrl;
    if (url.isEmpty())
        return false;
    return openFile (url, false, false, ZTSampleLoadingStatus::contextUserAction).success;
}

void ZTFileManager::findNextPreset()
{
    // The database lookup goes in as a callback, so it costs nothing unless the search calls it.
    nextPresetUrl = ZTPresetNeighbours::find (libraryPresetList, currentUrl, canonicalUrl, true,
                                              [this] (const juce::String& path, bool next) { return databaseNeighbourOf (path, next); });
}

void ZTFileManager::findPreviousPreset()
{
    previousPresetUrl = ZTPresetNeighbours::find (libraryPresetList, currentUrl, canonicalUrl, false,
                                                  [this] (const juce::String& path, bool next) { return databaseNeighbourOf (path, next); });
}

void ZTFileManager::toggleCurrentPresetFavorite()
{
    auto* database = getDatabase();
    // The id is -1 after an unload or when the preset has no row, and a row may have been removed
    // since its id was read, so both are checked before toggling.
    if (database == nullptr || currentPresetId <= 0 || database->getPresetById (currentPresetId).presetId < 0)
        return;

    const auto row = database->togglePresetFavorite (currentPresetId);
    // The state shown comes from the row the database returns, not from flipping the value held
    // here.
    showCurrentPresetFavorite (row.isFavorite);
    loadingStatus.setVerificationPending (true);
}

//==============================================================================
// Downloads

void ZTFileManager::finished (juce::URL::DownloadTask* task, bool success)
{
    if (! success || task == nullptr)
        return;

    // Read now, so that the posted message does not depend on the task still existing.
    const auto target = task->getTargetLocation();
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        handOverDownload (target);
        return;
    }

    // Off the message thread the hand-over is posted, because it calls listeners and changes
    // downloadedFile; the flag covers a manager destroyed in between.
    std::weak_ptr<bool> stillAlive = alive;
    juce::MessageManager::callAsync ([this, stillAlive, target] {
        if (auto flag = stillAlive.lock(); flag != nullptr && *flag)
            handOverDownload (target);
    });
}

void ZTFileManager::handOverDownload (const juce::File& target)
{
    // An empty or relative target path becomes an empty File, which stops the hand-over before
    // anything is moved.
    const auto destination = juce::File::isAbsolutePath (downloadedFile) ? juce::File (downloadedFile) : juce::File();
    if (destination == juce::File() || ! target.moveFileTo (destination))
    {
        logger()->logDebug ("Unable to move downloaded file to " + downloadedFile);
        return;
    }

    // Listeners get a reference to this copy, so changing the member during the call does not
    // alter the text the others receive.
    const auto file = downloadedFile;
    listeners.call ([&file] (Listener& l) { l.libraryDownloadFinished (file); });
    downloadedFile.clear();
}
