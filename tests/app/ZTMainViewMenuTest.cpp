// The main screen's main menu, its MIDI-learn menus and its shortcuts: every item in its place,
// rebuilt whenever what it shows changes, and each choice doing what it says. MIDI learn is
// completed by a controller sent through the processor and then heard.
#include "ZTMainViewTestSupport.h"

#include "../engine/ZTTuningTestTexts.h"
#include "dialogs/ZTInformationDialogs.h"
#include "dialogs/ZTSimpleMessageModal.h"
#include "dialogs/ZTSimpleTextboxModal.h"
#include "engine/ZTTuningState.h"
#include "files/ZTAtomicFileWriter.h"
#include "support/ZTChooserTestSupport.h"

#include <optional>

using namespace ZTMainViewTest;

namespace
{
// Counts finished loads, so that a test can tell one load from none or two. It lives on the test's
// stack and the file manager holds a pointer to it, so it is removed again before the test ends.
struct LoadCounter : ZTFileManager::Listener
{
    int loads = 0;
    void presetLoaded () override { ++loads; }
};

float rms (const juce::AudioBuffer<float>& buffer)
{
    // Measures the first channel alone, as linear gain: the limits used below, 0.01 and 0.0001,
    // are -40 dB and -80 dB.
    return buffer.getRMSLevel (0, 0, buffer.getNumSamples ());
}

// Adds the main menu to the screen fixture. Choices go to the screen as result ids, so most tests
// need no open popup and no mouse.
struct MenuFixture : ScreenFixture
{
    // Fetched anew at each use, so that a check sees the menu as it was last rebuilt.
    const juce::PopupMenu& menu () { return screen ().getMainMenu (); }

    /** Chooses the item as the open menu would hand its id back. */
    void choose (const juce::String& path, const juce::String& text)
    {
        // The id is looked up at the moment of the choice, because ids are dealt out while the
        // menu is built and shift when a recent file, favourite or control is added. A path names
        // the submenus, each followed by a slash; an empty path is the top level.
        const auto item = findItem (menu (), path, text);
        ASSERT_NE (item.id, 0) << path << text << " is not in the menu";
        screen ().handleMainMenuResult (item.id);
    }
};
} // namespace

TEST_F (MenuFixture, EveryItemIsInItsPlaceWithIdsInBuildingOrder)
{
    ZTUiTest::DesktopWindow desktop (*window);
    ASSERT_TRUE (load ());

    // FILE... opens the menu below it on the mouse's press.
    const auto before = juce::Desktop::getInstance ().getNumComponents ();
    auto& file = screen ().getFileButton ();
    // The mouse works in the window's coordinates, so the button's centre is converted from its
    // own.
    const auto filePosition = window->getLocalArea (&file, file.getLocalBounds ()).getCentre ().toFloat ();
    desktop.move (filePosition);
    desktop.press (filePosition);
    // The popup is a desktop component of its own, so a higher count than before shows that it has
    // opened. The button is still held down here, which proves that the press alone is enough.
    ASSERT_TRUE (ZTRunMessageLoopUntil (
        [&] { return juce::Desktop::getInstance ().getNumComponents () > before; }));
    // Gives the popup time to be painted before the screen is captured.
    ZTUiTest::DesktopWindow::pump (300);
    ZTUiTest::saveScreen ("main-view-main-menu.png");
    desktop.release (filePosition);
    juce::PopupMenu::dismissAllActiveMenus ();

    EXPECT_EQ (textsAt (menu (), ""),
               juce::StringArray ({"Load...", "Open .ztbundle Folder...", "Load Recent", "Favorites",
                                   "Reload", "Browse Presets...", "Show Samples Folder...", "Login...",
                                   "MIDI Learn", "MIDI Input Settings...", "Tuning Settings",
                                   "Preferences...", "About...", "Developer Tools"}));
    EXPECT_EQ (
        textsAt (menu (), "Developer Tools/"),
        juce::StringArray ({"Save Preset...", "Import EXS or SFZ File...", "Preset Editor (beta)...",
                            "Show Preset XML...", "Validate Preset...", "Show Voice Count",
                            "Show Bounding Boxes", "Save Screenshot...", "Save Screenshot without BG...",
                            "Log Console...", "Random Notes Test..."}));
    EXPECT_EQ (textsAt (menu (), "Tuning Settings/"),
               juce::StringArray ({"Revert to Default Tuning", "Remap A4 (Midi Note 69) to frequency...",
                                   "Load .kbm Keyboard Mapping...", "Load .scl Scale...",
                                   "Select samples based on scale tuning", "Act as MTS-ESP Client"}));
    // Loading the fixture's preset above has itself put "test" into the list.
    EXPECT_EQ (textsAt (menu (), "Load Recent/"), juce::StringArray ({"test", "Clear Menu"}));
    EXPECT_EQ (textsAt (menu (), "Favorites/"),
               juce::StringArray ({"There are no favorites yet. Press BROWSE,",
                                   "then go to the FILE BROWSER tab. From",
                                   "there you can mark some libraries as favorites."}));

    // Ids start at 1 and follow the building order: recent files, favourites, MIDI learn,
    // developer tools, then the main menu with its tuning items.
    EXPECT_EQ (findItem (menu (), "Load Recent/", "test").id, 1);
    // The list's own command takes the id right after the last recent file.
    EXPECT_EQ (findItem (menu (), "Load Recent/", "Clear Menu").id, 2);
    // Follows 2 directly, so the three hint lines under Favorites take no ids. MIDI Learn then
    // uses 3 to 6, for the two globals and the preset's two knobs.
    EXPECT_EQ (findItem (menu (), "MIDI Learn/", "Global Volume").id, 3);
    EXPECT_EQ (findItem (menu (), "Developer Tools/", "Save Preset...").id, 7);
    // The eleven developer items take 7 to 17, and the main menu goes on from there.
    EXPECT_EQ (findItem (menu (), "", "Load...").id, 18);
    EXPECT_LT (findItem (menu (), "", "MIDI Input Settings...").id,
               findItem (menu (), "Tuning Settings/", "Revert to Default Tuning").id);
    EXPECT_EQ (findItem (menu (), "", "Reload").shortcut, "F5");
    EXPECT_EQ (findItem (menu (), "Developer Tools/", "Preset Editor (beta)...").shortcut, "F12");
    for (const auto* hint : {"There are no favorites yet. Press BROWSE,"})
        EXPECT_FALSE (findItem (menu (), "Favorites/", hint).enabled);

    // The dialogs that other parts of the window bring are shown, disabled, until they exist.
    for (const auto* built : {"Login...", "MIDI Input Settings...", "Preferences..."})
        EXPECT_TRUE (findItem (menu (), "", built).enabled) << built;
    EXPECT_TRUE (findItem (menu (), "", "About...").enabled);

    auto dialogs = ZTMainViewScreen::LaterDialogs ();
    int made = 0;
    // A dialog is handed over as a function that makes it, together with its width and height. An
    // about box stands in for the real one, and the counter shows when the function is called.
    dialogs.preferences = {[&made]
                           {
                               ++made;
                               return std::make_shared<ZTAboutBoxModal> ();
                           },
                           650, 260};
    screen ().setLaterDialogs (dialogs);
    // The menu is read after setLaterDialogs without running the message loop, so the change has
    // to show at once.
    EXPECT_TRUE (findItem (menu (), "", "Preferences...").enabled);
    choose ("", "Preferences...");
    // Exactly one call: the dialog is made when the item is chosen and not already when the
    // function is handed over.
    EXPECT_EQ (made, 1);
    EXPECT_EQ (window->modalManager.getNumModals (), 1);
}

