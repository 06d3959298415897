// The instrument's window as a host or the standalone program opens it on a processor: its size
// rules and views, kept by the processor across close and reopen; files dropped on it; its file
// dialogs (answered here instead of by the system's dialogs); its first timer tick; and closing
// it at awkward moments.
#include "ZTMainViewTestSupport.h"

#include "app/ZTAudioProcessorEditor.h"
#include "dialogs/ZTSimpleMessageModal.h"
#include "dialogs/ZTVersionChecker.h"
#include "dialogs/ZTWelcomeModal.h"
#include "dialogs/ZTYesNoModal.h"
#include "online/ZTOnlineSettings.h"
#include "online/ZTStoreTestSupport.h"
#include "processor/ZTAudioProcessor.h"
#include "sampleeditor/ZTSampleEditor.h"
#include "support/ZTChooserTestSupport.h"
#include "support/ZTHeldNoteLevel.h"
#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"
#include "ui/ZTLabeledKnob.h"
#include "ui/ZTPerformanceView.h"
#include "ui/ZTPerformanceViewTab.h"
#include "ui/ZTUiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using Editor = ZTAudioProcessorEditor;
using Size = juce::Point<int>;

// A size of 0 leaves its attribute out altogether, so presetText (0, 0) describes a page that
// names no size, while (1000, 500) names both. The preset has one empty tab and no groups, which
// is enough for it to load.
juce::String presetText (int uiWidth, int uiHeight)
{
    juce::String ui = "<ui";
    if (uiWidth > 0)
        ui << " width=\"" << uiWidth << "\"";
    if (uiHeight > 0)
        ui << " height=\"" << uiHeight << "\"";
    return "<Zentaro>" + ui + "><tab/></ui><groups/></Zentaro>";
}

/** What the system's dialogs would have answered, and what they were asked. */
using AnsweredDialogs = ZTAnsweringChooser;

// Each test gets a new processor under its own temporary home, so settings and files of one test
// do not reach the next. The windows are locals of the tests and therefore close before the
// fixture destroys the processor they show.
class ZTEditorWindow : public ::testing::Test
{
protected:
    ZTEditorWindow () { Editor::registerAsProcessorEditor (); }

    // JUCE hands back the processor's active editor if there is one, so a second call while a
    // window is open would give two owners to one object. Close or reset the earlier window before
    // calling this again.
    std::unique_ptr<Editor> open ()
    {
        auto* editor = dynamic_cast<Editor*> (processor->createEditorIfNeeded ());
        return std::unique_ptr<Editor> (editor);
    }

    juce::File libraryFolder () const
    {
        return juce::File (processor->getFileManager ().getSampleLibraryFolder ());
    }

    juce::File writePreset (const juce::String& name, int uiWidth = 0, int uiHeight = 0,
                            juce::File folder = {})
    {
        // The default argument stands for the library folder. Presets written elsewhere lead to
        // the install question when they are opened, which some tests want.
        if (folder == juce::File ())
            folder = libraryFolder ();
        folder.createDirectory ();
        auto file = folder.getChildFile (name);
        file.replaceWithText (presetText (uiWidth, uiHeight));
        return file;
    }

    // Both conditions are needed: a load that has ended may be an earlier one, and the name alone
    // may be set before the load is over. Since the name is the file's name without its extension,
    // a preset with the name of the current one is not told apart here; tests use different names
    // or count loads.
    bool waitUntilLoaded (const juce::String& presetName)
    {
        return ZTRunMessageLoopUntil (
            [&]
            {
                auto& files = processor->getFileManager ();
                return !files.isLoadInProgress () && files.getPresetName () == presetName;
            });
    }

    // A fatal assertion leaves just the function it stands in, so this helper must return void,
    // and a failed load is recorded without ending the calling test.
    void load (const juce::File& preset)
    {
        processor->getFileManager ().openFile (juce::URL (preset), false, false, 3);
        ASSERT_TRUE (waitUntilLoaded (preset.getFileNameWithoutExtension ()));
    }

    // The result is empty both when no dialog is open and when the top one is of another kind,
    // such as a question.
    juce::String topMessage (Editor& editor)
    {
        if (auto* message = dynamic_cast<ZTSimpleMessageModal*> (editor.getModalManager ().getTopModal ()))
            return message->getMessageLabel ().getText ();
        return {};
    }

    // Declared before the processor, so it is set up first and removed last: the processor is
    // created and destroyed while the temporary home is in place.
    const ZTScopedTemporaryHome home;
    std::unique_ptr<ZTAudioProcessor> processor = std::make_unique<ZTAudioProcessor> ();
};

Size sizeOf (const juce::Component& c)
{
    return {c.getWidth (), c.getHeight ()};
}
} // namespace

TEST_F (ZTEditorWindow, TheProcessorHasThisWindowAsItsEditor)
{
    EXPECT_TRUE (processor->hasEditor ());
    auto editor = open ();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (processor->getActiveEditor (), editor.get ());
    EXPECT_TRUE (editor->isResizable ());
}

TEST_F (ZTEditorWindow, ComesBackInTheViewAndSizeItWasClosedIn)
{
    {
        auto editor = open ();
        EXPECT_EQ (sizeOf (*editor), Size (812, 375));
        EXPECT_EQ (editor->getCurrentView (), 1);
        EXPECT_TRUE (editor->getMainView ().isVisible ());

        // This size belongs to the main screen and the next one to the preset editor. The
        // processor has to keep them apart, which the checks after the inner scope look at once
        // the window is gone.
        editor->setSize (1000, 462);
        editor->setCurrentView (3, false);
        EXPECT_EQ (sizeOf (*editor), Size (1024, 768));
        EXPECT_TRUE (editor->getPresetEditor ().isShowing () || editor->getPresetEditor ().isVisible ());
    }
    // Read after the window has closed, so the values can only come from what the processor itself
    // keeps.
    EXPECT_EQ (processor->currentEditorView, 3);
    EXPECT_EQ (processor->lastEditorSize, Size (1024, 768));
    EXPECT_EQ (processor->lastMainScreenSize, Size (1000, 462));

    auto editor = open ();
    EXPECT_EQ (editor->getCurrentView (), 3);
    EXPECT_EQ (sizeOf (*editor), Size (1024, 768));
    EXPECT_TRUE (editor->getPresetEditor ().isVisible ());
    EXPECT_EQ (editor->getPresetEditor ().getBounds (), editor->getLocalBounds ());

    // Back on the main screen the window takes the size it last had there, at the page's ratio.
    editor->setCurrentView (1, false);
    // The page has the default ratio of 812 to 375, and 1000 * 375 / 812 is 461.8, cut to 461. The
    // remembered height of 462 is therefore not restored as it was: the width is kept and the
    // height follows from it.
    EXPECT_EQ (sizeOf (*editor), Size (1000, 461));
    EXPECT_FALSE (editor->getPresetEditor ().isVisible ());
}

