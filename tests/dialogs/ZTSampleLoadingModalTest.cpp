#include "ZTLoadDialogsTestSupport.h"

using LoadDialogsInWindow = ZTLoadDialogsInWindow;

// Three hundred zones, seven of them missing or unreadable, and one that holds the load half
// way (a sample on a slow disk), so the picture in the middle is of a load that really runs.
TEST_F (LoadDialogsInWindow, ALoadWithBadZonesShowsEveryLineMovesTheBarAndStaysOpenAfterwards)
{
    constexpr int numZones = 300, heldZone = 150;
    const juce::Array<int> missing{17, 88, 203, 251, 299}, unreadable{42, 190};
    const auto zones = ZTGeneratedZones::write (temp / "zones", numZones, missing, unreadable);
    ZTSampleGate gate (zones.preset.getSiblingFile (zones.names[heldZone]));

    ASSERT_TRUE (loadPreset (zones.preset));
    ASSERT_TRUE (isShown (dialog ()));
    EXPECT_EQ (dialog ().getTitleText (), "LOADING");
    EXPECT_TRUE (dialog ().getLogView ().getText ().startsWith (ZTSampleLoadingModal::headerText));
    picture ("sample-loading-start.png");
    ASSERT_TRUE (gate.waitForReader ());

    // Half way: every zone before the held one has its line, and the bar, which glides to the
    // status it reads, comes to rest at the 147 zones loaded of 300.
    constexpr double heldProgress = 147.0 / numZones;
    ASSERT_TRUE (ZTRunMessageLoopUntil (
        [&] { return dialog ().getLogView ().getText ().contains (zones.names[heldZone - 1] + ": OK"); }));
    ASSERT_TRUE (ZTRunMessageLoopUntil (
        [&] { return std::abs (measuredProgress (ZTUiTest::snapshot (*editor)) - heldProgress) < 0.03; }));
    const auto midway = picture ("sample-loading-midway.png");
    EXPECT_NEAR (measuredProgress (midway), heldProgress, 0.04);
    const auto midwayLog = dialog ().getLogView ().getText ();
    EXPECT_TRUE (midwayLog.contains ("zone_0000.wav: OK"));
    EXPECT_TRUE (midwayLog.contains ("missing_0017.wav: ERROR"));
    EXPECT_TRUE (midwayLog.contains ("broken_0042.wav: ERROR"));
    EXPECT_FALSE (midwayLog.contains (zones.names[heldZone + 1]));
    EXPECT_EQ (dialog ().getTitleText (), "LOADING");

    // While it loads, a click outside closes nothing.
    clickOutside ();
    EXPECT_TRUE (isShown (dialog ()));

    gate.release ();
    ASSERT_TRUE (waitForRest ());
    const auto end = picture ("sample-loading-errors.png");
    EXPECT_EQ (dialog ().getTitleText (), "ERRORS WERE ENCOUNTERED");
    EXPECT_GT (measuredProgress (end), 0.95);
    EXPECT_TRUE (isShown (dialog ()));

    // One line per zone, in the preset's order, then the two closing lines.
    const auto log = dialog ().getLogView ().getText ();
    EXPECT_EQ (log, dialog ().getLogText ());
    EXPECT_EQ (countLines (log, ": OK"), numZones - missing.size () - unreadable.size () - 1);
    EXPECT_EQ (countLines (log, ": ERROR"), missing.size () + unreadable.size () + 1);
    int previous = -1;
    for (const auto& name : zones.names)
    {
        const auto at = log.indexOf (name + ": ");
        EXPECT_GT (at, previous) << name;
        previous = at;
    }
    EXPECT_TRUE (log.endsWith ("\n \n ")) << log.getLastCharacters (40);

    clickOutside ();
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return !isShown (dialog ()); }));
    EXPECT_FALSE (overlay ().isVisible ());
}

TEST_F (LoadDialogsInWindow, ACleanLoadClosesTheDialogByItself)
{
    const auto zones = ZTGeneratedZones::write (temp / "clean", 200);
    ASSERT_TRUE (loadPreset (zones.preset));
    ASSERT_TRUE (isShown (dialog ()));
    ASSERT_TRUE (waitForRest ());

    EXPECT_FALSE (isShown (dialog ()));
    EXPECT_EQ (overlay ().getNumModals (), 0);
    EXPECT_EQ (dialog ().getTitleText (), "LOADING COMPLETE");
    EXPECT_FALSE (dialog ().hasErrors ());
    EXPECT_EQ (countLines (dialog ().getLogText (), ": OK"), 200);

    // A picture of the window after the load: the overlay is gone, nothing dims the editor.
    const auto image = picture ("sample-loading-clean-closed.png");
    EXPECT_EQ (image.getPixelAt (400, 300), juce::Colour (0xff3c4650));
}

