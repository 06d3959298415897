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

namespace
{
const juce::String presetRootTag ("Zentaro");
const juce::Identifier minVersionAttribute ("minVersion");

ZTLog::Ptr logger()
{
    return ZTLog::getInstance();
}

int defaultFileOpeningThreads()
{
    return juce::jlimit (2, 8, juce::SystemStats::getNumCpus());
}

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

bool isBlank (juce::uint8 byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

/** Control characters that no text instrument holds: the file is something else renamed. */
bool isBinaryByte (juce::uint8 byte)
{
    return byte < 0x20 && ! isBlank (byte) && byte != '\f';
}

/** Up to 64 kB from the file's start, or nothing when it cannot be opened. */
std::optional<juce::MemoryBlock> readHead (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return std::nullopt;
    juce::MemoryBlock head;
    stream.readIntoMemoryBlock (head, 1 << 16);
    return head;
}

/** Why an instrument file cannot be read at all (missing, not a plain file, unreadable or
    empty); empty when it can. Only plain files are opened: a pipe or a device would block. */
juce::String whyUnreadable (const juce::File& file, const juce::String& format)
{
    const auto named = "The " + format + " file \"" + file.getFullPathName() + "\"";
    std::error_code error;
    const std::filesystem::path path (file.getFullPathName().toStdString());
    if (file.getFullPathName().isEmpty() || ! std::filesystem::exists (path, error))
        return named + " does not exist.";
    if (! ZTSafePath::isRegularFile (file))
        return named + " is not a file that can be read.";

    const auto head = readHead (file);
    if (! head.has_value())
        return named + " could not be read.";
    const auto* bytes = static_cast<const juce::uint8*> (head->getData());
    if (std::all_of (bytes, bytes + head->getSize(), isBlank))
        return named + " is empty.";
    return {};
}

/** Why a readable text instrument gave the import nothing: binary content, else `otherwise`. */
juce::String whyNothingInText (const juce::File& file, const juce::String& format, const juce::String& otherwise)
{
    const auto named = "The " + format + " file \"" + file.getFullPathName() + "\"";
    if (const auto head = readHead (file))
    {
        const auto* bytes = static_cast<const juce::uint8*> (head->getData());
        if (std::any_of (bytes, bytes + head->getSize(), isBinaryByte))
            return named + " is not a text file.";
    }
    return named + " " + otherwise;
}

bool holdsRegion (const juce::ValueTree& sfzRoot)
{
    return std::any_of (sfzRoot.begin(), sfzRoot.end(), [] (const juce::ValueTree& group) { return group.getNumChildren() > 0; });
}

bool holdsSample (const juce::ValueTree& preset)
{
    return holdsRegion (preset.getChildWithName (ZTIdentifiers::groups));
}
} // namespace

//==============================================================================
ZTFileManager::ZTFileManager (ZTFileManagerHost& h, ZTFileManagerDelegate* d)
    : host (h), delegate (d != nullptr ? d : &headlessDelegate), numFileOpeningThreads (defaultFileOpeningThreads())
{
    loadingStatus.reset();
    presetFolder = juce::File::getCurrentWorkingDirectory().getFullPathName();

    initialLoadHandler = [this] { loadInitialPreset(); };
    host.getInstrument().getMidiMappings().onLoadingError = [this] (const juce::String& text) { reportLoadingError (text); };
}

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
        const juce::ScopedLock sl (commitLock);
        currentLoad.reset();
    }
    fileOpeningPool.reset();
}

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
    const auto& folder = samplePath.isNotEmpty() ? samplePath : presetFolder;
    return juce::File::isAbsolutePath (folder) ? juce::File (folder) : juce::File();
}

void ZTFileManager::setSampleFolder (const juce::File& folder)
{
    const juce::ScopedLock sl (foldersLock);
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
        if (! host.isPastStartupDelay())
            return;
        runStartupLoadIfDue();
    }

    if (! loadingStatus.isVerificationDue())
        stopTimer();
}

