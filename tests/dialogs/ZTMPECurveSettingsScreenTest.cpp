// The MPE page in a real window over a real processor: the six values typed (beyond every clamp
// too), the two graphs drawn from the engine's own curves, the user default, and the curve
// preset files saved, listed, loaded, renamed and deleted, with unsafe names and broken files.
#include "dialogs/ZTSettingsTestSupport.h"

#include "dialogs/ZTAdvancedMPESettingsScreen.h"
#include "dialogs/ZTPerInstrumentUserSettingsModal.h"
#include "dialogs/ZTSimpleMessageModal.h"
#include "dialogs/ZTSimpleTextboxModal.h"
#include "dialogs/ZTYesNoModal.h"
#include "foundation/ZTFolders.h"
#include "foundation/ZTSafePath.h"

namespace
{
using Field = ZTMPECurveSettings::Field;

// Fixture that opens the MPE page through the real settings dialog and answers the modals it
// raises. The helpers look at the topmost modal of the overlay, so a test has to answer or close
// one before it acts on what lies beneath.
class MpePageInWindow : public ZTSettingsTest::SettingsScreenTest
{
public:
    // Opens the dialog, clicks the MPE tab and returns the page the panel then shows. The
    // reference is good until another tab is chosen, because coming back to MPE builds a new page.
    ZTAdvancedMPESettingsScreen& openMpePage ()
    {
        dialog = open<ZTPerInstrumentUserSettingsModal> (ZTPerInstrumentUserSettingsModal::defaultWidth,
                                                         ZTPerInstrumentUserSettingsModal::defaultHeight);
        auto& panel = *dialog->getPanel ();
        clickOn (*panel.getTab ("MPE"));
        auto* page = dynamic_cast<ZTAdvancedMPESettingsScreen*> (panel.getCurrentPage ());
        EXPECT_NE (page, nullptr);
        return *page;
    }

    // Reads the processor's own value, so comparing it with the page's input shows whether the two
    // agree.
    float value (Field field) const { return processor.getMpeCurveValue (field); }

    // Gives null when the top modal is of another type, which lets tests also assert that a
    // certain question was not asked.
    template <typename ModalType> ModalType* topModal () const
    {
        return dynamic_cast<ModalType*> (parent.overlay.getTopModal ());
    }

    /** Answers the name prompt the menu command opened. */
    void answerPrompt (const juce::String& text)
    {
        // A failed ASSERT returns from this helper only, not from the calling test, which goes on
        // with its next line.
        auto* prompt = topModal<ZTSimpleTextboxModal> ();
        ASSERT_NE (prompt, nullptr);
        auto& editor = prompt->getEditor ();
        editor.selectAll ();
        // The old text is selected, so inserting replaces it. An empty answer has nothing to
        // insert, and the selection is removed with a backspace instead.
        if (text.isEmpty ())
            ZTUiTest::DesktopWindow::key (editor, juce::KeyPress::backspaceKey);
        editor.insertTextAtCaret (text); // control characters too, as a paste would bring them
        clickOn (prompt->getOkButton ());
    }

    void answerQuestion (bool yes)
    {
        auto* question = topModal<ZTYesNoModal> ();
        ASSERT_NE (question, nullptr);
        clickOn (yes ? question->getYesButton () : question->getNoButton ());
    }

    // An empty string stands for no message on top, so a comparison with the expected text fails
    // plainly instead of reading through a null pointer.
    juce::String topMessage () const
    {
        auto* message = topModal<ZTSimpleMessageModal> ();
        return message != nullptr ? message->getMessageLabel ().getText () : juce::String ();
    }

    // Does nothing when the top modal is no message, so it cannot close a prompt or a question by
    // mistake.
    void closeTopMessage ()
    {
        if (auto* message = topModal<ZTSimpleMessageModal> ())
            parent.overlay.closeModal (message);
    }

    /** Every preset file anywhere under the test's home and temporary folders. */
    juce::Array<juce::File> everyPresetFile () const
    {
        // The search starts one level above the temporary folder and goes down through all
        // subfolders, so a file written beside the preset folder by a name with ".." is found as
        // well.
        return home.getTemporaryFolder ().getParentDirectory ().findChildFiles (juce::File::findFiles, true,
                                                                                "*.ztmpecurvesettings");
    }