TEST_F (MenuFixture, RecentFilesAreListedNewestFirstAndClearedFromTheMenu)
{
    ASSERT_TRUE (load ());
    auto& recent = processor->getFileManager ().getRecentFiles ();
    const auto second = folder.getChildFile ("second.ztpreset");
    second.replaceWithText (presetXml ());
    // Added straight to the list without a load, which puts it in front of "test".
    recent.add ("second", juce::URL (second), {});
    EXPECT_EQ (textsAt (menu (), "Load Recent/"), juce::StringArray ({"second", "test", "Clear Menu"}));

    LoadCounter counter;
    processor->getFileManager ().addListener (&counter);
    choose ("Load Recent/", "second");
    // The load may still be running when the choice returns, so the count and the URL are read
    // once it is over.
    ASSERT_TRUE (
        ZTRunMessageLoopUntil ([&] { return !processor->getFileManager ().isLoadInProgress (); }));
    EXPECT_EQ (counter.loads, 1);
    EXPECT_EQ (processor->getFileManager ().getCurrentUrl (), juce::URL (second));
    processor->getFileManager ().removeListener (&counter);

    // Clears the entry that was loaded a moment ago as well. The command itself stays in the menu,
    // now alone.
    choose ("Load Recent/", "Clear Menu");
    EXPECT_EQ (recent.getEntries ().size (), 0);
    EXPECT_EQ (textsAt (menu (), "Load Recent/"), juce::StringArray ({"Clear Menu"}));
}