void ZTFileManager::runStartupLoadIfDue()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (initialLoadDone || ! host.isPastStartupDelay())
        return;

    logger()->logDebug ("timerCallback(): We are out of embargo.");
    logger()->logDebug ("timerCallback(): About to load the initial preset.");

    // Counted as on its way until the load it starts has set its own mark.
    startupLoadRunning = true;
    initialLoadDone = true;
    if (initialLoadHandler)
        initialLoadHandler();
    startupLoadRunning = false;

    // Nothing on its way (no default bundle, or one that failed at once): the empty instrument
    // is what a fresh instance gives.
    if (! isFindingLibraryPresets() && ! hostState.isStatePending() && ! loadingStatus.isLoadInProgress())
        startupInstrumentPending = false;
}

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

    if (fileOpeningPool == nullptr || fileOpeningPool->getNumThreads() != numFileOpeningThreads)
        fileOpeningPool = std::make_unique<juce::ThreadPool> (numFileOpeningThreads);
    load->startOpening (*fileOpeningPool);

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
    return load == nullptr || load->cancel (sampleTaskTimeoutMs.load());
}

bool ZTFileManager::stopSampleLoading (int timeoutMs)
{
    // The load is cancelled before the abort mark is seen: a task that finds the mark set
    // belongs to a cancelled load, whose completion never ends the silence.
    const auto cancelled = cancelCurrentLoad();
    loadingStatus.abortRequested = true;
    sampleLoadingThread.stop (juce::jmax (0, timeoutMs));
    loadingStatus.abortRequested = false;
    return cancelled;
}

bool ZTFileManager::waitForSampleTasksToEnd()
{
    // Both waits are bounded: a read stalled on a network mount must not hang the host.
    const auto cancelled = cancelCurrentLoad();
    return sampleLoadingThread.stop (sampleTaskTimeoutMs.load()) && cancelled;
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

//==============================================================================
// The library folder

void ZTFileManager::resolveSampleLibraryFolder()
{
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
        resolved.status = ZTLibraryLocation::configuredFolderInUse;
    }
    if (resolved.status != ZTLibraryLocation::configuredFolderInUse)
        loadingStatus.libraryLocationStatus = resolved.status;

    setSampleLibraryFolder (resolved.folder);
    defaultInstrumentFile = ZTLibraryLocation::getDefaultInstrument (resolved.folder).getFullPathName();
}

