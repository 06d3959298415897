// The load-time dialogs in the instrument's own window: the main screen's loading dialog follows
// a load of many zones, comes back with the whole load when the window is opened again while
// samples load, and a library of several presets opens its chooser on the window.
#include "app/ZTAudioProcessorEditor.h"
#include "dialogs/ZTChooserModals.h"
#include "dialogs/ZTLibraryBrowser.h"
#include "dialogs/ZTSampleLoadingModal.h"
#include "processor/ZTAudioProcessor.h"
#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestZones.h"
#include "ui/ZTUiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Fixture for tests that open, close and reopen the window over one processor. The processor
// belongs to the test and not to the window, so a load goes on while no window exists.
class LoadDialogsOfTheWindow : public ::testing::Test
{
protected:
    LoadDialogsOfTheWindow ()
    {
        // Has to come before openWindow, which needs the processor to make an editor of exactly
        // this class.
        ZTAudioProcessorEditor::registerAsProcessorEditor ();
        // Not a first start and a library folder chosen, so no first-run dialog covers the load's.
        processor->getUserSettings ()->setValue ("welcomeScreenAlreadyShown", true);
        const auto library = temp / "Library";
        library.createDirectory ();
        processor->getFileManager ().setSampleLibraryLocation (library.getFullPathName (), {});
    }

    void openWindow ()
    {
        editor.reset (dynamic_cast<ZTAudioProcessorEditor*> (processor->createEditorIfNeeded ()));
        // A failed ASSERT leaves this helper only, not the test that called it. The cast gives
        // null when the processor makes an editor of another class.
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<ZTUiTest::DesktopWindow> (*editor, juce::Point<int>{30, 30});
    }

    void closeWindow ()
    {
        // The desktop window was built around the editor, so it has to go first. Both must be gone
        // before the processor is destroyed.
        window.reset ();
        editor.reset ();
    }

    void TearDown () override { closeWindow (); }

    ZTFileManager& files () { return processor->getFileManager (); }
    ZTModalManager& overlay () { return editor->getModalManager (); }

    ZTSampleLoadingModal* shownLoadingDialog ()
    {
        // Searches the whole stack, because another modal may lie on top. A dialog on a hidden
        // overlay counts as not shown, so null means either no dialog or an invisible one.
        for (int i = 0; i < overlay ().getNumModals (); ++i)
            if (auto* dialog = dynamic_cast<ZTSampleLoadingModal*> (overlay ().getModal (i)))
                return overlay ().isVisible () ? dialog : nullptr;
        return nullptr;
    }

    bool loadPreset (const juce::File& preset)
    {
        // Success says that the opening was accepted, not that the samples are in: with a gated
        // sample this returns true while the reader is still held. Tests follow it with
        // waitForRest.
        return files ()
            .openFile (juce::URL (preset), false, false, ZTSampleLoadingStatus::contextUserAction)
            .success;
    }

    /** The load and its verification are over and the dialog (if shown) has come to rest. */
    bool waitForRest ()
    {
        return ZTRunMessageLoopUntil (
            [this]
            {
                // Everything is read afresh on each turn of the loop, since the dialog may close
                // itself between two turns. No dialog counts as at rest.
                auto& status = files ().getLoadingStatus ();
                auto* dialog = shownLoadingDialog ();
                return !files ().isSampleLoadRunning () && status.verified && !status.isVerificationDue () &&
                       (dialog == nullptr || !dialog->isLoading ());
            });
    }

    static int countLines (const juce::String& text, const juce::String& ending)
    {
        // Compares line ends, so "a.wav: OK" followed by "b.wav: ERROR" gives 1 for ": OK" and 1
        // for ": ERROR".
        int count = 0;
        for (const auto& line : juce::StringArray::fromLines (text))
            count += line.endsWith (ending) ? 1 : 0;
        return count;
    }

    // The order of these members matters: the temporary home stands before the processor is built
    // and goes after it, and the window is destroyed before the editor, the editor before the
    // processor.
    const ZTScopedTemporaryHome home;
    ZTScopedTempFolder temp;
    std::unique_ptr<ZTAudioProcessor> processor = std::make_unique<ZTAudioProcessor> ();
    std::unique_ptr<ZTAudioProcessorEditor> editor;
    std::unique_ptr<ZTUiTest::DesktopWindow> window;
};
} // namespace

