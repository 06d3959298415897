// The preset editor in a real window over a real processor: its title bar and FILE menu, the
// group list with its EDIT menu, undo and redo, and what the processor plays after each edit.
#include "ZTSampleEditorTestSupport.h"

#include "dialogs/ZTSequenceManagerModal.h"
#include "dialogs/ZTSimpleTextboxModal.h"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ZTSampleEditorTest;

namespace
{
class EditorWindow : public EditorFixture
{
public:
    void SetUp () override
    {
        EditorFixture::SetUp ();
        loadPreset (
            {{{"low.wav", 220.0, "loNote='36' hiNote='40'"}, {"mid.wav", 330.0, "loNote='41' hiNote='45'"}},
             {{"high.wav", 440.0, "loNote='24' hiNote='28'"}}});
        openEditor ();
    }

    juce::Rectangle<int> groupRow (int row) const
    {
        auto& table = editor->getGroupList ().getTable ();
        return host.getLocalArea (&table, table.getRowPosition (row, true));
    }

    void clickGroupRow (int row, juce::ModifierKeys::Flags extra = juce::ModifierKeys::noModifiers)
    {
        if (extra != juce::ModifierKeys::noModifiers)
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (extra);
        window->click (groupRow (row).getCentre ().toFloat ());
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys ();
        ZTUiTest::DesktopWindow::pump ();
    }

    juce::StringArray groupNames ()
    {
        juce::StringArray names;
        for (const auto& child : groupsTree ())
            names.add (child[ids::name].toString ());
        return names;
    }
};
} // namespace

TEST_F (EditorWindow, ShowsItsTitleBarOverTheGroupsBesideTheSamples)
{
    EXPECT_EQ (editor->getBackButton ().getBounds (), juce::Rectangle<int> (10, 10, 46, 36));
    EXPECT_EQ (editor->getFileButton ().getBounds (), juce::Rectangle<int> (66, 10, 100, 30));
    EXPECT_EQ (editor->getUndoButton ().getBounds (), juce::Rectangle<int> (176, 10, 30, 30));
    EXPECT_EQ (editor->getRedoButton ().getBounds (), juce::Rectangle<int> (216, 10, 30, 30));

    // The groups take a fifth of the width, the samples the rest beyond an 8-pixel bar.
    const auto groups = editor->getGroupList ().getBounds ();
    const auto samples = editor->getSampleList ().getBounds ();
    EXPECT_EQ (groups.getY (), 46);
    EXPECT_NEAR (groups.getWidth (), 1024 * 0.2, 1.0);
    EXPECT_EQ (samples.getX (), groups.getRight () + 8);
    EXPECT_EQ (samples.getRight (), 1024);

    // The first group is selected and its two samples are on the mapper.
    EXPECT_EQ (editor->getGroupList ().getSelectedRows (), juce::Array<int> ({0}));
    EXPECT_EQ (editor->getSampleList ().getShownSamples ().size (), 2);
    EXPECT_EQ (editor->getSampleList ().getMapperBox ().getStage ().getNumRegionComponents (), 2);

    const auto image = ZTUiTest::snapshot (host);
    ZTUiTest::savePng (image, "sample-editor.png");
    ZTUiTest::saveScreen ("sample-editor-screen.png");

    // White title bar with dark title ink in its middle; the selected group row is light blue.
    EXPECT_EQ (image.getPixelAt (600, 5), juce::Colours::white);
    EXPECT_FALSE (
        ZTUiTest::inkBounds (image.getClippedImage ({412, 0, 200, 46}), juce::Colours::white).isEmpty ());
    const auto row = groupRow (0);
    EXPECT_EQ (image.getPixelAt (row.getX () + 80, row.getCentreY () - 5), juce::Colour (0xffadd8e6));
}