    // Held as a member so that the dialog lives on after openMpePage returns and its page can be
    // used for the rest of the test.
    std::shared_ptr<ZTPerInstrumentUserSettingsModal> dialog;
};

/** The row of the graph where a curve value lies, as the graph places it. */
int rowFor (const ZTGenericGraph& graph, float y)
{
    // A margin of 10 pixels is left above and below, and rows count downwards. With a height of
    // 100, y = 0 gives row 90, y = 0.5 gives 50 and y = 1 gives 10.
    const auto h = graph.getHeight ();
    return (int)(y * (float)(20 - h) + (float)(h - 10));
}

// Both red and green must exceed blue by more than 60. Greys fail with a difference of 0, while a
// blended edge pixel such as (120, 110, 40) still passes with 80 and 70.
bool isYellow (juce::Colour pixel)
{
    return pixel.getRed () - pixel.getBlue () > 60 && pixel.getGreen () - pixel.getBlue () > 60;
}
} // namespace

// The cases build on one another: the last value typed for a field stays set, and the graphs are
// then compared with the curves that result.
TEST_F (MpePageInWindow, TypedValuesAreClampedAndTheGraphsDrawTheEnginesCurves)
{
    auto& page = openMpePage ();
    EXPECT_EQ (page.getPresetsButton ().getButtonText (), "Default");
    EXPECT_EQ (page.getInput (Field::timbreMax).getValue (), 1.0);
    ZTUiTest::DesktopWindow::pump ();
    {
        // Factory curves: the diagonal from the lower left to the upper right.
        auto& graph = page.getTimbreGraph ();
        const auto image = ZTUiTest::snapshot (graph);
        const auto w = graph.getWidth (), h = graph.getHeight ();
        EXPECT_TRUE (isYellow (image.getPixelAt (11, h - 11)));
        EXPECT_TRUE (isYellow (image.getPixelAt (w - 11, 11)));
        EXPECT_TRUE (isYellow (image.getPixelAt (w / 2, h / 2)));
        // The lower right corner lies far from the diagonal, so this fails if the graph is simply
        // filled with yellow.
        EXPECT_FALSE (isYellow (image.getPixelAt (w - 14, h - 14)));
    }
    ZTUiTest::savePng (ZTUiTest::snapshot (parent), "instrument-settings-mpe.png");
    ZTUiTest::saveScreen ("instrument-settings-mpe-screen.png");

    struct Case
    {
        Field field;
        const char* typed;
        float expected;
    };
    // Each field is first pushed to or past a limit and, in most pairs, then set inside its range.
    // What remains for the graphs is sensitivities of -40 and 60, timbre from 0.2 to 0.9 and
    // pressure from 1 down to 0. The last pair also shows that a minimum may lie above its
    // maximum.
    const Case cases[] = {
        {Field::timbreSensitivity, "250", 100.0f},
        {Field::timbreSensitivity, "-40", -40.0f},
        {Field::pressureSensitivity, "-1000000", -100.0f},
        {Field::pressureSensitivity, "60", 60.0f},
        {Field::timbreMin, "-3", 0.0f},
        {Field::timbreMin, "0.2", 0.2f},
        {Field::timbreMax, "7", 1.0f},
        {Field::timbreMax, "0.9", 0.9f},
        {Field::pressureMin, "1", 1.0f},
        {Field::pressureMax, "0", 0.0f},
    };
    for (const auto& c : cases)
    {
        typeIntoNumericInput (page.getInput (c.field), c.typed);
        EXPECT_NEAR (value (c.field), c.expected, 1.0e-6f) << c.typed;
        EXPECT_NEAR (page.getInput (c.field).getValue (), c.expected, 1.0e-6)
            << "the input shows the held value";
    }
    // The processor already holds the typed values here; only the save button writes them to disk,
    // which the next test covers.
    EXPECT_EQ (onDisk ("mpeTimbreSensitivity"), "absent") << "edits are not saved by themselves";

    // Each graph, drawn, follows its own curve from the engine; pressure now falls from 1 to 0.
    ZTUiTest::DesktopWindow::pump ();
    // A reference to the live settings, so the lambdas below evaluate the curves with the values
    // just typed.
    const auto& curves = processor.getMpeCurveSettings ();
    struct Graph
    {
        ZTGenericGraph& graph;
        std::function<float (float)> curve;
    };
    for (const auto& g :
         {Graph{page.getTimbreGraph (), [&] (float x) { return curves.applyTimbreCurve (x); }},
          Graph{page.getPressureGraph (), [&] (float x) { return curves.applyPressureCurve (x); }}})
    {
        const auto image = ZTUiTest::snapshot (g.graph);
        const auto points = g.graph.getCurvePoints ();
        int misses = 0;
        for (int i = 0; i < points.size (); ++i)
        {
            // Point i stands for the input i / 127, so index 0 is x = 0 and index 127 is x = 1.
            // The row is worked out apart from the graph and must match exactly.
            const auto expected = rowFor (g.graph, g.curve ((float)i / 127.0f));
            EXPECT_EQ (points[i].y, expected) << i;
            bool drawn = false;
            // The stored points are exact, but the stroke is blended over neighbouring rows, so a
            // yellow pixel up to two rows away counts as drawn.
            for (int dy = -2; dy <= 2; ++dy)
                drawn = drawn || isYellow (image.getPixelAt (points[i].x, expected + dy));
            // Misses are counted and checked once, so a graph that draws nothing gives one failure
            // instead of one per point.
            misses += drawn ? 0 : 1;
        }
        EXPECT_EQ (misses, 0) << g.graph.title;
    }
    // Row 10 is the value 1 and the row at height - 10 is 0, so pressure starts at its minimum of
    // 1 and ends at its maximum of 0: the two were neither swapped nor pushed apart.
    EXPECT_EQ (page.getPressureGraph ().getCurvePoints ().getFirst ().y, 10);
    EXPECT_EQ (page.getPressureGraph ().getCurvePoints ().getLast ().y,
               page.getPressureGraph ().getHeight () - 10);
    ZTUiTest::savePng (ZTUiTest::snapshot (parent), "instrument-settings-mpe-edited.png");

    // A double-click returns an input to its factory value.
    doubleClickOn (page.getInput (Field::timbreMax).getCaption ());
    // The field was left at 0.9 above. The wait runs the message loop, so the double-click may
    // take effect a little later than the call.
    EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return value (Field::timbreMax) == 1.0f; }));
}