TEST_F (ZTEditorWindow, PresetEditorSizeComesFromTheSettingsAndIsNeverBelowItsMinimum)
{
    struct Case
    {
        int width, height;
        Size expected;
    };
    // A size beyond the display is cut to its user area: the window never leaves the screen.
    const auto screen = juce::Desktop::getInstance ().getDisplays ().getPrimaryDisplay ()->userArea;
    // The three cases are a size taken as it is, one raised to the minimum of 800 by 600, and one
    // cut to the screen. The first needs a display with a user area of at least 1200 by 900, since
    // a smaller one would cut it too.
    for (const auto& c : {Case{1200, 900, {1200, 900}}, Case{640, 480, {800, 600}},
                          Case{5000, 4000, {screen.getWidth (), screen.getHeight ()}}})
    {
        // Stored before the window opens and before it enters the preset editor, so the size can
        // be taken from the settings at either moment.
        processor->getUserSettings ()->setValue ("sampleEditorWidth", c.width);
        processor->getUserSettings ()->setValue ("sampleEditorHeight", c.height);
        auto editor = open ();
        editor->setCurrentView (3, false);
        EXPECT_EQ (sizeOf (*editor), c.expected) << c.width << " x " << c.height;
        // A ratio of 0 is how JUCE's constrainer says that width and height may change
        // independently.
        EXPECT_EQ (editor->getConstrainer ()->getFixedAspectRatio (), 0.0);
        // A window comes back in the view it was closed in. Returning to the main screen first
        // makes the next case enter the preset editor anew instead of opening in it.
        editor->setCurrentView (1, false);
    }
}

TEST_F (ZTEditorWindow, TheRatioFollowsThePresetsPage)
{
    struct Case
    {
        const char* name;
        int uiWidth, uiHeight;
        bool barebones;
        Size before, after;
        double ratio;
    };
    // The width decides and the height follows from the ratio. A page of 1000 by 500 has ratio 2,
    // so a window 1200 wide becomes 600 high, while one 812 wide first grows to the page's 1000.
    // The default ratio gives 1200 * 375 / 812 = 554.2, cut to 554. The page of 3000 by 2000 does
    // not enlarge the window: its width stays 900 and the height becomes 900 / 1.5 = 600.
    const Case cases[] = {
        {"grows to a larger page", 1000, 500, false, {812, 375}, {1000, 500}, 2.0},
        {"keeps its width over a smaller page", 1000, 500, false, {1200, 700}, {1200, 600}, 2.0},
        {"a page without a size has the default one", 0, 0, false, {1200, 700}, {1200, 554}, 812.0 / 375.0},
        {"the barebones setting overrides the page",
         1000,
         500,
         true,
         {1200, 700},
         {1200, 554},
         812.0 / 375.0},
        {"a page larger than the screen keeps the width", 3000, 2000, false, {900, 500}, {900, 600}, 1.5},
    };
    auto editor = open ();
    for (const auto& c : cases)
    {
        // Written in every pass, not just for the barebones case, because the settings outlive a
        // case and the one after it needs the page's own ratio again.
        processor->getUserSettings ()->setValue ("forceBarebonesLayout", c.barebones);
        editor->setSize (c.before.x, c.before.y);
        // The name of the case becomes the file name, with hyphens for spaces. Each case so has a
        // preset name of its own, and the wait in load cannot be satisfied by the preset of the
        // case before.
        load (writePreset (juce::String (c.name).replaceCharacter (' ', '-') + ".ztpreset", c.uiWidth,
                           c.uiHeight));
        EXPECT_TRUE (editor->isAspectLocked ()) << c.name;
        EXPECT_NEAR (editor->getConstrainer ()->getFixedAspectRatio (), c.ratio, 1e-6) << c.name;
        EXPECT_EQ (sizeOf (*editor), c.after) << c.name;
    }
}

TEST_F (ZTEditorWindow, APresetWhosePageNamesMissingImagesOpensAndDraws)
{
    const auto preset = libraryFolder ().getChildFile ("Missing.ztpreset");
    libraryFolder ().createDirectory ();
    // Both kinds of reference are missing here: the page's background, a plain image and a knob's
    // picture. The page still has to give the window its size, although nothing it names can be
    // drawn.
    preset.replaceWithText (R"(<Zentaro><ui width="900" height="450" bgImage="gone.png"><tab>
        <image x="0" y="0" width="100" height="100" file="gone.png"/>
        <labeledKnob x="200" y="100" width="110" height="120" image="gone-knob.png" label="Gone"/>
      </tab></ui><groups/></Zentaro>)");
    load (preset);
    auto editor = open ();
    EXPECT_EQ (sizeOf (*editor), Size (900, 450));
    const auto picture = editor->createComponentSnapshot (editor->getLocalBounds ());
    // The last pixel of a picture 900 by 450. If the drawing had stopped short or left the page
    // unpainted, this corner would be transparent.
    EXPECT_TRUE (picture.getPixelAt (899, 449).isOpaque ());
}

TEST_F (ZTEditorWindow, LibraryBrowserFreesTheRatioAndTheMainViewSizeReturns)
{
    auto editor = open ();
    EXPECT_EQ (editor->getLibraryBrowser (), nullptr);

    // Entering the browser changes the window's size and lifts the fixed ratio. The checks that
    // follow also make sure that the browser's size is not stored as the main screen's, since that
    // is what the window returns to.
    editor->setCurrentView (2, false);
    ASSERT_NE (editor->getLibraryBrowser (), nullptr);
    EXPECT_EQ (sizeOf (*editor), Size (812, 627));
    EXPECT_FALSE (editor->isAspectLocked ());
    EXPECT_EQ (editor->getConstrainer ()->getFixedAspectRatio (), 0.0);
    EXPECT_EQ (editor->getLibraryBrowser ()->getBounds (), editor->getLocalBounds ());
    EXPECT_EQ (processor->lastMainScreenSize, Size (812, 375));

    // The overlay stays above every view.
    EXPECT_EQ (editor->getIndexOfChildComponent (&editor->getModalManager ()),
               editor->getNumChildComponents () - 1);

    editor->setCurrentView (1, false);
    // The browser exists just while its view is shown: the pointer is null before, and null again
    // here. Code that holds on to it across a change of view would be left with a dead object.
    EXPECT_EQ (editor->getLibraryBrowser (), nullptr);
    EXPECT_EQ (sizeOf (*editor), Size (812, 375));
    EXPECT_TRUE (editor->isAspectLocked ());

    // The preset editor toggles in from the browser and back out to the main view.
    editor->setCurrentView (2, false);
    // Toggling depends on the current view: from the browser it leads to the preset editor, and
    // from the preset editor to the main screen, not back to the browser.
    editor->togglePresetEditor ();
    EXPECT_EQ (editor->getLibraryBrowser (), nullptr);
    EXPECT_EQ (editor->getCurrentView (), 3);
    EXPECT_TRUE (editor->getPresetEditor ().isVisible ());
    editor->togglePresetEditor ();
    EXPECT_EQ (editor->getCurrentView (), 1);
    EXPECT_FALSE (editor->getPresetEditor ().isVisible ());
    EXPECT_EQ (sizeOf (*editor), Size (812, 375));
}