TEST_F (LoadDialogsOfTheWindow, TheMainScreensDialogFollowsALoadAndStaysAfterErrors)
{
    openWindow ();
    const auto zones = ZTGeneratedZones::write (temp / "zones", 240, {3, 150}, {77});
    ASSERT_TRUE (loadPreset (zones.preset));
    // Asked for without running the message loop, so the dialog must already be up when openFile
    // returns.
    auto* dialog = shownLoadingDialog ();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getWidth (), 400);
    EXPECT_EQ (dialog->getHeight (), 290);

    ASSERT_TRUE (waitForRest ());
    // The same object must still be there: errors keep the dialog open instead of closing it.
    ASSERT_EQ (shownLoadingDialog (), dialog);
    EXPECT_EQ (dialog->getTitleText (), "ERRORS WERE ENCOUNTERED");
    // Three of the 240 zones are made to fail, numbers 3, 150 and 77, which leaves 237 good ones.
    EXPECT_EQ (countLines (dialog->getLogText (), ": OK"), 237);
    EXPECT_EQ (countLines (dialog->getLogText (), ": ERROR"), 3);
    ZTUiTest::DesktopWindow::pump (100);
    ZTUiTest::savePng (ZTUiTest::snapshot (*editor), "window-sample-loading-errors.png");

    // A clean load afterwards: the same dialog starts afresh and closes itself.
    const auto clean = ZTGeneratedZones::write (temp / "clean", 60);
    ASSERT_TRUE (loadPreset (clean.preset));
    EXPECT_EQ (dialog->getTitleText (), "LOADING");
    ASSERT_TRUE (waitForRest ());
    EXPECT_EQ (shownLoadingDialog (), nullptr);
    // The title is read from a dialog that is no longer shown, so the object has to outlive its
    // closing.
    EXPECT_EQ (dialog->getTitleText (), "LOADING COMPLETE");
}

TEST_F (LoadDialogsOfTheWindow, EveryCleanLoadClosesTheDialogWhateverCameBefore)
{
    // The first start's clean load closes the dialog; each later one, from the file browser as
    // from anywhere, must close it again.
    openWindow ();
    const auto first = ZTGeneratedZones::write (temp / "first", 8);
    ASSERT_TRUE (loadPreset (first.preset));
    auto* dialog = shownLoadingDialog ();
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (waitForRest ());
    EXPECT_EQ (shownLoadingDialog (), nullptr);

    struct Case
    {
        const char* name;
        bool fromFileBrowser;
    };
    const Case cases[] = {{"a second load", false}, {"a load from the file browser", true}, {"a third load", false}};
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A folder of its own for each case (next0, next1, next2) gives each preset its own URL,
        // by which the wait below tells the loads apart.
        const auto zones = ZTGeneratedZones::write (temp / ("next" + juce::String (index++)), 8);
        if (c.fromFileBrowser)
        {
            editor->setCurrentView (2, false);
            auto* browser = dynamic_cast<ZTLibraryBrowser*> (editor->getLibraryBrowser ());
            ASSERT_NE (browser, nullptr);
            ZTDatabase::PresetRow row;
            row.fileUrl = juce::URL (zones.preset);
            // Calls the browser's request directly in place of a double-click. Only the row's URL
            // is filled in.
            browser->presetLoadRequested (zones.preset.getFullPathName (), row);
            // The return to view 1 takes the library browser away, so the pointer is not used
            // after this.
            ASSERT_TRUE (ZTRunMessageLoopUntil ([this] { return editor->getCurrentView () == 1; }));
        }
        else
        {
            ASSERT_TRUE (loadPreset (zones.preset));
        }
        // Waits for the new URL first. The finished state of the load before would otherwise
        // satisfy waitForRest at once.
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return files ().getCurrentUrl () == juce::URL (zones.preset); }));
        ASSERT_TRUE (waitForRest ());
        EXPECT_EQ (dialog->getTitleText (), "LOADING COMPLETE");
        EXPECT_EQ (shownLoadingDialog (), nullptr);
        // Stricter than the line above, which a merely hidden overlay would also satisfy: the
        // dialog must have left the stack.
        EXPECT_EQ (overlay ().getNumModals (), 0);
    }
    ZTUiTest::DesktopWindow::pump (100);
    ZTUiTest::savePng (ZTUiTest::snapshot (*editor), "window-clean-loads-closed.png");
}

