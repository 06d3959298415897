// The file manager, loading: a preset document into the instrument, its samples read in the
// background, and the checks of a loaded preset.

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

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include "files/ZTFileManagerShared.h"

namespace
{
const juce::String presetRootTag ("Zentaro");
const juce::Identifier minVersionAttribute ("minVersion");

juce::String textOf (const juce::ValueTree& tree, const juce::Identifier& name)
{
    return tree[name].toString();
}

juce::String firstNonEmpty (const juce::ValueTree& tree, const juce::Identifier& first, const juce::Identifier& second)
{
    auto text = textOf (tree, first);
    return text.isNotEmpty() ? text : textOf (tree, second);
}

std::optional<int> clampedInt (const juce::ValueTree& tree, const juce::Identifier& name, int low, int high)
{
    if (! tree.hasProperty (name))
        return std::nullopt;
    const auto value = tree[name].toString().getDoubleValue();
    return juce::jlimit (low, high, (int) std::trunc (juce::jlimit (-1.0e9, 1.0e9, value)));
}

std::optional<float> clampedFloat (const juce::ValueTree& tree, const juce::Identifier& name, float low, float high)
{
    if (! tree.hasProperty (name))
        return std::nullopt;
    const auto value = tree[name].toString().getDoubleValue();
    return std::isfinite (value) ? juce::jlimit (low, high, (float) value) : low;
}
} // namespace

//==============================================================================
// Loading a preset

bool ZTFileManager::loadStateFromXML (std::unique_ptr<juce::XmlElement>& document, juce::URL presetUrl,
                                      juce::URL canonical, juce::Array<juce::URL> libraryPresets,
                                      juce::String presetName, juce::String folder, int loadContext)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A previous load cut short here never completes: its preset must stay silent even when
    // this document is refused.
    const auto previousLoadUnfinished = loadingStatus.isLoadInProgress();
    if (! stopSampleLoading (loadStopTimeoutMs))
    {
        // The previous preset's files are still in use: nothing of it may go yet.
        loadingStatus.push ({ "A sample file of the previous preset is still being read. Please try again.", true });
        return false;
    }

    loadingStatus.setCode (ZTSampleLoadingStatus::loadBegun);
    loadingStatus.setLoadContext (loadContext);
    loadingStatus.setLoadInProgress (true);

    if (! isPresetDocument (document.get()))
    {
        reportRejectedDocument (presetUrl);
        loadingStatus.setCode (ZTSampleLoadingStatus::documentRejected);
        loadingStatus.setLoadInProgress (previousLoadUnfinished);
        return false;
    }

    presetNameValue = presetName;
    const auto sourceName = presetUrl.getFileName();
    loadedFromExs = sourceName.endsWithIgnoreCase (".exs");
    loadedFromSfz = sourceName.endsWithIgnoreCase (".sfz");
    importLeftOut = loadedFromExs || loadedFromSfz ? pendingImportLeftOut : juce::String();
    pendingImportLeftOut = {};
    {
        const juce::ScopedLock sl (foldersLock);
        presetFolder = folder;
    }

    if (logger()->passesLevel (ZTLog::levelDetail))
        logger()->logDebug (document->toString());

    // The audio thread must be out of the engine before the tree it was built from goes.
    setSilence();
    host.replacePresetTree (juce::ValueTree::fromXml (*document));
    const auto tree = host.getPresetTree();

    {
        // Translated before the test: a Windows path ("C:\...") is absolute only once rebased.
        const juce::ScopedLock sl (foldersLock);
        const auto storedSamplePath = ZTLibraryPathTranslator::translate (textOf (tree, ZTIdentifiers::_samplePath),
                                                                          sampleLibraryFolder);
        samplePath = storedSamplePath.isNotEmpty() && juce::File::isAbsolutePath (storedSamplePath)
                         ? juce::File::getCurrentWorkingDirectory().getChildFile (storedSamplePath).getFullPathName()
                         : presetFolder;
    }

    readSourceUrls (tree, presetUrl, canonical);
    readLibraryPresetList (libraryPresets);
    hasLibraryPresetListValue = ! libraryPresetList.isEmpty();
    findPreviousPreset();
    findNextPreset();

    readTuning (tree);
    readPerformanceOverrides (tree);

    unloadPreset (false, false);

    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    auto sounds = host.buildInstrumentModel();
    host.updateHostParameters();
    listeners.call ([] (Listener& l) { l.presetLoaded(); });
    host.rebuildEffectChains();

    beginSampleLoad (std::move (sounds));
    startTimer (loadTimerPeriodMs);
    queueCompletionTask (startMs);

    readDatabaseRows (tree, presetName);
    loadingStatus.setVerificationPending (true);
    hostState.publishInstanceValues();
    startupInstrumentPending = false;
    return true;
}