TEST_F (ZTEditorWindow, DroppedFilesOpenTheFirstThatQualifies)
{
    const auto folder = home.getTemporaryFolder ().getChildFile ("dropped");
    folder.createDirectory ();
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("not a preset");
    const auto preset = writePreset ("Dropped.ztpreset");
    const auto scale = folder.getChildFile ("fifths.scl");
    scale.replaceWithText ("! fifths.scl\nJust fifths\n1\n3/2\n");
    // The header announces five notes, one line follows, and its fraction has a denominator of 0,
    // so the file is wrong in two ways.
    const auto badScale = folder.getChildFile ("broken.scl");
    badScale.replaceWithText ("! broken\nbroken\n5\n1/0\n");
    const auto badMapping = folder.getChildFile ("broken.kbm");
    badMapping.replaceWithText ("nonsense");
    juce::StringArray manyUnknown;
    for (int i = 0; i < 200; ++i)
    {
        auto file = folder.getChildFile ("file" + juce::String (i) + ".unknown");
        file.replaceWithText ("x");
        manyUnknown.add (file.getFullPathName ());
    }
    // The preset comes last, after 200 files that do not qualify, so both the interest test and
    // the drop have to go through the whole list to find it.
    juce::StringArray manyThenPreset = manyUnknown;
    manyThenPreset.add (preset.getFullPathName ());

    struct Case
    {
        const char* name;
        juce::StringArray files;
        bool interested;
        const char* loadedPreset; // empty: no preset opens
        const char* messageStart; // empty: no message
        bool scaleLoaded;
    };
    // The first file that qualifies decides, whatever follows: a text is passed over for the
    // preset behind it, but a scale is taken and the preset behind it stays closed. A broken scale
    // or mapping still counts as interesting, as its error shows up when it is read. The folder is
    // accepted for the drag as well, yet nothing opens from it.
    const Case cases[] = {
        {"text then preset",
         {text.getFullPathName (), preset.getFullPathName ()},
         true,
         "Dropped",
         "",
         false},
        {"scale then preset", {scale.getFullPathName (), preset.getFullPathName ()}, true, "", "", true},
        {"only a text", {text.getFullPathName ()}, false, "", "", false},
        {"200 unknown files", manyUnknown, false, "", "", false},
        {"200 unknown files then a preset", manyThenPreset, true, "Dropped", "", false},
        {"a broken scale", {badScale.getFullPathName ()}, true, "", "Scale error: ", false},
        {"a broken keyboard mapping",
         {badMapping.getFullPathName ()},
         true,
         "",
         "Keyboard Mapping error: ",
         false},
        {"a folder that is no library", {folder.getFullPathName ()}, true, "", "", false},
    };

    // Counts finished loads, which the preset's name cannot show: "Dropped" is the current name
    // from the first case on, so a later case that opens nothing would look the same as one that
    // opens it again.
    struct LoadCounter : ZTFileManager::Listener
    {
        int loads = 0;
        void presetLoaded () override { ++loads; }
    } counter;
    processor->getFileManager ().addListener (&counter);

    for (const auto& c : cases)
    {
        auto editor = open ();
        // The processor lives through all cases, so the fifths of the scale case would still tune
        // the cases after it without these resets.
        processor->getTuningState ().resetScale ();
        processor->getTuningState ().resetKeyboardMapping ();
        counter.loads = 0;

        EXPECT_EQ (editor->isInterestedInFileDrag (c.files), c.interested) << c.name;
        if (c.interested)
            editor->filesDropped (c.files, 10, 10);
        // Returns at once when the drop started no load. When it did, the count below is read
        // after the load has ended.
        ZTRunMessageLoopUntil ([&] { return !processor->getFileManager ().isLoadInProgress (); });

        if (juce::String (c.loadedPreset).isNotEmpty ())
        {
            // In the case of the 200 unknown files this name is already set from the first case,
            // so the count of 1 is what proves that the preset was opened anew.
            EXPECT_TRUE (waitUntilLoaded (c.loadedPreset)) << c.name;
            EXPECT_EQ (counter.loads, 1) << c.name;
        }
        else
        {
            EXPECT_EQ (counter.loads, 0) << c.name;
        }

        if (juce::String (c.messageStart).isNotEmpty ())
            EXPECT_TRUE (topMessage (*editor).startsWith (c.messageStart))
                << c.name << ": " << topMessage (*editor);
        // The scale of fifths tunes the key above middle C a fifth up.
        const auto& table = processor->getTuningState ().getTuningTable ();
        // In this scale one step is 3/2, so key 61 sounds at 1.5 times key 60. In the usual equal
        // temperament the ratio is about 1.059, which is 0.44 away and far outside the tolerance
        // of 0.001.
        EXPECT_EQ (std::abs (table.getFrequency (61) / table.getFrequency (60) - 1.5) < 1e-3, c.scaleLoaded)
            << c.name;
    }
    // The counter is a local and goes before the fixture's processor, whose file manager would
    // otherwise keep a pointer to it.
    processor->getFileManager ().removeListener (&counter);
}

TEST_F (ZTEditorWindow, ADroppedPresetFromOutsideTheLibraryAsksThroughTheWindowsOverlay)
{
    auto editor = open ();
    // The same helper as elsewhere, but with a folder outside the library: that location is the
    // one thing that brings up the question.
    const auto preset = writePreset ("Outside.ztpreset", 0, 0, home.getTemporaryFolder ());
    editor->filesDropped ({preset.getFullPathName ()}, 0, 0);
    ASSERT_TRUE (ZTRunMessageLoopUntil (
        [&] { return dynamic_cast<ZTYesNoModal*> (editor->getModalManager ().getTopModal ()) != nullptr; }));
    auto* question = dynamic_cast<ZTYesNoModal*> (editor->getModalManager ().getTopModal ());
    EXPECT_TRUE (question->getMessageLabel ().getText ().contains ("install"));
    EXPECT_TRUE (editor->getModalManager ().isVisible ());
    // Declining the installation does not cancel the opening: the preset is then opened from where
    // it lies. The click is delivered through the message loop, so its effect is waited for.
    question->getNoButton ().triggerClick ();
    EXPECT_TRUE (waitUntilLoaded ("Outside"));
}

TEST_F (ZTEditorWindow, ADialogShownAloneTakesDownTheInstallQuestionWithoutActingOnIt)
{
    auto editor = open ();
    // A known preset is loaded first, so that at the end its name tells whether the dropped one
    // took its place.
    load (writePreset ("Current.ztpreset"));
    const auto outside = writePreset ("Outside.ztpreset", 0, 0, home.getTemporaryFolder ());
    editor->filesDropped ({outside.getFullPathName ()}, 0, 0);
    ASSERT_TRUE (ZTRunMessageLoopUntil (
        [&] { return dynamic_cast<ZTYesNoModal*> (editor->getModalManager ().getTopModal ()) != nullptr; }));

    // The question is removed without either button being pressed. Being taken down must not count
    // as "No", because "No" opens the preset where it is, as the test before this one shows.
    editor->showPresetXml (); // shown alone: every other dialog goes
    ASSERT_EQ (editor->getModalManager ().getNumModals (), 1);
    EXPECT_EQ (dynamic_cast<ZTYesNoModal*> (editor->getModalManager ().getTopModal ()), nullptr);
    // An answer would have started opening the dropped preset by now.
    EXPECT_FALSE (processor->getFileManager ().isLoadInProgress ());
    EXPECT_NE (processor->getFileManager ().getCurrentUrl (), juce::URL (outside));
    EXPECT_EQ (processor->getFileManager ().getPresetName (), "Current");
}