TEST_F (MenuFixture, ChoicesReachTheWindowTheDialogsAndTheSwitches)
{
    ASSERT_TRUE (load ());
    struct WindowCase
    {
        const char* path;
        const char* item;
        // The call as the fake host writes it down: the method's name, followed by its argument if
        // there is one, as in "setCurrentView 2".
        const char* call;
    };
    for (const auto c : {WindowCase{"", "Load...", "openPresetFile"},
                         WindowCase{"", "Open .ztbundle Folder...", "openBundleFolder"},
                         WindowCase{"", "Browse Presets...", "setCurrentView 2"},
                         WindowCase{"Developer Tools/", "Save Preset...", "savePresetAs"},
                         WindowCase{"Developer Tools/", "Preset Editor (beta)...", "setCurrentView 3"},
                         WindowCase{"Developer Tools/", "Show Preset XML...", "showPresetXml"}})
    {
        // Emptied before each choice, so that the comparison below covers this choice alone and
        // would also catch a second call.
        host.calls.clear ();
        choose (c.path, c.item);
        EXPECT_EQ (host.calls, juce::StringArray (c.call)) << c.item;
    }

    struct SwitchCase
    {
        const char* path;
        const char* item;
        // Reads the switch where it takes effect and not from the menu, so that the state and the
        // tick are checked separately.
        std::function<bool ()> isOn;
    };
    const SwitchCase switches[] = {
        {"Developer Tools/", "Show Voice Count",
         [&] { return screen ().getVoiceCountOverlay ().isVisible (); }},
        {"Developer Tools/", "Show Bounding Boxes",
         [&] { return screen ().getPerformanceView ().isShowingBoundingBoxes (); }},
        {"Tuning Settings/", "Select samples based on scale tuning",
         [&] { return processor->getProgramSettings ().getSelectSamplesBasedOnAdjustedTuning (); }},
    };
    // Each switch goes from off to on and back to off, so it leaves nothing behind for the steps
    // that follow.
    for (const auto& s : switches)
    {
        EXPECT_FALSE (s.isOn ()) << s.item;
        EXPECT_FALSE (findItem (menu (), s.path, s.item).ticked) << s.item;
        choose (s.path, s.item);
        EXPECT_TRUE (s.isOn ()) << s.item;
        EXPECT_TRUE (findItem (menu (), s.path, s.item).ticked) << s.item << " is ticked after the rebuild";
        choose (s.path, s.item);
        EXPECT_FALSE (s.isOn ()) << s.item;
    }

    // The MTS-ESP switch starts as the settings say; its tick follows each choice.
    auto& tuning = processor->getTuningState ();
    // The starting value is read and not assumed. Two choices bring it back, whatever it was.
    const bool mtsAtStart = tuning.isMTSClientEnabled ();
    EXPECT_EQ (findItem (menu (), "Tuning Settings/", "Act as MTS-ESP Client").ticked, mtsAtStart);
    choose ("Tuning Settings/", "Act as MTS-ESP Client");
    EXPECT_EQ (tuning.isMTSClientEnabled (), !mtsAtStart);
    EXPECT_EQ (findItem (menu (), "Tuning Settings/", "Act as MTS-ESP Client").ticked, !mtsAtStart);
    choose ("Tuning Settings/", "Act as MTS-ESP Client");
    EXPECT_EQ (tuning.isMTSClientEnabled (), mtsAtStart);

    // The same item starts and stops the test, so the second choice also keeps it from running on
    // through the rest of this test.
    choose ("Developer Tools/", "Random Notes Test...");
    EXPECT_TRUE (processor->isRandomNoteTestEnabled ());
    choose ("Developer Tools/", "Random Notes Test...");
    EXPECT_FALSE (processor->isRandomNoteTestEnabled ());

    // Dialogs of the overlay, each on top of the others.
    choose ("", "About...");
    choose ("Developer Tools/", "Log Console...");
    choose ("Developer Tools/", "Validate Preset...");
    ASSERT_EQ (window->modalManager.getNumModals (), 3);
    // The dialog chosen last has to be on top of the two before it.
    EXPECT_NE (dynamic_cast<ZTValidatePresetModal*> (window->modalManager.getTopModal ()), nullptr);
    EXPECT_EQ (window->modalManager.getTopModal ()->getWidth (), 960);

    // Zero is what a popup menu returns when it is dismissed without a choice; 9999 lies far
    // beyond the ids in use.
    screen ().handleMainMenuResult (0);
    screen ().handleMainMenuResult (9999);
    EXPECT_EQ (window->modalManager.getNumModals (), 3) << "a dismissed menu and an unknown id do nothing";
}

TEST_F (MenuFixture, TuningItemsLoadFilesAndShowTheirErrors)
{
    ASSERT_TRUE (load ());
    auto& tuning = processor->getTuningState ();
    ZTAnsweringChooser chooser;
    // A reference into the chooser: assigning to it sets the file that the next file dialog hands
    // back, without a dialog on the screen.
    auto& answer = chooser.answer;

    // A keyboard mapping named in capitals is accepted.
    answer = folder.getChildFile ("SEVEN.KBM");
    answer.replaceWithText (sevenKeyMapping);
    // One note stands for the whole tuning. The mapping has to change its frequency, and the
    // revert has to bring back this very value.
    const auto before = tuning.getTunedNote (65);
    choose ("Tuning Settings/", "Load .kbm Keyboard Mapping...");
    EXPECT_NE (tuning.getTunedNote (65), before);
    choose ("Tuning Settings/", "Revert to Default Tuning");
    EXPECT_FLOAT_EQ (tuning.getTunedNote (65), before);

    // A broken scale is refused with its message over the screen; the tuning stays.
    answer = folder.getChildFile ("broken.scl");
    answer.replaceWithText ("! broken\nnot a scale\nnothing here\n");
    choose ("Tuning Settings/", "Load .scl Scale...");
    auto* message = dynamic_cast<ZTSimpleMessageModal*> (window->modalManager.getTopModal ());
    ASSERT_NE (message, nullptr);
    EXPECT_TRUE (message->getMessageLabel ().getText ().startsWith ("Scale error: "))
        << message->getMessageLabel ().getText ();
    // The revert above restored the default, so any trace of the refused scale would show here.
    EXPECT_FLOAT_EQ (tuning.getTunedNote (65), before);
    // Clears the message away, so that the cancelled chooser below can be checked against an empty
    // overlay.
    window->modalManager.closeAll ();

    // A cancelled chooser does nothing.
    answer = juce::File ();
    // An empty file is what a cancelled chooser gives back.
    choose ("Tuning Settings/", "Load .scl Scale...");
    EXPECT_EQ (window->modalManager.getNumModals (), 0);
    juce::StringArray titles;
    // The chooser keeps each request in order, so entry 0 is the keyboard mapping and entry 1 the
    // broken scale.
    for (const auto& request : chooser.requests)
        titles.add (request.title + " " + request.patterns);
    EXPECT_EQ (titles[0], "Select a Keyboard Mapping (.kbm) file... *.kbm");
    EXPECT_EQ (titles[1], "Select a Scala (.scl) file... *.scl");

    // The frequency of A4: the dialog passes 50 to 12000 Hz on, and the tuning state keeps to its
    // own range within that.
    struct Case
    {
        const char* typed;
        float expected;
    };
    // The order matters, as each refused value has to leave the 880 of the first pass. 20 and
    // 20000 fail the dialog's limits, while 1000.5 passes them and is refused by the tuning state.
    // Since 880 stays, a refused value is dropped and not moved to the nearest limit.
    for (const auto c : {Case{"880", 880.0f}, Case{"20", 880.0f}, Case{"20000", 880.0f},
                         Case{"1000.5", 880.0f}, Case{"440", 440.0f}})
    {
        choose ("Tuning Settings/", "Remap A4 (Midi Note 69) to frequency...");
        auto* prompt = dynamic_cast<ZTSimpleTextboxModal*> (window->modalManager.getTopModal ());
        ASSERT_NE (prompt, nullptr);
        // The prompt starts from 440.0 in every pass, also while 880 is in force.
        EXPECT_EQ (prompt->getEditor ().getText (), "440.0");
        prompt->getEditor ().setText (c.typed);
        prompt->getOkButton ().triggerClick ();
        // A triggered click is delivered through the message loop, so the frequency may be read
        // only after the prompt has closed.
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return window->modalManager.getNumModals () == 0; }));
        EXPECT_FLOAT_EQ (tuning.getA4Frequency (), c.expected) << c.typed;
    }
}