void ZTFileManager::setSampleLibraryLocation (const juce::String& directory, const juce::String& urlText)
{
    const auto folder = ZTLibraryLocation::expandProfileToken (directory);
    setSampleLibraryFolder (folder);
    ZTLibraryLocation::store (host.getSettingsFiles(), directory, urlText, folder);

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

void ZTFileManager::rebuildPresetList (const juce::String& folder, std::function<void()> then)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Walking a library of thousands of presets and making their URLs held the message thread
    // for a fifth of a second: the walk runs on its own thread and only its answer comes back.
    const auto generation = ++libraryWalkGeneration;
    ++libraryWalksPending;

    libraryWalker.addTask ([this, folder, generation, then = std::move (then), weakAlive = std::weak_ptr<bool> (alive)] {
        auto found = std::make_shared<LibraryPresets> (findLibraryPresets (folder));
        {
            const std::lock_guard<std::mutex> handOver (finishedWalksLock);
            finishedWalks.push_back ({ generation, std::move (found), then });
        }
        juce::MessageManager::callAsync ([this, weakAlive] {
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
        finished.swap (finishedWalks);
    }

    for (auto& walk : finished)
    {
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
    LibraryPresets found;
    if (! juce::File::isAbsolutePath (folder))
        return found;

    for (const auto& item : findLibraryItems (juce::File (folder), 4))
    {
        if (! item.hasFileExtension (".ztpreset") || ! item.existsAsFile())
            continue;

        found.urls.add (juce::URL (item));
        found.files.add (item);
    }
    return found;
}

void ZTFileManager::publishPresetList (const LibraryPresets& found)
{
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
    return database != nullptr
           && ZTLibraryRemoval (*database, juce::File (getSampleLibraryFolder())).isLibraryInUse (productId, currentUrl, canonicalUrl);
}

bool ZTFileManager::deleteSampleLibrary (const juce::String& productId)
{
    auto* database = getDatabase();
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
    if (database == nullptr)
        return {};
    return next ? database->getNextPresetPath (path) : database->getPreviousPresetPath (path);
}

void ZTFileManager::loadLibraryPresetByIndex (int index)
{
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
    if (nextPresetUrl.isEmpty())
        findNextPreset();
    if (const auto next = nextPresetUrl; ! next.isEmpty())
        openFile (next, false, false, ZTSampleLoadingStatus::contextUserAction);
}

void ZTFileManager::loadPreviousPreset()
{
    if (previousPresetUrl.isEmpty())
        findPreviousPreset();
    if (const auto previous = previousPresetUrl; ! previous.isEmpty())
        openFile (previous, false, false, ZTSampleLoadingStatus::contextUserAction);
}

bool ZTFileManager::reloadCurrentPreset()
{
    const auto url = ! currentUrl.isEmpty() ? currentUrl : canonicalUrl;
    if (url.isEmpty())
        return false;
    return openFile (url, false, false, ZTSampleLoadingStatus::contextUserAction).success;
}

void ZTFileManager::findNextPreset()
{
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
    if (database == nullptr || currentPresetId <= 0 || database->getPresetById (currentPresetId).presetId < 0)
        return;

    const auto row = database->togglePresetFavorite (currentPresetId);
    showCurrentPresetFavorite (row.isFavorite);
    loadingStatus.setVerificationPending (true);
}

//==============================================================================
// Downloads

void ZTFileManager::finished (juce::URL::DownloadTask* task, bool success)
{
    if (! success || task == nullptr)
        return;

    const auto target = task->getTargetLocation();
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        handOverDownload (target);
        return;
    }

    std::weak_ptr<bool> stillAlive = alive;
    juce::MessageManager::callAsync ([this, stillAlive, target] {
        if (auto flag = stillAlive.lock(); flag != nullptr && *flag)
            handOverDownload (target);
    });
}

void ZTFileManager::handOverDownload (const juce::File& target)
{
    const auto destination = juce::File::isAbsolutePath (downloadedFile) ? juce::File (downloadedFile) : juce::File();
    if (destination == juce::File() || ! target.moveFileTo (destination))
    {
        logger()->logDebug ("Unable to move downloaded file to " + downloadedFile);
        return;
    }

    const auto file = downloadedFile;
    listeners.call ([&file] (Listener& l) { l.libraryDownloadFinished (file); });
    downloadedFile.clear();
}

//==============================================================================
// Loading preset files

juce::String ZTFileManager::presetNameFromUrl (const juce::URL& url)
{
    return juce::URL::removeEscapeChars (url.getFileName()).upToFirstOccurrenceOf (".", false, false);
}

juce::String ZTFileManager::readPresetText (const juce::URL& url, bool preserveState)
{
    if (preserveState)
    {
        auto state = createStateXml (true);
        return ZTHostStateDocument::toWrappedText (*state);
    }

    // A preset file is outside input: its bytes become text that is well-formed whatever they are.
    juce::MemoryBlock bytes;
    if (url.isLocalFile())
    {
        const auto file = url.getLocalFile();
        if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
            return {};
        return textFromOutsideBytes (bytes.getData(), bytes.getSize());
    }

    auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                             .withConnectionTimeoutMs (presetAddressTimeoutMs)
                                             .withNumRedirectsToFollow (5));
    if (stream == nullptr)
        return {};
    const auto text = textFromOutsideStream (*stream, maxPresetAddressBytes, presetAddressTimeoutMs);
    return text.value_or (juce::String());
}

void ZTFileManager::failPresetFile (const juce::String& message)
{
    if (message.isNotEmpty())
        loadingStatus.push ({ message, true });
    loadingStatus.setCode (ZTSampleLoadingStatus::presetFileFailed);
    notifyLoadingEnds();
}

// GCC 12 mistakes the framework's listener iteration for a dangling pointer.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
void ZTFileManager::notifyLoadingBegins (const juce::String& name)
{
    listeners.call ([&name] (Listener& l) { l.sampleLibraryLoadingBegins (name); });
}

void ZTFileManager::notifyLoadingEnds()
{
    listeners.call ([] (Listener& l) { l.sampleLibraryLoadingEnds(); });
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

void ZTFileManager::announceLoadingBegins()
{
    // The loading notice names the item that is being replaced, as the user last saw it.
    const auto shownName = juce::URL::removeEscapeChars (currentUrl.getFileName());
    delegate->loadingStarted (shownName);
    notifyLoadingBegins (shownName);
}

ZTFileManager::LoadResult ZTFileManager::refuseImport (const juce::URL& url, const juce::String& reason)
{
    // Nothing of the loaded preset is touched; the loading dialog opens on this one line so the
    // user learns why the drop or the import did nothing.
    const auto message = reason + " Nothing was imported; the loaded preset is kept.";
    logger()->logError (message);
    loadingStatus.clearMessages();
    announceLoadingBegins();
    failPresetFile (message);
    LoadResult result;
    result.url = url;
    return result;
}

bool ZTFileManager::unloadAndLoad (std::unique_ptr<juce::XmlElement>& document, const juce::URL& url,
                                   const juce::URL& canonical, const juce::Array<juce::URL>& libraryPresets,
                                   const juce::String& presetName, const juce::File& folder, int loadContext)
{
    logger()->logError ("Unloading the old preset");
    unloadPreset (true, true);
    announceLoadingBegins();

    if (loadStateFromXML (document, url, canonical, libraryPresets, presetName, folder.getFullPathName(), loadContext))
        return true;

    // The loader has reported the document; the instrument is empty now.
    loadingStatus.setLoadInProgress (false);
    failPresetFile ({});
    return false;
}

ZTFileManager::LoadResult ZTFileManager::loadPresetFromUrl (const juce::URL& url, const juce::URL& canonical,
                                                            const juce::Array<juce::URL>& libraryPresets,
                                                            bool preserveState, int loadContext)
{
    JUCE_ASSERT_MESSAGE_THREAD
    logger()->logError ("Loading preset from URL:" + url.toString (true));
    logger()->logError ("The canonical URL for this preset is:" + canonical.toString (true));

    LoadResult result;
    result.url = url;
    const auto presetName = presetNameFromUrl (url);
    const auto localFile = url.isLocalFile() ? url.getLocalFile() : juce::File();

    // Read and check the new document before the current preset goes: a bad file changes
    // nothing but the loading status.
    const auto text = readPresetText (url, preserveState);
    if (text.isEmpty())
    {
        failPresetFile ("Unable to open the Zentaro preset file: " + localFile.getFullPathName());
        return result;
    }

    auto document = parseOutsideXml (text);
    if (! isPresetDocument (document.get()))
    {
        reportRejectedDocument (url);
        failPresetFile ({});
        return result;
    }

    if (! unloadAndLoad (document, url, canonical, libraryPresets, presetName, localFile.getParentDirectory(), loadContext))
        return result;

    result.success = true;
    recordTemporaryPreset (localFile, result);
    recordPresetRow (url);
    return result;
}

void ZTFileManager::recordTemporaryPreset (const juce::File& presetFile, LoadResult& result)
{
    const auto temporaryFolder = getTemporaryFilesFolder();
    if (presetFile == juce::File() || temporaryFolder == juce::File() || ! presetFile.isAChildOf (temporaryFolder))
        return;

    result.isTemporary = true;
    auto item = presetFile;
    for (int step = 0; step < 10 && item.getParentDirectory() != temporaryFolder; ++step)
        item = item.getParentDirectory();

    if (item.getParentDirectory() == temporaryFolder)
        if (auto* database = host.getDatabaseIfAvailable())
            database->addOrUpdateTempDirectory (item.getFullPathName());
}

void ZTFileManager::recordPresetRow (const juce::URL& url)
{
    if (auto* database = host.getDatabaseIfAvailable())
    {
        const auto productId = currentLibraryId >= 0 ? database->getSampleLibraryById (currentLibraryId).productId
                                                     : juce::String();
        const auto fileName = url.isLocalFile() ? url.getLocalFile().getFileNameWithoutExtension()
                                                : juce::URL::removeEscapeChars (url.getFileName()).upToLastOccurrenceOf (".", false, false);
        currentPresetId = database->addOrUpdatePreset (fileName, url, currentLibraryId, productId, libraryBookmark);
        showCurrentPresetFavorite (database->getPresetById (currentPresetId).isFavorite);
    }
    loadingStatus.setVerificationPending (true);
    hostState.publishInstanceValues();
}

ZTFileManager::LoadResult ZTFileManager::loadGeneratedPreset (std::unique_ptr<juce::XmlElement> preset,
                                                              const juce::String& sourceFileName,
                                                              const juce::URL& url, const juce::File& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD
    LoadResult result;
    result.url = url;
    if (! isPresetDocument (preset.get()))
    {
        reportRejectedDocument (url);
        failPresetFile ({});
        return result;
    }

    const auto presetName = sourceFileName.upToFirstOccurrenceOf (".", false, false);
    result.success = unloadAndLoad (preset, url, url, {}, presetName, folder, ZTSampleLoadingStatus::contextUserAction);
    return result;
}

ZTFileManager::LoadResult ZTFileManager::importSfzFile (const juce::URL& url)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto sfzFile = url.getLocalFile();
    if (const auto reason = whyUnreadable (sfzFile, "SFZ"); reason.isNotEmpty())
        return refuseImport (url, reason);

    ZTSfzParser parser (std::cerr);
    parser.parseFile (sfzFile);
    if (! holdsRegion (parser.getRoot()))
        return refuseImport (url, whyNothingInText (sfzFile, "SFZ", "holds no <region>, so there is no sound to import."));

    ZTImportConverter converter;
    converter.convertSfz (parser.getRoot());
    pendingImportLeftOut = parser.getLeftOut().describe();
    if (pendingImportLeftOut.isNotEmpty())
        logger()->logWarning (sfzFile.getFileName() + ": " + pendingImportLeftOut);
    // Sample paths stay as the instrument writes them; the loading road resolves them from its folder.
    return loadGeneratedPreset (converter.getRoot().createXml(), sfzFile.getFileName(), url, sfzFile.getParentDirectory());
}

ZTFileManager::LoadResult ZTFileManager::importExsFile (const juce::URL& url)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto exsFile = url.getLocalFile();
    if (const auto reason = whyUnreadable (exsFile, "EXS"); reason.isNotEmpty())
        return refuseImport (url, reason);

    ZTExsData data;
    juce::String readError;
    // What was read before a damaged chunk still imports; the reason goes with the report.
    const auto readWhole = readExsFile (data, exsFile, &readError);
    if (! readWhole)
        std::cerr << ("ERROR: " + readError).toStdString() << "\n";

    ZTImportConverter converter;
    converter.convertExs (data);
    if (! holdsSample (converter.getRoot()))
        return refuseImport (url, "The EXS file \"" + exsFile.getFullPathName() + "\" "
                                      + (readWhole ? juce::String ("holds no zone with a sample, so there is no sound to import.")
                                                   : "could not be imported: " + readError));
    auto leftOut = data.leftOut;
    leftOut.addAll (converter.getLeftOut());
    juce::StringArray report (data.notes);
    if (! readWhole)
        report.add ("The rest of the file was not read: " + readError);
    report.add (leftOut.describe());
    report.removeEmptyStrings();
    pendingImportLeftOut = report.joinIntoString (" ");
    if (pendingImportLeftOut.isNotEmpty())
        logger()->logWarning (exsFile.getFileName() + ": " + pendingImportLeftOut);
    const auto exsFolder = exsFile.getParentDirectory();
    if (converter.locateSamples (exsFolder, exsFile.getFileNameWithoutExtension()))
        converter.finishLoopCrossfades();
    converter.makeSamplePathsRelative (exsFolder);
    return loadGeneratedPreset (converter.getRoot().createXml(), exsFile.getFileName(), url, exsFolder);
}

void ZTFileManager::createNewPreset()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto storedFolder = getPresetFolder();
    const auto folder = storedFolder.isDirectory() ? storedFolder : getLibraryFolderFile();

    // The name comes from the preset: as a file name it stays beside it, whatever it holds.
    const auto baseName = ZTSafePath::toSingleComponent (getPresetName(), "Untitled Preset");
    auto file = ZTSafePath::childOf (folder, baseName + ".ztpreset");
    for (int n = 2; file.exists(); ++n)
        file = ZTSafePath::childOf (folder, baseName + " (" + juce::String (n) + ").ztpreset");

    auto document = juce::parseXML ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Zentaro></Zentaro>");
    const juce::URL url (file);
    unloadAndLoad (document, url, url, {}, "Untitled Preset", folder, ZTSampleLoadingStatus::contextUserAction);
}