TEST_F (LoadDialogsInWindow, ALoadStoppedWhileShownEndsInErrorsAndTheNextLoadStartsAfresh)
{
    const auto zones = ZTGeneratedZones::write (temp / "stopped", 50);
    {
        ZTSampleGate gate (zones.preset.getSiblingFile (zones.names[5]));
        ASSERT_TRUE (loadUpTo (zones, gate, 5));

        // The held file stays held: the stop waits for it only briefly.
        files ().setSampleTaskTimeout (100);
        files ().stopSampleLoading (0);
        files ().setSampleTaskTimeout (ZTFileManager::loadStopTimeoutMs);
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return !dialog ().isLoading (); }));
        EXPECT_EQ (dialog ().getTitleText (), "ERRORS WERE ENCOUNTERED");
        EXPECT_TRUE (dialog ().getLogText ().contains (ZTSampleLoadingModal::stoppedText));
        EXPECT_TRUE (dialog ().isDismissable ());
        EXPECT_TRUE (isShown (dialog ()));
        picture ("sample-loading-stopped.png");
    }

    const auto next = ZTGeneratedZones::write (temp / "next", 20);
    ASSERT_TRUE (loadPreset (next.preset));
    EXPECT_EQ (dialog ().getTitleText (), "LOADING");
    EXPECT_FALSE (dialog ().isDismissable ());
    ASSERT_TRUE (waitForRest ());
    EXPECT_EQ (dialog ().getTitleText (), "LOADING COMPLETE");
    EXPECT_FALSE (isShown (dialog ()));
    const auto log = dialog ().getLogText ();
    EXPECT_TRUE (log.startsWith (ZTSampleLoadingModal::headerText));
    EXPECT_FALSE (log.contains (ZTSampleLoadingModal::stoppedText));
    EXPECT_EQ (countLines (log, ": OK"), 20);
}

// The window closed while its dialog follows a load, and opened again: the old dialog is gone
// with its window (nothing of the file manager points at it), the new window shows no dialog
// until the file manager asks for one, and that one shows the whole load.
TEST_F (LoadDialogsInWindow, AWindowClosedMidLoadAndOpenedAgainShowsTheWholeLoadWhenAsked)
{
    const auto zones = ZTGeneratedZones::write (temp / "reopen", 120);
    ZTSampleGate gate (zones.preset.getSiblingFile (zones.names[60]));
    ASSERT_TRUE (loadUpTo (zones, gate, 60));

    std::weak_ptr<ZTSampleLoadingModal> oldDialog = editor->loadingDialog;
    closeEditor ();
    EXPECT_TRUE (oldDialog.expired ());

    openEditor ();
    EXPECT_EQ (overlay ().getNumModals (), 0);
    ZTUiTest::DesktopWindow::pump (600); // a tick's time: nothing of the old dialog runs
    EXPECT_EQ (overlay ().getNumModals (), 0);

    gate.release ();
    ASSERT_TRUE (waitForRest ());
    ASSERT_TRUE (isShown (dialog ()));
    EXPECT_EQ (dialog ().getTitleText (), "ERRORS WERE ENCOUNTERED");
    const auto log = dialog ().getLogText ();
    EXPECT_TRUE (log.contains ("zone_0000.wav: OK")); // read by the old window's dialog first
    EXPECT_TRUE (log.contains (zones.names[60] + ": ERROR"));
    EXPECT_EQ (countLines (log, ": OK"), 119);
    picture ("sample-loading-after-reopen.png");

    // The file manager's notifications of the next load reach only the new dialog.
    const auto next = ZTGeneratedZones::write (temp / "after", 10);
    ASSERT_TRUE (loadPreset (next.preset));
    ASSERT_TRUE (waitForRest ());
    EXPECT_EQ (dialog ().getTitleText (), "LOADING COMPLETE");
}