void ZTFileManager::readDatabaseRows (const juce::ValueTree& tree, const juce::String& presetName)
{
    auto* database = host.getDatabaseIfAvailable();

    if (database != nullptr && canonicalUrl.isLocalFile())
        if (const auto library = database->getSampleLibraryByFileUrl (canonicalUrl); library.sampleLibraryId >= 0)
            currentLibraryId = library.sampleLibraryId;

    if (currentLibraryId < 0)
        currentLibraryId = tree.hasProperty (ZTIdentifiers::_sampleLibraryId)
                               ? tree[ZTIdentifiers::_sampleLibraryId].toString().getIntValue()
                               : -1;

    currentPresetId = -1;
    currentPresetIsFavoriteValue = false;
    currentPresetFavoriteKnownValue = false;
    if (database == nullptr)
        return;

    auto fileNameOf = [] (const juce::URL& url) {
        return url.isLocalFile() ? url.getLocalFile().getFileNameWithoutExtension() : juce::String();
    };
    auto isPresetFile = [] (const juce::URL& url) {
        return url.isLocalFile() && url.getLocalFile().existsAsFile() && url.getLocalFile().hasFileExtension (".ztpreset");
    };

    // The row is named after its file (My.Piano.ztpreset: "My.Piano"), which is also what the
    // opener records, even though the preset shows under its shorter name ("My"); a row keeps
    // the name it was first given.
    const auto rowUrl = isPresetFile (currentUrl) ? currentUrl : isPresetFile (canonicalUrl) ? canonicalUrl : juce::URL();
    auto name = fileNameOf (rowUrl);
    if (name.isEmpty())
        name = presetName;
    if (name.isNotEmpty() && ! rowUrl.isEmpty())
        database->addOrUpdatePreset (name, rowUrl, currentLibraryId, {}, libraryBookmark);

    if (canonicalUrl.isEmpty())
        return;

    const auto row = database->getPresetByFileUrl (canonicalUrl);
    if (row.presetId < 0)
        return;

    if (row.sampleLibraryId >= 0)
        currentLibraryId = row.sampleLibraryId;
    currentPresetId = row.presetId;
    showCurrentPresetFavorite (row.isFavorite);
}

void ZTFileManager::showCurrentPresetFavorite (bool isFavorite)
{
    currentPresetIsFavoriteValue = isFavorite;
    currentPresetFavoriteKnownValue = true;
}

void ZTFileManager::loadInitialPreset()
{
    // A host that gave its state during the start-up delay gets it applied now; otherwise a
    // fresh instance opens the default instrument, unless something was opened meanwhile.
    if (hostState.hasStoredState())
    {
        hostState.loadStateInformationAsNeeded();
        return;
    }

    if (currentUrl.isEmpty() && host.getInstrument().getNumGroups() == 0)
        openDefaultInstrument();
}

bool ZTFileManager::openDefaultInstrument()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto defaultPath = defaultInstrumentFile.isNotEmpty()
                                 ? defaultInstrumentFile
                                 : getLibraryFolderFile().getChildFile ("Tessaline.ztbundle").getFullPathName();
    const auto defaultBundle = juce::File::isAbsolutePath (defaultPath) ? juce::File (defaultPath) : juce::File();
    if (! defaultBundle.exists())
        return false;

    // Until the bundle's preset is in the tree (its folder is walked first), a save describes
    // the instrument to come; a bundle that loads nothing leaves the tree as it is.
    startupInstrumentPending = true;
    const juce::URL url (defaultBundle);
    const auto opened = openLibraryBundle (url, url, false, false, ZTSampleLoadingStatus::contextAutomatic,
                                           [this] (const LoadResult&) { startupInstrumentPending = false; });
    if (! opened.pending)
        startupInstrumentPending = false;
    return opened.success;
}

bool ZTFileManager::isPresetDocument (const juce::XmlElement* document)
{
    return document != nullptr && document->getTagName().equalsIgnoreCase (presetRootTag);
}