//==============================================================================
// Opening files by type

bool ZTFileManager::isPresetPath (const juce::File& file)
{
    return ZTFileType::isPresetPath (file);
}

bool ZTFileManager::isSampleLibraryPath (const juce::File& file)
{
    return ZTFileType::isSampleLibraryPath (file);
}

ZTFileManager::LoadResult ZTFileManager::openFile (const juce::URL& url, bool askToInstall, bool preserveState, int loadContext)
{
    JUCE_ASSERT_MESSAGE_THREAD
    switch (ZTFileType::chooseInstallStep (url, askToInstall, getLibraryFolderFile()))
    {
        case ZTFileType::InstallStep::openAndInstall:
            return openFileByType (url, true, preserveState, loadContext);
        case ZTFileType::InstallStep::openWhereItLies:
            return openFileByType (url, false, preserveState, loadContext);
        case ZTFileType::InstallStep::askFirst:
            break;
    }

    // Nothing to ask about: the item fails the same way without the question.
    const bool missing = url.isLocalFile() && ! url.getLocalFile().exists();
    if (missing || ZTFileType::of (url) == ZTFileType::Kind::unknown)
        return openFileByType (url, false, preserveState, loadContext);

    // The answer only decides whether a folder is copied into the library; the item opens
    // either way. A delegate that answers at once (no user interface) gives the real result.
    auto answered = std::make_shared<std::optional<LoadResult>>();
    delegate->askYesNo ("Would you like to install this preset\ninto your instrument library?", "Yes", "No",
                        [this, weakAlive = std::weak_ptr<bool> (alive), url, preserveState, loadContext, answered] (bool yes) {
                            if (auto stillAlive = weakAlive.lock(); stillAlive != nullptr && *stillAlive)
                                *answered = openFileByType (url, yes, preserveState, loadContext);
                        },
                        300, 110, true);
    if (answered->has_value())
        return **answered;

    LoadResult pending;
    pending.success = true;
    return pending;
}

