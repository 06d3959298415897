// The preferences dialog in a real window over a real processor: each choice is read back from
// the settings file on disk and from the running processor, and a change of the engine's
// settings while a note sounds is measured in the rendered sound.
#include "dialogs/ZTSettingsTestSupport.h"

#include "dialogs/ZTPreferencesModal.h"
#include "dialogs/ZTSimpleMessageModal.h"
#include "files/ZTLibraryLocation.h"
#include "foundation/ZTFolders.h"
#include "foundation/ZTLog.h"
#include "support/ZTChooserTestSupport.h"

#include <thread>

namespace
{
using ZTSettingsTest::blockSize;
using ZTSettingsTest::sampleRate;

// Opens the dialog and reaches its controls by clicks and key presses, so the tests go through the
// same event handling as a user. `openPreferences ()` has to run first, because the accessors
// below dereference `dialog`.
class PreferencesInWindow : public ZTSettingsTest::SettingsScreenTest
{
public:
    void openPreferences ()
    {
        dialog =
            open<ZTPreferencesModal> (ZTPreferencesModal::defaultWidth, ZTPreferencesModal::defaultHeight);
    }

    ZTSettingsTabPanel& panel () { return dialog->getPreferencesPanel (); }

    // Expects the General page to be showing already and does not change tabs, unlike `engine ()`.
    // The page is looked up at each call because a tab change builds a new one, so a reference
    // kept across such a change would go stale.
    ZTGeneralPreferencesScreen& general ()
    {
        auto* page = dynamic_cast<ZTGeneralPreferencesScreen*> (panel ().getCurrentPage ());
        EXPECT_NE (page, nullptr);
        return *page;
    }

    // Clicks the Engine tab only when another page is showing, so repeated calls return the same
    // page with its unapplied changes. The reference is good until the page is left.
    ZTEnginePreferencesScreen& engine ()
    {
        if (panel ().getCurrentPageName () != "Engine")
            clickOn (*panel ().getTab ("Engine"));
        auto* page = dynamic_cast<ZTEnginePreferencesScreen*> (panel ().getCurrentPage ());
        EXPECT_NE (page, nullptr);
        return *page;
    }

    // Goes to the General tab so that the Engine page goes away, which is the moment its pending
    // changes are applied.
    void leaveEnginePage () { clickOn (*panel ().getTab ("General")); }

    /** Types into the location field as a user would, with the whole old text selected. */
    void typeLocation (const juce::String& text)
    {
        auto& editor = general ().getLocationEditor ();
        editor.selectAll ();
        // An empty text sends no characters that could replace the selection, so the old text is
        // deleted with backspace instead.
        if (text.isEmpty ())
            ZTUiTest::DesktopWindow::key (editor, juce::KeyPress::backspaceKey);
        ZTUiTest::DesktopWindow::type (editor, text);
        ZTUiTest::DesktopWindow::pump ();
    }

    // This share keeps the modal alive after the overlay has closed it, so a test can still query
    // it. Tests that depend on the dialog being destroyed call `reset ()` after closing it.
    std::shared_ptr<ZTPreferencesModal> dialog;
};
} // namespace