TEST_F (MenuFixture, ImportTakesOnlyLowerCaseExtensionsAndScreenshotsAreWritten)
{
    ASSERT_TRUE (load ());
    ZTAnsweringChooser chooser;
    auto& answer = chooser.answer;

    LoadCounter counter;
    processor->getFileManager ().addListener (&counter);
    answer = folder.getChildFile ("tone.SFZ");
    answer.replaceWithText ("<region> sample=tone.wav\n");
    choose ("Developer Tools/", "Import EXS or SFZ File...");
    // Read at once, and the counter stays registered, so a late load from this file would make the
    // count below 2 instead of 1.
    EXPECT_EQ (counter.loads, 0) << "an extension in capitals is not imported";
    answer = folder.getChildFile ("tone.sfz");
    answer.replaceWithText ("<region> sample=tone.wav\n");
    choose ("Developer Tools/", "Import EXS or SFZ File...");
    ASSERT_TRUE (
        ZTRunMessageLoopUntil ([&] { return !processor->getFileManager ().isLoadInProgress (); }));
    EXPECT_EQ (counter.loads, 1);
    processor->getFileManager ().removeListener (&counter);

    // Brings the fixture's preset back in place of the imported one, so that the pictures show the
    // known screen.
    ASSERT_TRUE (load ());
    // The pictures are written to the test's own folder and read back from there: a copy of this
    // program running beside it writes the same names into the shared picture folder.
    answer = folder.getChildFile ("main-view-menu-screenshot.jpg");
    // Text in place of an earlier picture: if saving did not replace it, the file could not be
    // read as an image.
    answer.replaceWithText ("old contents");
    choose ("Developer Tools/", "Save Screenshot...");
    const auto jpeg = juce::ImageFileFormat::loadFrom (answer);
    // Copied before the checks, so that the picture can be looked at even when one of them fails.
    ZTUiTest::copyToScreenshotFolder (answer, answer.getFileName ());
    ASSERT_TRUE (jpeg.isValid ());
    // The pictures are 2000 by 1400 pixels, so the point (1000, 1100) read in both of them lies
    // well inside.
    EXPECT_EQ (jpeg.getWidth (), 2000);
    EXPECT_GT (jpeg.getPixelAt (1000, 1100).getRed (), 40) << "the background is in the picture";

    answer = folder.getChildFile ("main-view-menu-screenshot-without-background.png");
    choose ("Developer Tools/", "Save Screenshot without BG...");
    const auto png = juce::ImageFileFormat::loadFrom (answer);
    ZTUiTest::copyToScreenshotFolder (answer, answer.getFileName ());
    ASSERT_TRUE (png.isValid ());
    EXPECT_EQ (png.getHeight (), 1400);
    // The same point as in the JPEG, where the background shows. Here it must be fully
    // transparent, which PNG can store and JPEG cannot.
    EXPECT_EQ (png.getPixelAt (1000, 1100).getAlpha (), 0) << "only the children are drawn";
    // The background is hidden for the picture alone; the screen must draw it again afterwards.
    EXPECT_FALSE (screen ().isHidingBackground ());
}

TEST_F (MenuFixture, AScreenshotThatCannotBeWrittenSaysSoAndKeepsWhatWasThere)
{
    ASSERT_TRUE (load ());
    ZTAnsweringChooser chooser;
    auto& answer = chooser.answer;

    struct Case
    {
        const char* what;
        juce::String item, fileName;
        // Says whether the folder is made beforehand, with an earlier picture in it that has to
        // survive the failure.
        bool folderExists;
        juce::int64 diskSpace; // -1: the disk has room
    };
    // The first case fails because there is no folder to write into, the other two because a
    // simulated disk with 1000 bytes left is too small for the picture.
    const Case cases[] = {
        { "a folder that is gone", "Save Screenshot...", "gone/shot.jpg", false, -1 },
        { "a full disk over an earlier picture", "Save Screenshot...", "full/shot.jpg", true, 1000 },
        { "a full disk, without the background", "Save Screenshot without BG...", "full without background/shot.png", true, 1000 },
    };
    for (const auto& c : cases)
    {
        answer = folder.getChildFile (c.fileName);
        if (c.folderExists)
        {
            // Done before the simulated disk is in place, so that preparing the earlier picture
            // cannot itself fail for lack of space.
            ASSERT_TRUE (answer.getParentDirectory ().createDirectory ());
            ASSERT_TRUE (answer.replaceWithText ("the earlier picture"));
        }
        {
            // Optional, so that a case with -1 runs without any simulation. The block ends it
            // right after the choice, and the checks and the next case work on the real disk
            // again.
            std::optional<ZTAtomicFileWriter::ScopedSimulatedDiskSpace> disk;
            if (c.diskSpace >= 0)
                disk.emplace (c.diskSpace);
            choose ("Developer Tools/", c.item);
        }

        auto* message = dynamic_cast<ZTSimpleMessageModal*> (window->modalManager.getTopModal ());
        ASSERT_NE (message, nullptr) << c.what;
        EXPECT_TRUE (message->getMessageLabel ().getText ().startsWith ("The screenshot could not be saved."))
            << c.what << ": " << message->getMessageLabel ().getText ();
        // A failed save must not have touched the earlier picture, not even shortened it.
        if (c.folderExists)
            EXPECT_EQ (answer.loadFileAsString (), "the earlier picture") << c.what;
        else
            EXPECT_FALSE (answer.exists ()) << c.what;
        // Counts the files in the folder: one for the earlier picture, none where the folder does
        // not exist. A temporary file left by the failed write would raise the count.
        EXPECT_EQ (answer.getParentDirectory ().getNumberOfChildFiles (juce::File::findFiles), c.folderExists ? 1 : 0)
            << c.what << ": nothing else is left beside it";
        // Each case has to find its own message on top, not the one from the case before.
        window->modalManager.closeAll ();
    }
}