ZTFileManager::LoadResult ZTFileManager::openFileByType (const juce::URL& url, bool installIntoLibrary,
                                                         bool preserveState, int loadContext)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A library's open ends once its presets are known; it is registered then.
    const auto registerWhenOpened = [this, url] (const LoadResult& opened) {
        if (opened.success)
            registerOpenedItem (opened, url);
    };

    LoadResult result;
    switch (ZTFileType::of (url))
    {
        case ZTFileType::Kind::libraryFolder:
            result = openLibraryBundle (url, url, installIntoLibrary, preserveState, loadContext, registerWhenOpened);
            break;
        case ZTFileType::Kind::libraryArchive:
            result = openLibraryArchive (url, installIntoLibrary, preserveState, loadContext, registerWhenOpened);
            break;
        case ZTFileType::Kind::preset:
            result = loadPresetFromUrl (url, url, {}, preserveState, loadContext);
            break;
        case ZTFileType::Kind::exsInstrument:
            result = importExsFile (url);
            break;
        case ZTFileType::Kind::sfzInstrument:
            result = importSfzFile (url);
            break;
        case ZTFileType::Kind::unknown:
            logger()->logWarning ("Unable to determine file type for file: " + url.getFileName());
            return result;
    }

    if (result.success && ! result.pending)
        registerOpenedItem (result, url);
    return result;
}