TEST_F (ZTEditorWindow, FileDialogsAskTheirQuestionAndActOnTheAnswer)
{
    // Takes the place of the system's dialogs while it exists. Each request is recorded, and the
    // file in answer is given back; until answer is set, the request ends as if the user had
    // cancelled.
    AnsweredDialogs dialogs;
    auto editor = open ();
    const auto preset = writePreset ("Chosen.ztpreset");

    // Cancelled: nothing happens.
    editor->openPresetFile ();
    // The request is recorded even though it was cancelled, so what was asked can be checked
    // before any file is chosen.
    ASSERT_EQ ((int) dialogs.requests.size (), 1);
    EXPECT_EQ (dialogs.requests[0].title, "Select a preset file...");
    EXPECT_EQ (dialogs.requests[0].patterns, "*.ztpreset;*.ztlibrary;*.ztbundle;*.zip");
    EXPECT_EQ (dialogs.requests[0].kind, ZTNativeChooser::Kind::openFile);

    dialogs.answer = preset;
    editor->openPresetFile ();
    ASSERT_TRUE (waitUntilLoaded ("Chosen"));

    // The save dialogs start beside the current preset, with their own extension.
    struct SaveCase
    {
        const char* title;
        const char* extension;
        std::function<void ()> save;
        std::function<bool (const juce::File&)> written;
    };
    // Each entry pairs a save command with a test of its result, since the three kinds differ on
    // disk: a preset is one file holding the root element, a bundle is a folder with exactly one
    // preset directly in it, and an SFZ export is a file that is not empty.
    const SaveCase saves[] = {
        {"Choose a preset file name...", "ztpreset", [&] { editor->savePresetAs (); },
         [] (const juce::File& f)
         { return f.existsAsFile () && f.loadFileAsString ().contains ("<Zentaro"); }},
        {"Choose a .ztbundle directory name...", "ztbundle", [&] { editor->saveBundleAs (); },
         [] (const juce::File& f)
         { return f.isDirectory () && f.getNumberOfChildFiles (juce::File::findFiles, "*.ztpreset") == 1; }},
        {"Choose an SFZ file name...", "sfz", [&] { editor->saveSfzAs (); },
         [] (const juce::File& f) { return f.existsAsFile () && f.getSize () > 0; }},
    };
    for (const auto& s : saves)
    {
        // Emptied for every dialog, so that the count of 1 and index 0 below refer to this save
        // and not to one before it.
        dialogs.requests.clear ();
        const auto target =
            home.getTemporaryFolder ().getChildFile ("saved").getChildFile (juce::String ("Copy"));
        target.getParentDirectory ().createDirectory ();
        dialogs.answer = target; // without an extension: the dialog's own is added
        // A save makes its file the current preset, which the next dialog starts beside.
        const auto beside =
            processor->getFileManager ().getCurrentUrl ().getLocalFile ().withFileExtension (s.extension);
        s.save ();
        ASSERT_EQ ((int) dialogs.requests.size (), 1) << s.title;
        EXPECT_EQ (dialogs.requests[0].title, s.title);
        EXPECT_EQ (dialogs.requests[0].kind, ZTNativeChooser::Kind::saveFile);
        EXPECT_EQ (dialogs.requests[0].patterns, "*." + juce::String (s.extension));
        EXPECT_EQ (dialogs.requests[0].startingPoint.getFullPathName (), beside.getFullPathName ()) << s.title;
        // The target was given as Copy without an extension, so finding Copy.ztpreset,
        // Copy.ztbundle or Copy.sfz shows that each command adds its own and that the three
        // results do not overwrite each other.
        EXPECT_TRUE (s.written (target.withFileExtension (s.extension))) << s.title;
    }
}

TEST_F (ZTEditorWindow, TheDesktopsChooserLeavesTheWindowRunningAndClosesWithIt)
{
    // Plays the part of the desktop's chooser: it starts, shows the arguments it was given and
    // stays open until release hands it an answer. That makes it possible to look at the window,
    // and to close it, while a dialog is pending.
    ZTStandInDesktopChooser desktop (home.getTemporaryFolder ());
    load (writePreset ("Current.ztpreset"));
    const auto other = writePreset ("Other.ztpreset");
    // A generous limit for starting or ending the chooser on a busy machine. The waits end as soon
    // as their condition holds, so it matters only when something hangs.
    constexpr int hung = 120000;
    const auto chooseFromTheMenu = [] (Editor& e, const juce::String& path, const juce::String& text)
    {
        const auto item = ZTMainViewTest::findItem (e.getMainView ().getMainMenu (), path, text);
        // An id of 0 is what JUCE's menus use for no choice, so it means that no item with this
        // path and text was found. The assertion leaves only the lambda; the test then fails at
        // its wait for the chooser.
        ASSERT_NE (item.id, 0) << text;
        e.getMainView ().handleMainMenuResult (item.id);
    };

    struct Case
    {
        const char* name;
        std::function<void (Editor&)> ask;
        const char* title;
    };
    const Case cases[] = {
        {"open a preset", [] (Editor& e) { e.openPresetFile (); }, "--title=Select a preset file..."},
        {"save a preset", [] (Editor& e) { e.savePresetAs (); }, "--title=Choose a preset file name..."},
        {"load a scale from the main menu",
         [&] (Editor& e) { chooseFromTheMenu (e, "Tuning Settings/", "Load .scl Scale..."); },
         "--title=Select a Scala (.scl) file..."},
    };
    for (const auto& c : cases)
    {
        desktop.reset ();
        auto editor = open ();
        // The desktop window refers to the editor, so it has to go before it; the two resets
        // further down keep that order.
        auto window = std::make_unique<ZTUiTest::DesktopWindow> (*editor, juce::Point<int> {30, 30});
        c.ask (*editor);
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return desktop.hasStarted (); }, hung)) << c.name;
        EXPECT_TRUE (desktop.getArguments ().contains (c.title)) << c.name;

        // The window goes on working: its message loop runs while the desktop's chooser is open
        // (a dialog shown now could be taken down by the load's own dialog, so a posted message
        // is what shows it).
        auto handled = std::make_shared<std::atomic<bool>> (false);
        // The flag is shared with the posted message, which may still be in the queue when the
        // wait gives up and this pass ends. A flag on the stack would then be written after its
        // life.
        juce::MessageManager::callAsync ([handled] { *handled = true; });
        EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return handled->load (); })) << c.name;
        EXPECT_TRUE (desktop.isRunning ()) << c.name << ": the chooser is still open";

        window.reset ();
        editor.reset ();
        EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return !desktop.isRunning (); }, hung))
            << c.name << ": the chooser goes with its window";
        // The answer comes after the window has gone. The messages pumped next give it the chance
        // to act, so that the checks for an unchanged preset say something.
        desktop.release (other);
        ZTUiTest::DesktopWindow::pump ();
        EXPECT_EQ (processor->getFileManager ().getPresetName (), "Current") << c.name;
        EXPECT_FALSE (other.withFileExtension ("scl").exists ()) << c.name;
    }

    // Answered while the window is open, the preset opens.
    desktop.reset ();
    auto editor = open ();
    editor->openPresetFile ();
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return desktop.hasStarted (); }, hung));
    desktop.release (other);
    EXPECT_TRUE (waitUntilLoaded ("Other"));
}

TEST_F (ZTEditorWindow, TheBundleFolderDialogAcceptsOnlyBundles)
{
    AnsweredDialogs dialogs;
    auto editor = open ();
    const auto root = home.getTemporaryFolder ();
    const auto plain = root.getChildFile ("Plain");
    plain.createDirectory ();
    const auto withPreset = root.getChildFile ("WithPreset");
    writePreset ("Inside.ztpreset", 0, 0, withPreset);
    // An empty folder whose extension is in capitals. It is refused, so this name alone does not
    // make it a bundle.
    const auto capitalBundle = root.getChildFile ("Capital.ZTBUNDLE");
    capitalBundle.createDirectory ();
    // Its preset lies one folder deeper, and presets are looked for directly in the chosen folder.
    const auto nested = root.getChildFile ("Nested");
    writePreset ("Deep.ztpreset", 0, 0, nested.getChildFile ("sub"));

    const juce::String refusal = "The selected folder does not appear to be a .ztbundle.";
    struct Case
    {
        juce::File folder;
        bool accepted;
    };
    // The accepted folder has to come last: closeAll at the start of a pass would take down its
    // install question, which the lines after the loop wait for and answer. It is accepted for the
    // preset in it, although its name has no bundle extension.
    for (const auto& c :
         {Case{plain, false}, Case{capitalBundle, false}, Case{nested, false}, Case{withPreset, true}})
    {
        // The message of a refused folder stays open until it is closed, and would be read as the
        // answer to the next folder.
        editor->getModalManager ().closeAll ();
        dialogs.answer = c.folder;
        editor->openBundleFolder ();
        EXPECT_EQ (dialogs.requests.back ().title, "Select a .ztbundle folder...");
        EXPECT_EQ (dialogs.requests.back ().kind, ZTNativeChooser::Kind::openFolder);
        EXPECT_EQ (topMessage (*editor).startsWith (refusal), !c.accepted) << c.folder.getFileName ();
    }
    // The accepted folder is asked about (it lies outside the library), then opens.
    ASSERT_TRUE (ZTRunMessageLoopUntil (
        [&] { return dynamic_cast<ZTYesNoModal*> (editor->getModalManager ().getTopModal ()) != nullptr; }));
    dynamic_cast<ZTYesNoModal*> (editor->getModalManager ().getTopModal ())->getNoButton ().triggerClick ();
    EXPECT_TRUE (waitUntilLoaded ("Inside"));
}