void ZTFileManager::reportRejectedDocument (const juce::URL& presetUrl)
{
    loadingStatus.push ({ "Unable to parse XML from Zentaro preset file: " + presetUrl.toString (false), true });
}

void ZTFileManager::readSourceUrls (const juce::ValueTree& tree, const juce::URL& presetUrl, const juce::URL& canonical)
{
    auto urlFromTree = [&] (const juce::Identifier& first, const juce::Identifier& second) {
        const auto text = firstNonEmpty (tree, first, second);
        return text.isNotEmpty() ? juce::URL (text) : juce::URL();
    };

    currentUrl = presetUrl.isEmpty() ? urlFromTree (ZTIdentifiers::_libraryUrl, ZTIdentifiers::libraryUrl) : presetUrl;
    canonicalUrl = canonical.isEmpty()
                       ? urlFromTree (ZTIdentifiers::_libraryCanonicalUrl, ZTIdentifiers::libraryCanonicalUrl)
                       : canonical;
    if (canonicalUrl.isEmpty() && ! currentUrl.isEmpty())
        canonicalUrl = currentUrl;

    canonicalUrl = rebasedOntoThisComputer (canonicalUrl);
    currentUrl = rebasedOntoThisComputer (currentUrl);

    const juce::ScopedLock sl (foldersLock);
    libraryFile = canonicalUrl.isLocalFile() ? canonicalUrl.getLocalFile() : juce::File();
}

juce::URL ZTFileManager::rebasedOntoThisComputer (const juce::URL& url) const
{
    if (url.isEmpty() || ! url.isLocalFile())
        return url;

    const auto translated = translateLibraryPath (url.getLocalFile().getFullPathName());
    return juce::File::isAbsolutePath (translated) ? juce::URL (juce::File (translated)) : juce::URL();
}

void ZTFileManager::readLibraryPresetList (const juce::Array<juce::URL>& libraryPresets)
{
    if (! libraryPresets.isEmpty() || canonicalUrl.isEmpty() || ! canonicalUrl.isLocalFile())
    {
        libraryPresetList = libraryPresets;
        return;
    }

    const auto local = canonicalUrl.getLocalFile();
    const auto start = local.isDirectory() ? local : local.getParentDirectory();
    libraryPresetList.clear();

    // What a preset names is outside input: only the library and the preset's own folder tree
    // are ever searched, and from there no higher than the library the folder lies in.
    if (! ZTLibraryPathTranslator::isSearchAllowed (start, getSampleLibraryFolder(), getPresetFolderPath()))
    {
        logger()->logWarning ("Not searching for library presets outside the library folder: "
                              + start.getFullPathName());
        return;
    }

    // A preset opened from one folder of a library belongs to the whole library: its list (and
    // with it the rows the opener keeps) covers every folder of it.
    const auto folder = findEnclosingLibrary (start);
    auto items = findLibraryItems (folder, 5);
    items.sort();
    for (const auto& item : items)
        libraryPresetList.add (juce::URL (item));
}

juce::File ZTFileManager::findEnclosingLibrary (const juce::File& folder) const
{
    const auto libraryFolder = getLibraryFolderFile();
    for (auto candidate = folder; candidate != libraryFolder; candidate = candidate.getParentDirectory())
    {
        if (isSampleLibraryPath (candidate))
            return candidate;
        if (candidate.getParentDirectory() == candidate)
            break;
    }
    return folder;
}

bool ZTFileManager::loadTuningFile (const juce::ValueTree& tree, const juce::Identifier& absoluteName,
                                    const juce::Identifier& relativeName, bool scale)
{
    auto& tuning = host.getTuningState();
    auto tryLoad = [&] (const juce::File& file) {
        if (! file.existsAsFile())
            return false;
        try
        {
            if (scale)
                tuning.loadScaleFile (juce::URL (file));
            else
                tuning.loadKeyboardMappingFile (juce::URL (file));
            return true;
        }
        catch (const Tunings::TuningError& error)
        {
            logger()->logWarning ((scale ? "readSCLUrl() error: " : "readKBMFile() error: ") + error.getMessage());
            return false;
        }
    };

    const auto absolute = textOf (tree, absoluteName);
    if (juce::File::isAbsolutePath (absolute) && tryLoad (juce::File (absolute)))
        return true;

    const auto relative = textOf (tree, relativeName);
    const auto base = getSamplePath();
    return relative.isNotEmpty() && juce::File::isAbsolutePath (base)
           && tryLoad (juce::File (base).getChildFile (ZTPresetFolders::withPlatformSeparators (relative)));
}

