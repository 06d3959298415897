// The sequence manager in a real window over a real processor: what it lists, how it deletes
// and imports, what broken files show, and an imported sequence heard through processBlock.
#include "ui/ZTUiTestSupport.h"

#include "dialogs/ZTMidiFileImport.h"
#include "dialogs/ZTMidiImportSettingsModal.h"
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTSequenceManagerModal.h"
#include "dialogs/ZTSimpleMessageModal.h"
#include "dialogs/ZTBrokenMidiFiles.h"
#include "dialogs/ZTYesNoModal.h"
#include "foundation/ZTIdentifiers.h"
#include "processor/ZTAudioProcessor.h"
#include "foundation/ZTLog.h"
#include "support/ZTChooserTestSupport.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"
#include "ui/ZTLookAndFeel.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace ids = ZTIdentifiers;
using ZTTestMidi::Track;

// The expected note positions in the playback test are worked out for this rate, so changing it
// means working them out again.
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** What the editor is to the overlay: a white parent with the overlay as its last child. */
class EditorStandIn : public juce::Component
{
public:
    // The overlay is added hidden and becomes visible through showModal. Setting the size last
    // runs resized, which gives the overlay the full 640 by 400 in which dialogs are centred.
    EditorStandIn()
    {
        setLookAndFeel (&lookAndFeel);
        addChildComponent (overlay);
        setSize (640, 400);
    }
    // The look and feel is a member and is destroyed before the Component base class, so the
    // component must let go of it first.
    ~EditorStandIn() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    void resized() override { overlay.setBounds (getLocalBounds()); }

    // Declared before the overlay, so it is still there while the overlay and its modals are taken
    // down.
    ZTLookAndFeel lookAndFeel;
    ZTModalManager overlay;
};

// Stands in for the host's transport. The test writes the public position between blocks, and the
// processor reads it through getPosition; both happen on the test's thread, so no lock is needed.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    PositionInfo position;
};

// One sine sample covers the whole keyboard, so whatever note a sequence plays is heard. With no
// attack a note rises at once, and the short release leaves silence before the next one; the
// playback test finds its note starts by that silence.
juce::String presetWith (const juce::String& noteSequences)
{
    return "<Zentaro><groups><group><sample path='sine.wav' rootNote='60' loNote='0' hiNote='127' attack='0' "
           "release='0.01' sustain='1'/></group></groups>"
           + noteSequences + "</Zentaro>";
}

// The middle sequence has no name attribute: its property reads as an empty string, while the
// table shows a made-up name for it.
const char* const threeSequences = "<noteSequences><sequence name='Intro' length='4'/><sequence length='8'/>"
                                   "<sequence name='Outro' length='2'/></noteSequences>";

class SequenceManagerInWindow : public ::testing::Test
{
public:
    // The window goes first because it shows the parent. Closing the modals drops the overlay's
    // share of the dialog, and the reset drops the test's own, so the dialog is gone before the
    // processor and overlay it refers to.
    void TearDown() override
    {
        window.reset();
        parent.overlay.closeAll();
        dialog.reset();
    }

