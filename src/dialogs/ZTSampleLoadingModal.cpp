/*
 * Turns the messages of a running sample load into a log, a title and a decision to close or stay
 * open. sampleLibraryLoadingBegins resets the state and starts the timer; each tick then reads new
 * messages, passes them to the view and checks whether the load is over. The end is reached from a
 * tick or from sampleLibraryLoadingEnds, and both go through endLoad. logText holds the whole log,
 * while linesForView holds only what the view has yet to receive. readGeneration and readEnd mark
 * how far the status's messages were read.
 */
#include "ZTSampleLoadingModal.h"

#include "dialogs/ZTModalManager.h"
#include "foundation/ZTLog.h"
#include "processor/ZTAudioProcessor.h"

namespace
{
juce::String importNote (const juce::String& format)
{
    // The fixed "an" suits both names passed in, "EXS" and "SFZ".
    return "NOTE: You are importing an " + format +
           " into Zentaro format. The errors above are most likely just Zentaro complaining that it can't "
           "find "
           "samples, but the conversion will still have taken place. To troubleshoot this, save the preset "
           "out to a "
           "file using the Developer Tools > Save Preset As... menu option, and look at the ztpreset in a "
           "text "
           "editor. Check to make sure that the paths look right in the <sample> tags.";
}
} // namespace

ZTSampleLoadingModal::ZTSampleLoadingModal (ZTAudioProcessor& processorToUse,
                                            ZTSampleLoadingStatus& statusToUse)
    : processor (processorToUse), fileManager (processorToUse.getFileManager ()), status (statusToUse),
      title ("title", loadingTitle)
{
    title.setStyle (ZTLabel::styleBold);
    title.setFontHeightOverride (20.0f);
    title.setJustificationType (juce::Justification::centred);
    title.setColour (juce::Label::textColourId, juce::Colour::fromFloatRGBA (0.1f, 0.1f, 0.1f, 0.9f));
    addAndMakeVisible (title);

    progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xffdddddd));
    progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff3a7bd5));
    addAndMakeVisible (progressBar);

    addAndMakeVisible (log);

    fileManager.addListener (this);
}

ZTSampleLoadingModal::~ZTSampleLoadingModal ()
{
    stopTimer ();
    fileManager.removeListener (this);
}

void ZTSampleLoadingModal::showForLoadBegin (const std::shared_ptr<ZTSampleLoadingModal>& dialog,
                                             ZTModalManager& manager, const juce::String& name)
{
    if (dialog == nullptr)
        return;
    ZTLog::getInstance ()->logInfo ("sampleLibraryLoadingBegins calls showModal on the ZTSampleLoadingModal");
    manager.showModal (dialog, width, height, true);
    dialog->sampleLibraryLoadingBegins (name);
    // Reads the first messages now instead of 500 ms later. They go into logText at once and reach
    // the view at the next tick.
    dialog->pollProgress ();
}

void ZTSampleLoadingModal::showAgain (const std::shared_ptr<ZTSampleLoadingModal>& dialog,
                                      ZTModalManager& manager, bool reset)
{
    if (dialog == nullptr)
        return;
    manager.showModal (dialog, width, height, true);
    // Without a reset the log, the title, the timer and the read position carry on untouched.
    if (!reset)
        return;
    dialog->sampleLibraryLoadingBegins ({});
    dialog->pollProgress ();
}

//==============================================================================
void ZTSampleLoadingModal::sampleLibraryLoadingBegins (const juce::String&)
{
    log.setVisible (true);
    // A click outside must not close the dialog during a load; endLoad allows it again.
    setDismissable (false);
    errorsEncountered = false;
    title.setText (loadingTitle, juce::dontSendNotification);

    // Every line of the current load is read again: the log starts afresh.
    readGeneration = 0;
    readEnd = 0;
    logText = headerText;
    showWholeLog ();

    shownProgress = status.getProgress ();
    startTimer (tickPeriodMs);
    loadInProgress = true;
}

void ZTSampleLoadingModal::sampleLibraryLoadingEnds ()
{
    // A tick may have ended the load already. Without this test the finishing lines would be added
    // twice.
    if (!loadInProgress)
        return;
    endLoad ();
}

// The flag drops first, so a call to sampleLibraryLoadingEnds from within these steps returns
// early. The messages are read before the finishing steps because errorsEncountered picks the
// title and decides whether the dialog closes.
void ZTSampleLoadingModal::endLoad ()
{
    loadInProgress = false;
    stopTimer ();
    pollProgress ();
    runFinishingSteps ();
    setDismissable (true);
    if (!errorsEncountered)
        closeThroughManager ();
}