TEST_F (LoadDialogsInWindow, TenThousandErrorLinesAllReachTheLogWithTheNewestInView)
{
    const auto zones = ZTGeneratedZones::write (temp / "many", 4);
    ZTSampleGate gate (zones.preset.getSiblingFile (zones.names[0]));
    ASSERT_TRUE (loadPreset (zones.preset));
    ASSERT_TRUE (gate.waitForReader ());

    constexpr int numErrors = 10000;
    for (int i = 0; i < numErrors; ++i)
    {
        files ().reportLoadingError ("Error number " + juce::String (i) + " of the loader.");
        if (i % 2500 == 0)
            dialog ().tick (); // the lines arrive over several ticks, as from a real loader
    }
    dialog ().tick ();

    auto& log = dialog ().getLogView ();
    EXPECT_EQ (log.getText (), dialog ().getLogText ());
    EXPECT_EQ (countLines (log.getText (), " of the loader."), numErrors);
    EXPECT_TRUE (log.isScrolledToEnd ());
    EXPECT_GE (log.getNumRows (), numErrors);
    EXPECT_TRUE (dialog ().hasErrors ());

    const auto image = picture ("sample-loading-ten-thousand-errors.png");
    // The log's view has moved to its end: its last line is drawn near the bottom.
    const auto logArea = editor->getLocalArea (&log, log.getLocalBounds ());
    const auto lowerHalf =
        image.getClippedImage (logArea.withTrimmedTop (logArea.getHeight () / 2).reduced (4));
    EXPECT_GT (ZTUiTest::inkPixelCount (lowerHalf, juce::Colour (0xfff4f4f4)), 50);

    gate.release ();
    ASSERT_TRUE (waitForRest ());
    EXPECT_EQ (dialog ().getTitleText (), "ERRORS WERE ENCOUNTERED");
}

TEST_F (LoadDialogsInWindow, AnEndNoticeWithoutABeginDoesNothing)
{
    dialog ().sampleLibraryLoadingEnds ();
    EXPECT_EQ (dialog ().getTitleText (), "LOADING");
    EXPECT_EQ (overlay ().getNumModals (), 0);
    EXPECT_TRUE (dialog ().getLogText ().isEmpty ());
}

TEST_F (LoadDialogsInWindow, AnImportWithErrorsEndsWithTheNoteForItsFormat)
{
    const auto folder = temp / "import";
    folder.createDirectory ();
    const auto sfz = folder.getChildFile ("Kit.sfz");
    sfz.replaceWithText ("<region> sample=gone.wav key=60\n<region> sample=lost.wav key=62\n");

    ASSERT_TRUE (files ().importSfzFile (juce::URL (sfz)).success);
    ASSERT_TRUE (waitForRest ());
    EXPECT_EQ (dialog ().getTitleText (), "ERRORS WERE ENCOUNTERED");
    const auto lines = juce::StringArray::fromLines (dialog ().getLogText ());
    ASSERT_GE (lines.size (), 3);
    EXPECT_EQ (lines[lines.size () - 1], " ");
    EXPECT_TRUE (lines[lines.size () - 2].startsWith ("NOTE: You are importing an SFZ into Zentaro format."));
    EXPECT_TRUE (lines[lines.size () - 2].endsWith (
        "Check to make sure that the paths look right in the <sample> tags."));
    EXPECT_EQ (lines[lines.size () - 3], " ");
    picture ("sample-loading-sfz-note.png");
}

// A sound file renamed .sfz, dropped on the window: the dialog opens on the reason, without the
// note about a conversion that never took place, and the preset that was playing stays.
TEST_F (LoadDialogsInWindow, AFileThatCannotBeImportedShowsWhyAndKeepsThePresetThatWasLoaded)
{
    const auto zones = ZTGeneratedZones::write (temp / "kept", 3);
    ASSERT_TRUE (loadPreset (zones.preset));
    ASSERT_TRUE (waitForRest ());
    const auto tree = processor->getPresetTree ().toXmlString ();

    const auto renamed = temp / "Drum Loop.sfz";
    ASSERT_TRUE (zones.preset.getSiblingFile (zones.names[0]).copyFileTo (renamed));
    EXPECT_FALSE (files ().openFile (juce::URL (renamed), false, false, ZTSampleLoadingStatus::contextUserAction).success);
    ASSERT_TRUE (waitForRest ());

    EXPECT_TRUE (isShown (dialog ()));
    EXPECT_EQ (dialog ().getTitleText (), "ERRORS WERE ENCOUNTERED");
    EXPECT_TRUE (dialog ().isDismissable ());
    const auto log = dialog ().getLogView ().getText ();
    EXPECT_TRUE (log.startsWith (ZTSampleLoadingModal::headerText));
    EXPECT_TRUE (log.endsWith ("\nThe SFZ file \"" + renamed.getFullPathName () +
                               "\" is not a text file. Nothing was imported; the loaded preset is kept.\n \n "))
        << log;
    EXPECT_FALSE (log.contains ("NOTE:"));
    EXPECT_EQ (processor->getPresetTree ().toXmlString (), tree);
    EXPECT_EQ (files ().getCurrentUrl (), juce::URL (zones.preset));
    picture ("sample-loading-import-refused.png");
}