ZTFileManager::LoadResult ZTFileManager::openLibraryBundle (const juce::URL& url, const juce::URL& canonical,
                                                            bool installIntoLibrary, bool preserveState, int loadContext,
                                                            OpenedHandler onOpened)
{
    JUCE_ASSERT_MESSAGE_THREAD
    LoadResult result;
    result.url = url;
    auto toOpen = url;
    auto canonicalOfLoad = canonical;

    const auto source = url.isLocalFile() ? url.getLocalFile() : juce::File();
    if (installIntoLibrary && source.getFullPathName().isNotEmpty())
    {
        const auto copy = ZTLibraryInstaller::installBundle (url, getLibraryFolderFile());
        if (copy == juce::File())
            return result;

        // The copy is where the library is known from now on, also for the preset it loads.
        result.canonicalUrl = toOpen = canonicalOfLoad = juce::URL (copy);
    }

    // A bundle that is not there fails at once, as it did before its walk moved off this
    // thread: callers that try another location next rely on hearing it now.
    const auto folder = toOpen.isLocalFile() ? toOpen.getLocalFile() : juce::File();
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return result;

    result.success = result.pending = true;
    rebuildPresetList (folder.getFullPathName(), [this, result, toOpen, canonicalOfLoad, preserveState, loadContext,
                                                  onOpened = std::move (onOpened)] {
        finishOpeningLibrary (result, toOpen, canonicalOfLoad, preserveState, loadContext, onOpened);
    });
    return result;
}