TEST_F (PreferencesInWindow, OpensOnTheGeneralPageInItsFrame)
{
    openPreferences ();
    // The dialog is centred in an 812 by 420 area: (812 - 650) / 2 = 81 from the left and (420 -
    // 260) / 2 = 80 from the top.
    EXPECT_EQ (dialog->getBounds (), juce::Rectangle<int> ((812 - 650) / 2, (420 - 260) / 2, 650, 260));
    EXPECT_EQ (panel ().getCurrentPageName (), "General");
    EXPECT_EQ (panel ().getNumTabs (), 2);
    EXPECT_TRUE (panel ().getTab ("General")->getToggleState ());
    EXPECT_EQ (panel ().getTab ("Engine")->getBounds (), juce::Rectangle<int> (0, 70, 70, 70));
    // The tabs take 70 pixels and the dividing strip 5, so the page starts at 75 and keeps 650 -
    // 75 = 575 of the width.
    EXPECT_EQ (general ().getBounds (), juce::Rectangle<int> (75, 0, 575, 260));
    EXPECT_EQ (dialog->getCloseButton ().getBounds (), juce::Rectangle<int> (650 - 28, 10, 18, 18));
    EXPECT_FALSE (general ().getSetButton ().isVisible ()) << "the field shows the stored folder";
    EXPECT_EQ (general ().getLocationEditor ().getText (),
               processor.getFileManager ().getSampleLibraryFolder ());

    const auto image = ZTUiTest::snapshot (parent);
    ZTUiTest::savePng (image, "preferences-general.png");
    ZTUiTest::saveScreen ("preferences-general-screen.png");
    // The dialog's grey face, the dividing line beside the tabs, and the tabs' white icons.
    const auto origin = dialog->getPosition ();
    EXPECT_LE (ZTUiTest::channelDistance (image.getPixelAt (origin.x + 300, origin.y + 250),
                                          juce::Colour (0xff555555)),
               12);
    // Equal red and blue stand for a neutral grey, and the line has to be brighter than the column
    // two pixels to its right, still inside the 5 pixel strip.
    EXPECT_EQ (image.getPixelAt (origin.x + 72, origin.y + 200).getRed (),
               image.getPixelAt (origin.x + 72, origin.y + 200).getBlue ());
    EXPECT_GT (image.getPixelAt (origin.x + 72, origin.y + 200).getBrightness (),
               image.getPixelAt (origin.x + 74, origin.y + 200).getBrightness ());
    // The clipped square is exactly the General tab. Its background colour is sampled near the
    // lower left corner, at (2, 60), and ink is whatever differs enough from it.
    const auto iconInk = ZTUiTest::inkBounds (image.getClippedImage ({origin.x, origin.y, 70, 70}),
                                              image.getPixelAt (origin.x + 2, origin.y + 60), 80);
    EXPECT_GT (iconInk.getHeight (), 20) << "the General tab shows its picture";

    // The close button takes the dialog down.
    clickOn (dialog->getCloseButton ());
    EXPECT_EQ (parent.overlay.getNumModals (), 0);
    EXPECT_TRUE (dialog->isClosed ());
}

TEST_F (PreferencesInWindow, TypedLocationIsStoredAsTypedOnlyWhenItIsAFolder)
{
    const auto libraries = home.getTemporaryFolder ().getChildFile ("Libraries");
    ASSERT_TRUE (libraries.createDirectory ());
    // This folder lies under the profile folder, so the case typed with the %USERPROFILE% token
    // has a real folder to resolve to.
    const auto profileLibraries =
        juce::File (ZTLibraryLocation::getProfileFolder ()).getChildFile ("Profile Libraries");
    ASSERT_TRUE (profileLibraries.createDirectory ());
    // An existing path that is a plain file shows that existence alone is not enough to be
    // accepted.
    const auto aFile = home.getTemporaryFolder ().getChildFile ("not-a-folder.txt");
    ASSERT_TRUE (aFile.replaceWithText ("x"));
    openPreferences ();
    const auto original = general ().getLocationEditor ().getText ();

    // Typing shows "Set" and makes room for it; typing the stored text back hides it again.
    const auto browseBefore = general ().getBrowseButton ().getBounds ();
    const auto editorWidthBefore = general ().getLocationEditor ().getWidth ();
    typeLocation ("/somewhere");
    EXPECT_TRUE (general ().getSetButton ().isVisible ());
    EXPECT_LE (general ().getLocationEditor ().getRight (), general ().getSetButton ().getX ());
    EXPECT_LE (general ().getSetButton ().getRight (), general ().getBrowseButton ().getX ());
    // The editor gives up 40 pixels for the "Set" button while "Browse" stays where it was, so the
    // room comes from the text field alone.
    EXPECT_EQ (general ().getLocationEditor ().getWidth (), editorWidthBefore - 40);
    EXPECT_EQ (general ().getBrowseButton ().getBounds (), browseBefore);
    typeLocation (original);
    EXPECT_FALSE (general ().getSetButton ().isVisible ());

    // `folder` is the resolved path expected from the processor. It is read for accepted cases
    // only, which is why the refused ones leave it empty.
    struct Case
    {
        juce::String typed;
        bool accepted;
        juce::String folder;
    };
    // The loop picks out cases by their position: the first one is photographed and the fourth is
    // confirmed with the "Set" button. Reordering the rows or inserting one moves those choices to
    // other cases.
    const Case cases[] = {
        {"/no/such/folder", false, {}},
        {aFile.getFullPathName (), false, {}},
        {"", false, {}},
        {libraries.getFullPathName (), true, libraries.getFullPathName ()},
        {"%USERPROFILE%/Profile Libraries", true, profileLibraries.getFullPathName ()},
    };
    for (const auto& c : cases)
    {
        // State is taken afresh for each case, since an accepted folder becomes the starting point
        // of the case after it. A refused entry has to leave all three values as they were.
        const auto storedBefore = onDisk (ZTLibraryLocation::directoryKey);
        const auto folderBefore = processor.getFileManager ().getSampleLibraryFolder ();
        const auto textBefore = general ().getLocationEditor ().getText ();
        typeLocation (c.typed);
        // Compares addresses, so `c` must stay a reference into `cases`; a copy would never match
        // and the "Set" button would go untested.
        const bool byReturn = &c != &cases[3];
        if (byReturn)
            ZTUiTest::DesktopWindow::key (general ().getLocationEditor (), juce::KeyPress::returnKey);
        else
            clickOn (general ().getSetButton ());
        ZTUiTest::DesktopWindow::pump (60);

        if (c.accepted)
        {
            // One modal means the preferences dialog alone, so no message was raised.
            EXPECT_EQ (parent.overlay.getNumModals (), 1) << c.typed;
            EXPECT_EQ (onDisk (ZTLibraryLocation::directoryKey), c.typed)
                << "stored as typed, the token kept";
            // For the token case the two values differ: the file and the field keep
            // "%USERPROFILE%/Profile Libraries", while the processor gets the full path of the
            // folder.
            EXPECT_EQ (processor.getFileManager ().getSampleLibraryFolder (), c.folder) << c.typed;
            EXPECT_EQ (general ().getLocationEditor ().getText (), c.typed);
            EXPECT_FALSE (general ().getSetButton ().isVisible ()) << c.typed;
            continue;
        }
        // Two modals are the preferences dialog and the message above it. The assertions end the
        // test here, before `message` is used, if the message did not appear.
        ASSERT_EQ (parent.overlay.getNumModals (), 2) << c.typed;
        auto* message = dynamic_cast<ZTSimpleMessageModal*> (parent.overlay.getTopModal ());
        ASSERT_NE (message, nullptr);
        EXPECT_EQ (message->getMessageLabel ().getText (), ZTGeneralPreferencesScreen::missingFolderMessage);
        if (&c == &cases[0])
            ZTUiTest::savePng (ZTUiTest::snapshot (parent), "preferences-missing-folder.png");
        EXPECT_EQ (onDisk (ZTLibraryLocation::directoryKey), storedBefore) << c.typed;
        EXPECT_EQ (processor.getFileManager ().getSampleLibraryFolder (), folderBefore) << c.typed;
        EXPECT_EQ (general ().getLocationEditor ().getText (), textBefore) << c.typed;
        EXPECT_FALSE (general ().getSetButton ().isVisible ()) << "the previous text is back";
        // Takes only the message down, so the next case again starts with the preferences dialog
        // on top and the modal counts hold.
        parent.overlay.closeModal (message);
    }
}

