#pragma once

#include "engine/TaskRunner.h"
#include "files/ZTFileManagerHeadlessDelegate.h"
#include "files/ZTFileManagerHost.h"
#include "files/ZTRecentFiles.h"
#include "files/ZTSampleLoadingStatus.h"
#include "model/ZTPresetFolders.h"

#include <juce_events/juce_events.h>

#include <memory>

class ZTSampleLoad;

/**
    The owner of the current preset as a file: where it came from, which library it belongs to,
    loading it into the instrument, loading its samples in the background, and verifying it.

    A load runs in two parts. On the message thread loadStateFromXML stops any earlier sample
    load, silences the audio, replaces the preset tree, builds the model and queues one task per
    sound on the "Sample Loading Thread", followed by a completion task that lets the audio play
    again. The timer then verifies the preset (minimum version, missing samples).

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

    static constexpr int idleTimerPeriodMs = 500;
    static constexpr int loadTimerPeriodMs = 100;
    static constexpr int loadStopTimeoutMs = 10000;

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

    /** This computer's place for a path inside some system's default library folder. */
    juce::String translateLibraryPath (const juce::String& path) const;

    /** Stops the sample load that runs: queued tasks are dropped, the running one may finish
        within the time-out (0: no wait). The load-in-progress mark stays as it is. */
    void stopSampleLoading (int timeoutMs);

    /** Drops the current preset's sounds, model, chains and sample files, with the audio held
        silent and out of them. resetTree empties the preset tree; resetStatus resets the
        loading status (after which the audio plays the empty engine). */
    void unloadPreset (bool resetTree, bool resetStatus);

    /** Checks the loaded preset once per load: minimum version, then missing samples. */
    void verifyPreset (bool checkMinVersion);

    /** The timer's tick (public for the processor's tests and for a host that drives it). */
    void timerCallback() override;

    /** How many helper threads open a load's sample files at once (at least 1; by default one
        per core, 2 to 8). Takes effect from the next load. */
    void setNumFileOpeningThreads (int numThreads);

    /** What the first tick after the start-up delay runs; by default nothing is opened. The
        host-state restore and the opener install theirs. */
    void setInitialLoadHandler (std::function<void()> handler) { initialLoadHandler = std::move (handler); }

    //==============================================================================
    // The library folder. Message thread.

    /** Opens the library folder in the desktop's file browser (its parent when it is missing). */
    void revealSampleLibraryFolder();

    /** The recursive copy that installs a library folder. */
    static bool copyFolder (const juce::File& source, const juce::File& destination);

    /** Refills the library preset list from a library folder (presets down to four levels,
        nested libraries left out) and records each preset in the live search index. */
    void rebuildPresetList (const juce::String& folder);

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


    void findNextPreset();
    void findPreviousPreset();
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
    bool isLoadInProgress() const noexcept { return loadingStatus.isLoadInProgress(); }

    juce::String getPresetName() const { return presetNameValue.toString(); }
    juce::Value& getPresetNameValue() noexcept { return presetNameValue; }
    juce::Value& getHasLibraryPresetListValue() noexcept { return hasLibraryPresetListValue; }
    juce::Value& getCurrentPresetIsFavoriteValue() noexcept { return currentPresetIsFavoriteValue; }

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
    bool isTimerRunning() const { return juce::Timer::isTimerRunning(); }
    int getTimerPeriod() const { return juce::Timer::getTimerInterval(); }

    /** The sounds of the current load still waiting: after the load, the missing samples. */
    int getNumSamplesWaiting() const;

    ZTFileManagerDelegate& getDelegate() noexcept { return *delegate; }

    // ZTPresetFolders
    juce::File getPresetFolder() const override;
    juce::File getSampleFolder() const override;
    void setSampleFolder (const juce::File& folder) override;
    juce::File getLibraryFile() const override;

private:
    void handOverDownload (const juce::File& target);
    ZTDatabase* getDatabase() { return host.getDatabaseIfAvailable(); }
    juce::String databaseNeighbourOf (const juce::String& path, bool next);

    void setSilence();
    void waitForSampleTasksToEnd();
    void cancelCurrentLoad();
    void beginSampleLoad (juce::ReferenceCountedArray<ZTSamplerSound> sounds);
    void queueCompletionTask (double startMs);
    void completeLoad (const std::shared_ptr<ZTSampleLoad>& load, double startMs);
    void completionMessageArrived (const std::shared_ptr<ZTSampleLoad>& load);
    void emptyPresetTree();

    void readSourceUrls (const juce::ValueTree& tree, const juce::URL& presetUrl, const juce::URL& canonical);
    juce::URL rebasedOntoThisComputer (const juce::URL& url) const;
    void readLibraryPresetList (const juce::Array<juce::URL>& libraryPresets);
    void readDatabaseRows (const juce::ValueTree& tree, const juce::String& presetName);
    void readTuning (const juce::ValueTree& tree);
    void readPerformanceOverrides (const juce::ValueTree& tree);
    bool loadTuningFile (const juce::ValueTree& tree, const juce::Identifier& absoluteName,
                         const juce::Identifier& relativeName, bool scale);

    juce::Value presetNameValue, hasLibraryPresetListValue, currentPresetIsFavoriteValue;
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
    juce::MemoryBlock libraryBookmark;
    int currentLibraryId = -1;
    int currentPresetId = -1;
    juce::Array<juce::URL> libraryPresetList;
    juce::URL nextPresetUrl, previousPresetUrl;
    juce::Array<ZTRecentFiles::Entry> menuFileEntries;
    std::unique_ptr<juce::URL::DownloadTask> downloadTask; // none is started here
    juce::String downloadedFile;
    bool initialLoadDone = false;
    std::function<void()> initialLoadHandler;

    // The load whose tasks may commit; guarded by commitLock together with its generation.
    juce::CriticalSection commitLock;
    std::shared_ptr<ZTSampleLoad> currentLoad;
    std::unique_ptr<juce::ThreadPool> fileOpeningPool;
    int numFileOpeningThreads;

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    TaskRunner sampleLoadingThread { "Sample Loading Thread" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTFileManager)
};