// Saving writes the live values as the user default, and resetting undoes both the live values and
// the saved ones.
TEST_F (MpePageInWindow, UserDefaultIsSavedAndFactorySettingsRestored)
{
    auto& page = openMpePage ();
    typeIntoNumericInput (page.getInput (Field::timbreSensitivity), "-25");
    typeIntoNumericInput (page.getInput (Field::pressureMax), "0.5");
    clickOn (page.getSaveButton ());
    // -25 and 0.5 have exact binary forms, so they can be compared as doubles after passing
    // through float and text. The untouched maximum must be written too, not just the edited
    // fields.
    EXPECT_DOUBLE_EQ (onDisk ("mpeTimbreSensitivity").getDoubleValue (), -25.0);
    EXPECT_DOUBLE_EQ (onDisk ("mpePressureMax").getDoubleValue (), 0.5);
    EXPECT_DOUBLE_EQ (onDisk ("mpeTimbreMax").getDoubleValue (), 1.0);

    // A new instance starts from the saved values.
    {
        // Created after the save, since it has to pick the values up from disk, and gone at the
        // end of this block before the reset.
        ZTAudioProcessor another;
        EXPECT_FLOAT_EQ (another.getMpeCurveValue (Field::timbreSensitivity), -25.0f);
        EXPECT_FLOAT_EQ (another.getMpeCurveValue (Field::pressureMax), 0.5f);
    }

    // The live value, the input and the stored default are three separate copies, and each is
    // checked after the one click.
    clickOn (page.getResetButton ());
    for (auto field : ZTMPECurveSettings::allFields)
    {
        EXPECT_FLOAT_EQ (value (field), ZTMPECurveSettings::factoryValueOf (field));
        EXPECT_DOUBLE_EQ (page.getInput (field).getValue (), ZTMPECurveSettings::factoryValueOf (field));
    }
    EXPECT_DOUBLE_EQ (onDisk ("mpeTimbreSensitivity").getDoubleValue (), 0.0);
    EXPECT_DOUBLE_EQ (onDisk ("mpePressureMax").getDoubleValue (), 1.0);
    EXPECT_EQ (page.getPresetsButton ().getButtonText (), "Default");
}