TEST_F (LoadDialogsInWindow, TheImportNoteListsWhatTheImportLeftOut)
{
    const auto folder = temp / "import";
    folder.createDirectory ();
    const auto sfz = folder.getChildFile ("Pad.sfz");
    sfz.replaceWithText ("<curve> v000=0\n<region> sample=gone.wav key=60 cutoff=500 fil_type=lpf_2p\n"
                         "<region> sample=lost.wav key=62 cutoff=900\n");

    ASSERT_TRUE (files ().openFile (juce::URL (sfz), false, false, ZTSampleLoadingStatus::contextUserAction).success);
    ASSERT_TRUE (waitForRest ());
    EXPECT_EQ (dialog ().getTitleText (), "ERRORS WERE ENCOUNTERED");
    const auto lines = juce::StringArray::fromLines (dialog ().getLogView ().getText ());
    ASSERT_GE (lines.size (), 4);
    EXPECT_EQ (lines[lines.size () - 1], " ");
    EXPECT_EQ (lines[lines.size () - 2],
               "Left out of the import (not mapped to Zentaro): headers <curve> x1; opcodes cutoff x2, fil_type x1.");
    EXPECT_TRUE (lines[lines.size () - 3].startsWith ("NOTE: You are importing an SFZ into Zentaro format."));
    EXPECT_EQ (lines[lines.size () - 4], " ");
    picture ("sample-loading-sfz-left-out.png");
}

// The log's own text: lines joined as given, long ones wrapped to the width and again after a
// resize, the view at its end while it was there.
TEST (ZTLogView, LinesAddedBeforeTheFirstKeepTheEndInView)
{
    ZTLogView view;
    view.setSize (300, 120);
    juce::StringArray newest, older;
    for (int i = 0; i < 20; ++i)
        newest.add ("newer line " + juce::String (i));
    for (int i = 0; i < 100; ++i)
        older.add ("older line " + juce::String (i));
    older.set (50, ""); // an empty line stays a line
    older.set (60, "two\nlines");
    view.appendLines (newest);
    const auto before = ZTUiTest::snapshot (view);

    view.prependLines (older);
    EXPECT_EQ (view.getText (), older.joinIntoString ("\n") + "\n" + newest.joinIntoString ("\n"));
    EXPECT_EQ (view.getNumLines (), 121);
    EXPECT_TRUE (view.isScrolledToEnd ());

    // The same rows are drawn where they were: the end is still what is seen (only the scroll
    // bar's thumb, at the right edge, shrinks).
    const auto after = ZTUiTest::snapshot (view);
    int differing = 0;
    for (int y = 0; y < before.getHeight (); ++y)
        for (int x = 0; x < before.getWidth () - 14; ++x)
            differing += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
    EXPECT_GT (ZTUiTest::inkPixelCount (after, view.findColour (ZTLogView::backgroundColourId)), 100);
}

TEST (ZTLogView, KeepsTheTextWrapsItToTheWidthAndFollowsTheEnd)
{
    ZTLogView view;
    view.setSize (200, 100);
    view.setText ("first\n");
    view.appendText ("\nsecond");
    view.appendText (" and more");
    view.appendLines ({"third", "a line long enough to need more than one row at this width", "two\nlines"});
    EXPECT_EQ (view.getText (),
               "first\n\nsecond and more\nthird\na line long enough to need more than one row at "
               "this width\ntwo\nlines");
    EXPECT_EQ (view.getNumLines (), 7);
    const auto narrowRows = view.getNumRows ();
    EXPECT_GT (narrowRows, view.getNumLines ());
    EXPECT_TRUE (view.isScrolledToEnd ());

    view.setSize (2000, 100);
    EXPECT_EQ (view.getNumRows (), view.getNumLines ());
    view.setSize (200, 100);
    EXPECT_EQ (view.getNumRows (), narrowRows);

    // A word wider than the view is cut where it overflows; no text is lost.
    view.setText (juce::String::repeatedString ("x", 300));
    EXPECT_GT (view.getNumRows (), 1);
    EXPECT_EQ (view.getText ().length (), 300);

    view.setText ("one\ntwo");
    view.copyToClipboard ();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard (), "one\ntwo");
}
