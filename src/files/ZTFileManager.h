#pragma once

#include "foundation/TaskRunner.h"
#include "files/ZTFileManagerHeadlessDelegate.h"
#include "files/ZTFileManagerHost.h"
#include "files/ZTHostStateKeeper.h"
#include "files/ZTPresetValidation.h"
#include "files/ZTRecentFiles.h"
#include "files/ZTSampleLoadingStatus.h"
#include "foundation/ZTActualCasePath.h"
#include "model/ZTPresetFolders.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>
#include <vector>

class ZTSampleLoad;

/**
    The owner of the current preset as a file: where it came from, which library it belongs to,
    loading it into the instrument, loading its samples in the background, and verifying it.

    A load runs in two parts. On the message thread loadStateFromXML stops any earlier sample
    load, silences the audio, replaces the preset tree, builds the model and queues one task per
    sound on the "Sample Loading Thread", followed by a completion task that lets the audio play
    again. The timer then verifies the preset (minimum version, missing samples): the load's
    completion message restarts it when a tick taken while the samples loaded has stopped it, so
    every completed load is verified once.

    Threads:
    - Message thread: construction, initialise, the timer, every load and unload, verification,
      the listeners and the delegate.
    - "Sample Loading Thread" (and its helpers that open files in parallel): the sample tasks
      and the completion task. Each task belongs to one load; a task of an earlier load never
      touches a later one (it checks its load's generation under the commit lock).
    - Audio thread: reads getLoadingStatus().isLoadInProgress() once per block, after opening its
      block on the instrument's render epoch, and renders silence while it is set. Before the
      engine, the model or the sample files are torn down or rebuilt, the message thread sets
      the mark and waits for the block in flight to end (ZTRenderEpoch::waitForBlockInFlight),
      so no block is inside what goes away.
    - The folder queries (ZTPresetFolders) may come from the loading threads at the same time;
      they take the folders' lock.
*/
class ZTFileManager : public ZTPresetFolders,
                      public juce::URL::DownloadTaskListener,
                      private juce::Timer
{
public:
    /** Told of the file manager's events on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void libraryDownloadFinished (const juce::String& file) { juce::ignoreUnused (file); }
        virtual void sampleLibraryLocationChanged (const juce::String& folder) { juce::ignoreUnused (folder); }
        virtual void sampleLibraryLoadingBegins (const juce::String& name) { juce::ignoreUnused (name); }
        virtual void presetLoaded() {}
        virtual void sampleLibraryLoadingEnds() {}
    };

    using LoadContext = ZTSampleLoadingStatus::LoadContext;

    /** What an open or load did. `success` also holds when the rest of the work waits for the
        user's answer to a question or a chooser; `canonicalUrl` is where the opened item is
        known afterwards (empty when the operation set none). */
    struct LoadResult
    {
        juce::URL url;
        juce::URL canonicalUrl;
        bool success = false;
        bool isTemporary = false;
        bool pending = false; // a library's presets are still being found; the open ends later
    };

    /** Told how an open that ended pending (a library) ended, on the message thread. */
    using OpenedHandler = std::function<void (const LoadResult&)>;

    static constexpr int idleTimerPeriodMs = 500;
    static constexpr int loadTimerPeriodMs = 100;
    static constexpr int loadStopTimeoutMs = 10000;
    /** A preset at a web address is read on the message thread: its server gets this long to
        connect and to send the whole file, and so much, or the preset is not opened. */
    static constexpr int presetAddressTimeoutMs = 10000;
    static constexpr size_t maxPresetAddressBytes = 16 * 1024 * 1024;

    /** With no delegate, the embedded headless delegate receives every call. */
    explicit ZTFileManager (ZTFileManagerHost& host, ZTFileManagerDelegate* delegate = nullptr);
    ~ZTFileManager() override;

    /** The start-up steps: the preset name becomes the processor's version text, the default
        library folder is set, the 500 ms timer starts and the loading lines are cleared. */
    void initialise();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    /** Loads a parsed preset document. Returns false, leaving the previous preset in place,
        when the document is missing or its root is not `Zentaro` (any case). */
    bool loadStateFromXML (std::unique_ptr<juce::XmlElement>& document, juce::URL presetUrl, juce::URL canonicalUrl,
                           juce::Array<juce::URL> libraryPresets, juce::String presetName,
                           juce::String presetFolder, int loadContext);

    //==============================================================================
    // Opening files by type. Message thread.

    /** Opens whatever the URL names, asking first (when askToInstall) whether an item from
        outside the library folder should be installed into it. Fails without asking for an
        item of no known type or a local file that does not exist. */
    LoadResult openFile (const juce::URL& url, bool askToInstall, bool preserveState, int loadContext);

    /** Hands the item to the loader for its kind and, when that succeeds, records it: current
        library and preset ids, the recent files, the library's preset rows. An item of no known
        type fails and leaves the current preset as it is. */
    LoadResult openFileByType (const juce::URL& url, bool installIntoLibrary, bool preserveState, int loadContext);

    /** Opens the installed library of a store product; with several, lets the user choose. */
    LoadResult openProductLibrary (const juce::String& productId);

    /** A library folder or bundle, and a library archive. Their presets are found off the
        message thread: the result is pending (success, pending set) while they are, and the
        open then goes on on the message thread (the chooser for several presets, the load of a
        single one, the log line of an empty library), telling onOpened how it ended. An item
        that cannot be opened at all fails at once, and onOpened is not called. */
    LoadResult openLibraryBundle (const juce::URL& url, const juce::URL& canonicalUrl, bool installIntoLibrary,
                                  bool preserveState, int loadContext, OpenedHandler onOpened = {});
    LoadResult openLibraryArchive (const juce::URL& url, bool installIntoLibrary, bool preserveState, int loadContext,
                                   OpenedHandler onOpened = {});

    static bool isPresetPath (const juce::File& file);
    static bool isSampleLibraryPath (const juce::File& file);

    //==============================================================================
    // Loading preset files. Message thread. A file that cannot be read, parsed or accepted is
    // reported (code 5) before anything is unloaded: the current preset stays.

    /** Loads a preset file or resource. preserveState reloads the current instance state under
        the new URL instead of the file's text (after a missing library was located). */
    LoadResult loadPresetFromUrl (const juce::URL& url, const juce::URL& canonicalUrl,
                                  const juce::Array<juce::URL>& libraryPresets, bool preserveState, int loadContext);

    /** Loads a preset tree made from another instrument format. */
    LoadResult loadGeneratedPreset (std::unique_ptr<juce::XmlElement> preset, const juce::String& sourceFileName,
                                    const juce::URL& url, const juce::File& folder);

    LoadResult importSfzFile (const juce::URL& url);
    LoadResult importExsFile (const juce::URL& url);

    /** Loads an empty preset named "Untitled Preset" under the first free file name derived
        from the current preset's name; nothing is written to disk. */
    void createNewPreset();

    /** The preset name: the URL's file name up to its first ".". */
    static juce::String presetNameFromUrl (const juce::URL& url);

    //==============================================================================
    // Host state (see ZTHostStateKeeper).

    std::unique_ptr<juce::XmlElement> createStateXml (bool forHost) { return hostState.createStateXml (forHost); }
    static void stripPrivateAttributes (juce::XmlElement& element, int depth)
    {
        ZTHostStateDocument::stripPrivateAttributes (element, depth);
    }
    void setStateInformation (const void* data, int sizeInBytes) { hostState.setStateInformation (data, sizeInBytes); }
    void loadStateInformationAsNeeded() { hostState.loadStateInformationAsNeeded(); }
    bool isHostStatePending() const noexcept { return hostState.isStatePending(); }

    //==============================================================================
    // Saving and exporting the current preset. Message thread. Each returns whether the preset
    // file was written; a file is replaced whole or not at all. A failure leaves the files on
    // disk and the preset's name and location as they were; it is logged, shown through the
    // delegate and kept for getLastSaveError(). On success the file (for an export, the bundle
    // folder) becomes the current preset's location and gives the preset its name.

    /** Writes the preset without the program's own "_" attributes. References of the preset
        to its files are rewritten relative to the new file when it lies in another folder. */
    bool savePresetAs (const juce::File& file);

    /** Writes the live preset tree as it is, the program's own attributes included. */
    bool savePresetTreeAs (const juce::File& file);

    /** Writes a bundle folder holding the preset and copies of every sample, impulse response
        and image it references (see ZTPresetBundleExport). The live tree is not changed. */
    bool exportPresetBundle (const juce::File& bundleFolder);

    /** Why the last save or export failed; empty after a success. */
    juce::String getLastSaveError() const { return lastSaveError; }

    /** The file a reference of the current preset names: a full path as it is, else the first
        existing file below the preset folder, then below the sample folder; or an empty File. */
    juce::File resolveReferencedFile (const juce::String& reference) const;

    /** The on-disk spelling of a relative path below a folder, found ignoring case. */
    static ZTActualCasePath findActualCasePath (const juce::File& baseFolder, const juce::String& relativePath)
    {
        return ZTActualCasePath::find (baseFolder, relativePath);
    }

    /** Checks the current preset file's references on disk (see ZTPresetValidation). */
    ZTValidationReport validatePreset() const { return ZTPresetValidation::validate (currentUrl, canonicalUrl); }

    /** Replaces the sample folder and records it in the preset tree as "_samplePath". */
    void setSamplePath (const juce::String& path);

    //==============================================================================
    ZTRecentFiles& getRecentFiles() noexcept { return recentFiles; }

    /** This computer's place for a path inside some system's default library folder. */
    juce::String translateLibraryPath (const juce::String& path) const;

    /** Stops the sample load that runs: queued tasks are dropped, the running one may finish
        within the time-out (0: no wait). The load-in-progress mark stays as it is. False when a
        helper is still opening one of its files after the sample-task time-out. */
    bool stopSampleLoading (int timeoutMs);

    /** Drops the current preset's sounds, model, chains and sample files, with the audio held
        silent and out of them. resetTree empties the preset tree; resetStatus resets the
        loading status (after which the audio plays the empty engine). When a sample task has
        not ended within the sample-task time-out (a stalled read), nothing is dropped, the
        failure is logged and the result is false. */
    bool unloadPreset (bool resetTree, bool resetStatus);

    /** How long an unload or a new load waits for a sample task before it gives up (10 s). */
    void setSampleTaskTimeout (int milliseconds) { sampleTaskTimeoutMs = milliseconds; }

    /** Adds an error line to the current load's result list (which the loading dialog shows).
        The instrument's MIDI mappings report their malformed elements here. Message thread. */
    void reportLoadingError (const juce::String& text);

    /** Checks the loaded preset once per load: minimum version, then missing samples. */
    void verifyPreset (bool checkMinVersion);

    /** The timer's tick (public for the processor's tests and for a host that drives it). */
    void timerCallback() override;

    /** How many helper threads open a load's sample files at once (at least 1; by default one
        per core, 2 to 8). Takes effect from the next load. */
    void setNumFileOpeningThreads (int numThreads);

    /** The first tick after the start-up delay: the host's stored state, or else the default
        instrument "Tessaline.ztbundle" of the library folder when nothing is loaded yet. */
    void loadInitialPreset();

    /** Replaces what the first tick after the start-up delay runs (loadInitialPreset). */
    void setInitialLoadHandler (std::function<void()> handler) { initialLoadHandler = std::move (handler); }

    //==============================================================================
    // The library folder. Message thread.

    /** Sets the library folder from the stored choice ("%USERPROFILE%" standing for the home
        folder), or the default folder (created when missing); the location status tells a
        missing configured folder (2) and no stored choice (3) apart. */
    void resolveSampleLibraryFolder();

    /** Makes a folder the library folder, stores the choice and tells the listeners. */
    void setSampleLibraryLocation (const juce::String& directory, const juce::String& urlText);

    juce::String getDefaultInstrumentFile() const { return defaultInstrumentFile; }

    /** Opens the library folder in the desktop's file browser (its parent when it is missing). */
    void revealSampleLibraryFolder();

    /** The recursive copy that installs a library folder. */
    static bool copyFolder (const juce::File& source, const juce::File& destination);

    /** Refills the library preset list from a library folder (presets down to four levels,
        nested libraries left out) and records each preset in the live search index. The folder
        is walked on the file manager's "Library Walk" thread; the message thread then publishes
        the list whole and calls `then`. A later rebuild supersedes one still walking (its list
        and its `then` are dropped). Message thread. */
    void rebuildPresetList (const juce::String& folder, std::function<void()> then = {});

    /** True while a library's presets are being found for an open or a rebuild. */
    bool isFindingLibraryPresets() const noexcept { return libraryWalksPending.load() > 0; }

    /** Publishes the walks that have ended and goes on with their opens now, rather than when
        their posted message comes: for a message thread that waits for the instrument (an
        offline render) and so would never see that message. A walk stops counting as pending
        at once, or (settleAfterPostedMessages, the posted message's own call) after what its
        open posted meanwhile has been handled. Message thread. */
    void deliverFinishedLibraryWalks (bool settleAfterPostedMessages = false);

    /** Deletes the temporary extraction folders recorded more than 48 hours ago and forgets the
        records of folders that are gone. */
    void cleanUpTempFolders();

    /** The store product's libraries hold the current preset or library. */
    bool isLibraryInUse (const juce::String& productId);

    /** Deletes a store product's libraries, its installation folder and its products row; only
        ever inside the library folder, and nothing for an id that names no product. */
    bool deleteSampleLibrary (const juce::String& productId);

    /** Moves one library to the trash and drops its row (only inside the library folder). */
    bool deleteLibraryFiles (const juce::File& folder, const ZTDatabase::SampleLibraryRow& row);

    static bool isLibraryFolder (const juce::File& folder);
    bool removeLibraryFolder (const juce::File& folder);

    //==============================================================================
    // The current library's presets. Message thread.

    int indexOfCurrentPreset() const;


    /** Loads entry index of the library preset list; an index out of range is logged and ignored. */
    void loadLibraryPresetByIndex (int index);

    void findNextPreset();
    void findPreviousPreset();
    void loadNextPreset();
    void loadPreviousPreset();

    /** Reopens the current preset (or the canonical one); false when nothing is loaded. */
    bool reloadCurrentPreset();
    bool hasNextPreset() const { return ! nextPresetUrl.isEmpty(); }
    bool hasPreviousPreset() const { return ! previousPresetUrl.isEmpty(); }
    juce::URL getNextPresetUrl() const { return nextPresetUrl; }
    juce::URL getPreviousPresetUrl() const { return previousPresetUrl; }


    /** Flips the favourite mark of the current preset's database row. */
    void toggleCurrentPresetFavorite();

    void addMenuFileEntry (const ZTRecentFiles::Entry& entry) { menuFileEntries.add (entry); }
    void clearMenuFileEntries() { menuFileEntries.clear(); }
    const juce::Array<ZTRecentFiles::Entry>& getMenuFileEntries() const noexcept { return menuFileEntries; }

    //==============================================================================
    // A finished download is moved to `downloadedFile` and announced. Any thread; the work
    // runs on the message thread.
    void finished (juce::URL::DownloadTask* task, bool success) override;

    /** Where the next finished download is moved to (empty: none). */
    void setDownloadedFile (const juce::String& path) { downloadedFile = path; }
    juce::String getDownloadedFile() const { return downloadedFile; }

    //==============================================================================
    ZTSampleLoadingStatus& getLoadingStatus() noexcept { return loadingStatus; }
    const ZTSampleLoadingStatus& getLoadingStatus() const noexcept { return loadingStatus; }
    /** A load runs, or a library's presets are being found for an open (which may then load
        one). The audio thread reads only the loading status's own mark. */
    bool isLoadInProgress() const noexcept { return loadingStatus.isLoadInProgress() || isFindingLibraryPresets(); }

    juce::String getPresetName() const { return presetNameValue.toString(); }
    juce::Value& getPresetNameValue() noexcept { return presetNameValue; }
    juce::Value& getHasLibraryPresetListValue() noexcept { return hasLibraryPresetListValue; }
    juce::Value& getCurrentPresetIsFavoriteValue() noexcept { return currentPresetIsFavoriteValue; }
    /** True once the current preset's favourite flag was taken from its database row (the star
        is shown); false for a preset the database does not know. */
    juce::Value& getCurrentPresetFavoriteKnownValue() noexcept { return currentPresetFavoriteKnownValue; }

    juce::URL getCurrentUrl() const { return currentUrl; }
    juce::URL getCanonicalUrl() const { return canonicalUrl; }
    juce::String getSamplePath() const;
    juce::String getPresetFolderPath() const;
    juce::String getSampleLibraryFolder() const;
    void setSampleLibraryFolder (const juce::String& folder);
    juce::String getDefaultSampleLibraryFolder() const { return defaultSampleLibraryFolder; }
    int getCurrentLibraryId() const noexcept { return currentLibraryId; }
    int getCurrentPresetId() const noexcept { return currentPresetId; }
    const juce::Array<juce::URL>& getLibraryPresetList() const noexcept { return libraryPresetList; }
    const juce::MemoryBlock& getLibraryBookmark() const noexcept { return libraryBookmark; }
    bool isInitialLoadDone() const noexcept { return initialLoadDone; }

    /** The start-up load (the host's stored state, else the default bundle) when the start-up
        delay has passed and it has not run yet: what the timer's first tick after the delay does.
        Message thread. */
    void runStartupLoadIfDue();

    /** True while what a render should hear is still on its way: the start-up load has not run,
        a host state waits to be applied, samples still load, or the facts of the files they
        opened (their loops) still wait for the message thread. Any thread but the audio thread
        of a live render: it takes the commit lock briefly. */
    bool isInstrumentOnItsWay() const;

    /** Applies the loaded files' facts that still wait for the message loop, so that a render
        on the message thread, which cannot let the loop run, plays the zones as loaded.
        Message thread. */
    void applyPendingFileFacts();
    void markInitialLoadDone() noexcept { initialLoadDone = true; }

    /** True from construction until the start-up instrument is in the preset tree (or the
        start-up load has found none to open): a state saved meanwhile would describe an empty
        instrument that the user never hears. Set again while a state saved then reopens as a
        fresh instance. Any thread. */
    bool isStartupInstrumentPending() const noexcept { return startupInstrumentPending; }

    /** Opens the library folder's default bundle, as a fresh instance does, in place of
        whatever is loaded; false when there is none. Message thread. */
    bool openDefaultInstrument();
    void setPresetFolderPath (const juce::String& folder);

    /** A file or folder was moved or renamed on disk: every place of the loaded item that lay at
        or below `from` (its URLs, the library's preset list, the preset and sample folders)
        follows it to `to`, so that the next host save and the next start find it. Message thread. */
    void followMovedItem (const juce::File& from, const juce::File& to);
    bool isTimerRunning() const { return juce::Timer::isTimerRunning(); }
    int getTimerPeriod() const { return juce::Timer::getTimerInterval(); }

    /** The sounds of the current load still waiting: after the load, the missing samples. */
    int getNumSamplesWaiting() const;

    /** Whether the samples of a load are still on their way: false once the load has completed,
        was cancelled or unloaded, or when none was started. Any thread but the audio thread. */
    bool isSampleLoadRunning() const;

    /** Opens the files of zones that edits added to the loaded preset (an undo bringing a group
        back, say) on the load's own threads, as a preset load does, and hands each sound to
        `whenOpened` on the message thread once its file has opened (true) or failed (false).
        The current preset load goes on untouched. Message thread. */
    void loadSamplesOfEdits (juce::ReferenceCountedArray<ZTSamplerSound> sounds,
                             std::function<void (ZTSamplerSound&, bool opened)> whenOpened);

    /** Whether the files of some edit are still opening. Message thread. */
    bool areSamplesOfEditsLoading() const;

    /** Whether the loaded preset was made from an EXS, respectively an SFZ instrument (the
        source file's extension, set by every load). Message thread. */
    bool wasLoadedFromExs() const noexcept { return loadedFromExs; }
    bool wasLoadedFromSfz() const noexcept { return loadedFromSfz; }

    /** What the import of the loaded preset had to leave out, as one line for the loading
        dialog's import note; empty when nothing was, or the preset was not imported. */
    const juce::String& getImportLeftOut() const noexcept { return importLeftOut; }

    ZTFileManagerDelegate& getDelegate() noexcept { return *delegate; }

    // ZTPresetFolders
    juce::File getPresetFolder() const override;
    juce::File getSampleFolder() const override;
    void setSampleFolder (const juce::File& folder) override;
    juce::File getLibraryFile() const override;

private:
    bool failSave (const juce::String& function, const juce::String& reason);
    void becomeLocationOf (const juce::File& file, const juce::File& presetFolderToUse, const juce::String& name);
    void recordSavedPreset (const juce::File& file);
    void rebaseReferences (juce::XmlElement& document, const juce::File& newFolder) const;

    void handOverDownload (const juce::File& target);
    ZTDatabase* getDatabase() { return host.getDatabaseIfAvailable(); }
    juce::String databaseNeighbourOf (const juce::String& path, bool next);

    void setSilence();
    bool waitForSampleTasksToEnd();
    std::atomic<int> sampleTaskTimeoutMs { loadStopTimeoutMs };
    bool cancelCurrentLoad();
    bool cancelEditLoads();
    void releaseCancelledEditLoads (bool tasksStopped);
    juce::ThreadPool& getFileOpeningPool();
    void handOverEditLoad (const std::shared_ptr<ZTSampleLoad>& load,
                           const std::vector<bool>& opened,
                           const std::function<void (ZTSamplerSound&, bool)>& whenOpened, int first);
    void beginSampleLoad (juce::ReferenceCountedArray<ZTSamplerSound> sounds);
    void queueCompletionTask (double startMs);
    void completeLoad (const std::shared_ptr<ZTSampleLoad>& load, double startMs);
    void completionMessageArrived (const std::shared_ptr<ZTSampleLoad>& load);
    void emptyPresetTree();

    static bool isPresetDocument (const juce::XmlElement* document);
    void reportRejectedDocument (const juce::URL& presetUrl);
    juce::String readPresetText (const juce::URL& url, bool preserveState);
    void failPresetFile (const juce::String& message);
    void notifyLoadingBegins (const juce::String& name);
    void announceLoadingBegins();
    LoadResult refuseImport (const juce::URL& url, const juce::String& reason);
    void notifyLoadingEnds();
    bool unloadAndLoad (std::unique_ptr<juce::XmlElement>& document, const juce::URL& url, const juce::URL& canonical,
                        const juce::Array<juce::URL>& libraryPresets, const juce::String& presetName,
                        const juce::File& folder, int loadContext);
    void recordTemporaryPreset (const juce::File& presetFile, LoadResult& result);
    void recordPresetRow (const juce::URL& url);
    void registerOpenedItem (const LoadResult& result, const juce::URL& url);
    void finishOpeningLibrary (LoadResult result, const juce::URL& folder, const juce::URL& canonical, bool preserveState,
                               int loadContext, const OpenedHandler& onOpened);

    /** What a walk of a library folder found: its presets, as the list holds them and as files. */
    struct LibraryPresets
    {
        juce::Array<juce::URL> urls;
        juce::Array<juce::File> files;
    };
    static LibraryPresets findLibraryPresets (const juce::String& folder);
    void publishPresetList (const LibraryPresets& found);
    void syncLibraryPresetRows (const juce::String& productId);
    juce::File getLibraryFolderFile() const;

    void readSourceUrls (const juce::ValueTree& tree, const juce::URL& presetUrl, const juce::URL& canonical);
    juce::URL rebasedOntoThisComputer (const juce::URL& url) const;
    void readLibraryPresetList (const juce::Array<juce::URL>& libraryPresets);
    juce::File findEnclosingLibrary (const juce::File& folder) const;
    void readDatabaseRows (const juce::ValueTree& tree, const juce::String& presetName);
    void showCurrentPresetFavorite (bool isFavorite);
    void readTuning (const juce::ValueTree& tree);
    void readPerformanceOverrides (const juce::ValueTree& tree);
    bool loadTuningFile (const juce::ValueTree& tree, const juce::Identifier& absoluteName,
                         const juce::Identifier& relativeName, bool scale);

    juce::Value presetNameValue, hasLibraryPresetListValue, currentPresetIsFavoriteValue;
    juce::Value currentPresetFavoriteKnownValue;
    ZTSampleLoadingStatus loadingStatus;
    juce::ListenerList<Listener> listeners;
    ZTFileManagerHost& host;
    ZTFileManagerHeadlessDelegate headlessDelegate;
    ZTFileManagerDelegate* delegate;

    mutable juce::CriticalSection foldersLock; // the folders below, read by the loading threads
    juce::String samplePath;
    juce::String presetFolder;
    juce::String sampleLibraryFolder;
    juce::File libraryFile;

    juce::String defaultInstrumentFile, defaultSampleLibraryFolder;
    juce::URL currentUrl, canonicalUrl;
    bool loadedFromExs = false, loadedFromSfz = false;
    juce::String importLeftOut, pendingImportLeftOut;
    juce::MemoryBlock libraryBookmark;
    int currentLibraryId = -1;
    int currentPresetId = -1;
    juce::Array<juce::URL> libraryPresetList;
    juce::URL nextPresetUrl, previousPresetUrl;
    juce::Array<ZTRecentFiles::Entry> menuFileEntries;
    std::unique_ptr<juce::URL::DownloadTask> downloadTask; // none is started here
    juce::String downloadedFile;
    juce::String lastSaveError;
    std::atomic<bool> initialLoadDone { false }; // also set by a host thread's state
    std::atomic<bool> startupLoadRunning { false };
    std::atomic<bool> startupInstrumentPending { true };
    std::function<void()> initialLoadHandler;

    ZTRecentFiles recentFiles { host.getSettingsFiles() };
    ZTHostStateKeeper hostState { *this, host };

    // The load whose tasks may commit; guarded by commitLock together with its generation.
    juce::CriticalSection commitLock;
    std::shared_ptr<ZTSampleLoad> currentLoad;
    std::vector<std::shared_ptr<ZTSampleLoad>> editLoads; // each until its sounds are handed over
    std::vector<std::shared_ptr<ZTSampleLoad>> cancelledEditLoads; // until the loading thread stops
    std::unique_ptr<juce::ThreadPool> fileOpeningPool;
    int numFileOpeningThreads;

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    TaskRunner sampleLoadingThread { "Sample Loading Thread" };

    // Library walks: the newest one publishes; the count covers walks whose answer is still due.
    struct FinishedWalk
    {
        int generation;
        std::shared_ptr<LibraryPresets> found;
        std::function<void()> then;
    };
    int libraryWalkGeneration = 0; // message thread
    std::atomic<int> libraryWalksPending { 0 };
    std::mutex finishedWalksLock;
    std::vector<FinishedWalk> finishedWalks; // handed over by the walker, under the lock
    TaskRunner libraryWalker { "Library Walk" }; // last: it ends before the members its tasks use

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTFileManager)
};