TEST_F (EditorWindow, TheFileMenuOffersItsItemsAndEachDoesItsJob)
{
    EXPECT_EQ (describeMenu (editor->createFileMenu ()),
               juce::StringArray ({"New|on", "Load...|on", "Save...|on", "Show Preset XML...|on", "-",
                                   "Sequence Manager...|on", "-", "Reset Window Size|on"}));

    // The button opens the menu as a pop-up over the window. Another program's window on the
    // shared display may take the focus and close it at once, so it is opened again then.
    bool shown = false;
    for (int attempt = 0; attempt < 5 && !shown; ++attempt)
    {
        click (editor->getFileButton ());
        shown = ZTRunMessageLoopUntil ([] { return juce::Desktop::getInstance ().getNumComponents () > 1; });
    }
    EXPECT_TRUE (shown);
    ZTUiTest::saveScreen ("sample-editor-file-menu.png");
    juce::PopupMenu::dismissAllActiveMenus ();
    ZTUiTest::DesktopWindow::pump ();

    // Load, Save and the XML view are the window's.
    for (auto item : {ZTSampleEditor::loadItem, ZTSampleEditor::saveItem, ZTSampleEditor::showPresetXmlItem})
        editor->chooseFileMenuItem (item);
    EXPECT_EQ (host.calls, juce::StringArray ({"open", "save", "xml"}));

    // The sequence manager opens on the overlay, over the processor's sequences.
    editor->chooseFileMenuItem (ZTSampleEditor::sequenceManagerItem);
    ZTUiTest::DesktopWindow::pump ();
    auto* manager = dynamic_cast<ZTSequenceManagerModal*> (host.overlay.getTopModal ());
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (manager->getWidth (), 400);
    EXPECT_EQ (manager->getHeight (), 210);
    ZTUiTest::savePng (ZTUiTest::snapshot (host), "sample-editor-sequence-manager.png");
    host.overlay.closeAll ();

    // Reset Window Size puts the whole window at 1024 x 668.
    host.setSize (900, 700);
    editor->chooseFileMenuItem (ZTSampleEditor::resetWindowSizeItem);
    EXPECT_EQ (host.getBounds (), juce::Rectangle<int> (0, 0, 1024, 668));

    // New empties the preset; after the window's refresh both lists are empty.
    editor->chooseFileMenuItem (ZTSampleEditor::newItem);
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return !processor.getFileManager ().isLoadInProgress (); }));
    editor->refresh ();
    EXPECT_EQ (editor->getGroupList ().getNumRows (), 0);
    EXPECT_EQ (editor->getSampleList ().getNumRows (), 0);
    EXPECT_LT (loudnessOf (38), audible);
}

TEST_F (EditorWindow, TheBackButtonHidesTheEditorAndAsksForTheMainView)
{
    click (editor->getBackButton ());
    EXPECT_FALSE (editor->isVisible ());
    EXPECT_EQ (host.calls, juce::StringArray ({"view 1"}));
}

TEST_F (EditorWindow, ItsSizeIsStoredOnlyWhileItIsShown)
{
    auto* settings = processor.getUserSettings ();
    ASSERT_NE (settings, nullptr);
    host.setSize (1000, 700);
    EXPECT_EQ (settings->getIntValue ("sampleEditorWidth"), 1000);
    EXPECT_EQ (settings->getIntValue ("sampleEditorHeight"), 700);

    editor->setVisible (false);
    host.setSize (900, 650);
    EXPECT_EQ (settings->getIntValue ("sampleEditorWidth"), 1000);
    EXPECT_EQ (settings->getIntValue ("sampleEditorHeight"), 700);
}

TEST_F (EditorWindow, ClickedGroupsChooseTheSamplesShown)
{
    ASSERT_GT (loudnessOf (38), audible);

    clickGroupRow (1);
    EXPECT_EQ (editor->getGroupList ().getSelectedRows (), juce::Array<int> ({1}));
    ASSERT_EQ (editor->getSampleList ().getShownSamples ().size (), 1);
    EXPECT_EQ (editor->getSampleList ().getShownSamples ()[0], sample (1, 0));

    clickGroupRow (0, juce::ModifierKeys::commandModifier);
    EXPECT_EQ (editor->getGroupList ().getSelectedRows (), juce::Array<int> ({0, 1}));
    EXPECT_EQ (editor->getSampleList ().getShownSamples ().size (), 3);
    EXPECT_EQ (editor->getSampleList ().getMapperBox ().getStage ().getNumRegionComponents (), 3);
    EXPECT_EQ ((int)sample (1, 0)[ids::_groupIndex], 1);

    // A click below the rows clears the selection and empties the samples.
    auto& table = editor->getGroupList ().getTable ();
    window->click (inWindow (table, {50.0f, (float)table.getHeight () - 20.0f}));
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_TRUE (editor->getGroupList ().getSelectedRows ().isEmpty ());
    EXPECT_EQ (editor->getSampleList ().getNumRows (), 0);
}