TEST_F (LoadDialogsOfTheWindow, AWindowOpenedAgainWhileSamplesLoadShowsTheWholeLoadSoFar)
{
    openWindow ();
    const auto zones = ZTGeneratedZones::write (temp / "held", 100);
    // Holds the reader at sample 50, so that samples 0 to 49 are done and the load stands still
    // while the window is exchanged.
    ZTSampleGate gate (zones.preset.getSiblingFile (zones.names[50]));
    ASSERT_TRUE (loadPreset (zones.preset));
    ASSERT_TRUE (gate.waitForReader ());
    ASSERT_TRUE (ZTRunMessageLoopUntil (
        [&]
        {
            auto* dialog = shownLoadingDialog ();
            return dialog != nullptr && dialog->getLogView ().getText ().contains (zones.names[49] + ": OK");
        }));

    closeWindow ();
    openWindow ();
    auto* dialog = shownLoadingDialog ();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTitleText (), "LOADING");
    EXPECT_FALSE (dialog->isDismissable ());
    // Exactly 50 lines, for samples 0 to 49: the new dialog also shows what was loaded before it
    // existed, and nothing twice.
    ASSERT_TRUE (
        ZTRunMessageLoopUntil ([&] { return countLines (dialog->getLogView ().getText (), ": OK") == 50; }));
    ZTUiTest::savePng (ZTUiTest::snapshot (*editor), "window-sample-loading-reopened.png");

    gate.release ();
    ASSERT_TRUE (waitForRest ());
    ASSERT_EQ (shownLoadingDialog (), dialog);
    EXPECT_EQ (dialog->getTitleText (), "ERRORS WERE ENCOUNTERED");
    // The held sample itself ends as an error, which leaves 99 of the 100.
    EXPECT_EQ (countLines (dialog->getLogText (), ": OK"), 99);
    EXPECT_TRUE (dialog->getLogText ().contains (zones.names[50] + ": ERROR"));
}

TEST_F (LoadDialogsOfTheWindow, ALibraryOfSeveralPresetsOpensItsChooserOnTheWindow)
{
    openWindow ();
    const auto bundle = temp / "Pads.ztbundle";
    for (const auto* name : {"Warm.ztpreset", "Bright.ztpreset"})
    {
        const auto zones = ZTGeneratedZones::write (bundle, 2);
        // Renamed before the next pass writes into the same bundle, so that both presets are there
        // at the end.
        ASSERT_TRUE (zones.preset.moveFileTo (bundle.getChildFile (name)));
    }

    ASSERT_TRUE (files ()
                     .openFile (juce::URL (bundle), false, false, ZTSampleLoadingStatus::contextUserAction)
                     .success);
    // The bundle's presets are found by a walk of its folders off the message thread.
    auto shownChooser = [this] { return dynamic_cast<ZTChooseLibraryPresetModal*> (overlay ().getTopModal ()); };
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return shownChooser () != nullptr; }));
    auto* chooser = shownChooser ();
    EXPECT_EQ (chooser->getTitle ().getText (), "CHOOSE PRESET");
    ZTUiTest::DesktopWindow::pump (100);
    ZTUiTest::savePng (ZTUiTest::snapshot (*editor), "window-choose-preset.png");

    auto& list = chooser->getList ();
    // Rows count from 0, so this is the second row. Warm was written first but is expected here,
    // after Bright: the list goes by name and not by order of creation.
    window->click (editor->getLocalArea (&list, list.getRowPosition (1, true)).getCentre ().toFloat ());
    ASSERT_TRUE (ZTRunMessageLoopUntil (
        [&] { return files ().getCurrentUrl () == juce::URL (bundle.getChildFile ("Warm.ztpreset")); }));
    ASSERT_TRUE (waitForRest ());
    // Looks at the whole stack, since a chooser left open could lie beneath another dialog.
    for (int i = 0; i < overlay ().getNumModals (); ++i)
        EXPECT_EQ (dynamic_cast<ZTChooseLibraryPresetModal*> (overlay ().getModal (i)), nullptr);
}
