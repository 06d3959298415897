#pragma once

#include "dialogs/ZTLogView.h"
#include "dialogs/ZTModal.h"
#include "files/ZTFileManager.h"
#include "ui/ZTLabel.h"

#include <memory>
#include <string>

class ZTAudioProcessor;
class ZTModalManager;

/**
    What happens while a preset's samples load: a title telling the state ("LOADING", "LOADING
    COMPLETE", "ERRORS WERE ENCOUNTERED"), a progress bar following the file manager's loading
    status, and a read-only log of one line per sample (": OK" or ": ERROR") and of the loader's
    messages. A clean load closes it; after errors it stays, closable by a click outside.

    The main screen builds one and keeps it for its whole life, showing it again for every load.
    While a load runs, a 500 ms tick reads the lines it has not shown yet, moves the bar and, once
    the load has completed or was stopped, ends the loading state.

    The lines are read without taking them from the status: a dialog built again (with a new
    editor) shows the whole current load. Adding lines costs their own length, however long the
    log already is. Message thread only.
*/
class ZTSampleLoadingModal : public ZTModal, public ZTFileManager::Listener, private juce::Timer
{
public:
    static constexpr int width = 400, height = 290;
    static constexpr int tickPeriodMs = 500;

    static constexpr const char* loadingTitle = "LOADING";
    static constexpr const char* completeTitle = "LOADING COMPLETE";
    static constexpr const char* errorsTitle = "ERRORS WERE ENCOUNTERED";
    static constexpr const char* headerText =
        "Depending on the size of the sample library, loading may take a while.\n";
    static constexpr const char* stoppedText = "Loading was stopped before every sample had loaded.";

    ZTSampleLoadingModal (ZTAudioProcessor& processor, ZTSampleLoadingStatus& status);
    ~ZTSampleLoadingModal () override;

    /** What the main screen does when a load begins: logs, shows the dialog over the others and
        starts it for the load. */
    static void showForLoadBegin (const std::shared_ptr<ZTSampleLoadingModal>& dialog,
                                  ZTModalManager& manager, const juce::String& name);

    /** What the main screen does when the file manager asks for the dialog: shows it over the
        others and, with `reset`, starts it afresh on the current load. */
    static void showAgain (const std::shared_ptr<ZTSampleLoadingModal>& dialog, ZTModalManager& manager,
                           bool reset);

    // ZTFileManager::Listener
    /** Starts the loading state; the name is not shown. */
    void sampleLibraryLoadingBegins (const juce::String& name) override;
    /** Ends the loading state when a load is in progress (an import that failed). */
    void sampleLibraryLoadingEnds () override;

    /** Reads the status's lines not read yet into the log text. */
    void pollProgress ();
    /** Adds one line to the log text (the editor follows at the next update). */
    void appendLogLine (const juce::String& line);

    /** One tick of the loading state: new lines into the log, the bar moved, the end noticed. */
    void tick ();

    bool isLoading () const noexcept { return loadInProgress; }
    bool hasErrors () const noexcept { return errorsEncountered; }
    juce::String getTitleText () const { return title.getText (); }
    juce::String getLogText () const
    {
        return juce::String::fromUTF8 (logText.data (), (int)logText.size ());
    }
    ZTLogView& getLogView () noexcept { return log; }
    juce::ProgressBar& getProgressBar () noexcept { return progressBar; }
    double getShownProgress () const noexcept { return shownProgress; }

    void paint (juce::Graphics&) override;
    void resized () override;

private:
    void timerCallback () override { tick (); }
    void endLoad ();
    void runFinishingSteps ();
    void appendImportNote ();
    void showWholeLog ();
    void showNewLogLines ();
    bool loadCompleted () const;

    ZTAudioProcessor& processor;
    ZTFileManager& fileManager;
    ZTSampleLoadingStatus& status;

    ZTLabel title;
    double shownProgress = 0.0; // what the bar reads on its own refresh
    juce::ProgressBar progressBar{shownProgress};
    ZTLogView log;

    std::string logText;             // UTF-8; grows geometrically, so appending stays cheap
    juce::StringArray linesForView;  // added to logText since the view last took its lines
    juce::uint64 readGeneration = 0; // where the status's lines were read up to
    size_t readEnd = 0;
    bool loadInProgress = false;
    bool errorsEncountered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSampleLoadingModal)
};