TEST_F (EditorWindow, GroupsAreAddedRenamedAndDeletedThroughTheEditMenuAndUndoneAsHeard)
{
    auto& menuBar = editor->getGroupList ().getMenuBar ();
    EXPECT_EQ (
        describeMenu (menuBar.createEditMenu ()),
        juce::StringArray ({"Add Group|on", "Copy Group|on|key", "Paste Group|off|key",
                            "Delete Group...|on|key", "Rename Group...|on", "-", "Select All|on|key"}));

    // Add: a new last group "Untitled", not selected.
    menuBar.chooseItem (ZTSampleEditorMenuBar::groupsItemOffset + ZTSampleEditorMenuBar::addItem);
    settle ();
    EXPECT_EQ (groupNames (), juce::StringArray ({"Group 0", "Group 1", "Untitled"}));
    EXPECT_EQ (editor->getGroupList ().getNumRows (), 3);
    EXPECT_EQ (editor->getGroupList ().getSelectedRows (), juce::Array<int> ({0}));

    // Rename the selected group through its dialog.
    menuBar.chooseItem (ZTSampleEditorMenuBar::groupsItemOffset + ZTSampleEditorMenuBar::renameItem);
    ZTUiTest::DesktopWindow::pump ();
    auto* prompt = dynamic_cast<ZTSimpleTextboxModal*> (host.overlay.getTopModal ());
    ASSERT_NE (prompt, nullptr);
    prompt->getEditor ().setText ("Strings");
    click (prompt->getOkButton ());
    settle ();
    EXPECT_EQ (groupNames (), juce::StringArray ({"Strings", "Group 1", "Untitled"}));

    // Delete the first group: the question is asked word for word, and yes takes it and its sound.
    editor->getGroupList ().deleteKeyPressed (0);
    ZTUiTest::DesktopWindow::pump ();
    auto* question = dynamic_cast<ZTYesNoModal*> (host.overlay.getTopModal ());
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getMessageLabel ().getText (),
               "Are you sure you want to delete\n this group? Any samples under\nthis groups will be deleted "
               "as well.");
    ZTUiTest::savePng (ZTUiTest::snapshot (host), "sample-editor-delete-group.png");
    answer (true);
    settle ();
    EXPECT_EQ (groupNames (), juce::StringArray ({"Group 1", "Untitled"}));
    EXPECT_LT (loudnessOf (38), audible);
    EXPECT_GT (loudnessOf (26), audible);

    // Undo, step by step: the deleted group sounds again, then the name and the added group go.
    editor->undo ();
    settle ();
    EXPECT_EQ (groupNames (), juce::StringArray ({"Strings", "Group 1", "Untitled"}));
    EXPECT_GT (loudnessOf (38), audible);
    editor->undo ();
    editor->undo ();
    settle ();
    EXPECT_EQ (groupNames (), juce::StringArray ({"Group 0", "Group 1"}));

    // Redo brings them back in order.
    editor->redo ();
    editor->redo ();
    editor->redo ();
    settle ();
    EXPECT_EQ (groupNames (), juce::StringArray ({"Group 1", "Untitled"}));
    EXPECT_LT (loudnessOf (38), audible);
}

TEST_F (EditorWindow, AnUndoOpensTheSamplesItBringsBackWhileTheWindowGoesOn)
{
    // The deleted group's sample becomes a pipe, whose opening waits until a writer comes: the
    // undo that brings the group back must leave the message thread to its messages meanwhile.
    editor->getGroupList ().deleteKeyPressed (0);
    ZTUiTest::DesktopWindow::pump ();
    answer (true);
    settle ();
    const auto sample = folder.getChildFile ("low.wav");
    ASSERT_TRUE (sample.deleteFile ());
    ASSERT_EQ (::mkfifo (sample.getFullPathName ().toRawUTF8 (), 0600), 0);

    std::atomic<bool> writerCame { false }, loadEnded { false };
    juce::WaitableEvent messageHandled;
    std::thread writer ([&] {
        // A window that waits for the file handles the message only after the writer came.
        messageHandled.wait (10000);
        writerCame = true;
        // Every opening of the pipe meets a writer that closes at once: an empty file, so the
        // sample stays missing.
        while (! loadEnded)
        {
            const auto pipe = ::open (sample.getFullPathName ().toRawUTF8 (), O_WRONLY | O_NONBLOCK);
            if (pipe >= 0)
                ::close (pipe);
            juce::Thread::sleep (1);
        }
    });

    bool handledWhileOpening = false;
    juce::MessageManager::callAsync ([&] {
        handledWhileOpening = ! writerCame;
        messageHandled.signal ();
    });
    editor->undo ();
    EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return writerCame && ! processor.getFileManager ().areSamplesOfEditsLoading (); }));
    loadEnded = true;
    writer.join ();
    settle ();

    EXPECT_TRUE (handledWhileOpening);
    EXPECT_EQ (groupNames (), juce::StringArray ({"Group 0", "Group 1"}));
    EXPECT_GT (loudnessOf (26), audible);
}