TEST_F (PreferencesInWindow, BrowseAndUseDefaultStoreTheFolderAndItsAddress)
{
    const auto chosen = home.getTemporaryFolder ().getChildFile ("Chosen Libraries");
    ASSERT_TRUE (chosen.createDirectory ());
    openPreferences ();
    ZTAnsweringChooser chooser;
    auto& answer = chooser.answer;

    // Cancelled: nothing changes.
    const auto folderBefore = processor.getFileManager ().getSampleLibraryFolder ();
    clickOn (general ().getBrowseButton ());
    ASSERT_EQ (chooser.requests.size (), 1u);
    EXPECT_EQ (chooser.requests[0].kind, ZTNativeChooser::Kind::openFolder);
    EXPECT_EQ (chooser.requests[0].title, "Select your sample library location...");
    EXPECT_EQ (processor.getFileManager ().getSampleLibraryFolder (), folderBefore);
    // "absent" is what `onDisk` reports for a key that was never written, so neither opening the
    // dialog nor cancelling the chooser stores a default.
    EXPECT_EQ (onDisk (ZTLibraryLocation::directoryKey), "absent");

    struct Case
    {
        // A pointer to the page's getter rather than to a button, so the button is fetched from
        // the current page at the time of the click.
        juce::TextButton& (ZTGeneralPreferencesScreen::*button) ();
        juce::File folder;
    };
    const Case cases[] = {{&ZTGeneralPreferencesScreen::getBrowseButton, chosen},
                          {&ZTGeneralPreferencesScreen::getUseDefaultButton,
                           getAppDataFolder ().getChildFile ("Sample Libraries")}};
    for (const auto& c : cases)
    {
        answer = c.folder;
        clickOn ((general ().*c.button) ());
        EXPECT_EQ (onDisk (ZTLibraryLocation::directoryKey), c.folder.getFullPathName ());
        // The address is parsed back into a file instead of being compared as text, so the check
        // does not depend on how characters such as the space in "Chosen Libraries" are encoded.
        EXPECT_EQ (juce::URL (onDisk (ZTLibraryLocation::urlKey)).getLocalFile (), c.folder);
        EXPECT_EQ (processor.getFileManager ().getSampleLibraryFolder (), c.folder.getFullPathName ());
        EXPECT_EQ (general ().getLocationEditor ().getText (), c.folder.getFullPathName ());
        EXPECT_FALSE (general ().getSetButton ().isVisible ());
    }
}