TEST_F (MenuFixture, ShortcutsReachTheWindowAndOtherKeysTheKeyboard)
{
    ASSERT_TRUE (load ());
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    struct Case
    {
        juce::KeyPress key;
        // The host call expected for the key. Empty means that the key is taken but nothing is
        // called, as with Ctrl+Shift+S here, where nobody is logged in as a developer.
        const char* call;
    };
    const Case cases[] = {
        {juce::KeyPress ('o', ctrl, 'o'), "openPresetFile"},
        {juce::KeyPress ('s', ctrl, 's'), "savePresetAs"},
        {juce::KeyPress ('s', juce::ModifierKeys (ctrl | juce::ModifierKeys::shiftModifier), 'S'), ""},
        {juce::KeyPress (juce::KeyPress::F11Key), "showPresetXml"},
        {juce::KeyPress (juce::KeyPress::F12Key), "togglePresetEditor"},
    };
    for (const auto& c : cases)
    {
        host.calls.clear ();
        EXPECT_TRUE (screen ().keyPressed (c.key)) << c.key.getTextDescription ();
        // Joining an empty list gives an empty string, so the same comparison serves the key
        // without a call. A second call would show up after a comma.
        EXPECT_EQ (host.calls.joinIntoString (","), c.call) << c.key.getTextDescription ();
    }

    // In a plug-in, Ctrl+comma goes on to the keyboard, which has no use for it.
    host.calls.clear ();
    EXPECT_FALSE (screen ().keyPressed (juce::KeyPress (',', ctrl, ',')));
    EXPECT_TRUE (host.calls.isEmpty ());

    LoadCounter counter;
    // Registered after the fixture's own load, so the count holds nothing but the reload by F5.
    processor->getFileManager ().addListener (&counter);
    EXPECT_TRUE (screen ().keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));
    ASSERT_TRUE (
        ZTRunMessageLoopUntil ([&] { return !processor->getFileManager ().isLoadInProgress (); }));
    EXPECT_EQ (counter.loads, 1) << "F5 reloads the preset";
    processor->getFileManager ().removeListener (&counter);
}

//==============================================================================
TEST_F (MenuFixture, TheMidiLearnSubmenuListsTheGlobalsAndTheControlsByPosition)
{
    // The added elements follow the preset's own. The number in a label is the element's place in
    // the tab counted from 1: the image takes number 4 without being listed, so the first new knob
    // is 5. The last knob has no parameter name and shows its number alone.
    ASSERT_TRUE (
        load (presetXml ({}, "<image x='0' y='0' width='5' height='5'/>"
                             "<labeledKnob x='300' y='60' width='60' height='60' parameterName='Resonance'/>"
                             "<labeledKnob x='400' y='60' width='60' height='60'/>")));
    EXPECT_EQ (textsAt (menu (), "MIDI Learn/"),
               juce::StringArray ({"Global Volume", "Global Tuning", "Control #2: Cutoff",
                                   "Control #3: Drive", "Control #5: Resonance", "Control #6"}));
    // Ids count the listed items and not the places: the two globals have 3 and 4, Cutoff 5, Drive
    // 6, so Resonance gets 7.
    EXPECT_EQ (findItem (menu (), "MIDI Learn/", "Control #5: Resonance").id, 7);
}