    void loadPreset (const juce::String& noteSequences)
    {
        folder.createDirectory();
        writeSineFile (folder.getChildFile ("sine.wav"), {});
        auto preset = juce::parseXML (presetWith (noteSequences));
        auto& files = processor.getFileManager();
        // Loading goes on after this call returns, so the next line runs the message loop until it
        // has finished. The sine file has to be written before this point because the preset names
        // it.
        ASSERT_TRUE (files.loadStateFromXML (preset, {}, {}, {}, "Sequences", folder.getFullPathName(), 3));
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return ! files.isLoadInProgress(); }));
        // Clears what loading may have recorded, so that a later canUndo speaks only of what the
        // dialog did.
        processor.getUndoManager().clearUndoHistory();
    }

    void openDialog()
    {
        // The window is kept between calls while the dialog is made anew, so a test can open the
        // manager once per case in a loop.
        if (window == nullptr)
            window = std::make_unique<ZTUiTest::DesktopWindow> (parent);
        dialog = std::make_shared<ZTSequenceManagerModal> (processor, parent.overlay);
        parent.overlay.showModal (dialog, 400, 210, true);
        ZTUiTest::DesktopWindow::pump();
    }

    // Looked up again at each call, since loading a preset may replace the tree. The returned
    // ValueTree shares its data with the preset, so setting a property on it changes the preset
    // itself. Without a noteSequences element it is an invalid tree with no children.
    juce::ValueTree sequences()
    {
        return processor.getInstrument().getPresetTree().getChildWithName (ids::noteSequences);
    }

    juce::StringArray sequenceNames()
    {
        juce::StringArray names;
        for (const auto& child : sequences())
            names.add (child[ids::name].toString());
        return names;
    }

    void clickOn (juce::Component& child)
    {
        window->click (parent.getLocalArea (&child, child.getLocalBounds()).getCentre().toFloat());
        ZTUiTest::DesktopWindow::pump();
    }

    // Column 0 means the whole row; JUCE table columns have ids from 1 up, so the value is free
    // for this. The result is in the parent's coordinates, which are those of clicks and
    // snapshots.
    juce::Rectangle<int> rowArea (int row, int column = 0) const
    {
        auto& table = dialog->getTable();
        auto cell = column == 0 ? table.getRowPosition (row, true)
                                : table.getCellPosition (column, row, true);
        return parent.getLocalArea (&table, cell);
    }

    juce::File writeMidi (const juce::String& name, const ZTTestMidi::Bytes& bytes)
    {
        return ZTTestMidi::write (folder.getChildFile (name), bytes);
    }

    // Null both when no modal is open and when the top one is of another type, so the tests use it
    // to find a dialog and also to show that one is not there.
    template <typename ModalType>
    ModalType* topModal() const
    {
        return dynamic_cast<ModalType*> (parent.overlay.getTopModal());
    }

    // Comes first so that the temporary home is in place before the processor is built and is
    // removed only after everything that uses it.
    const ZTScopedTemporaryHome home;
    juce::File folder = home.getTemporaryFolder().getChildFile ("preset");
    ZTAudioProcessor processor;
    EditorStandIn parent;
    // Shared with the overlay: it stays usable for checks after the overlay has closed it, until
    // it is reset or replaced.
    std::shared_ptr<ZTSequenceManagerModal> dialog;
    std::unique_ptr<ZTUiTest::DesktopWindow> window;
    ZTAnsweringChooser chooser; // "Import MIDI File..." is answered here
    juce::File& chosenFile = chooser.answer;
};

/** Every item of the EDIT menu as "text|enabled|shortcut", separators as "-". */
juce::StringArray describeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // The shortcut is reduced to whether there is one, so the expected lists do not depend on
        // how it is worded.
        items.add (item.isSeparator ? juce::String ("-")
                                    : item.text + "|" + (item.isEnabled ? "on" : "off") + "|"
                                          + juce::String (item.shortcutKeyDescription.isNotEmpty() ? "key" : ""));
    }
    return items;
}

/** The ink of a cell's text: what differs from the cell's own background, leaving out the
    separator line at its right edge. */
juce::Rectangle<int> textInk (const juce::Image& image, juce::Rectangle<int> cell)
{
    // The background is read from the pixel at (1, 1), which must be free of text. Taking it from
    // the cell itself makes this work for selected and plain rows alike. A cell with nothing drawn
    // gives an empty rectangle.
    const auto inside = image.getClippedImage (cell.withTrimmedRight (2));
    return ZTUiTest::inkBounds (inside, inside.getPixelAt (1, 1));
}

// Times are ticks since the previous event: 0, then 120 + 360 = 480, then 480 + 120 + 600 = 1200.
// With 480 ticks per quarter a sixteenth is 120 ticks, so the notes begin on steps 0, 4 and 10 and
// each lasts one step. The tempo sits in a track of its own without notes.
const ZTTestMidi::Bytes grooveFile = ZTTestMidi::file (
    1, 480, { Track().tempo (0, 500000).end(),
              Track().on (0, 60).off (120, 60).on (360, 64).off (120, 64).on (600, 67).off (120, 67).end() });
} // namespace