TEST_F (ZTEditorWindow, SaveDialogsStartOnTheDesktopWithoutAPresetFolder)
{
    auto editor = open ();
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    desktop.createDirectory ();
    const auto name = processor->getFileManager ().getPresetName ();
    // Occupies the name that would be suggested first. The suggestion then has to be another name
    // that is still free, with the same beginning and extension, so that a save accepted without
    // change does not replace this file.
    desktop.getChildFile (juce::File::createLegalFileName (name) + ".ztpreset").replaceWithText ("taken");

    // No preset has been loaded in this test, so there is no file for the suggestion to lie beside
    // and the desktop folder is used.
    const auto initial = editor->chooseInitialFile ("ztpreset");
    EXPECT_EQ (initial.getParentDirectory (), desktop);
    EXPECT_FALSE (initial.exists ());
    EXPECT_TRUE (initial.getFileName ().startsWith (juce::File::createLegalFileName (name)))
        << initial.getFileName ();
    EXPECT_EQ (initial.getFileExtension (), ".ztpreset");
}

TEST_F (ZTEditorWindow, FirstTickRunsOnceAfterTheLoadAndVerifies)
{
    auto editor = open ();
    // Opening the window does not run the message loop, and JUCE delivers timer callbacks from it,
    // so the first tick cannot have happened yet.
    EXPECT_FALSE (editor->hasRunFirstTick ());
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return editor->hasRunFirstTick (); }));

    // The first run greets the user, once: the setting is written as the welcome is shown.
    EXPECT_TRUE (processor->getUserSettings ()->getBoolValue ("welcomeScreenAlreadyShown", false));
    EXPECT_NE (dynamic_cast<ZTWelcomeModal*> (editor->getModalManager ().getTopModal ()), nullptr);

    // A window opened during a load waits for it to end.
    editor.reset ();
    const auto preset = writePreset ("Waited.ztpreset");
    processor->getFileManager ().openFile (juce::URL (preset), false, false, 3);
    editor = open ();
    // The load may have ended while the window was being opened. The check is made only when it is
    // still running, so a quick machine does not fail the test.
    if (processor->getFileManager ().isLoadInProgress ())
    {
        EXPECT_FALSE (editor->hasRunFirstTick ());
    }
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return editor->hasRunFirstTick (); }));
    // Nothing but the first tick was waited for, so a load that has ended by now shows that the
    // tick held back for it. In the next line, load is the reading of an atomic flag and has
    // nothing to do with loading a preset.
    EXPECT_FALSE (processor->getFileManager ().isLoadInProgress ());
    EXPECT_TRUE (processor->getFileManager ().getLoadingStatus ().verified.load ());
}

TEST_F (ZTEditorWindow, EachWindowsFirstTickLooksUpTheLatestVersionUnlessTheUserSaidNo)
{
    ZTStoreServer server;
    auto* settings = processor->getUserSettings ();
    // Set before the first window opens, because the lookup belongs to a window's first tick and
    // the address has to lead to the local server by then.
    settings->setValue (ZTOnlineSettings::versionListAddressKey,
                        server.getRoot () + "/zentaro-versions.json");
    auto lookups = [&] { return server.getRequestsTo ("/zentaro-versions.json").size (); };

    // Both windows belong to the same processor. The second has to bring the total to 2, which
    // shows that the lookup is made for each window and not once for each processor.
    for (int opening = 1; opening <= 2; ++opening)
    {
        auto editor = open ();
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return lookups () == opening; })) << opening;
    }
    const auto request = server.getRequestsTo ("/zentaro-versions.json").getLast ();
    // The request names the operating system and the plug-in format in its query. The expected
    // system is written out, so this test passes on Linux alone.
    EXPECT_EQ (request["query"]["os"].toString (), "Linux");
    EXPECT_EQ (request["query"]["format"].toString (),
               juce::AudioProcessor::getWrapperTypeDescription (processor->wrapperType));

    // A newer version answered after its window has closed is dropped: nothing waits on it.
    auto* newer = new juce::DynamicObject ();
    newer->setProperty ("tag_name", "99.0.0");
    newer->setProperty ("body", "Notes");
    server.setVersions (juce::var (newer));
    {
        auto editor = open ();
        ZTRunMessageLoopUntil ([&] { return editor->hasRunFirstTick (); });
    }
    // The third window is already closed. Waiting for its request keeps it from being mixed up
    // with that of the window opened next.
    ZTRunMessageLoopUntil ([&] { return lookups () == 3; });

    // An open window offers it in its dialog, over nothing else.
    {
        auto editor = open ();
        // Looks up the top dialog at every call instead of keeping a pointer, since the dialog
        // appears some time after the window opens and the pointer would be null before.
        auto offer = [&] { return dynamic_cast<ZTVersionChecker*> (editor->getModalManager ().getTopModal ()); };
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return offer () != nullptr; }));
        EXPECT_EQ (offer ()->title.getText (), "Zentaro Version 99.0.0");
        EXPECT_EQ (offer ()->releaseNotes.getText (), "Notes");
        // The welcome could have been a second dialog, but it is shown once for each set of
        // settings, and the first tick of an earlier window in this test has used it up.
        EXPECT_EQ (editor->getModalManager ().getNumModals (), 1);
    }

    settings->setValue (ZTOnlineSettings::dontQueryForUpdateKey, true);
    // Counted after the setting is stored and before the window opens, so that any difference at
    // the end belongs to this window.
    const auto before = lookups ();
    {
        auto editor = open ();
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return editor->hasRunFirstTick (); }));
        // That something does not happen can only be seen by giving it time. The first tick has
        // already run, so a lookup it had started would reach the server within these 300
        // milliseconds.
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (300);
    }
    EXPECT_EQ (lookups (), before);
}

TEST_F (ZTEditorWindow, ClosingTheInstanceWhileTheVersionAnswerTricklesInReturns)
{
    // A server that sends its answer in small pieces, which keeps the lookup reading while the
    // window and the processor are destroyed.
    ZTTricklingServer versions ("application/json", 50);
    ASSERT_TRUE (versions.isListening ());
    processor->getUserSettings ()->setValue (ZTOnlineSettings::versionListAddressKey,
                                             versions.address ("/zentaro-versions.json"));
    auto editor = open ();
    // Both waits are needed: the tick starts the lookup, and the connected client shows that it
    // has reached the server. Closing earlier would test a lookup that had not begun.
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return editor->hasRunFirstTick (); }));
    ASSERT_TRUE (versions.waitForClient ());

    // The window and then the whole instance go while the lookup still reads; the bound only
    // tells returning from hanging (the close lets the lookup go after its stop's time-out).
    const auto start = juce::Time::getMillisecondCounterHiRes ();
    editor.reset ();
    // The fixture's processor is destroyed here rather than at the end of the test, so that its
    // destruction falls within the measured time. The fixture later finds an empty pointer and has
    // nothing left to do.
    processor.reset ();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes () - start, 60000.0) << "the close waited for the server";
}