TEST_F (MenuFixture, AVolumeLearnedFromTheMenuIsHeardAndItsMappingRemoved)
{
    ASSERT_TRUE (load ());
    choose ("MIDI Learn/", "Global Volume");
    EXPECT_TRUE (processor->isMidiLearnActive ());
    // While the learn runs the item carries a longer text, so a lookup by the plain name would not
    // find it.
    EXPECT_TRUE (findItem (menu (), "MIDI Learn/", "Global Volume (learn in progress)").id != 0);
    EXPECT_EQ (textsAt (menu (), "MIDI Learn/").strings.getLast (), "Cancel MIDI Learn");

    // The VOLUME input's own menu shows the learn in progress.
    juce::Array<ZTAudioProcessor::MidiMappingLocation> mappings;
    // Building the menu also fills the array with the mappings that its remove items stand for.
    // The same array goes back in with the menu's result.
    auto volumeMenu = screen ().buildMidiLearnMenu (ZTMidiLearn::globalVolumeTarget, groups (), mappings);
    EXPECT_EQ (textsAt (volumeMenu, ""), juce::StringArray ({"MIDI Learn in progress", "Cancel MIDI Learn"}));
    EXPECT_FALSE (findItem (volumeMenu, "", "MIDI Learn in progress").enabled);

    // A controller through the processor completes it; the menu is rebuilt by the processor's word.
    sendController (11, 127);
    // No message loop is run in between: the learn is over as soon as the controller has gone
    // through the processor.
    EXPECT_FALSE (processor->isMidiLearnActive ());
    EXPECT_EQ (textsAt (menu (), "MIDI Learn/Global Volume/"),
               juce::StringArray ({"Begin MIDI Learn", "Remove MIDI Mapping: CC# 11"}));

    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    // The note gets no note-off, so it sounds on through the rest of the test and each level below
    // is measured on it.
    renderBlock (noteOn);
    for (int b = 0; b < 4; ++b)
        renderBlock ();
    EXPECT_GT (rms (renderBlock ()), 0.01f);
    sendController (11, 0);
    // Ten blocks give the change time to reach the sound before the level is measured.
    for (int b = 0; b < 10; ++b)
        renderBlock ();
    EXPECT_LT (rms (renderBlock ()), 1.0e-4f) << "the learned controller turned the volume down";
    // Controller value 0 sets the volume to -100 dB, and the screen's own input has to show it.
    EXPECT_DOUBLE_EQ (screen ().getVolumeInput ().getValue (), -100.0);

    // Turns the volume up again while the mapping still exists. Otherwise the note would stay
    // silent and the last check could not tell whether the mapping is gone.
    sendController (11, 127);
    choose ("MIDI Learn/Global Volume/", "Remove MIDI Mapping: CC# 11");
    EXPECT_TRUE (
        processor->findMidiMappingsForControl (ZTMidiLearn::globalVolumeTarget, groups ()).isEmpty ());
    // Without a mapping there is nothing to remove, so the item is a plain one again.
    EXPECT_EQ (findItem (menu (), "MIDI Learn/", "Global Volume").hasSubMenu, false);
    sendController (11, 0);
    for (int b = 0; b < 10; ++b)
        renderBlock ();
    EXPECT_GT (rms (renderBlock ()), 0.01f) << "the removed mapping no longer reaches the volume";
}

TEST_F (MenuFixture, AKnobsContextMenuStartsCancelsListsAndRemovesItsMappings)
{
    ZTUiTest::DesktopWindow desktop (*window);
    ASSERT_TRUE (load ());
    // Child 1, counted from 0, is the knob that the main menu calls Control #2: Cutoff.
    const auto knob = tab ().getChild (1);

    // Builds the menu anew and refills the array on each call. It has to run before a result is
    // handed back, because a remove item is understood through that array.
    const auto menuFor = [&] (juce::Array<ZTAudioProcessor::MidiMappingLocation>& mappings)
    { return textsAt (screen ().buildMidiLearnMenu (ZTMidiLearn::controlTarget, knob, mappings), ""); };
    juce::Array<ZTAudioProcessor::MidiMappingLocation> mappings;
    EXPECT_EQ (menuFor (mappings), juce::StringArray ({"MIDI Learn"}));

    // Two learned controllers, each from the context menu.
    for (const int controller : {20, 21})
    {
        menuFor (mappings);
        // Result 1 is the menu's first item, which begins the learn.
        screen ().handleMidiLearnMenuResult (1, ZTMidiLearn::controlTarget, knob, mappings);
        const auto texts = menuFor (mappings);
        EXPECT_EQ (texts[0], "MIDI Learn in progress");
        EXPECT_EQ (texts[1], "Cancel MIDI Learn");
        sendController (controller, 64);
    }
    // Mappings are listed in the order in which they were learned. The wording differs from the
    // main menu's, which says Mapping where this one says Automation.
    EXPECT_EQ (menuFor (mappings), juce::StringArray ({"MIDI Learn", "Remove MIDI Automation: CC# 20",
                                                       "Remove MIDI Automation: CC# 21"}));
    EXPECT_EQ (textsAt (menu (), "MIDI Learn/Control #2: Cutoff/"),
               juce::StringArray (
                   {"Begin MIDI Learn", "Remove MIDI Mapping: CC# 20", "Remove MIDI Mapping: CC# 21"}));

    // The learned controller moves the knob, and the knob's picture follows.
    sendController (21, 0);
    // Value 0 of the controller is the low end of the knob's range, here 0.0.
    EXPECT_DOUBLE_EQ ((double)knob["value"], 0.0);

    // Cancelling a learn changes nothing; removing takes exactly the named mapping.
    screen ().handleMidiLearnMenuResult (1, ZTMidiLearn::controlTarget, knob, mappings);
    // Result 2 cancels the learn that result 1 has just begun.
    screen ().handleMidiLearnMenuResult (2, ZTMidiLearn::controlTarget, knob, mappings);
    EXPECT_FALSE (processor->isMidiLearnActive ());
    menuFor (mappings);
    // Remove items count from 10 by their place in the array: 10 is entry 0, which is CC 20, so CC
    // 21 must remain.
    screen ().handleMidiLearnMenuResult (10, ZTMidiLearn::controlTarget, knob, mappings);
    EXPECT_EQ (menuFor (mappings), juce::StringArray ({"MIDI Learn", "Remove MIDI Automation: CC# 21"}));
    screen ().handleMidiLearnMenuResult (0, ZTMidiLearn::controlTarget, knob, mappings);
    // Would be entry 5 of a list that now holds one mapping, so it names nothing. The 0 before it
    // is a dismissed menu.
    screen ().handleMidiLearnMenuResult (15, ZTMidiLearn::controlTarget, knob, mappings);
    EXPECT_EQ (mappings.size (), 1);

    // A right click on the knob and on VOLUME opens the menu inside the screen.
    const auto before = screen ().getNumChildComponents ();
    // The component for the same knob: its index among the controls equals its place in the tab.
    auto* control = screen ().getPerformanceView ().getTab ()->getControl (1);
    auto& volume = screen ().getVolumeInput ().getSlider ();
    // Both are cast to the common base class, because an initializer list needs elements of one
    // type.
    for (auto* clicked : {(juce::Component*)control, (juce::Component*)&volume})
    {
        desktop.click (window->getLocalArea (clicked, clicked->getLocalBounds ()).getCentre ().toFloat (),
                       juce::ModifierKeys::rightButtonModifier);
        // This popup is a child of the screen, unlike the FILE menu, so the screen's children are
        // counted and not the desktop's components.
        ASSERT_TRUE (
            ZTRunMessageLoopUntil ([&] { return screen ().getNumChildComponents () > before; }));
        ZTUiTest::savePng (ZTUiTest::snapshot (*window), clicked == control
                                                             ? "main-view-knob-midi-learn-menu.png"
                                                             : "main-view-volume-midi-learn-menu.png");
        juce::PopupMenu::dismissAllActiveMenus ();
        // The dismissed menu goes away through the message loop. The next pass has to wait for
        // that, or it would take this menu for its own.
        ASSERT_TRUE (
            ZTRunMessageLoopUntil ([&] { return screen ().getNumChildComponents () == before; }));
    }
}