void ZTFileManager::readTuning (const juce::ValueTree& tree)
{
    auto& tuning = host.getTuningState();

    if (! loadTuningFile (tree, ZTIdentifiers::_tuningKbmFile, ZTIdentifiers::tuningKbmFile, false))
        tuning.resetKeyboardMapping();

    if (! loadTuningFile (tree, ZTIdentifiers::_tuningSclFile, ZTIdentifiers::tuningSclFile, true))
        tuning.resetScale();

    const auto frequency = tree[ZTIdentifiers::_tuningA69Frequency].toString().getDoubleValue();
    const auto offStandard = (frequency > 50.0 && frequency < 439.5) || (frequency > 440.5 && frequency < 1400.0);
    if (! offStandard)
        return;

    try
    {
        tuning.remapA4 ((float) frequency);
    }
    catch (const Tunings::TuningError& error)
    {
        logger()->logWarning ("setA69Frequency() error: " + error.getMessage());
    }
}

void ZTFileManager::readPerformanceOverrides (const juce::ValueTree& tree)
{
    ZTFileManagerHost::PerformanceOverrides overrides;
    overrides.velocityOutHigh = clampedInt (tree, ZTIdentifiers::_velocityPreprocessorOutHigh, 0, 127);
    overrides.velocityOutLow = clampedInt (tree, ZTIdentifiers::_velocityPreprocessorOutLow, 0, 127);
    overrides.velocityDrive = clampedFloat (tree, ZTIdentifiers::_velocityPreprocessorDrive, -1.0f, 1.0f);
    overrides.velocityCompression = clampedFloat (tree, ZTIdentifiers::_velocityPreprocessorCompression, -1.0f, 1.0f);
    overrides.velocityRandom = clampedInt (tree, ZTIdentifiers::_velocityPreprocessorRandom, 0, 64);
    overrides.mpeTimbreSensitivity = clampedFloat (tree, ZTIdentifiers::_mpeTimbreSensitivity, -100.0f, 100.0f);
    overrides.mpeTimbreMin = clampedFloat (tree, ZTIdentifiers::_mpeTimbreMin, 0.0f, 1.0f);
    overrides.mpeTimbreMax = clampedFloat (tree, ZTIdentifiers::_mpeTimbreMax, 0.0f, 1.0f);
    overrides.mpePressureSensitivity = clampedFloat (tree, ZTIdentifiers::_mpePressureSensitivity, -100.0f, 100.0f);
    overrides.mpePressureMin = clampedFloat (tree, ZTIdentifiers::_mpePressureMin, 0.0f, 1.0f);
    overrides.mpePressureMax = clampedFloat (tree, ZTIdentifiers::_mpePressureMax, 0.0f, 1.0f);
    host.applyPerformanceOverrides (overrides);
}

//==============================================================================
// Background sample loading

void ZTFileManager::beginSampleLoad (juce::ReferenceCountedArray<ZTSamplerSound> sounds)
{
    logger()->logInfo ("Beginning sample load process.");

    // The errors that building the model reported belong to this load: they stay in its list
    // when the counting of its samples starts.
    const auto buildErrors = loadingStatus.getMessages();
    loadingStatus.beginSampleLoad (sounds.size());
    for (const auto& line : buildErrors)
        loadingStatus.push (line);

    auto load = std::make_shared<ZTSampleLoad> (std::move (sounds), host);
    {
        const juce::ScopedLock sl (commitLock);
        currentLoad = load;
    }

    if (load->getNumSounds() == 0)
    {
        // Nothing to wait for: the preset (oscillators only, or empty) plays from the next
        // block, so the engine is made ready here rather than by a task that would come later
        // and release the notes played by then.
        {
            const juce::ScopedLock sl (commitLock);
            host.prepareEngineAfterLoad();
        }
        loadingStatus.onInitialLoadComplete();
        return;
    }

    load->startOpening (getFileOpeningPool());

    for (int i = 0; i < load->getNumSounds(); ++i)
    {
        sampleLoadingThread.addTask ([this, load, i] {
            if (loadingStatus.abortRequested || load->isCancelled())
                return;

            const auto loaded = load->waitForSound (i);
            auto* sound = load->getSound (i);

            const juce::ScopedLock sl (commitLock);
            if (load != currentLoad || load->isCancelled())
                return;

            load->markTried();
            if (loaded)
            {
                host.addSoundToEngine (sound);
                load->markLoaded (sound);
                loadingStatus.onSampleLoaded (sound->getFileName());
            }
            else
            {
                loadingStatus.push ({ sound->getFileName() + ": ERROR", true });
            }
        });
    }
}