TEST_F (ZTEditorWindow, AllWindowsShareOneDefaultLookAndFeelWhileAnyIsOpen)
{
    auto& defaultBefore = juce::LookAndFeel::getDefaultLookAndFeel ();
    // The starting point for the comparisons below. It also fails if a window of an earlier test
    // in this program was left open, because the default would then still be the windows' own.
    EXPECT_EQ (dynamic_cast<ZTLookAndFeel*> (&defaultBefore), nullptr);

    // A second processor is needed because one processor has one window at a time. It is declared
    // before both windows and so outlives them.
    ZTAudioProcessor second;
    auto first = open ();
    std::unique_ptr<juce::AudioProcessorEditor> other (second.createEditorIfNeeded ());
    auto* shared = dynamic_cast<ZTLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel ());
    ASSERT_NE (shared, nullptr);
    first.reset ();
    // The addresses are compared, not the types: closing the first window must leave the very
    // object in place that the other still draws with, not a new one of the same class.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel (), shared);
    other.reset ();
    // With the last window gone, the default is no longer of the windows' class. The window opened
    // below shows that it is set up again, so closing the last one is not final.
    EXPECT_EQ (dynamic_cast<ZTLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel ()), nullptr);

    auto again = open ();
    EXPECT_NE (dynamic_cast<ZTLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel ()), nullptr);
}

TEST_F (ZTEditorWindow, ClosingAtAwkwardMomentsLeavesTheProcessorWhole)
{
    const auto preset = writePreset ("Closing.ztpreset");
    const auto outside = writePreset ("Outside.ztpreset", 0, 0, home.getTemporaryFolder ());
    struct Case
    {
        const char* name;
        std::function<void (Editor&)> before;
    };
    // Shared by all cases and declared before their windows, since the callback of the question
    // keeps references to both. The answer is there to be printed if the callback ran after all.
    bool answered = false, answer = true;
    // The order matters. The load comes first, and the wait at the end of its pass gives MIDI
    // learn a preset tree that is no longer being replaced. MIDI learn then stays on through the
    // later cases, and the check after the loop finds it still active.
    const Case cases[] = {
        {"during a load",
         [&] (Editor&) { processor->getFileManager ().openFile (juce::URL (preset), false, false, 3); }},
        {"during MIDI learn", [&] (Editor&)
         { processor->startMidiLearn (processor->getPresetTree ().getChildWithName ("groups"), -2); }},
        {"while a question is open",
         [&] (Editor& e)
         {
             e.getModalManager ().showYesNoModal (
                 "Sure?", "Yes", "No",
                 [&] (bool a)
                 {
                     answered = true;
                     answer = a;
                 },
                 300, 110, false);
         }},
        {"while a message is open", [&] (Editor& e) { e.getModalManager ().showMessage ("Hello"); }},
        {"while a dropped preset's install question is open",
         [&] (Editor& e)
         {
             // The preset lies outside the library, so the drop leads to a question instead of a
             // load. It is waited for, because closing the window before it appears would be a
             // different moment.
             e.filesDropped ({outside.getFullPathName ()}, 0, 0);
             ASSERT_TRUE (ZTRunMessageLoopUntil (
                 [&] { return dynamic_cast<ZTYesNoModal*> (e.getModalManager ().getTopModal ()) != nullptr; }));
         }},
    };
    for (const auto& c : cases)
    {
        auto editor = open ();
        c.before (*editor);
        editor.reset ();
        // JUCE's editor reports its own destruction to the processor. If that were lost, the next
        // call of open would be handed a window that no longer exists.
        EXPECT_EQ (processor->getActiveEditor (), nullptr) << c.name;
        // The load goes on without the window. It is allowed to finish here, so that it does not
        // run into the next case.
        ZTRunMessageLoopUntil ([&] { return !processor->getFileManager ().isLoadInProgress (); });
    }
    EXPECT_FALSE (answered) << "a question nobody answered does not act: " << answer;
    // The dropped preset is not opened: nobody said whether to install it.
    EXPECT_TRUE (waitUntilLoaded ("Closing"));
    EXPECT_TRUE (processor->isMidiLearnActive ());
    processor->cancelMidiLearn ();

    // The processor plays on, and a window opens on it again.
    processor->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels (), 512);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    auto editor = open ();
    EXPECT_EQ (processor->getActiveEditor (), editor.get ());
}

TEST_F (ZTEditorWindow, ShowsInARealWindowAndFillsIt)
{
    auto editor = open ();
    ZTUiTest::DesktopWindow window (*editor, {30, 30});
    ZTUiTest::DesktopWindow::pump (200);

    // Drawn at a display's scale, the window's picture fills its scaled area to the corner.
    for (const float scale : {1.0f, 1.5f, 2.0f})
    {
        const auto picture = editor->createComponentSnapshot (editor->getLocalBounds (), true, scale);
        // The window opens 812 wide, so the pictures are 812, 1218 and 1624 pixels wide.
        EXPECT_EQ (picture.getWidth (), juce::roundToInt (812 * scale)) << scale;
        // At a scale of 1.5 the height of 375 becomes 562.5, which is no whole number of pixels.
        // The last row is where rounding could leave an unpainted edge.
        EXPECT_TRUE (picture.getPixelAt (picture.getWidth () - 1, picture.getHeight () - 1).isOpaque ())
            << scale;
        ZTUiTest::savePng (picture, "editor-scale-" + juce::String (scale) + ".png");
    }

    // The screen is saved for a person to look at. Its pixels are not compared: other test
    // programs running at the same time may put their windows over this one.
    const auto screen = ZTUiTest::saveScreen ("editor-window.png");
    // The picture of the screen is optional: when none could be taken, the window is still checked
    // by isShowing.
    if (screen.isValid ())
    {
        EXPECT_GE (screen.getWidth (), editor->getWidth ());
    }
    EXPECT_TRUE (editor->isShowing ());
}