TEST_F (MenuFixture, FavouritesAreSortedByCodePointAndOnlyThoseOnDiskAreOffered)
{
    ASSERT_TRUE (load ());
    auto& database = processor->getDatabase ();
    const auto libraryFolder = folder.getChildFile ("beta.ztbundle");
    libraryFolder.createDirectory ();
    const auto presetFile = folder.getChildFile ("Zeta.ztpreset");
    presetFile.replaceWithText (presetXml ());
    // Named but never created, so that a favourite exists whose folder is not on the disk.
    const auto gone = folder.getChildFile ("gone.ztbundle");

    const int beta = database.addOrUpdateSampleLibraryRow ("beta", juce::URL (libraryFolder), {}, {}, {}, {});
    const int missing = database.addOrUpdateSampleLibraryRow ("alpha", juce::URL (gone), {}, {}, {}, {});
    // The preset belongs to the library beta through the row id returned above.
    const int zeta = database.addOrUpdatePreset ("Zeta", juce::URL (presetFile), beta, {}, {});
    // A new row is not a favourite yet, so one toggle marks it.
    for (const int library : {beta, missing})
        database.toggleSampleLibraryFavorite (library);
    database.togglePresetFavorite (zeta);
    // Lets the database's changes arrive at the screen, which then rebuilds the menu.
    ZTUiTest::DesktopWindow::pump ();

    // Capital Z has code 90 and small b 98, so Zeta comes first; a comparison that ignored case
    // would put beta first. The library alpha is left out because its folder is missing.
    EXPECT_EQ (textsAt (menu (), "Favorites/"), juce::StringArray ({"Zeta", "beta"}));
    const auto& offered = processor->getFileManager ().getMenuFileEntries ();
    // The file manager offers the same entries in the same order as the menu.
    ASSERT_EQ (offered.size (), 2);
    EXPECT_EQ (offered[0].friendlyName, "Zeta");
    EXPECT_EQ (offered[1].url, juce::URL (libraryFolder));

    choose ("Favorites/", "Zeta");
    ASSERT_TRUE (
        ZTRunMessageLoopUntil ([&] { return !processor->getFileManager ().isLoadInProgress (); }));
    EXPECT_EQ (processor->getFileManager ().getCurrentUrl (), juce::URL (presetFile));
}

TEST_F (MenuFixture, TheNameBoxStepsThroughTheLibrarysPresetsAndListsThem)
{
    ZTUiTest::DesktopWindow desktop (*window);
    const auto first = folder.getChildFile ("first.ztpreset"),
               second = folder.getChildFile ("second.ztpreset");
    for (const auto& file : {first, second})
        file.replaceWithText (presetXml ());
    auto document = juce::parseXML (first);
    auto& files = processor->getFileManager ();
    // Loads the parsed document directly, naming both files as the library's presets, so that the
    // name box has something to step through.
    ASSERT_TRUE (files.loadStateFromXML (document, juce::URL (first), juce::URL (folder),
                                         {juce::URL (first), juce::URL (second)}, "first",
                                         folder.getFullPathName (), 3));
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return !files.isLoadInProgress (); }));
    letTheLoadingDialogRest ();
    auto& box = screen ().getPresetNameBox ();
    EXPECT_TRUE (box.getNameButton ().isEnabled ());

    // The right arrow finds the next preset first when none is known yet, then opens it.
    box.getRightArrow ().triggerClick ();
    // Waits for both the new URL and the end of the load, since the URL alone does not say that
    // the second preset is ready.
    ASSERT_TRUE (ZTRunMessageLoopUntil (
        [&] { return files.getCurrentUrl () == juce::URL (second) && !files.isLoadInProgress (); }));
    ZTUiTest::DesktopWindow::pump ();
    // The loading dialog has to be out of the way before the real mouse click on the name below.
    letTheLoadingDialogRest ();
    // The second preset has one before it, so there is something to step back to.
    EXPECT_TRUE (box.getLeftArrow ().isVisible ());

    // The name opens the list of the library's presets below it.
    const auto before = juce::Desktop::getInstance ().getNumComponents ();
    auto& name = box.getNameButton ();
    // A real click this time, as the list has to open from the mouse on the window.
    desktop.click (window->getLocalArea (&name, name.getLocalBounds ()).getCentre ().toFloat ());
    ASSERT_TRUE (ZTRunMessageLoopUntil (
        [&] { return juce::Desktop::getInstance ().getNumComponents () > before; }));
    ZTUiTest::DesktopWindow::pump (300);
    ZTUiTest::saveScreen ("main-view-preset-list.png");
    juce::PopupMenu::dismissAllActiveMenus ();
}

