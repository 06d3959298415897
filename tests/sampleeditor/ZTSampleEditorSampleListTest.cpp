// The sample list in a real window: its table and mapper views kept on one selection, files
// dropped in as new zones (and what it refuses), copy, paste, delete, each heard.
#include "ZTSampleEditorTestSupport.h"

using namespace ZTSampleEditorTest;

namespace
{
class SampleListInWindow : public EditorFixture
{
public:
    void SetUp () override
    {
        EditorFixture::SetUp ();
        loadPreset ({{{"low.wav", 220.0, "loNote='36' hiNote='40'"},
                      {"mid.wav", 330.0, "loNote='43' hiNote='45'"},
                      {"top.wav", 440.0, "loNote='50' hiNote='52'"}},
                     {{"other.wav", 550.0, "loNote='60' hiNote='62'"}}});
        openEditor ();
    }

    ZTSampleEditorSampleListBox& list () { return editor->getSampleList (); }

    void showTable () { click (list ().getMenuBar ().getTableViewButton ()); }

    void clickRow (int row, juce::ModifierKeys::Flags extra = juce::ModifierKeys::noModifiers)
    {
        auto& table = list ().getTable ();
        if (extra != juce::ModifierKeys::noModifiers)
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (extra);
        window->click (
            host.getLocalArea (&table, table.getCellPosition (1, row, true)).getCentre ().toFloat ());
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys ();
        ZTUiTest::DesktopWindow::pump ();
    }

    juce::StringArray paths ()
    {
        juce::StringArray names;
        for (const auto& s : group (0))
            if (s.hasType (ids::sample))
                names.add (
                    juce::File::createFileWithoutCheckingPath (s[ids::path].toString ()).getFileName ());
        return names;
    }

    bool press (int key, juce::ModifierKeys mods = {})
    {
        return list ().keyPressed (juce::KeyPress (key, mods, 0));
    }
};
} // namespace