TEST_F (EditorWindow, EditsWithinOneTickUndoAsOneStep)
{
    auto& list = editor->getGroupList ();
    list.addGroup ();
    list.addGroup ();
    settle ();
    list.addGroup ();
    settle ();
    EXPECT_EQ (groupsTree ().getNumChildren (), 5);
    click (editor->getUndoButton ());
    EXPECT_EQ (groupsTree ().getNumChildren (), 4);
    click (editor->getUndoButton ());
    EXPECT_EQ (groupsTree ().getNumChildren (), 2);
    click (editor->getRedoButton ());
    EXPECT_EQ (groupsTree ().getNumChildren (), 4);

    // Undo with nothing left changes nothing.
    processor.getUndoManager ().clearUndoHistory ();
    const auto before = groupsTree ().toXmlString ();
    editor->undo ();
    EXPECT_EQ (groupsTree ().toXmlString (), before);
}

TEST_F (EditorWindow, DeletingSeveralGroupsAsksInThePluralAndNoKeepsThem)
{
    editor->getGroupList ().getMenuBar ().chooseItem (ZTSampleEditorMenuBar::groupsItemOffset +
                                                      ZTSampleEditorMenuBar::selectAllItem);
    EXPECT_EQ (editor->getGroupList ().getSelectedRows (), juce::Array<int> ({0, 1}));
    EXPECT_EQ (describeMenu (editor->getGroupList ().getMenuBar ().createEditMenu ())[3],
               "Delete Groups...|on|key");

    editor->getGroupList ().deleteKeyPressed (0);
    ZTUiTest::DesktopWindow::pump ();
    auto* question = dynamic_cast<ZTYesNoModal*> (host.overlay.getTopModal ());
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getMessageLabel ().getText (),
               "Are you sure you want to delete\n these 2 groups? Any samples under\nthese groups will be "
               "deleted as well.");
    answer (false);
    EXPECT_EQ (groupsTree ().getNumChildren (), 2);
}

TEST_F (EditorWindow, DeletingEveryGroupWhileNotesPlayLeavesSilenceAndAnEmptyEditor)
{
    // Notes held on both groups while they go.
    juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels (), blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 38, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 26, 0.8f), 0);
    processor.processBlock (block, midi);
    ASSERT_GT (block.getMagnitude (0, 0, blockSize), 0.01f);

    editor->getGroupList ().getMenuBar ().chooseItem (ZTSampleEditorMenuBar::groupsItemOffset +
                                                      ZTSampleEditorMenuBar::selectAllItem);
    editor->getGroupList ().deleteKeyPressed (0);
    ZTUiTest::DesktopWindow::pump ();
    answer (true);
    settle ();

    EXPECT_EQ (groupsTree ().getNumChildren (), 0);
    EXPECT_EQ (editor->getGroupList ().getNumRows (), 0);
    EXPECT_EQ (editor->getSampleList ().getNumRows (), 0);
    for (int b = 0; b < 8; ++b)
    {
        juce::MidiBuffer none;
        processor.processBlock (block, none);
    }
    EXPECT_EQ (block.getMagnitude (0, 0, blockSize), 0.0f);

    // The menus still work on nothing: adding a sample needs a group and does nothing.
    editor->getSampleList ().addSample ();
    editor->getGroupList ().deleteKeyPressed (-1);
    EXPECT_EQ (host.overlay.getTopModal (), nullptr);
    EXPECT_EQ (groupsTree ().getNumChildren (), 0);
    ZTUiTest::savePng (ZTUiTest::snapshot (host), "sample-editor-empty.png");
}