void ZTFileManager::finishOpeningLibrary (LoadResult result, const juce::URL& folder, const juce::URL& canonical,
                                          bool preserveState, int loadContext, const OpenedHandler& onOpened)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto presets = libraryPresetList;
    result.pending = false;

    if (presets.size() >= 2)
    {
        delegate->chooseLibraryPreset (presets, canonical);
        result.success = true;
    }
    else if (presets.size() == 1)
    {
        result.success = loadPresetFromUrl (presets.getFirst(), canonical, presets, preserveState, loadContext).success;
    }
    else
    {
        logger()->logError ("The library " + folder.toString (false) + " was found to be empty!");
        result.success = false;
    }

    if (onOpened)
        onOpened (result);
}

ZTFileManager::LoadResult ZTFileManager::openLibraryArchive (const juce::URL& url, bool installIntoLibrary,
                                                             bool preserveState, int loadContext, OpenedHandler onOpened)
{
    JUCE_ASSERT_MESSAGE_THREAD
    LoadResult result;
    result.url = url;

    const auto unpacked = ZTLibraryInstaller::unpackArchive (url, installIntoLibrary, getLibraryFolderFile(),
                                                             host.getDatabaseIfAvailable());
    if (unpacked.installed)
        result.canonicalUrl = unpacked.canonicalUrl;
    result.isTemporary = unpacked.isTemporary;

    if (unpacked.folder == juce::File())
        return result;

    // The archive's own result (where it was installed, whether it is temporary) is what the
    // open reports once the unpacked library's presets are known.
    const auto opened = openLibraryBundle (juce::URL (unpacked.folder), unpacked.canonicalUrl, false, preserveState,
                                           loadContext, [archive = result, onOpened = std::move (onOpened)] (const LoadResult& bundle) {
                                               auto ended = archive;
                                               ended.success = bundle.success;
                                               if (onOpened)
                                                   onOpened (ended);
                                           });
    result.success = opened.success;
    result.pending = opened.pending;
    return result;
}