juce::ThreadPool& ZTFileManager::getFileOpeningPool()
{
    if (fileOpeningPool == nullptr || fileOpeningPool->getNumThreads() != numFileOpeningThreads)
        fileOpeningPool = std::make_unique<juce::ThreadPool> (numFileOpeningThreads);
    return *fileOpeningPool;
}

void ZTFileManager::loadSamplesOfEdits (juce::ReferenceCountedArray<ZTSamplerSound> sounds,
                                        std::function<void (ZTSamplerSound&, bool)> whenOpened)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (sounds.isEmpty())
        return;

    auto load = std::make_shared<ZTSampleLoad> (std::move (sounds), host);
    {
        const juce::ScopedLock sl (commitLock);
        editLoads.push_back (load);
    }
    load->startOpening (getFileOpeningPool());

    // The sample-loading thread waits for the files; the message thread decides what plays,
    // since only it may ask the instrument whether a zone still belongs to the preset.
    // The task holds the load only while it waits: the load, and the sounds it may hold last,
    // always go on the message thread.
    std::weak_ptr<bool> stillAlive = alive;
    std::weak_ptr<ZTSampleLoad> loadOfMessage = load;
    sampleLoadingThread.addTask ([this, loadOfMessage, stillAlive, whenOpened = std::move (whenOpened)] {
        std::vector<bool> opened;
        if (auto waited = loadOfMessage.lock())
            for (int i = 0; i < waited->getNumSounds(); ++i)
                opened.push_back (waited->waitForSound (i));

        juce::MessageManager::callAsync ([this, stillAlive, loadOfMessage, opened, whenOpened] {
            if (auto flag = stillAlive.lock(); flag != nullptr && *flag)
                if (auto finished = loadOfMessage.lock())
                    handOverEditLoad (finished, opened, whenOpened, 0);
        });
    });
}

void ZTFileManager::handOverEditLoad (const std::shared_ptr<ZTSampleLoad>& load, const std::vector<bool>& opened,
                                      const std::function<void (ZTSamplerSound&, bool)>& whenOpened, int first)
{
    // The sounds go over in parts, a message each, so the window goes on between them.
    constexpr int soundsPerPart = 32;
    const auto end = juce::jmin (first + soundsPerPart, load->getNumSounds());
    {
        const juce::ScopedLock sl (commitLock);
        const auto found = std::find (editLoads.begin(), editLoads.end(), load);
        if (found == editLoads.end() || load->isCancelled())
            return; // an unload took it back: its zones have left the preset
        if (end == load->getNumSounds())
            editLoads.erase (found);
    }

    for (int i = first; i < end; ++i)
    {
        // The facts of the opened file (its loop, its window) are in place before a note plays.
        auto& sound = *load->getSound (i);
        sound.applyPendingFileFacts();
        whenOpened (sound, opened[(size_t) i]);
    }

    if (end < load->getNumSounds())
    {
        std::weak_ptr<bool> stillAlive = alive;
        std::weak_ptr<ZTSampleLoad> loadOfMessage = load;
        juce::MessageManager::callAsync ([this, stillAlive, loadOfMessage, opened, whenOpened, end] {
            if (auto flag = stillAlive.lock(); flag != nullptr && *flag)
                if (auto rest = loadOfMessage.lock())
                    handOverEditLoad (rest, opened, whenOpened, end);
        });
    }
}

bool ZTFileManager::areSamplesOfEditsLoading() const
{
    const juce::ScopedLock sl (commitLock);
    return ! editLoads.empty();
}

bool ZTFileManager::cancelEditLoads()
{
    std::vector<std::shared_ptr<ZTSampleLoad>> loads;
    {
        const juce::ScopedLock sl (commitLock);
        loads.swap (editLoads);
    }
    auto allStopped = true;
    for (auto& load : loads)
    {
        allStopped = load->cancel (sampleTaskTimeoutMs.load()) && allStopped;
        // Kept until the sample-loading thread has stopped: its task may still hold the load.
        cancelledEditLoads.push_back (std::move (load));
    }
    return allStopped;
}