// One long walk through the menu commands. Every step starts from the files and the selected name
// that the step before left behind, so the steps cannot be reordered.
TEST_F (MpePageInWindow, CurvePresetsAreSavedListedLoadedRenamedAndDeleted)
{
    auto& page = openMpePage ();
    // The path is put together here from the app data folder instead of being taken from the page,
    // so a moved preset folder is noticed.
    const auto folder = getAppDataFolder ().getChildFile ("Settings").getChildFile ("MPECurveSettings");
    EXPECT_EQ (page.getPresetFolder (), folder);
    EXPECT_TRUE (folder.isDirectory ()) << "made when the page lists it";

    // With no presets, the menu holds only the three commands.
    const auto menuTexts = [&page]
    {
        // The menu is built anew on each call and so shows the list as it is at that moment.
        // Separators become "-" to make their place comparable.
        juce::StringArray texts;
        const auto menu = page.createPresetMenu ();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
            texts.add (it.getItem ().isSeparator ? juce::String ("-") : it.getItem ().text);
        return texts;
    };
    EXPECT_EQ (menuTexts (),
               juce::StringArray ({"Save as Preset...", "Rename Preset...", "Delete Preset..."}));

    // The button opens the menu, a window of its own beside the button. Another program's window
    // on a shared display can take the focus and with it the menu, so the click is tried again.
    auto& desktop = juce::Desktop::getInstance ();
    // An open pop-up menu is one more component on the desktop, so a count above this one means
    // that it appeared.
    const auto windowsBefore = desktop.getNumComponents ();
    bool opened = false;
    // Five tries of up to a second each, ended by the first that works.
    for (int attempt = 0; attempt < 5 && !opened; ++attempt)
    {
        clickOn (page.getPresetsButton ());
        opened = ZTRunMessageLoopUntil ([&] { return desktop.getNumComponents () > windowsBefore; }, 1000);
    }
    EXPECT_TRUE (opened);
    ZTUiTest::DesktopWindow::pump (100);
    ZTUiTest::saveScreen ("instrument-settings-mpe-menu-screen.png");
    // An open menu is modal and would keep the typing below from the inputs. The later commands go
    // straight to handlePresetMenuResult and need no visible menu.
    juce::PopupMenu::dismissAllActiveMenus ();
    ZTUiTest::DesktopWindow::pump (60);

    // Save: the file holds the six values in their order, in the framework's layout.
    typeIntoNumericInput (page.getInput (Field::timbreSensitivity), "-25");
    typeIntoNumericInput (page.getInput (Field::pressureMin), "0.3");
    page.handlePresetMenuResult (ZTAdvancedMPESettingsScreen::saveItem);
    ZTUiTest::savePng (ZTUiTest::snapshot (parent), "instrument-settings-mpe-save-prompt.png");
    answerPrompt ("Warm");
    const auto warm = folder.getChildFile ("Warm.ztmpecurvesettings");
    ASSERT_TRUE (warm.existsAsFile ());
    const auto text = warm.loadFileAsString ();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MPECurveSettings "))
        << text;
    EXPECT_TRUE (text.contains ("timbreSensitivity=\"-25.0\"")) << text;
    EXPECT_TRUE (text.contains ("timbreMax=\"1.0\"")) << text;
    // The attribute order is part of the stored form and is read from the text itself, because
    // looking attributes up by name would hide a change in it.
    EXPECT_LT (text.indexOf ("timbreSensitivity"), text.indexOf ("pressureSensitivity"));
    EXPECT_LT (text.indexOf ("pressureSensitivity"), text.indexOf ("timbreMin"));
    EXPECT_LT (text.indexOf ("pressureMin"), text.indexOf ("pressureMax"));
    // With the CR LF pairs taken out, a line feed that is left over must have stood alone.
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n")) << "every line ends in CR LF";
    const auto element = juce::parseXML (warm);
    ASSERT_NE (element, nullptr);
    // The value is held as a float, and 0.3 as a float is about 0.300000012, so an exact
    // comparison with the double 0.3 would fail.
    EXPECT_NEAR (element->getDoubleAttribute ("pressureMin"), 0.3, 1.0e-6);
    EXPECT_EQ (page.getPresetsButton ().getButtonText (), "Warm");
    EXPECT_EQ (page.getPresetNames (), juce::StringArray ({"Warm"}));

    // A second preset; the list is sorted, the menu numbers it and a separator follows.
    typeIntoNumericInput (page.getInput (Field::pressureMin), "0.7");
    page.handlePresetMenuResult (ZTAdvancedMPESettingsScreen::saveItem);
    answerPrompt ("Bright");
    // "Bright" was saved last but comes first, so the order is that of the names and not of
    // saving.
    EXPECT_EQ (page.getPresetNames (), juce::StringArray ({"Bright", "Warm"}));
    EXPECT_EQ (menuTexts (), juce::StringArray ({"Bright", "Warm", "-", "Save as Preset...",
                                                 "Rename Preset...", "Delete Preset..."}));

    // Load the first by its menu item: the record, the inputs and the button follow.
    page.handlePresetMenuResult (2);
    // Menu items count from 1 in list order: 1 is "Bright" and 2 is "Warm". Pressure minimum was
    // 0.7 from the last edit and must fall back to the 0.3 stored in "Warm".
    EXPECT_NEAR (value (Field::pressureMin), 0.3f, 1.0e-6f);
    EXPECT_NEAR (page.getInput (Field::pressureMin).getValue (), 0.3, 1.0e-6);
    EXPECT_EQ (page.getPresetsButton ().getButtonText (), "Warm");

    // Saving under an existing name replaces it without a question.
    typeIntoNumericInput (page.getInput (Field::timbreMin), "0.1");
    page.handlePresetMenuResult (ZTAdvancedMPESettingsScreen::saveItem);
    answerPrompt ("Warm");
    EXPECT_EQ (topModal<ZTYesNoModal> (), nullptr);
    // The file is parsed afresh, so the new minimum is seen on disk and not merely in the
    // processor.
    ASSERT_NE (juce::parseXML (warm), nullptr);
    EXPECT_NEAR (juce::parseXML (warm)->getDoubleAttribute ("timbreMin"), 0.1, 1.0e-6);

    // Rename onto an existing name asks first; "No" keeps both.
    page.handlePresetMenuResult (ZTAdvancedMPESettingsScreen::renameItem);
    // The rename acts on the preset named on the button, here "Warm", so answering "No" must leave
    // both that file and the button alone.
    answerPrompt ("Bright");
    EXPECT_NE (topModal<ZTYesNoModal> (), nullptr);
    answerQuestion (false);
    EXPECT_TRUE (warm.existsAsFile ());
    EXPECT_EQ (page.getPresetsButton ().getButtonText (), "Warm");

    // Rename to a name with a dot: the file takes the part before it, the button the whole.
    page.handlePresetMenuResult (ZTAdvancedMPESettingsScreen::renameItem);
    answerPrompt ("Deep.Soft");
    EXPECT_FALSE (warm.existsAsFile ());
    EXPECT_TRUE (folder.getChildFile ("Deep.ztmpecurvesettings").existsAsFile ());
    EXPECT_EQ (page.getPresetsButton ().getButtonText (), "Deep.Soft");
    // The list is made from file names, so it shows "Deep" while the button still says
    // "Deep.Soft".
    EXPECT_EQ (page.getPresetNames (), juce::StringArray ({"Bright", "Deep"}));

    // Delete asks, removes the file and sets the button back; the values stay.
    page.handlePresetMenuResult (1);
    // Taken after loading "Bright" and before the delete, so the later comparison isolates what
    // deleting does to the values.
    const auto before = ZTMPECurvePresets::valuesOf (processor.getMpeCurveSettings ());
    page.handlePresetMenuResult (ZTAdvancedMPESettingsScreen::deleteItem);
    ASSERT_NE (topModal<ZTYesNoModal> (), nullptr);
    EXPECT_EQ (topModal<ZTYesNoModal> ()->getMessageLabel ().getText (),
               "Are you sure you want to delete\n this preset?");
    answerQuestion (true);
    EXPECT_FALSE (folder.getChildFile ("Bright.ztmpecurvesettings").existsAsFile ());
    EXPECT_EQ (page.getPresetsButton ().getButtonText (), "Default");
    EXPECT_EQ (ZTMPECurvePresets::valuesOf (processor.getMpeCurveSettings ()), before);
    EXPECT_EQ (page.getPresetNames (), juce::StringArray ({"Deep"}));

    // Renaming "Default", which has no file, fails with a message.
    page.handlePresetMenuResult (ZTAdvancedMPESettingsScreen::renameItem);
    // The prompt is opened and answered even for "Default"; the failure comes only once a new name
    // has been given.
    answerPrompt ("Anything");
    EXPECT_EQ (topMessage (), "Failed to rename preset.");
    closeTopMessage ();

    // A page built again starts at "Default" and lists what is there.
    clickOn (*dialog->getPanel ()->getTab ("Main"));
    clickOn (*dialog->getPanel ()->getTab ("MPE"));
    // The page is fetched again because the tab change built another one, and the earlier
    // reference is not used from here on.
    auto& again = *dynamic_cast<ZTAdvancedMPESettingsScreen*> (dialog->getPanel ()->getCurrentPage ());
    EXPECT_EQ (again.getPresetsButton ().getButtonText (), "Default");
    EXPECT_EQ (again.getPresetNames (), juce::StringArray ({"Deep"}));
}