// Here the chooser is a separate process, so its answer arrives later through the message loop.
// Each case waits for the process to start, uses the window meanwhile, and then answers, cancels
// or closes the dialog.
TEST_F (PreferencesInWindow, BrowseRunsTheDesktopsChooserWhileTheWindowRunsOnAndAClosedDialogHearsNothing)
{
    ZTStandInDesktopChooser desktop (home.getTemporaryFolder ());
    const auto chosen = home.getTemporaryFolder ().getChildFile ("Chosen Libraries");
    ASSERT_TRUE (chosen.createDirectory ());
    constexpr int hung = 120000;

    struct Case
    {
        const char* name;
        bool closeTheDialogFirst;
        bool cancel;
    };
    // "answered" comes last because it changes the stored folder to `chosen`. Were it to run
    // before "closed while choosing", the folder would already equal `chosen` and a late answer to
    // the closed dialog would go unnoticed.
    const Case cases[] = {{"cancelled", false, true}, {"closed while choosing", true, false}, {"answered", false, false}};
    for (const auto& c : cases)
    {
        desktop.reset ();
        openPreferences ();
        const auto folderBefore = processor.getFileManager ().getSampleLibraryFolder ();
        const auto keyboardBefore = general ().getKeyboardToggle ().getToggleState ();

        clickOn (general ().getBrowseButton ());
        // The arguments can be read only once the process has started, so this wait has to come
        // first.
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return desktop.hasStarted (); }, hung)) << c.name;
        const auto arguments = desktop.getArguments ();
        EXPECT_TRUE (arguments.contains ("--directory")) << c.name;
        EXPECT_TRUE (arguments.contains ("--title=Select your sample library location...")) << c.name;

        // The window goes on handling the user's clicks while the chooser is open.
        clickOn (general ().getKeyboardToggle ());
        EXPECT_NE (general ().getKeyboardToggle ().getToggleState (), keyboardBefore) << c.name;
        // The second click puts the setting back, so each case starts with the same keyboard
        // state.
        clickOn (general ().getKeyboardToggle ());

        if (c.closeTheDialogFirst)
        {
            window->click ({5.0f, 5.0f}); // on the dimmed overlay, outside the dialog
            ZTUiTest::DesktopWindow::pump ();
            ASSERT_EQ (parent.overlay.getNumModals (), 0) << c.name;
            // The overlay has let go of the dialog, and dropping the fixture's share lets it be
            // destroyed. The chooser's process is expected to end as a result.
            dialog.reset ();
            EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return !desktop.isRunning (); }, hung))
                << c.name << ": the chooser goes with its dialog";
            // Its process ended unanswered; nothing is left to answer into the freed dialog.
            desktop.release (chosen);
            ZTUiTest::DesktopWindow::pump ();
            EXPECT_EQ (processor.getFileManager ().getSampleLibraryFolder (), folderBefore) << c.name;
            continue;
        }

        desktop.release (c.cancel ? juce::File () : chosen);
        // The answer has been taken in once the page stops browsing; reading the folder or the
        // field sooner could still show the old value.
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return !general ().isBrowsing (); }, hung)) << c.name;
        const auto expected = c.cancel ? folderBefore : chosen.getFullPathName ();
        EXPECT_EQ (processor.getFileManager ().getSampleLibraryFolder (), expected) << c.name;
        EXPECT_EQ (general ().getLocationEditor ().getText (), expected) << c.name;
        // Clears the overlay because the next case opens a dialog of its own.
        parent.overlay.closeAll ();
    }
}