TEST_F (MenuFixture, AScreenClosedDuringALearnADialogAndPostedChangesLeavesTheProcessorWhole)
{
    ASSERT_TRUE (load ());
    choose ("MIDI Learn/", "Global Tuning");
    choose ("", "About...");
    choose ("Tuning Settings/", "Remap A4 (Midi Note 69) to frequency...");
    ZTControlTest::setFromWorkerThread (groups (), "volume", "-12dB"); // posted to a screen about to go
    // A second change from a worker thread, this one inside a group, so that more than one kind of
    // update is on its way when the screen goes.
    ZTControlTest::setFromWorkerThread (groups ().getChild (0).getChild (0), "hiNote", 80);
    window->modalManager.closeAll ();
    // Destroys the screen while the posted changes are still waiting in the message queue.
    window.reset ();
    // Delivers those messages now. They have to cope with the screen being gone.
    ZTUiTest::DesktopWindow::pump (100);

    // The learn is the processor's: it completes without the screen and is heard as tuning.
    sendController (30, 127);
    EXPECT_FALSE (processor->isMidiLearnActive ());
    // Exactly one mapping, made after the screen that began the learn was destroyed.
    EXPECT_EQ (processor->findMidiMappingsForControl (ZTMidiLearn::globalTuningTarget, groups ()).size (), 1);

    // A new screen on the same processor shows the preset as it now is.
    FakeHost secondHost;
    // Declared after its host, so that it is destroyed before it.
    Window second (*processor, secondHost);
    second.setSize (1000, 700);
    second.screen.updateFromPreset ();
    // The volume set from the worker thread has reached the preset, although the screen it was
    // posted to never showed it.
    EXPECT_NEAR (second.screen.getVolumeInput ().getValue (), -12.0, 0.01);
    EXPECT_EQ (
        findItem (second.screen.getMainMenu (), "MIDI Learn/Global Tuning/", "Remove MIDI Mapping: CC# 30")
            .enabled,
        true);
}

TEST_F (MenuFixture, TheAccountSectionAndTheDeveloperItemsFollowTheLogin)
{
    struct Case
    {
        const char* email;
        // Whether the address stands in the list of developer accounts stored below.
        bool developer;
    };
    for (const auto c : {Case{"dev@example.com", true}, Case{"user@example.com", false}})
    {
        // A stored login that a new instance restores without asking the store.
        auto* settings = processor->getUserSettings ();
        ASSERT_NE (settings, nullptr);
        settings->setValue (ZTOnlineManager::loginEmailKey, c.email);
        settings->setValue (ZTOnlineManager::legacyTokenKey, "stored-token");
        // The expiry is in milliseconds: 86400000 is 24 hours from now, so the stored token is
        // still valid when it is restored.
        settings->setValue (ZTOnlineManager::tokenExpiryKey, juce::Time::currentTimeMillis () + 86400000);
        // Several accounts in one string, separated by comma and space. The developer's address
        // comes second, so the list has to be split and trimmed for it to match.
        settings->setValue (ZTMainViewScreen::developerAccountsSetting,
                            "someone@example.com, dev@example.com");
        // Written to the disk now, because the new instance below reads the settings for itself.
        settings->saveIfNeeded ();

        ZTAudioProcessor instance;
        FakeHost instanceHost;
        Window instanceWindow (instance, instanceHost);
        auto& view = instanceWindow.screen;
        // Index 7 is the place of the account section: Login... until the session is restored,
        // afterwards My Account... with Logout... behind it.
        EXPECT_EQ (textsAt (view.getMainMenu (), "")[7], "Login...");
        instance.getOnlineManager ().restoreSession ();
        ASSERT_TRUE (instance.getOnlineManager ().isLoggedIn ()) << c.email;

        // Read without running the message loop, so the menu must follow the login at once.
        const auto top = textsAt (view.getMainMenu (), "");
        EXPECT_EQ (top[7], "My Account...") << c.email;
        EXPECT_EQ (top[8], "Logout...") << c.email;
        EXPECT_TRUE (findItem (view.getMainMenu (), "", "My Account...").enabled);
        const auto developer = textsAt (view.getMainMenu (), "Developer Tools/");
        EXPECT_EQ (developer.contains ("Save as .ztbundle..."), c.developer) << c.email;
        EXPECT_EQ (developer.contains ("Save as SFZ..."), c.developer) << c.email;
        EXPECT_EQ (developer[0], "Save Preset...");

        // Ctrl+Shift+S exports as SFZ for a developer only; it is taken in any case.
        EXPECT_TRUE (view.keyPressed (juce::KeyPress (
            's', juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier),
            'S')));
        // The key is taken for both accounts, so the host's calls are what tells them apart.
        EXPECT_EQ (instanceHost.calls.contains ("saveSfzAs"), c.developer) << c.email;
        if (c.developer)
        {
            view.handleMainMenuResult (
                findItem (view.getMainMenu (), "Developer Tools/", "Save as .ztbundle...").id);
            EXPECT_TRUE (instanceHost.calls.contains ("saveBundleAs"));
        }

        view.handleMainMenuResult (findItem (view.getMainMenu (), "", "Logout...").id);
        EXPECT_FALSE (instance.getOnlineManager ().isLoggedIn ());
        // Logging out puts Login... back into the same place. The next pass stores a login of its
        // own again.
        EXPECT_EQ (textsAt (view.getMainMenu (), "")[7], "Login...");
    }
}