TEST_F (SequenceManagerInWindow, ListsThePresetsSequencesAndMarksTheSelection)
{
    loadPreset (threeSequences);
    openDialog();
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (120, 95, 400, 210));
    EXPECT_EQ (dialog->getNumRows(), 3);
    EXPECT_EQ (describeMenu (dialog->getMenuBar().createEditMenu()),
               juce::StringArray ({ "Import MIDI File...|on|", "Delete Sequences...|off|key", "-", "Select All|on|key" }));

    clickOn (dialog->getTable()); // below the rows: nothing to select
    window->click (rowArea (1).getCentre().toFloat());
    ZTUiTest::DesktopWindow::pump();
    EXPECT_EQ (dialog->getTable().getSelectedRows().size(), 1);
    EXPECT_TRUE (dialog->getTable().isRowSelected (1));
    EXPECT_EQ (describeMenu (dialog->getMenuBar().createEditMenu())[1], "Delete Sequence...|on|key");

    const auto image = ZTUiTest::snapshot (parent);
    ZTUiTest::savePng (image, "sequence-manager.png");
    ZTUiTest::saveScreen ("sequence-manager-screen.png");

    // The selected row is light blue with dark blue text; the rows around it are not.
    const auto selected = rowArea (1, ZTSequenceManagerModal::nameColumn);
    // Sampled ten pixels from the cell's right edge, where these short names do not reach, so the
    // colour is the row's background and not the text.
    EXPECT_EQ (image.getPixelAt (selected.getRight() - 10, selected.getCentreY()), juce::Colour (0xffadd8e6));
    const auto selectedInk = ZTUiTest::inkBounds (image.getClippedImage (selected), juce::Colour (0xffadd8e6));
    EXPECT_FALSE (selectedInk.isEmpty());
    EXPECT_NE (image.getPixelAt (selected.getRight() - 10, rowArea (0).getCentreY()), juce::Colour (0xffadd8e6));
    EXPECT_NE (image.getPixelAt (selected.getRight() - 10, rowArea (2).getCentreY()), juce::Colour (0xffadd8e6));

    // Every row has an id and a name drawn: "Intro", "Sequence 1" (no name of its own), "Outro".
    for (int row = 0; row < 3; ++row)
        for (auto column : { ZTSequenceManagerModal::idColumn, ZTSequenceManagerModal::nameColumn })
            EXPECT_GT (textInk (image, rowArea (row, column)).getWidth(), 4) << row << "/" << column;
    EXPECT_GT (textInk (image, rowArea (1, 2)).getWidth(), textInk (image, rowArea (0, 2)).getWidth() + 15)
        << "\"Sequence 1\" is wider than \"Intro\"";

    // A click on the empty part of the table lets the selection go.
    window->click ({ (float) selected.getCentreX(), (float) rowArea (2).getBottom() + 20.0f });
    ZTUiTest::DesktopWindow::pump();
    EXPECT_EQ (dialog->getTable().getNumSelectedRows(), 0);
    EXPECT_EQ (dialog->getMenuBar().selectedCount, 0);
}

TEST_F (SequenceManagerInWindow, TheEditButtonOpensItsMenuAndAChosenItemIsCarriedOut)
{
    loadPreset (threeSequences);
    openDialog();
    // Other programs' windows on a shared display can take the focus, and the framework then
    // takes its menu down: the menu is held by a safe pointer and opened again if that happens.
    bool chosen = false;
    for (int attempt = 0; attempt < 5 && ! chosen; ++attempt)
    {
        clickOn (dialog->getMenuBar().getEditButton());

        // Turns null by itself when the menu is deleted. Each step that lets messages run can take
        // the menu down, which is why the pointer is checked again after each of them.
        juce::Component::SafePointer<juce::Component> menu;
        if (! ZTRunMessageLoopUntil (
                [&]
                {
                    menu = nullptr;
                    // Takes a showing desktop component other than the parent for the menu, so no
                    // other window of this process may be open here.
                    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                        if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &parent && c->isShowing())
                            menu = c;
                    return menu != nullptr;
                }, 5000))
            continue;
        ZTUiTest::DesktopWindow::pump (200);
        if (menu == nullptr)
            continue;
        if (attempt == 0)
            ZTUiTest::saveScreen ("sequence-manager-edit-menu-screen.png");

        // The menu opens upwards from the button, whose top it does not cover.
        if (menu == nullptr)
            continue;
        const auto button = dialog->getMenuBar().getEditButton().getScreenBounds();
        EXPECT_LE (menu->getScreenBounds().getBottom(), button.getBottom());
        EXPECT_GE (menu->getScreenBounds().getHeight(), 40);

        // Up from nothing reaches the last item, Select All; Return chooses it.
        if (menu == nullptr)
            continue;
        ZTUiTest::DesktopWindow::key (*menu, juce::KeyPress::upKey);
        if (menu == nullptr)
            continue;
        ZTUiTest::DesktopWindow::key (*menu, juce::KeyPress::returnKey);
        // The choice is carried out by a later message, so the selection is awaited. If it does
        // not come, the loop opens the menu again.
        chosen = ZTRunMessageLoopUntil ([&] { return dialog->getTable().getNumSelectedRows() == 3; });
    }
    EXPECT_TRUE (chosen);
    EXPECT_EQ (dialog->getMenuBar().selectedCount, 3);
}