TEST_F (ZTEditorWindow, DraggingAKnobOfThePageMovesTheFilterHeard)
{
    // A knob on the main screen's page of the preset's controls, bound to a low-pass filter's
    // cutoff; the tone lies far above the knob's starting cutoff.
    ZTTestSine tone;
    // At 44100 samples per second this tone has 10 samples in a period. It lies about 29 times, or
    // nearly five octaves, above the cutoff of 150 at which both the knob and the filter start, so
    // it is almost gone until the knob is turned up.
    tone.frequency = 4410.0;
    tone.lengthInSamples = 44100 * 2;
    writeSineFile (libraryFolder ().getChildFile ("tone.wav"), tone);
    const auto preset = libraryFolder ().getChildFile ("Knob.ztpreset");
    preset.replaceWithText (R"(<Zentaro><ui width="812" height="375"><tab>
      <labeledKnob label="Cutoff" x="300" y="120" width="110" height="130" minValue="100" maxValue="20000" value="150">
        <binding level="instrument" type="effect" parameter="FX_FILTER_FREQUENCY" effectIndex="0"/>
      </labeledKnob></tab></ui>
      <effects><effect type="lowpass" frequency="150"/></effects>
      <groups><group><sample path="tone.wav" rootNote="60" loNote="0" hiNote="127"/></group></groups></Zentaro>)");
    // The layout of no inputs and two outputs is set first, as prepareToPlay works with the layout
    // in force at that moment.
    processor->setPlayConfigDetails (0, 2, 44100.0, 512);
    processor->prepareToPlay (44100.0, 512);
    load (preset);
    // Not a first start and a library folder chosen, so no first-run dialog covers the page.
    processor->getUserSettings ()->setValue ("welcomeScreenAlreadyShown", true);
    processor->getFileManager ().setSampleLibraryLocation (libraryFolder ().getFullPathName (), {});

    auto editor = open ();
    ZTUiTest::DesktopWindow window (*editor, {30, 30});
    ZTUiTest::DesktopWindow::pump (100);

    // Held in a std::function because the search calls itself for the children. Knobs that are not
    // showing are passed over, so one in a hidden view is not taken for the knob on the page.
    std::function<ZTLabeledKnob*(juce::Component&)> findKnob = [&] (juce::Component& c) -> ZTLabeledKnob*
    {
        if (auto* knob = dynamic_cast<ZTLabeledKnob*> (&c); knob != nullptr && knob->isShowing ())
            return knob;
        for (auto* child : c.getChildren ())
            if (auto* knob = findKnob (*child))
                return knob;
        return nullptr;
    };
    auto* knob = findKnob (*editor);
    ASSERT_NE (knob, nullptr) << "the main screen shows the preset's page";

    // The first measurement has to come before the drag, while the knob still stands at 150.
    const auto closed = ZTHeldNoteLevel (*processor, 512);
    // The slider lies several components deep, so its centre is converted to the editor's
    // coordinates, in which the drag is given.
    const auto centre =
        editor->getLocalPoint (&knob->getSlider (), knob->getSlider ().getLocalBounds ().getCentre ())
            .toFloat ();
    // Screen coordinates grow downwards, so subtracting 300 from y drags upwards.
    window.drag (centre, centre - juce::Point<float> (0.0f, 300.0f));
    ZTUiTest::DesktopWindow::pump (100);
    const auto opened = ZTHeldNoteLevel (*processor, 512);
    ZTUiTest::saveScreen ("editor-knob-turned.png");

    // The fixed lower limit makes sure that a tone is heard at all, since comparing two
    // near-silent levels would prove nothing. With an open level of 0.2, the closed one has to
    // stay below 0.01.
    EXPECT_GT (opened, 0.1f) << "the open filter lets the tone through";
    EXPECT_LT (closed, opened * 0.05f) << "the closed filter holds the tone back";
}

TEST_F (ZTEditorWindow, TheDemoLibrarysPageIsWholeAtEverySizeTheWindowTakes)
{
    // The demo library is made by a script during the test, straight into the temporary library
    // folder. The path of the script is given to the test program when it is built.
    juce::ChildProcess script;
    ASSERT_TRUE (script.start (juce::StringArray{"python3", ZENTARO_DEMO_LIBRARY_SCRIPT, "--library-folder",
                                                 libraryFolder ().getFullPathName ()}));
    script.waitForProcessToFinish (120000);
    const auto bundle = libraryFolder ().getChildFile ("Tessaline.ztbundle");
    // The bundle's folder is taken as the proof that the script succeeded. Its output is read only
    // if the folder is missing, to say why.
    ASSERT_TRUE (bundle.isDirectory ()) << script.readAllProcessOutput ();
    processor->getUserSettings ()->setValue ("welcomeScreenAlreadyShown", true);
    processor->getFileManager ().openFile (juce::URL (bundle), false, false, 3);
    // The preset inside the bundle is not named here, so any name will do. The second condition
    // keeps the wait from ending before a load has put a name in place.
    ASSERT_TRUE (ZTRunMessageLoopUntil (
        [&] { return !processor->getFileManager ().isLoadInProgress () &&
                     processor->getFileManager ().getPresetName ().isNotEmpty (); }));

    auto editor = open ();
    ZTUiTest::DesktopWindow window (*editor, {0, 0});
    // A dialog over the page would show up in the pictures and in the count of drawn pixels.
    editor->getModalManager ().closeAll ();
    const auto ui = editor->getUiSize ();
    // Heights are derived from the page's own ratio, because the page can fill its area without
    // scroll bars only in a window of that shape. For a page of 812 by 375, a width of 1624 gives
    // a height of 750.
    const auto ratio = (float)ui.x / (float)ui.y;
    for (const int width : {812, 900, 1000, 1158, 1300, 1624, 1920})
    {
        editor->setSize (width, (int)((float)width / ratio));
        ZTUiTest::DesktopWindow::pump (100);
        auto& screen = editor->getMainView ();
        auto* tab = screen.getPerformanceView ().getTab ();
        ASSERT_NE (tab, nullptr);
        // The checks on the controls stand in a loop over them and would pass on an empty page, so
        // a minimum number is required first.
        ASSERT_GT (tab->getNumControls (), 4);
        // What of the page a user sees: the tab's area above the keyboard, less its scroll bars.
        auto shown = editor->getLocalArea (tab, tab->getLocalBounds ()
                                                    .withTrimmedRight (tab->isVerticalScrollBarShown ()
                                                                           ? tab->getScrollBarThickness ()
                                                                           : 0)
                                                    .withTrimmedBottom (tab->isHorizontalScrollBarShown ()
                                                                            ? tab->getScrollBarThickness ()
                                                                            : 0));
        // The keyboard lies over the lower part of the window, so the visible part of the tab ends
        // where the keyboard begins, even if the tab itself reaches further down.
        shown = shown.withBottom (juce::jmin (shown.getBottom (), editor->getLocalArea (&screen.getKeyboard (), screen.getKeyboard ().getLocalBounds ()).getY ()));
        const auto picture = ZTUiTest::snapshot (*editor);
        ZTUiTest::savePng (picture, "editor-demo-page-" + juce::String (width) + ".png");
        // The page fills the page area: no scroll bar, drawn across the window's whole width.
        EXPECT_FALSE (tab->getVerticalScrollBar ().isVisible ()) << width;
        EXPECT_FALSE (tab->getHorizontalScrollBar ().isVisible ()) << width;
        EXPECT_FALSE (screen.getPerformanceView ().keepsUiSize ()) << width;
        // The page is enlarged with the window: if it is 812 units wide, a window of 1624 shows it
        // at a scale of 2.
        EXPECT_NEAR (screen.getPerformanceView ().getScale (), (float)width / (float)ui.x, 0.01f) << width;
        for (int i = 0; i < tab->getNumControls (); ++i)
        {
            auto* control = tab->getControl (i);
            // Each control is measured in the editor's coordinates, the same as the visible area,
            // however many scaled components lie between them.
            const auto area = editor->getLocalArea (control, control->getLocalBounds ());
            EXPECT_TRUE (shown.contains (area)) << width << " x " << editor->getHeight () << ": control " << i
                                                << " at " << area.toString () << " outside " << shown.toString ();
            if (auto* knob = dynamic_cast<ZTLabeledKnob*> (control))
            {
                const auto dial = editor->getLocalArea (&knob->getSlider (), knob->getSlider ().getLocalBounds ());
                // Lying in the right place does not mean being drawn. The colour just inside the
                // dial's corner is taken as the background, and more than 50 pixels have to stand
                // out from it.
                EXPECT_GT (ZTUiTest::inkPixelCount (picture.getClippedImage (dial),
                                                    picture.getPixelAt (dial.getX () + 1, dial.getY () + 1), 60),
                           50)
                    << width << ": the knob's dial is drawn";
            }
        }
    }
    editor->setSize (812, 375);
    ZTUiTest::DesktopWindow::pump (100);
    ZTUiTest::savePng (ZTUiTest::snapshot (*editor), "first-start-812x375.png");
}