void ZTFileManager::releaseCancelledEditLoads (bool tasksStopped)
{
    if (tasksStopped)
        cancelledEditLoads.clear();
}

void ZTFileManager::queueCompletionTask (double startMs)
{
    std::shared_ptr<ZTSampleLoad> load;
    {
        const juce::ScopedLock sl (commitLock);
        load = currentLoad;
    }

    sampleLoadingThread.addTask ([this, load, startMs] { completeLoad (load, startMs); });
}

void ZTFileManager::completeLoad (const std::shared_ptr<ZTSampleLoad>& load, double startMs)
{
    if (host.isBeingDestroyed())
        return;

    {
        const juce::ScopedLock sl (commitLock);
        // Only a load whose every sound was tried may play: anything else was cut short.
        if (load != currentLoad || load->isCancelled() || ! load->allSoundsTried())
            return;

        // A load without sounds ended, engine ready, when it began; ending it again could undo
        // a verification that a tick has run since.
        if (load->getNumSounds() > 0)
        {
            host.prepareEngineAfterLoad();
            loadingStatus.onInitialLoadComplete();
        }
    }

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    logger()->logError ("initializeSynthBasedonPreset(): Samples loading took " + juce::String (seconds) + " seconds");

    // The message holds the load weakly: a message still queued when the program ends must
    // not keep the sounds alive past the objects they refer to.
    std::weak_ptr<bool> stillAlive = alive;
    std::weak_ptr<ZTSampleLoad> loadOfMessage = load;
    juce::MessageManager::callAsync ([this, stillAlive, loadOfMessage] {
        if (auto flag = stillAlive.lock(); flag != nullptr && *flag)
            completionMessageArrived (loadOfMessage.lock());
    });
}

void ZTFileManager::completionMessageArrived (const std::shared_ptr<ZTSampleLoad>& load)
{
    if (loadingStatus.abortRequested)
    {
        stopTimer();
        return;
    }

    // A message of a load that a later one replaced must not end the later load's silence.
    {
        const juce::ScopedLock sl (commitLock);
        if (load == nullptr || load != currentLoad || load->isCancelled() || ! load->allSoundsTried())
            return;
    }

    // The zones' files' facts and the sample folder reached the tree before this message: saves
    // off the message thread see the whole load from now on.
    hostState.publishInstanceValues();

    // The completion task has ended the load already, and a tick may have verified it since:
    // ending it again here would ask for a second verification. What is left is to make sure
    // one follows, as a tick taken while the samples loaded may have stopped the timer.
    if (loadingStatus.isVerificationDue())
        startTimer (loadTimerPeriodMs);
}

void ZTFileManager::reportLoadingError (const juce::String& text)
{
    loadingStatus.push ({ text, true });
}

void ZTFileManager::setNumFileOpeningThreads (int numThreads)
{
    numFileOpeningThreads = juce::jmax (1, numThreads);
}

bool ZTFileManager::isInstrumentOnItsWay() const
{
    if (! initialLoadDone || startupLoadRunning || hostState.isStatePending() || loadingStatus.isLoadInProgress()
        || isFindingLibraryPresets())
        return true;

    // The load ends once its files have opened; their loops and windows reach the zones in
    // messages, and a zone played before its message plays as if its file had no loop.
    const juce::ScopedLock sl (commitLock);
    return currentLoad != nullptr && currentLoad->areFileFactsPending();
}

void ZTFileManager::applyPendingFileFacts()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::shared_ptr<ZTSampleLoad> load;
    {
        const juce::ScopedLock sl (commitLock);
        load = currentLoad;
    }

    // Outside the lock: applying a file's facts prepares its zone, which reads the file.
    if (load != nullptr)
        load->applyPendingFileFacts();
}

int ZTFileManager::getNumSamplesWaiting() const
{
    const juce::ScopedLock sl (commitLock);
    return currentLoad != nullptr ? currentLoad->getNumWaiting() : 0;
}

bool ZTFileManager::isSampleLoadRunning() const
{
    const juce::ScopedLock sl (commitLock);
    return currentLoad != nullptr && ! currentLoad->isCancelled() && loadingStatus.isLoadInProgress();
}