TEST_F (SequenceManagerInWindow, APresetWithoutSequencesShowsAnEmptyTable)
{
    loadPreset ({});
    openDialog();
    EXPECT_EQ (dialog->getNumRows(), 0);
    dialog->menuBarItemSelected (&dialog->getMenuBar(), ZTSequenceManagerModalMenuBar::selectAllItem);
    EXPECT_EQ (dialog->getTable().getNumSelectedRows(), 0);
    EXPECT_EQ (describeMenu (dialog->getMenuBar().createEditMenu())[1], "Delete Sequences...|off|key");
    // Goes past the menu, where the item is disabled, straight to its handler, which has to cope
    // with an empty selection by itself.
    dialog->menuBarItemSelected (&dialog->getMenuBar(), ZTSequenceManagerModalMenuBar::deleteItem);
    EXPECT_EQ (parent.overlay.getNumModals(), 1) << "nothing to ask about";
    ZTUiTest::savePng (ZTUiTest::snapshot (parent), "sequence-manager-empty.png");
}

TEST_F (SequenceManagerInWindow, DeletingAsksOnceAndUndoesAsOneStep)
{
    // The selecting and the asking are separate steps, so menu, mouse and keyboard can be
    // combined. They take the fixture as an argument because the lambdas capture nothing.
    struct Case
    {
        const char* name;
        std::function<void (SequenceManagerInWindow&)> select;
        std::function<void (SequenceManagerInWindow&)> askToDelete;
        bool answerYes;
        juce::StringArray remaining;
    };
    const auto selectAll = [] (SequenceManagerInWindow& t)
    { t.dialog->menuBarItemSelected (&t.dialog->getMenuBar(), ZTSequenceManagerModalMenuBar::selectAllItem); };
    const auto clickRowTwo = [] (SequenceManagerInWindow& t)
    {
        t.window->click (t.rowArea (2).getCentre().toFloat());
        ZTUiTest::DesktopWindow::pump();
    };
    // The command modifier is Ctrl on Linux and Windows and Cmd on macOS.
    const auto controlA = [] (SequenceManagerInWindow& t)
    { t.dialog->getTable().keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0)); };
    const auto deleteItem = [] (SequenceManagerInWindow& t)
    { t.dialog->menuBarItemSelected (&t.dialog->getMenuBar(), ZTSequenceManagerModalMenuBar::deleteItem); };
    const auto backspace = [] (SequenceManagerInWindow& t)
    { t.dialog->getTable().keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)); };

    const Case cases[] = {
        { "all three, Yes", selectAll, deleteItem, true, {} },
        { "all three, No", selectAll, deleteItem, false, { "Intro", "", "Outro" } },
        { "one row, Backspace, Yes", clickRowTwo, backspace, true, { "Intro", "" } },
        { "Ctrl+A, Backspace, Yes", controlA, backspace, true, {} },
        { "one row, Delete item, Yes", clickRowTwo, deleteItem, true, { "Intro", "" } },
    };

    for (const auto& c : cases)
    {
        loadPreset (threeSequences);
        openDialog();
        c.select (*this);
        c.askToDelete (*this);

        // Belongs to the overlay. The answer below closes the question, so this pointer is not
        // used after that click.
        auto* question = topModal<ZTYesNoModal>();
        ASSERT_NE (question, nullptr) << c.name;
        EXPECT_EQ (question->getMessageLabel().getText(), "Are you sure you want to delete\n this sequence?") << c.name;
        EXPECT_EQ (question->getBounds().getWidth(), 300);
        EXPECT_EQ (question->getBounds().getHeight(), 110);
        EXPECT_EQ (parent.overlay.getNumModals(), 2) << c.name << ": the manager stays open beneath";
        if (juce::String (c.name) == "all three, Yes")
            ZTUiTest::savePng (ZTUiTest::snapshot (parent), "sequence-manager-delete-question.png");

        clickOn (c.answerYes ? question->getYesButton() : question->getNoButton());
        EXPECT_EQ (sequenceNames(), c.remaining) << c.name;
        EXPECT_EQ (dialog->getNumRows(), c.remaining.size()) << c.name;

        if (c.answerYes)
        {
            EXPECT_EQ (dialog->getTable().getNumSelectedRows(), 0) << c.name;
            // A single undo has to bring back every deleted row: deleting three sequences is one
            // step in the history, not three.
            processor.getUndoManager().undo();
            EXPECT_EQ (sequenceNames(), juce::StringArray ({ "Intro", "", "Outro" })) << c.name << ": one undo";
            EXPECT_EQ (dialog->getNumRows(), 3) << c.name;
        }
        // Holds for both answers: after Yes the one step has been undone, and after No nothing was
        // recorded.
        EXPECT_FALSE (processor.getUndoManager().canUndo()) << c.name;
        parent.overlay.closeAll();
    }
}