TEST_F (ZTEditorWindow, AKnobsValuePopUpIsWholeWhileTurning)
{
    const auto preset = libraryFolder ().getChildFile ("Popup.ztpreset");
    // One knob sits near the top left corner and the other ends at 690 + 110 = 800 of the page's
    // 812, so a pop-up placed beside either has little room before the window's edge.
    preset.replaceWithText (R"(<Zentaro><ui width="812" height="375"><tab>
      <labeledKnob label="Cutoff" x="20" y="20" width="110" height="130" minValue="0" maxValue="1000" value="500"/>
      <labeledKnob label="Drive" x="690" y="60" width="110" height="130" minValue="0" maxValue="1000" value="500"/>
      </tab></ui><groups/></Zentaro>)");
    load (preset);
    // As in the filter test, these two settings keep first-run dialogs from covering the knobs and
    // catching the drag.
    processor->getUserSettings ()->setValue ("welcomeScreenAlreadyShown", true);
    processor->getFileManager ().setSampleLibraryLocation (libraryFolder ().getFullPathName (), {});

    auto editor = open ();
    ZTUiTest::DesktopWindow window (*editor, {30, 30});
    for (const int width : {812, 1624})
    {
        // Multiplied before dividing, so nothing is lost in whole numbers: 1624 * 375 / 812 is
        // exactly 750. Dividing first would give 2 only by the luck of these widths.
        editor->setSize (width, width * 375 / 812);
        ZTUiTest::DesktopWindow::pump (100);
        auto* tab = editor->getMainView ().getPerformanceView ().getTab ();
        ASSERT_NE (tab, nullptr);
        // The knob count is used as an index among all controls, which works because the page
        // holds nothing but knobs. The assertion on the cast fails if another control is added
        // before them.
        for (int i = 0; i < tab->getNumKnobs (); ++i)
        {
            auto* knob = dynamic_cast<ZTLabeledKnob*> (tab->getControl (i));
            ASSERT_NE (knob, nullptr);
            const auto centre =
                editor->getLocalPoint (&knob->getSlider (), knob->getSlider ().getLocalBounds ().getCentre ()).toFloat ();
            // The pop-up is whatever bubble shows now; what of it is seen is its area cut by
            // every component it lies in.
            std::function<juce::BubbleComponent*(juce::Component&)> findBubble =
                [&] (juce::Component& c) -> juce::BubbleComponent*
            {
                // Bubbles that exist but are not showing are skipped, so one left from the knob
                // before is not mistaken for this one's.
                if (auto* bubble = dynamic_cast<juce::BubbleComponent*> (&c); bubble != nullptr && bubble->isShowing ())
                    return bubble;
                for (auto* child : c.getChildren ())
                    if (auto* found = findBubble (*child))
                        return found;
                return nullptr;
            };

            // The display's own pointer crossing into a window that has just grown over it (or
            // another program's pointer event on a shared display) ends a held drag, so the drag
            // is tried again when its pop-up has not stayed up for a moment.
            juce::BubbleComponent* bubble = nullptr;
            for (int attempt = 0; attempt < 5 && bubble == nullptr; ++attempt)
            {
                window.pause ();
                window.press (centre);
                window.dragTo (centre - juce::Point<float> (0.0f, 20.0f));
                // The condition stores what it finds, so a wait that runs out leaves the pointer
                // null and leads to another attempt.
                if (ZTRunMessageLoopUntil ([&] { return (bubble = findBubble (*editor)) != nullptr; }, 30000))
                {
                    ZTUiTest::DesktopWindow::pump (100);
                    // Searched for again after the pause, because the bubble may have been removed
                    // in the meantime and the pointer found before would then refer to nothing.
                    bubble = findBubble (*editor);
                }
                // Only a failed attempt lets go here, so that the next one starts from a raised
                // button. After a successful one the button stays down, since the pop-up has to be
                // up for the checks.
                if (bubble == nullptr)
                    window.release (centre - juce::Point<float> (0.0f, 20.0f));
            }
            ASSERT_NE (bubble, nullptr) << width << " knob " << i;
            auto seen = editor->getLocalArea (bubble, bubble->getLocalBounds ());
            // Every component between the bubble and the editor clips what lies in it, so the area
            // is cut by each in turn. The loop stops at the editor, whose own bounds are applied
            // after it.
            for (auto* parent = bubble->getParentComponent (); parent != nullptr && parent != editor.get ();
                 parent = parent->getParentComponent ())
                seen = seen.getIntersection (editor->getLocalArea (parent, parent->getLocalBounds ()));
            seen = seen.getIntersection (editor->getLocalBounds ());
            const auto picture = ZTUiTest::snapshot (*editor);
            ZTUiTest::savePng (picture, "editor-knob-popup-" + juce::String (width) + "-" + juce::String (i) + ".png");
            // If nothing was cut off, the visible area equals the whole bubble. An empty bubble
            // would pass this too, which is why a least width and height are asked for as well.
            EXPECT_EQ (seen, editor->getLocalArea (bubble, bubble->getLocalBounds ())) << width << " knob " << i;
            EXPECT_GE (seen.getWidth (), 30) << width << " knob " << i;
            EXPECT_GE (seen.getHeight (), 15) << width << " knob " << i;
            // Its value text is drawn: dark and light pixels inside the bubble.
            const auto inside = picture.getClippedImage (seen.reduced (3));
            EXPECT_GT (ZTUiTest::inkPixelCount (inside, inside.getPixelAt (1, 1), 80), 10) << width << " knob " << i;
            // The drag is ended before the next knob is pressed or the window resized, so that its
            // pop-up does not reach into the next check.
            window.release (centre - juce::Point<float> (0.0f, 20.0f));
            ZTUiTest::DesktopWindow::pump ();
        }
    }
}

TEST_F (ZTEditorWindow, ViewThreeIsThePresetEditorOnTheLoadedPreset)
{
    // The number of groups tells the presets apart in the preset editor: its list has one row for
    // each group, here named G0, G1 and so on.
    auto presetWithGroups = [this] (const juce::String& name, int groups) {
        juce::String xml = "<Zentaro><ui><tab/></ui><groups>";
        for (int g = 0; g < groups; ++g)
            xml << "<group name='G" << g << "'/>";
        xml << "</groups></Zentaro>";
        libraryFolder ().createDirectory ();
        auto file = libraryFolder ().getChildFile (name);
        file.replaceWithText (xml);
        return file;
    };
    load (presetWithGroups ("Two.ztpreset", 2));
    auto editor = open ();
    ZTUiTest::DesktopWindow window (*editor, {30, 30});
    editor->setCurrentView (3, false);
    ZTUiTest::DesktopWindow::pump (100);

    // Looked for among the window's children rather than asked from the window, which shows that
    // the visible child really is this type of editor.
    ZTSampleEditor* presetEditor = nullptr;
    for (auto* child : editor->getChildren ())
        if (auto* candidate = dynamic_cast<ZTSampleEditor*> (child); candidate != nullptr && candidate->isVisible ())
            presetEditor = candidate;
    ASSERT_NE (presetEditor, nullptr);
    EXPECT_EQ (presetEditor->getBounds (), editor->getLocalBounds ());
    EXPECT_EQ (presetEditor->getGroupList ().getNumRows (), 2);
    // The first group is selected without any click.
    EXPECT_EQ (presetEditor->getGroupList ().getSelectedRows (), juce::Array<int> ({0}));
    ZTUiTest::savePng (ZTUiTest::snapshot (*editor), "editor-preset-editor.png");

    // Another preset loaded while it shows: the editor follows the new tree.
    load (presetWithGroups ("Three.ztpreset", 3));
    ZTUiTest::DesktopWindow::pump (100);
    EXPECT_EQ (presetEditor->getGroupList ().getNumRows (), 3);

    // Its back button returns to the main screen.
    presetEditor->getBackButton ().triggerClick ();
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return processor->currentEditorView == 1; }));
    EXPECT_FALSE (presetEditor->isVisible ());
}