bool ZTFileManager::cancelCurrentLoad()
{
    std::shared_ptr<ZTSampleLoad> load;
    {
        const juce::ScopedLock sl (commitLock);
        load = currentLoad;
    }
    // Outside the lock: a task waiting for its sound takes the lock next.
    const auto editsStopped = cancelEditLoads();
    return (load == nullptr || load->cancel (sampleTaskTimeoutMs.load())) && editsStopped;
}

bool ZTFileManager::stopSampleLoading (int timeoutMs)
{
    // The load is cancelled before the abort mark is seen: a task that finds the mark set
    // belongs to a cancelled load, whose completion never ends the silence.
    const auto cancelled = cancelCurrentLoad();
    loadingStatus.abortRequested = true;
    releaseCancelledEditLoads (sampleLoadingThread.stop (juce::jmax (0, timeoutMs)));
    loadingStatus.abortRequested = false;
    return cancelled;
}

bool ZTFileManager::waitForSampleTasksToEnd()
{
    // Both waits are bounded: a read stalled on a network mount must not hang the host.
    const auto cancelled = cancelCurrentLoad();
    const auto stopped = sampleLoadingThread.stop (sampleTaskTimeoutMs.load());
    releaseCancelledEditLoads (stopped);
    return stopped && cancelled;
}

void ZTFileManager::setSilence()
{
    loadingStatus.setLoadInProgress (true);
    host.getInstrument().getRenderEpoch().waitForBlockInFlight();
}

bool ZTFileManager::unloadPreset (bool resetTree, bool resetStatus)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Nothing may still load into, or play from, what goes away: the sample tasks have ended
    // and the audio thread has left its block before the first object is dropped. A task that
    // is still running keeps everything it works on.
    if (! waitForSampleTasksToEnd())
    {
        logger()->logError ("unloadPreset(): a sample task is still running; the preset stays loaded");
        return false;
    }
    setSilence();

    host.clearHostParameterBindings();
    currentLibraryId = -1;
    currentPresetId = -1;

    if (resetTree)
        emptyPresetTree();

    host.clearEngine();
    host.getInstrument().clear();
    host.getWaveCacheRegistry().clear();

    {
        const juce::ScopedLock sl (commitLock);
        currentLoad.reset();
    }

    delegate->presetChanged();
    loadingStatus.clearMessages();

    // A reset ends the silence: the engine is empty now. Without it the loader goes on and
    // ends the silence when its samples have loaded.
    if (resetStatus)
        loadingStatus.reset();

    hostState.publishInstanceValues();
    return true;
}

void ZTFileManager::emptyPresetTree()
{
    auto tree = host.getPresetTree();
    for (int i = tree.getNumChildren(); --i >= 0;)
        tree.removeChild (i, nullptr);
    for (int i = tree.getNumProperties(); --i >= 0;)
        tree.removeProperty (tree.getPropertyName (i), nullptr);
}

//==============================================================================
// Verification

void ZTFileManager::verifyPreset (bool checkMinVersion)
{
    if (! loadingStatus.isVerificationPending())
        return;

    logger()->logDebug ("verifyPreset() begins for `" + canonicalUrl.toString (false) + "` loaded from `"
                        + currentUrl.toString (false));

    if (checkMinVersion && ! loadingStatus.minVersionShown)
    {
        const auto minVersion = host.getPresetTree()[minVersionAttribute].toString();
        if (minVersion.isNotEmpty()
            && ZTVersionNumber::getProgramVersion() < ZTVersionNumber::fromString (minVersion))
        {
            // The minimum-version dialog joins here with the dialogs; the delegate is told now.
            delegate->showMinVersionModal ({}, 350, 160, true);
            loadingStatus.verified = true;
            loadingStatus.verificationReported = true;
            loadingStatus.minVersionShown = true;
            return;
        }
    }

    const auto missing = getNumSamplesWaiting();
    if (missing == 0)
    {
        loadingStatus.verified = true;
        loadingStatus.verificationReported = true;
        return;
    }

    logger()->logDebug ("There were initially " + juce::String (missing) + " missing samples.");
    loadingStatus.verified = true;
    loadingStatus.verificationReported = false;
    logger()->logInfo ("At the end of verifyPreset(), there were still " + juce::String (missing)
                       + " samples missing.");

    loadingStatus.verificationReported = true;
    if (loadingStatus.getLoadContext() == ZTSampleLoadingStatus::contextAutomatic
        && loadingStatus.offerMissingLibrary)
        delegate->showMissingLibraryModal ({}, 320, 250, true);
    else
        delegate->showSampleLoadingModal (true);
}