TEST_F (SequenceManagerInWindow, ImportingGoesThroughTheQuantizeDialog)
{
    struct Case
    {
        const char* name;
        juce::String chosen; // a file name in the preset folder, or nothing for a cancelled chooser
        bool asksForQuantize;
        std::function<void (SequenceManagerInWindow&, ZTMidiImportSettingsModal&)> answer;
        const char* expectedRate; // of the new last sequence; nullptr when nothing is added
    };
    const auto ok = [] (SequenceManagerInWindow& t, ZTMidiImportSettingsModal& s) { t.clickOn (s.getOkButton()); };
    const auto eighthsThenOk = [] (SequenceManagerInWindow& t, ZTMidiImportSettingsModal& s)
    {
        // Id 2 is the 1/8 entry. The ids are steps per quarter note, which is why this case
        // expects the rate "2" and the preset choice of 1/16 gives "4".
        s.getQuantizeBox().setSelectedId (2);
        t.clickOn (s.getOkButton());
    };
    const auto cancel = [] (SequenceManagerInWindow& t, ZTMidiImportSettingsModal& s) { t.clickOn (s.getCancelButton()); };
    const auto clickOutside = [] (SequenceManagerInWindow& t, ZTMidiImportSettingsModal&)
    {
        // The dialogs are centred in 640 by 400, so a point this close to the corner lies on the
        // overlay around them. Such a click counts as giving up the import.
        t.window->click ({ 5.0f, 5.0f });
        ZTUiTest::DesktopWindow::pump();
    };

    // Every named file holds the same good notes, so only its name or the answer can change the
    // outcome. "Long.midi" is turned away for its extension before the quantize question, while
    // capitals in ".MID" are accepted.
    const Case cases[] = {
        { "OK at 1/16", "Groove.mid", true, ok, "4" },
        { "OK at 1/8", "Groove.mid", true, eighthsThenOk, "2" },
        { "an extension in capitals", "SHOUT.MID", true, ok, "4" },
        { "Cancel", "Groove.mid", true, cancel, nullptr },
        { "a click outside", "Groove.mid", true, clickOutside, nullptr },
        { "the extension midi", "Long.midi", false, nullptr, nullptr },
        { "a cancelled chooser", {}, false, nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        loadPreset (threeSequences);
        openDialog();
        // An empty file is how the chooser reports that it was cancelled.
        chosenFile = c.chosen.isEmpty() ? juce::File() : writeMidi (c.chosen, grooveFile);
        dialog->menuBarItemSelected (&dialog->getMenuBar(), ZTSequenceManagerModalMenuBar::importItem);

        auto* settings = topModal<ZTMidiImportSettingsModal>();
        EXPECT_EQ (settings != nullptr, c.asksForQuantize) << c.name;
        if (settings != nullptr)
        {
            EXPECT_EQ (settings->getBounds().getWidth(), 300);
            EXPECT_EQ (settings->getBounds().getHeight(), 190);
            EXPECT_EQ (settings->getQuantizeBox().getText(), "1/16") << c.name;
            EXPECT_EQ (parent.overlay.getNumModals(), 2) << c.name;
            if (juce::String (c.name) == "OK at 1/16")
            {
                ZTUiTest::savePng (ZTUiTest::snapshot (parent), "midi-import-settings.png");
                ZTUiTest::DesktopWindow::pump (200);
                ZTUiTest::saveScreen ("midi-import-settings-screen.png");
            }
            // The answer closes the dialog, so from here on it is looked up again through topModal
            // and the old pointer is left alone.
            c.answer (*this, *settings);
            EXPECT_EQ (topModal<ZTMidiImportSettingsModal>(), nullptr) << c.name << ": closed after its answer";
        }

        const auto all = sequences();
        if (c.expectedRate != nullptr)
        {
            ASSERT_EQ (all.getNumChildren(), 4) << c.name;
            const auto added = all.getChild (3);
            EXPECT_EQ (added[ids::name].toString(), juce::File (c.chosen).getFileNameWithoutExtension()) << c.name;
            EXPECT_EQ (added[ids::rate].toString(), c.expectedRate) << c.name;
            // One child for each of the three notes in the file.
            EXPECT_EQ (added.getNumChildren(), 3) << c.name;
            EXPECT_EQ (dialog->getNumRows(), 4) << c.name;
            EXPECT_EQ (parent.overlay.getNumModals(), 1) << c.name;
            if (juce::String (c.name) == "OK at 1/16")
                ZTUiTest::savePng (ZTUiTest::snapshot (parent), "sequence-manager-after-import.png");

            processor.getUndoManager().undo();
            EXPECT_EQ (sequences().getNumChildren(), 3) << c.name << ": the import undoes as one step";
            EXPECT_FALSE (processor.getUndoManager().canUndo()) << c.name;
            EXPECT_EQ (dialog->getNumRows(), 3) << c.name;
        }
        else
        {
            EXPECT_EQ (all.getNumChildren(), 3) << c.name;
            EXPECT_FALSE (processor.getUndoManager().canUndo()) << c.name;
        }
        parent.overlay.closeAll();
    }
}

TEST_F (SequenceManagerInWindow, ImportRunsTheDesktopsChooserAndAClosedDialogHearsNothing)
{
    // Takes away the answering chooser that the fixture installed, which would otherwise reply
    // before a program is started.
    ZTNativeChooser::setHandler ({}); // the system's own chooser, over a stand-in program
    ZTStandInDesktopChooser desktop (home.getTemporaryFolder());
    const auto groove = writeMidi ("Groove.mid", grooveFile);
    // An upper limit for a run that hangs. The waits end as soon as their condition holds, so a
    // large value does not slow a good run.
    constexpr int hung = 120000;

    struct Case
    {
        const char* name;
        bool closeTheDialogFirst;
        bool cancel;
    };
    const Case cases[] = { { "cancelled", false, true }, { "closed while choosing", true, false }, { "answered", false, false } };
    for (const auto& c : cases)
    {
        // Clears the previous case's run, so that hasStarted speaks of the chooser opened in this
        // one.
        desktop.reset();
        loadPreset (threeSequences);
        openDialog();
        dialog->menuBarItemSelected (&dialog->getMenuBar(), ZTSequenceManagerModalMenuBar::importItem);
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return desktop.hasStarted(); }, hung)) << c.name;
        EXPECT_TRUE (desktop.getArguments().contains ("--title=Select a MIDI (.mid) file...")) << c.name;
        EXPECT_TRUE (desktop.getArguments().contains ("--file-filter=*.mid")) << c.name;

        // The window goes on handling the user's clicks while the chooser is open.
        window->click (rowArea (1).getCentre().toFloat());
        ZTUiTest::DesktopWindow::pump();
        EXPECT_EQ (dialog->getTable().getSelectedRow(), 1) << c.name;

        if (c.closeTheDialogFirst)
        {
            window->click ({ 5.0f, 5.0f }); // on the dimmed overlay, outside the dialog
            ZTUiTest::DesktopWindow::pump();
            ASSERT_EQ (parent.overlay.getNumModals(), 0) << c.name;
            // The overlay has already let the dialog go; this drops the test's own share, so that
            // the dialog is really destroyed while its chooser is open.
            dialog.reset();
            EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return ! desktop.isRunning(); }, hung))
                << c.name << ": the chooser goes with its dialog";
            // Answers after the dialog is gone. The reply must find no one: no quantize question
            // opens and no sequence is added.
            desktop.release (groove);
            ZTUiTest::DesktopWindow::pump();
            EXPECT_EQ (parent.overlay.getNumModals(), 0) << c.name;
            EXPECT_EQ (sequences().getNumChildren(), 3) << c.name;
            // The dialog pointer is null now, so the checks below, which use it, are passed over.
            continue;
        }

        desktop.release (c.cancel ? juce::File() : groove);
        // The answer comes from another program, so the dialog learns of it only while the message
        // loop runs.
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return ! dialog->isChoosingFile(); }, hung)) << c.name;
        EXPECT_EQ (topModal<ZTMidiImportSettingsModal>() != nullptr, ! c.cancel) << c.name;
        parent.overlay.closeAll();
    }
}