void ZTSampleLoadingModal::runFinishingSteps ()
{
    progressBar.setVisible (true);
    // A poll stops at an empty line, so a second one can find more. With "A", "", "B" waiting, the
    // poll in endLoad takes "A" and the empty line, and this one takes "B".
    pollProgress ();
    appendLogLine (" ");

    if (errorsEncountered)
    {
        // A file refused before anything was converted leaves the loaded preset, and its marks,
        // as they were: the note about a conversion that took place would be wrong.
        if (status.getCode () != ZTSampleLoadingStatus::presetFileFailed)
            appendImportNote ();
        title.setText (errorsTitle, juce::dontSendNotification);
    }
    else
    {
        title.setText (completeTitle, juce::dontSendNotification);
    }

    appendLogLine (" ");
    shownProgress = status.getProgress ();
    // The timer has stopped, so no later tick would bring these last lines into the view.
    showNewLogLines ();
    resized ();
}

void ZTSampleLoadingModal::appendImportNote ()
{
    const auto imported = fileManager.wasLoadedFromExs () ? "EXS" : fileManager.wasLoadedFromSfz () ? "SFZ" : "";
    if (*imported == 0)
        return;
    appendLogLine (importNote (imported));
    if (const auto& leftOut = fileManager.getImportLeftOut (); leftOut.isNotEmpty ())
        appendLogLine (leftOut);
}

//==============================================================================
void ZTSampleLoadingModal::pollProgress ()
{
    auto unread = status.readMessagesSince (readGeneration, readEnd);
    // Generation 0 means that nothing was read since the reset, so the first poll does not count
    // as a restart.
    if (unread.generation != readGeneration && readGeneration != 0)
    {
        // The list was started afresh under a running load (the model's own errors are put back
        // in front of the samples' lines): what the log showed of it is read again.
        logText = headerText;
        showWholeLog ();
        // The error entries come again with the new list, and the loop below sets the flag anew
        // from them.
        errorsEncountered = false;
    }
    readGeneration = unread.generation;
    // Steps back to the position before the first entry returned. With end at 12 and 5 entries
    // this gives 7; if the third entry is empty the loop stops at 10, and the next poll starts
    // with the fourth.
    readEnd = unread.end - unread.entries.size ();

    for (const auto& entry : unread.entries)
    {
        // Counted before the test for an empty line, otherwise each poll would stop at that same
        // line again.
        ++readEnd;
        // An empty line ends what the loader has to say for now; the rest is read next time.
        if (entry.text.isEmpty ())
            break;
        appendLogLine (entry.text);
        if (entry.isError)
            errorsEncountered = true;
    }
}

void ZTSampleLoadingModal::appendLogLine (const juce::String& line)
{
    // During a load the log already holds headerText, so this branch serves lines added before one
    // has begun.
    if (logText.empty ())
    {
        // The first line of an empty log: the view starts from the text itself.
        logText.assign (line.toRawUTF8 (), line.getNumBytesAsUTF8 ());
        showWholeLog ();
        return;
    }
    logText += '\n';
    logText.append (line.toRawUTF8 (), line.getNumBytesAsUTF8 ());
    // The line must go into both stores, or the view would fall behind getLogText.
    linesForView.add (line);
}

void ZTSampleLoadingModal::tick ()
{
    pollProgress ();
    shownProgress = status.getProgress ();
    showNewLogLines ();

    if (loadInProgress && !fileManager.isSampleLoadRunning ())
    {
        // A completed load ends without a further line. A refused preset file also skips the
        // "stopped" line. In other cases the load was cut short and counts as an error, which
        // keeps the dialog open.
        if (!loadCompleted () && status.getCode () != ZTSampleLoadingStatus::presetFileFailed)
        {
            // Stopped or unloaded before its samples were in: not a clean load.
            pollProgress ();
            appendLogLine (stoppedText);
            errorsEncountered = true;
        }
        endLoad ();
    }
}

bool ZTSampleLoadingModal::loadCompleted () const
{
    // The code alone is not enough: the status must also report that no load is in progress.
    return status.getCode () == ZTSampleLoadingStatus::initialLoadComplete && !status.isLoadInProgress ();
}

//==============================================================================
void ZTSampleLoadingModal::showWholeLog ()
{
    log.setText (getLogText ());
    // The full text already contains the waiting lines, so keeping them would show them twice.
    linesForView.clearQuick ();
}

void ZTSampleLoadingModal::showNewLogLines ()
{
    // With nothing new, the view is not scrolled and stays where the user left it.
    if (linesForView.isEmpty ())
        return;
    // Only what is new goes in, at the end, so the newest lines are in view.
    log.appendLines (linesForView);
    linesForView.clearQuick ();
    log.scrollToEnd ();
}

void ZTSampleLoadingModal::paint (juce::Graphics& g)
{
    fillDialogFace (g, getLocalBounds ().toFloat (), juce::Colours::white.withAlpha (0.95f));
}

void ZTSampleLoadingModal::resized ()
{
    // At 400 x 290 the inset leaves 380 x 270. Title, bar and gaps take 80 of the height, and the
    // log gets the other 190.
    auto area = getLocalBounds ().reduced (10);
    title.setBounds (area.removeFromTop (20).reduced (51, 0));
    area.removeFromTop (10);
    area.removeFromTop (10);
    progressBar.setBounds (area.removeFromTop (30));
    area.removeFromTop (10);
    log.setBounds (area);
}