TEST_F (SampleListInWindow, TheTableListsTheSamplesAndSharesItsSelectionWithTheMapper)
{
    showTable ();
    EXPECT_TRUE (list ().getTable ().isVisible ());
    EXPECT_FALSE (list ().getMapperBox ().isVisible ());
    EXPECT_TRUE (list ().getMenuBar ().getTableViewButton ().getToggleState ());
    EXPECT_FALSE (list ().getMenuBar ().getMapperViewButton ().getToggleState ());
    EXPECT_EQ (list ().getNumRows (), 3);

    clickRow (1);
    clickRow (2, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (list ().getSelectedIndexes (), juce::Array<int> ({1, 2}));
    EXPECT_EQ (list ().getMapperBox ().getStage ().getSelectedRegions (), juce::Array<int> ({1, 2}));
    EXPECT_EQ (list ().getDetails ().getSamples ().getFirst (), sample (0, 1));
    ZTUiTest::savePng (ZTUiTest::snapshot (host), "sample-list-table.png");

    // The cells: the path, and notes as name and number.
    auto cellInk = [&] (int row, int column)
    {
        juce::Image image (juce::Image::ARGB, 100, 20, true);
        juce::Graphics g (image);
        list ().paintCell (g, row, column, 100, 20, false);
        return ZTUiTest::inkPixelCount (image, juce::Colours::transparentBlack);
    };
    EXPECT_GT (cellInk (0, ZTSampleEditorSampleListBox::pathColumn), 20);
    EXPECT_EQ (cellInk (7, ZTSampleEditorSampleListBox::pathColumn), 0);

    // Back in the mapper the same two are selected.
    click (list ().getMenuBar ().getMapperViewButton ());
    EXPECT_TRUE (list ().getMapperBox ().isVisible ());
    EXPECT_EQ (list ().getSelectedIndexes (), juce::Array<int> ({1, 2}));
    EXPECT_TRUE (list ().getMapperBox ().getStage ().getRegionComponent (2)->isSelected ());
}

TEST_F (SampleListInWindow, DroppedSampleFilesBecomeZonesThatSoundAtOnce)
{
    ZTTestSine sine;
    sine.frequency = 660.0;
    sine.lengthInSamples = 44100;
    const auto wav = writeSineFile (folder.getChildFile ("drop/one.WAV"), sine);
    const auto aiff = writeSineFile (folder.getChildFile ("drop/two.aiff"), sine);
    const auto flac = writeSineFile (folder.getChildFile ("drop/three.flac"), sine);
    const auto text = folder.getChildFile ("drop/notes.txt");
    text.replaceWithText ("not a sound");
    const auto fake = folder.getChildFile ("drop/fake.wav");
    fake.replaceWithText ("RIFF? no");
    const auto subfolder = folder.getChildFile ("drop/folder.wav");
    subfolder.createDirectory ();

    EXPECT_TRUE (list ().isInterestedInFileDrag ({wav.getFullPathName ()}));
    EXPECT_TRUE (list ().isInterestedInFileDrag ({text.getFullPathName (), flac.getFullPathName ()}));
    EXPECT_FALSE (list ().isInterestedInFileDrag ({text.getFullPathName (), "/tmp/song.mp3"}));

    list ().filesDropped ({wav.getFullPathName (), text.getFullPathName (), aiff.getFullPathName (),
                           fake.getFullPathName (), subfolder.getFullPathName (), flac.getFullPathName (),
                           folder.getChildFile ("missing.wav").getFullPathName ()},
                          10, 10);
    settle ();
    EXPECT_EQ (paths (),
               juce::StringArray ({"low.wav", "mid.wav", "top.wav", "one.WAV", "two.aiff", "three.flac"}));
    EXPECT_EQ (list ().getNumRows (), 6);

    // The new zones cover every key with their root on 48; they play at once, at the files' pitch.
    EXPECT_NEAR (pitchOf (48), 660.0, 5.0);
    // Their paths now read relative to the preset's folder.
    EXPECT_FALSE (juce::File::isAbsolutePath (sample (0, 3)[ids::path].toString ()));

    // One drop undoes as one step.
    editor->undo ();
    settle ();
    EXPECT_EQ (list ().getNumRows (), 3);
    EXPECT_LT (loudnessOf (100), audible);
}

TEST_F (SampleListInWindow, FiveHundredFilesDroppedAtOnceAllArrive)
{
    ZTTestSine sine;
    sine.lengthInSamples = 8820;
    sine.bitsPerSample = 16;
    juce::StringArray files;
    for (int i = 0; i < 500; ++i)
        files.add (writeSineFile (folder.getChildFile ("many/s" + juce::String (i) + ".wav"), sine)
                       .getFullPathName ());
    files.add (folder.getChildFile ("many").getFullPathName ());

    list ().filesDropped (files, 0, 0);
    settle ();
    ZTUiTest::savePng (ZTUiTest::snapshot (list ().getMapperBox ()), "mapper-500-dropped.png");
    EXPECT_EQ (group (0).getNumChildren () - 1, 503); // the effects element beside the samples
    EXPECT_EQ (list ().getNumRows (), 503);
    EXPECT_EQ (list ().getMapperBox ().getStage ().getNumRegionComponents (), 503);
    EXPECT_EQ (processor.getSampler ().getNumSounds (), 504);

    // Spread over the keyboard, four to a key, each plays (500 zones on one key would be more
    // than the engine's players).
    for (int i = 0; i < 500; ++i)
    {
        auto dropped = sample (0, 3 + i);
        dropped.setProperty (ids::loNote, i % 125, &processor.getUndoManager ());
        dropped.setProperty (ids::hiNote, i % 125, &processor.getUndoManager ());
        dropped.setProperty (ids::rootNote, i % 125, &processor.getUndoManager ());
    }
    EXPECT_GT (loudnessOf (100), audible);
    editor->undo ();
    editor->undo ();
    settle ();
    EXPECT_EQ (list ().getNumRows (), 3);
}

TEST_F (SampleListInWindow, CopyPasteAndDeleteGoThroughTheKeysAndTheEditMenu)
{
    showTable ();
    clickRow (2);
    EXPECT_EQ (describeMenu (list ().getMenuBar ().createEditMenu ()),
               juce::StringArray ({"Add Sample|on", "Copy Sample|on|key", "Paste Sample|off|key",
                                   "Delete Sample...|on|key", "-", "Select All|on|key"}));
    EXPECT_TRUE (press ('c', juce::ModifierKeys::commandModifier));
    EXPECT_EQ (list ().getMenuBar ().clipboardCount, 1);

    // Pasted at the anchor row, pushing it down.
    clickRow (0);
    EXPECT_TRUE (press ('v', juce::ModifierKeys::commandModifier));
    settle ();
    EXPECT_EQ (paths (), juce::StringArray ({"top.wav", "low.wav", "mid.wav", "top.wav"}));
    EXPECT_NE (sample (0, 0), sample (0, 3));

    // Two groups selected: the copy goes to the end of the last one.
    editor->getGroupList ().getTable ().selectRangeOfRows (0, 1);
    ZTUiTest::DesktopWindow::pump ();
    list ().pasteSamples ();
    settle ();
    EXPECT_EQ (group (1).getNumChildren () - 1, 2);

    // Delete the pasted copy in group 0 (row 0) with Backspace: asked, then gone and silent.
    editor->getGroupList ().getTable ().selectRow (0);
    ZTUiTest::DesktopWindow::pump ();
    clickRow (0);
    EXPECT_TRUE (press (juce::KeyPress::backspaceKey));
    ZTUiTest::DesktopWindow::pump ();
    auto* question = dynamic_cast<ZTYesNoModal*> (host.overlay.getTopModal ());
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getMessageLabel ().getText (), "Are you sure you want to delete\n this sample?");
    answer (true);
    settle ();
    EXPECT_EQ (paths (), juce::StringArray ({"low.wav", "mid.wav", "top.wav"}));

    // Three at once, asked in the plural; their keys fall silent and undo brings them back.
    list ().getMenuBar ().chooseItem (ZTSampleEditorMenuBar::selectAllItem);
    list ().getMenuBar ().chooseItem (ZTSampleEditorMenuBar::deleteItem);
    ZTUiTest::DesktopWindow::pump ();
    question = dynamic_cast<ZTYesNoModal*> (host.overlay.getTopModal ());
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getMessageLabel ().getText (), "Are you sure you want to delete\n these 3 samples?");
    answer (true);
    settle ();
    EXPECT_EQ (list ().getNumRows (), 0);
    EXPECT_LT (loudnessOf (38), audible);
    editor->undo ();
    settle ();
    EXPECT_EQ (list ().getNumRows (), 3);
    EXPECT_GT (loudnessOf (38), audible);

    // Add Sample appends a named, empty zone to the first selected group.
    list ().getMenuBar ().chooseItem (ZTSampleEditorMenuBar::addItem);
    EXPECT_EQ (group (0).getChild (group (0).getNumChildren () - 1)[ids::name].toString (), "New Sample");
}