TEST_F (SequenceManagerInWindow, BrokenFilesShowWhyAndAddNothing)
{
    // Loaded once for all files: none of them may change the preset, so each case also checks that
    // the one before left nothing behind.
    loadPreset (threeSequences);
    for (const auto& c : ZTTestMidi::brokenFiles())
    {
        openDialog();
        const auto before = sequences().toXmlString();
        // Calls the import directly with the case's quantize value, since the chooser and the
        // settings dialog are covered elsewhere.
        dialog->importMidiFile (writeMidi ("Broken.mid", c.file), c.quantize);

        auto* message = topModal<ZTSimpleMessageModal>();
        ASSERT_NE (message, nullptr) << c.name;
        EXPECT_EQ (message->getMessageLabel().getText(), juce::String (c.message)) << c.name;
        EXPECT_EQ (message->getBounds().getWidth(), 320);
        EXPECT_EQ (message->getBounds().getHeight(), 150);
        if (juce::String (c.name) == "tracks without notes")
            ZTUiTest::savePng (ZTUiTest::snapshot (parent), "midi-import-no-notes.png");

        // Comparing the whole tree as text also catches a partly built sequence or a changed
        // property, which a count of children would miss.
        EXPECT_EQ (sequences().toXmlString(), before) << c.name;
        EXPECT_FALSE (processor.getUndoManager().canUndo()) << c.name;
        EXPECT_EQ (dialog->getNumRows(), 3) << c.name;
        clickOn (message->getButton());
        EXPECT_EQ (parent.overlay.getTopModal(), dialog.get()) << c.name;
        parent.overlay.closeAll();
    }
}