TEST_F (PreferencesInWindow, TogglesAreSavedAtOnceAndActOnTheRunningProcessor)
{
    loadSinePreset ();
    std::vector<bool> keyboardFlags;
    // Takes the place of an open editor and records each value it is told, so the test can see
    // that one click gives exactly one notification.
    processor.getProgramSettings ().onOnscreenKeyboardFlagChanged = [&] (bool follows)
    { keyboardFlags.push_back (follows); };
    openPreferences ();
    juce::File revealed;
    // Replaces the page's action with one that records the folder, so no file manager opens. It
    // belongs to this page object, so the log folder button has to be clicked before the tabs are
    // changed and the page is built again.
    general ().revealFolder = [&] (const juce::File& f) { revealed = f; };

    // Factory states as shown.
    EXPECT_TRUE (general ().getKeyboardToggle ().getToggleState ());
    EXPECT_FALSE (general ().getLoggingToggle ().getToggleState ());
    EXPECT_FALSE (general ().getMidiOutputToggle ().getToggleState ());

    clickOn (general ().getKeyboardToggle ());
    EXPECT_EQ (onDisk ("onscreenKeyboardShouldRespondToComputerKeyboard"), "0");
    EXPECT_EQ (keyboardFlags, std::vector<bool> ({false})) << "an open editor hears the change";

    auto& log = *ZTLog::getInstance ();
    // Written while the minimum level is still above information, so it must not reach the file.
    // The same kind of line is logged after the switch to show the difference.
    log.logInfo ("information before the switch");
    clickOn (general ().getLoggingToggle ());
    EXPECT_EQ (onDisk ("detailedLoggingEnabled"), "1");
    EXPECT_EQ (log.getMinimumLevel (), ZTLog::levelInfo);
    log.logInfo ("information after the switch");
    EXPECT_FALSE (log.getLogFileText ().contains ("information before the switch"));
    EXPECT_TRUE (log.getLogFileText ().contains ("information after the switch")) << "from the next line on";
    clickOn (general ().getLoggingToggle ());
    EXPECT_EQ (onDisk ("detailedLoggingEnabled"), "0");
    EXPECT_EQ (ZTLog::getInstance ()->getMinimumLevel (), ZTLog::levelWarning);

    // MIDI output: the block's events leave the processor only while it is on.
    const auto midiLeft = [this]
    {
        juce::AudioBuffer<float> block (2, blockSize);
        auto midi = events ({juce::MidiMessage::controllerEvent (1, 20, 64)});
        processor.processBlock (block, midi);
        return midi.getNumEvents ();
    };
    EXPECT_EQ (midiLeft (), 0);
    clickOn (general ().getMidiOutputToggle ());
    EXPECT_EQ (onDisk ("midiOutputEnabled"), "1");
    EXPECT_GT (midiLeft (), 0);

    clickOn (general ().getOpenLogFolderButton ());
    EXPECT_EQ (revealed, ZTLog::getInstance ()->getLogFolder ());

    // A page built again shows what was stored.
    clickOn (*panel ().getTab ("Engine"));
    clickOn (*panel ().getTab ("General"));
    EXPECT_FALSE (general ().getKeyboardToggle ().getToggleState ());
    EXPECT_TRUE (general ().getMidiOutputToggle ().getToggleState ());
    ZTUiTest::savePng (ZTUiTest::snapshot (parent), "preferences-general-changed.png");
}