// Names are tried through the same prompts a user sees, then through direct load and delete calls,
// and at the end the disk is searched for files that landed elsewhere.
TEST_F (MpePageInWindow, UnsafePresetNamesStayInsideTheFolderOrAreRefused)
{
    auto& page = openMpePage ();
    const auto folder = page.getPresetFolder ();
    const juce::String longName = juce::String::repeatedString ("é", 150); // 300 bytes of UTF-8

    struct Case
    {
        juce::String typed;
        juce::String stored; // empty: refused
    };
    // Slashes, backslashes and control characters become "_", leading dots go, and a name with
    // nothing left is refused: "../escape" turns into ".._escape" and then "_escape". The "/" case
    // also leaves behind the file "_" that the renames below start from.
    const Case cases[] = {
        {"../escape", "_escape"},
        {"a/b\\c", "a_b_c"},
        {"~", "~"},
        {"~/home", "~_home"},
        {"..", {}},
        {".", {}},
        {"", {}},
        {"  ", {}},
        {juce::String ("tab\there") + juce::String::charToString (1) + "bell", "tab_here_bell"},
        {"/", "_"},
        {longName, juce::String::repeatedString ("é", 100)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.toStdString ());
        page.handlePresetMenuResult (ZTAdvancedMPESettingsScreen::saveItem);
        answerPrompt (c.typed);
        if (c.stored.isEmpty ())
        {
            EXPECT_EQ (topMessage (), "Preset name cannot be empty.");
            closeTopMessage ();
            continue;
        }
        EXPECT_TRUE (ZTSafePath::childOf (folder, c.stored + ".ztmpecurvesettings").existsAsFile ());
        // The long name is cut to 100 characters of two bytes, 200 bytes in all, so the limit
        // counts bytes and the cut falls between whole characters.
        EXPECT_LE (c.stored.getNumBytesAsUTF8 (), (size_t)ZTMPECurvePresets::maximumNameBytes);
        EXPECT_EQ (page.getPresetsButton ().getButtonText (), c.stored);
        EXPECT_TRUE (page.getPresetNames ().contains (c.stored));
    }

    // Renames to unsafe names stay in the folder too; the part after the last dot is replaced.
    struct Rename
    {
        const char* typed;
        const char* file;
    };
    // The first name becomes "_.._outside" once it is made harmless. Everything after its last dot
    // is replaced by the extension, leaving "_." in front, hence the two dots in the expected file
    // name.
    for (const auto& r : {Rename{"../../outside", "_..ztmpecurvesettings"},
                          Rename{"~.x", "~.ztmpecurvesettings"}, Rename{"~/.ssh/x", "~_.ztmpecurvesettings"}})
    {
        page.loadPreset ("_"); // a name whose file exists: the button names a dotted one by its text
        ASSERT_EQ (page.getPresetsButton ().getButtonText (), "_");
        page.handlePresetMenuResult (ZTAdvancedMPESettingsScreen::renameItem);
        answerPrompt (r.typed);
        page.handlePresetMenuResult (ZTAdvancedMPESettingsScreen::saveItem);
        answerPrompt ("/"); // "_" again for the next round
        EXPECT_TRUE (ZTSafePath::childOf (folder, r.file).existsAsFile ()) << r.typed;
    }

    // Nothing anywhere else; loading and deleting by an unsafe name touch nothing outside.
    const auto outside = folder.getParentDirectory ().getChildFile ("victim.ztmpecurvesettings");
    // The value 77 differs from the 0 the processor holds, so loading this file by mistake would
    // show in the comparison at the end.
    ASSERT_TRUE (outside.replaceWithText ("<MPECurveSettings timbreSensitivity=\"77\"/>"));
    for (const auto& file : everyPresetFile ())
        EXPECT_TRUE (file.getParentDirectory () == folder || file == outside) << file.getFullPathName ();
    const auto before = ZTMPECurvePresets::valuesOf (processor.getMpeCurveSettings ());
    page.loadPreset ("../victim");
    page.deletePreset ("../victim");
    EXPECT_TRUE (outside.existsAsFile ());
    EXPECT_EQ (ZTMPECurvePresets::valuesOf (processor.getMpeCurveSettings ()), before);
}