void ZTFileManager::registerOpenedItem (const LoadResult& result, const juce::URL& url)
{
    const auto registered = result.canonicalUrl.isEmpty() || result.isTemporary ? url : result.canonicalUrl;
    const auto file = registered.isLocalFile() ? registered.getLocalFile() : juce::File();
    auto* database = host.getDatabaseIfAvailable();
    juce::String productId;

    if (file != juce::File() && isPresetPath (file))
    {
        const auto name = file.getFileNameWithoutExtension();
        const auto folder = file.getParentDirectory();
        juce::String libraryName;
        if (database != nullptr && currentLibraryId == -1 && isSampleLibraryPath (folder))
            currentLibraryId = database->addOrUpdateSampleLibrary (folder, libraryName, productId, {});
        if (libraryPresetList.isEmpty() && isSampleLibraryPath (folder))
            readLibraryPresetList ({});
        if (database != nullptr)
            database->addOrUpdatePresetFile (file, name, libraryName, currentLibraryId, productId);
        recentFiles.add (name, registered, libraryBookmark);
    }

    if (file != juce::File() && isSampleLibraryPath (file))
    {
        auto name = file.getFileNameWithoutExtension();
        if (database != nullptr)
        {
            currentLibraryId = database->addOrUpdateSampleLibrary (file, name, productId, {});
            // A library of the library folder that the index does not hold yet (the demo library
            // the first start installed, one dropped or downloaded) is found by a search at once.
            if (file.isAChildOf (juce::File (getSampleLibraryFolder())))
                database->reindexPath (file.getFullPathName(), name, ZTDatabase::libraryKind);
        }
        recentFiles.add (name, registered, libraryBookmark);
    }

    syncLibraryPresetRows (productId);
    hostState.publishInstanceValues();
}

void ZTFileManager::syncLibraryPresetRows (const juce::String& productId)
{
    auto* database = host.getDatabaseIfAvailable();
    if (database == nullptr)
        return;

    // A row goes with its file, never because a list left it out: the list may cover less than
    // the library (a scan's depth, a nested library), and the row carries the favourite.
    auto fileStillExists = [] (const juce::URL& url) { return url.isLocalFile() && url.getLocalFile().existsAsFile(); };
    if (currentLibraryId >= 0)
        for (const auto& row : database->getPresetsOfSampleLibrary (currentLibraryId))
            if (! libraryPresetList.contains (row.fileUrl) && ! fileStillExists (row.fileUrl))
                database->removePreset (row.presetId);

    for (const auto& presetUrl : libraryPresetList)
    {
        const auto name = presetUrl.isLocalFile() ? presetUrl.getLocalFile().getFileNameWithoutExtension() : presetUrl.getFileName();
        const auto rowId = database->addOrUpdatePreset (name, presetUrl, currentLibraryId, productId, libraryBookmark);
        if (presetUrl == currentUrl)
        {
            currentPresetId = rowId;
            showCurrentPresetFavorite (database->getPresetById (rowId).isFavorite);
            loadingStatus.setVerificationPending (true);
        }
    }
}

ZTFileManager::LoadResult ZTFileManager::openProductLibrary (const juce::String& productId)
{
    JUCE_ASSERT_MESSAGE_THREAD
    LoadResult result;
    auto* database = host.getDatabaseIfAvailable();
    const auto rows = database != nullptr ? database->getSampleLibrariesByProductId (productId)
                                          : juce::Array<ZTDatabase::SampleLibraryRow>();
    if (rows.size() >= 2)
    {
        delegate->chooseProductLibrary (rows);
        result.success = true;
        return result;
    }
    if (rows.size() == 1)
        return openFile (rows.getFirst().fileUrl, false, false, ZTSampleLoadingStatus::contextUserAction);
    return result;
}