// The number of buffer rebuilds serves as the evidence of applying: it must stand still while
// controls are changed and rise by one when the page goes.
TEST_F (PreferencesInWindow, EnginePageEnablesByModeAndAppliesOnlyWhenItGoes)
{
    openPreferences ();
    const auto rebuildsBefore = processor.getEngineSettings ().getNumBufferRebuilds ();

    // Shown as the engine runs: automatic mode, disk streaming, the automatic sizes.
    auto* page = &engine ();
    EXPECT_TRUE (page->getAutoToggle ().getToggleState ());
    EXPECT_TRUE (page->getDiskStreamingToggle ().getToggleState ());
    EXPECT_DOUBLE_EQ (page->getReadSlider ().getValue (),
                      processor.getEngineSettings ().getReadBufferSize ());
    EXPECT_DOUBLE_EQ (page->getMaxVoicesSlider ().getValue (), 100.0);
    EXPECT_TRUE (page->getMemoryUsageText ().getText ().endsWith (" MB"));
    ZTUiTest::savePng (ZTUiTest::snapshot (parent), "preferences-engine.png");
    ZTUiTest::saveScreen ("preferences-engine-screen.png");

    // Looked at and left: nothing is applied.
    leaveEnginePage ();
    EXPECT_EQ (processor.getEngineSettings ().getNumBufferRebuilds (), rebuildsBefore);
    EXPECT_EQ (onDisk ("maxVoices"), "absent");

    // `modes` is the expected enabled state of the RAM and Disk Streaming toggles, `buffers` that
    // of the preload and read sliders.
    struct Enabled
    {
        const char* clicks; // toggles clicked in order: a Auto, r RAM, d Disk Streaming
        bool modes, buffers;
    };
    // The rows build on each other, each starting from the state the one before left. Automatic
    // mode locks everything; "a" goes to manual with disk streaming and frees all; "r" locks the
    // buffer sliders, "d" frees them, and the last "a" returns to automatic.
    const Enabled states[] = {
        {"", false, false}, {"a", true, true}, {"r", true, false}, {"d", true, true}, {"a", false, false}};
    page = &engine ();
    for (const auto& state : states)
    {
        for (auto c : juce::String (state.clicks))
            clickOn (c == 'a'   ? page->getAutoToggle ()
                     : c == 'r' ? page->getRamToggle ()
                                : page->getDiskStreamingToggle ());
        EXPECT_EQ (page->getRamToggle ().isEnabled (), state.modes) << state.clicks;
        EXPECT_EQ (page->getDiskStreamingToggle ().isEnabled (), state.modes) << state.clicks;
        EXPECT_EQ (page->getPreloadSlider ().isEnabled (), state.buffers) << state.clicks;
        EXPECT_EQ (page->getReadSlider ().isEnabled (), state.buffers) << state.clicks;
    }
    clickOn (page->getAutoToggle ()); // manual again, disk streaming chosen

    // Values beyond the sliders' ends, typed, are held at the ends.
    typeIntoSlider (page->getMaxVoicesSlider (), "9999");
    typeIntoSlider (page->getReadSlider (), "8192");
    typeIntoSlider (page->getPreloadSlider (), "-5");
    EXPECT_DOUBLE_EQ (page->getMaxVoicesSlider ().getValue (), 500.0);
    EXPECT_DOUBLE_EQ (page->getPreloadSlider ().getValue (), 4096.0);
    clickOn (page->getEffectsToggle ());
    ZTUiTest::savePng (ZTUiTest::snapshot (parent), "preferences-engine-manual.png");

    // The tab already shown keeps the page and what it holds.
    clickOn (*panel ().getTab ("Engine"));
    // The same pointer shows that the page was not rebuilt, which would have thrown the pending
    // changes away.
    EXPECT_EQ (panel ().getCurrentPage (), page);
    EXPECT_TRUE (page->hasPendingChanges ());
    EXPECT_EQ (processor.getEngineSettings ().getNumBufferRebuilds (), rebuildsBefore);

    // Closing the dialog applies everything once.
    clickOn (dialog->getCloseButton ());
    // Releases the fixture's share so that the dialog and its page can go before the results are
    // read.
    dialog.reset ();
    // Several controls were changed, yet a single rebuild is expected, so the changes must reach
    // the engine together and not one by one.
    EXPECT_EQ (processor.getEngineSettings ().getNumBufferRebuilds (), rebuildsBefore + 1);
    const std::pair<const char*, const char*> stored[] = {
        {"maxVoices", "500"},
        {"sampleEngineAutoMode", "0"},
        {"sampleEngineMode", "2"},
        {"diskStreamingReadBufferSize", "8192"},
        {"diskStreamingPreloadBufferSize", "4096"},
        {"disableEffectsWhenNotInUse", "1"},
    };
    for (const auto& [key, value] : stored)
        EXPECT_EQ (onDisk (key), value) << key;
    // Checks the running engine as well as the file, since either could be updated without the
    // other.
    auto& running = processor.getEngineSettings ();
    EXPECT_EQ (running.getMaxVoices (), 500);
    EXPECT_FALSE (running.isAutoMode ());
    EXPECT_EQ (running.getEngineMode (), 2);
    EXPECT_EQ (running.getReadBufferSize (), 8192);
    EXPECT_EQ (running.getPreloadBufferSize (), 4096);
    EXPECT_TRUE (running.getDisableEffectsWhenNotInUse ());
}

namespace
{
/** An audio thread that renders blocks at about the pace of a sound card into one long
    recording, while the test changes settings on the message thread. */
class AudioThread
{
public:
    // Fixes the size of the recording, and `run ()` stops at this count so it cannot write past
    // the end. A case asks for 4 + 5 * 30 = 154 blocks, which leaves plenty for those that pass
    // while clicks are handled.
    static constexpr int maximumBlocks = 1500;