// Refused files must leave everything as it was, while readable ones set all six values, whatever
// their root element is called.
TEST_F (MpePageInWindow, BrokenOrForeignPresetFilesLoadSafely)
{
    auto& page = openMpePage ();
    const auto folder = page.getPresetFolder ();
    // Away from the factory value 0, so a refused file that reset the values instead of keeping
    // them would be caught.
    typeIntoNumericInput (page.getInput (Field::timbreSensitivity), "30");

    struct Case
    {
        const char* name;
        const char* content;
        bool loads;
        ZTMPECurvePresets::Values
            expected; // timbre, pressure sensitivity, timbre min, max, pressure min, max
    };
    // Attributes that are missing take their factory values, as in the case with only two of them.
    // Numbers beyond a range stop at its end, 1e9 at 100 and -400 at -100, while "words" and "nan"
    // end at 0 and 1, the factory values of those two fields.
    const Case cases[] = {
        {"truncated",
         "<?xml version=\"1.0\"?>\r\n<MPECurveSettings timbreSensitivity=\"-50.0\" pressureSens",
         false,
         {}},
        {"empty", "", false, {}},
        {"not xml", "just some words", false, {}},
        {"another root, another order",
         "<Other pressureMax=\"0.25\" timbreSensitivity=\"-10\"/>",
         true,
         {-10.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.25f}},
        {"a preset of the instrument",
         "<Zentaro><groups><group/></groups></Zentaro>",
         true,
         {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f}},
        {"beyond every clamp",
         "<MPECurveSettings timbreSensitivity=\"1e9\" pressureSensitivity=\"-400\" timbreMin=\"-5\" "
         "timbreMax=\"9\" pressureMin=\"words\" pressureMax=\"nan\"/>",
         true,
         {100.0f, -100.0f, 0.0f, 1.0f, 0.0f, 1.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (
            folder.getChildFile (juce::String (c.name) + ".ztmpecurvesettings").replaceWithText (c.content));
        // The file was written behind the page's back, so the list must be read again before the
        // name can be found in it.
        page.refreshPresetList ();
        const auto before = ZTMPECurvePresets::valuesOf (processor.getMpeCurveSettings ());
        const auto buttonBefore = page.getPresetsButton ().getButtonText ();
        // The list counts from 0 and the menu from 1, hence the added one.
        page.handlePresetMenuResult (page.getPresetNames ().indexOf (c.name) + 1);
        const auto after = ZTMPECurvePresets::valuesOf (processor.getMpeCurveSettings ());
        if (!c.loads)
        {
            EXPECT_EQ (after, before);
            EXPECT_EQ (page.getPresetsButton ().getButtonText (), buttonBefore);
            continue;
        }
        for (size_t i = 0; i < after.size (); ++i)
        {
            // The values and allFields share one order, so the same index picks the stored value,
            // its input and the expected number.
            EXPECT_FLOAT_EQ (after[i], c.expected[i]) << i;
            EXPECT_FLOAT_EQ ((float)page.getInput (ZTMPECurveSettings::allFields[i]).getValue (),
                             c.expected[i])
                << i;
        }
        EXPECT_EQ (page.getPresetsButton ().getButtonText (), c.name);
    }
}