TEST_F (SequenceManagerInWindow, ARenameElsewhereRedrawsItsRowAndOtherChangesLeaveItAlone)
{
    loadPreset (threeSequences);
    openDialog();
    const auto nameCell = rowArea (0, ZTSequenceManagerModal::nameColumn);
    const auto outroCell = rowArea (2, ZTSequenceManagerModal::nameColumn);
    const auto before = textInk (ZTUiTest::snapshot (parent), nameCell);
    const auto outroBefore = textInk (ZTUiTest::snapshot (parent), outroCell);
    ASSERT_FALSE (before.isEmpty());

    // The length is not among the columns, so this change must leave the drawn name as it was. The
    // null undo manager keeps the edit out of the history.
    sequences().getChild (0).setProperty (ids::length, 32, nullptr);
    ZTUiTest::DesktopWindow::pump();
    EXPECT_EQ (textInk (ZTUiTest::snapshot (parent), nameCell), before);

    sequences().getChild (0).setProperty (ids::name, "A much longer name of the intro", nullptr);
    ZTUiTest::DesktopWindow::pump();
    EXPECT_GT (textInk (ZTUiTest::snapshot (parent), nameCell).getWidth(), before.getWidth() + 20);
    ZTUiTest::savePng (ZTUiTest::snapshot (parent), "sequence-manager-renamed.png");

    // A rename from a worker thread is posted to the message thread and redrawn there.
    auto outro = sequences().getChild (2);
    // The captured ValueTree is a second handle to the same data. The thread is joined before the
    // polling starts, so the tree is not read for drawing while the worker writes to it.
    std::thread worker ([outro]() mutable { outro.setProperty (ids::name, "X", nullptr); });
    worker.join();
    EXPECT_TRUE (ZTRunMessageLoopUntil (
        [&]
        {
            const auto ink = textInk (ZTUiTest::snapshot (parent), outroCell);
            // "X" is far narrower than "Outro", so less than half the old ink width means the new
            // name is drawn. The check for emptiness keeps a blank cell from passing as a narrow
            // one.
            return ! ink.isEmpty() && ink.getWidth() < outroBefore.getWidth() / 2;
        }));
}