    explicit AudioThread (ZTAudioProcessor& p) : processor (p), heard (1, maximumBlocks * blockSize)
    {
        // A new `AudioBuffer` has undefined contents, so it is cleared before the thread starts to
        // write into it.
        heard.clear ();
        thread = std::thread ([this] { run (); });
    }

    // An assertion that fails returns from the test early, and destroying a `std::thread` that is
    // still joinable ends the program, so the join must happen here too.
    ~AudioThread () { stop (); }

    // May be called more than once: after the first join the thread is no longer joinable. Once it
    // returns, the recording is complete and can be read without a race.
    void stop ()
    {
        running = false;
        if (thread.joinable ())
            thread.join ();
    }

    int blocksRendered () const { return rendered.load (); }

    /** Lets the message loop run until `count` more blocks were heard. */
    bool waitForBlocks (int count)
    {
        // Counts from the present moment, so with 34 blocks rendered a request for 30 waits until
        // 64.
        const auto target = rendered.load () + count;
        return ZTRunMessageLoopUntil ([this, target] { return rendered.load () >= target; });
    }

    // To be read after `stop ()`, as the audio thread writes to this buffer without a lock.
    const juce::AudioBuffer<float>& recording () const { return heard; }

private:
    void run ()
    {
        juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels (), blockSize);
        while (running && rendered < maximumBlocks)
        {
            // The MIDI buffer is empty for every block; the notes reach the processor through its
            // keyboard state, which the test plays from the message thread.
            juce::MidiBuffer midi;
            processor.processBlock (block, midi);
            heard.copyFrom (0, rendered * blockSize, block, 0, 0, blockSize);
            // Counted only after the copy, so each block below `rendered` is wholly in the
            // recording.
            ++rendered;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    ZTAudioProcessor& processor;
    juce::AudioBuffer<float> heard;
    std::atomic<int> rendered{0};
    std::atomic<bool> running{true};
    std::thread thread;
};

/** The places where the sound jumps further from one sample to the next than a sine of that
    amplitude and frequency can: clicks. */
std::vector<int> findJumps (const juce::AudioBuffer<float>& sound, int start, int end, float amplitude,
                            double frequency)
{
    // A sine of amplitude A moves by at most A * 2 * pi * f / rate per sample, and 1.25 leaves a
    // margin. For example, amplitude 0.5 at 441 Hz and a rate of 44100 gives 0.5 * 0.0628 * 1.25,
    // about 0.039.
    const auto largestStep =
        amplitude * (float)(juce::MathConstants<double>::twoPi * frequency / sampleRate) * 1.25f;
    std::vector<int> jumps;
    const auto* x = sound.getReadPointer (0);
    // Starts at 1 at the earliest because each sample is compared with the one before it. The
    // index kept is that of the later sample, and `end` is excluded.
    for (int i = juce::jmax (1, start); i < end; ++i)
        if (std::abs (x[i] - x[i - 1]) > largestStep)
            jumps.push_back (i);
    return jumps;
}

// Largest absolute sample value from `start` up to but not including `end`, in the recording's
// single channel.
float peakOf (const juce::AudioBuffer<float>& sound, int start, int end)
{
    return sound.getMagnitude (0, start, end - start);
}
} // namespace

// Each case plays a note, changes a setting while it sounds, releases it and plays a second note.
// Block counts taken along the way mark the phases, and the sound is judged only after the audio
// thread has stopped.
TEST_F (PreferencesInWindow, EngineChangesWhileANoteSoundsLeaveNoClickButTheCutAndNoHungNote)
{
    struct Case
    {
        const char* what;
        std::function<void (ZTEnginePreferencesScreen&)> change;
        bool cutsTheNote; // the engine turns every voice off at once for these
    };
    // All cases share one processor and run in this order: the voice limit is lowered in the
    // manual mode that the second case left, and the last case clicks Auto to come back from
    // there.
    const Case cases[] = {
        {"effects switch only", [this] (auto& page) { clickOn (page.getEffectsToggle ()); }, false},
        {"manual mode in memory",
         [this] (auto& page)
         {
             clickOn (page.getAutoToggle ());
             clickOn (page.getRamToggle ());
         },
         true},
        {"fewer voices", [this] (auto& page) { typeIntoSlider (page.getMaxVoicesSlider (), "40"); }, true},
        {"automatic mode again", [this] (auto& page) { clickOn (page.getAutoToggle ()); }, true},
    };

    loadSinePreset ();
    openPreferences ();
    auto& keyboard = processor.getKeyboardState ();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& page = engine ();
        // A new recording for each case, starting at block 0. Its scope ends with the case, so two
        // threads never render through the processor at the same time.
        AudioThread audio (processor);
        ASSERT_TRUE (audio.waitForBlocks (4));
        // Read before the key goes down, so the note starts in this block or a later one and never
        // before it.
        const auto noteOn = audio.blocksRendered ();
        keyboard.noteOn (1, 60, 1.0f);
        ASSERT_TRUE (audio.waitForBlocks (30));

        // The count is read before the first click: a click applies its change at once, and on a
        // loaded machine blocks go on rendering while the click's events are handled.
        const auto changeStarted = audio.blocksRendered ();
        c.change (page);
        leaveEnginePage (); // the page applies as it goes
        // The extra one covers a block that was already being rendered when the page went. With 70
        // blocks counted this is 71, the change window runs through block 71, and the sound from
        // block 72 on must be entirely the new state.
        const auto changeApplied = audio.blocksRendered () + 1;
        ASSERT_TRUE (audio.waitForBlocks (30));

        const auto firstOff = audio.blocksRendered ();
        keyboard.noteOff (1, 60, 0.0f);
        ASSERT_TRUE (audio.waitForBlocks (30));
        const auto secondOn = audio.blocksRendered ();
        keyboard.noteOn (1, 60, 1.0f);
        ASSERT_TRUE (audio.waitForBlocks (30));
        const auto secondOff = audio.blocksRendered ();
        keyboard.noteOff (1, 60, 0.0f);
        ASSERT_TRUE (audio.waitForBlocks (30));
        audio.stop ();
        const auto end = audio.blocksRendered ();
        const auto& sound = audio.recording ();

        // The note's level, once it has begun, is the yardstick of a click.
        const auto level = peakOf (sound, (noteOn + 4) * blockSize, changeStarted * blockSize);
        // Guards the checks below, which compare against this level and would mean nothing if the
        // note had been silent.
        ASSERT_GT (level, 0.05f);
        const auto jumps = findJumps (sound, 0, end * blockSize, level, 441.0);
        // Counts jumps from the start of block `from` up to the start of block `to`, so
        // neighbouring ranges do not count a jump twice.
        const auto cutsAt = [&] (int from, int to)
        {
            return std::count_if (jumps.begin (), jumps.end (),
                                  [&] (int i) { return i >= from * blockSize && i < to * blockSize; });
        };
        EXPECT_EQ (cutsAt (0, changeStarted), 0) << "the note is clean before the change";
        // A cut from a sounding sample to zero is one jump, but one that falls near a zero
        // crossing is too small to be counted. That is why the limit is "at most one" and not
        // "exactly one".
        EXPECT_LE (cutsAt (changeStarted, changeApplied + 1), c.cutsTheNote ? 1 : 0)
            << "at most the engine's own cut";
        EXPECT_EQ (cutsAt (changeApplied + 1, end), 0) << "no click after the change";

        // The held note either still sounds or was cut; after its note-off, silence.
        const auto afterChange = peakOf (sound, (changeApplied + 1) * blockSize, firstOff * blockSize);
        if (c.cutsTheNote)
            EXPECT_LT (afterChange, 1.0e-6f);
        else
            EXPECT_NEAR (afterChange, level, level * 0.05f) << "the note goes on";
        // Eight blocks are allowed for the release to fade before silence is required.
        EXPECT_LT (peakOf (sound, (firstOff + 8) * blockSize, secondOn * blockSize), 1.0e-6f)
            << "no hung note";

        // A new note plays at its pitch and level, and stops.
        const auto second = (secondOn + 4) * blockSize;
        EXPECT_NEAR (peakOf (sound, second, secondOff * blockSize), level, level * 0.05f);
        // The span starts four blocks into the note and ends one block short of `secondOff`. With
        // the note on at 100 and off at 130 it covers the 25 blocks 104 to 128, so neither onset
        // nor release disturbs the count.
        EXPECT_NEAR (ZTTestSignals::zeroCrossingFrequency (
                         sound, 0, second, (secondOff - secondOn - 5) * blockSize, sampleRate),
                     441.0, 3.0);
        EXPECT_LT (peakOf (sound, (secondOff + 8) * blockSize, end * blockSize), 1.0e-6f) << "no hung note";
        // Silence alone could hide a voice that still runs without sounding, so the engine's own
        // counts have to be back at zero too.
        EXPECT_EQ (processor.getEngineStatus ().activeVoices.load (), 0);
        EXPECT_EQ (processor.getEngineStatus ().wavePlayersInUse.load (), 0);
    }
}