TEST_F (SequenceManagerInWindow, AnImportedSequencePlaysInTimeWithTheTempo)
{
    loadPreset ({});
    openDialog();
    chosenFile = writeMidi ("Groove.mid", grooveFile);
    dialog->menuBarItemSelected (&dialog->getMenuBar(), ZTSequenceManagerModalMenuBar::importItem);
    auto* settings = topModal<ZTMidiImportSettingsModal>();
    ASSERT_NE (settings, nullptr);
    clickOn (settings->getOkButton());
    ASSERT_EQ (sequences().getNumChildren(), 1);
    // Notes at ticks 0, 480 and 1200 of 480 per quarter: steps 0, 4 and 10 of four per quarter.

    FakePlayHead playHead;
    playHead.position.setIsPlaying (true);
    // The processor keeps only a pointer to this local object, so it is taken away again at the
    // end of the test.
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    struct Case
    {
        // At 100 BPM a step is 0.15 s or 6615 samples, so steps 4 and 10 fall at 26460 and 66150.
        // At 150 BPM it is 0.1 s or 4410 samples, which gives 17640 and 44100.
        double bpm;
        std::vector<int> onsets; // samples after the start
    };
    // A step is a sixteenth: 60 / bpm / 4 seconds.
    const Case cases[] = { { 100.0, { 0, 26460, 66150 } }, { 150.0, { 0, 17640, 44100 } } };

    int run = 0;
    for (const auto& c : cases)
    {
        playHead.position.setBpm (c.bpm);
        juce::MidiBuffer none;
        juce::AudioBuffer<float> block (2, blockSize);
        // One block before the request lets the processor meet the new tempo ahead of the start.
        processor.processBlock (block, none);

        ZTSequenceControl::Request request;
        request.sequenceIndex = 0;
        request.play = true;
        request.name = ZTSequenceName::fromText ("run " + juce::String (run++));
        // Played through once. A looping sequence could begin again inside the recorded stretch
        // and add notes to the count.
        request.loopMode = ZTSequencePlayer::singlePass;
        processor.getSequenceManager().postSequencePlaying (request);

        std::vector<float> heard;
        // Records a little past the last expected start, so that note is surely included. The loop
        // adds whole blocks and may end up to 511 samples later.
        const int total = c.onsets.back() + 8192;
        while ((int) heard.size() < total)
        {
            processor.processBlock (block, none);
            heard.insert (heard.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        }

        // A note starts where the sound rises out of a stretch of silence.
        std::vector<int> found;
        // Far enough before the start that a note sounding at sample 0 counts as coming after
        // silence.
        int lastHeard = -100000;
        for (int i = 0; i < (int) heard.size(); ++i)
        {
            if (std::abs (heard[(size_t) i]) <= 0.001f)
                continue;
            // A sine drops below the threshold at each zero crossing, but only briefly. More than
            // 1000 quiet samples therefore mean the gap between two notes: at 150 BPM a note of
            // 4410 samples is followed by more than 10000 before the next.
            if (i - lastHeard > 1000)
                found.push_back (i);
            lastHeard = i;
        }
        ASSERT_EQ (found.size(), c.onsets.size()) << c.bpm << " BPM";
        // Allows 16 samples, under half a millisecond, since the sine needs a moment to climb over
        // the threshold.
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR (found[i], c.onsets[i], 16) << c.bpm << " BPM, note " << i;
    }
    processor.setPlayHead (nullptr);
}

TEST (MidiImportSettingsModal, LaysOutItsControlsAndLogsItsDestruction)
{
    ZTScopedTemporaryHome home;
    auto log = ZTLog::getInstance();
    // The destruction message is only wanted here, so the log is opened to details for this test.
    // The log is shared by the whole process, which is why the default level is put back at the
    // end.
    log->setMinimumLevel (ZTLog::levelDetail);
    {
        // Lives in a block of its own so that it is destroyed before the log is read. The layout
        // can be checked without an overlay, hence the null pointer.
        ZTMidiImportSettingsModal settings (nullptr);
        settings.setSize (300, 190);
        EXPECT_EQ (settings.getExplanationLabel().getBounds(), juce::Rectangle<int> (7, 7, 286, 99));
        EXPECT_EQ (settings.getQuantizeBox().getBounds(), juce::Rectangle<int> (10, 101, 280, 28));
        EXPECT_EQ (settings.getOkButton().getBounds(), juce::Rectangle<int> (120, 150, 80, 30));
        EXPECT_EQ (settings.getCancelButton().getBounds(), juce::Rectangle<int> (210, 150, 80, 30));

        juce::StringArray choices;
        auto& box = settings.getQuantizeBox();
        for (int i = 0; i < box.getNumItems(); ++i)
            choices.add (box.getItemText (i) + "=" + juce::String (box.getItemId (i)));
        // The id doubles as the number of steps per quarter note: 1/16 is 4 and 1/128 is 32. "No
        // quantize" takes -1, because JUCE combo boxes reserve 0 for nothing selected.
        EXPECT_EQ (choices.joinIntoString (" "), "1/4=1 1/8=2 1/16=4 1/32=8 1/64=16 1/128=32 No quantize=-1");
    }
    EXPECT_TRUE (log->getLines().joinIntoString ("\n").contains ("ZTMidiImportSettingsModal got destroyed"));
    log->setMinimumLevel (ZTLog::defaultMinimumLevel);
}
