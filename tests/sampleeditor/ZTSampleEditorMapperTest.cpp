// The key-by-velocity mapper and its region edit bar in a real window: regions placed over the
// keyboard, selection by click and lasso, moves and resizes by dragging with synthesised mouse
// events, each step undoable, and the moved zone heard on its new keys only.
#include "ZTSampleEditorTestSupport.h"

using namespace ZTSampleEditorTest;

namespace
{
class MapperInWindow : public EditorFixture
{
public:
    void SetUp () override
    {
        EditorFixture::SetUp ();
        loadPreset ({{{"low.wav", 220.0, "loNote='36' hiNote='40' loVel='1' hiVel='100'"},
                      {"mid.wav", 330.0, "loNote='43' hiNote='45'"}}});
        openEditor ();
    }

    ZTSampleEditorSampleMapperStage& stage () { return editor->getSampleList ().getMapperBox ().getStage (); }
    ZTSampleEditorRegionEditBar& bar ()
    {
        return editor->getSampleList ().getMapperBox ().getRegionEditBar ();
    }
    ZTSampleEditorSampleMapperRegion& region (int index) { return *stage ().getRegionComponent (index); }

    /** A point of the stage in the window's coordinates. */
    juce::Point<float> onStage (float x, float y) { return inWindow (stage (), {x, y}); }

    /** The expected bounds of a region from its ranges, as the stage places them. */
    juce::Rectangle<int> boundsFor (int loNote, int hiNote, int loVel, int hiVel)
    {
        const int x1 = (int)stage ().keyEdge (loNote), x2 = (int)stage ().keyEdge (hiNote + 1);
        const int y1 = (int)stage ().velocityEdge (hiVel), y2 = (int)stage ().velocityEdge (loVel - 1);
        return {x1, y1, x2 - x1 + 1, y2 - y1};
    }

    juce::Array<int> ranges (const juce::ValueTree& s)
    {
        return {(int)s[ids::loNote], (int)s[ids::hiNote], (int)s[ids::loVel], (int)s[ids::hiVel]};
    }

    void dragRegionBy (int index, float dx, float dy)
    {
        const auto from = centreOf (region (index));
        window->drag (from, from + juce::Point<float> (dx, dy));
        ZTUiTest::DesktopWindow::pump ();
    }
};
} // namespace

TEST_F (MapperInWindow, PlacesEachSampleAsARegionOverItsKeysAndVelocities)
{
    EXPECT_EQ (region (0).getBounds (), boundsFor (36, 40, 1, 100));
    EXPECT_EQ (region (1).getBounds (), boundsFor (43, 45, 0, 127));
    EXPECT_EQ (region (0).getLabel (), "low");

    // The keys line up: a region's left edge is its note's key on the keyboard below.
    auto& keyboard = editor->getSampleList ().getMapperBox ().getMapper ().getKeyboard ();
    EXPECT_NEAR (stage ().keyEdge (36), keyboard.getKeyStartPosition (36) + 0.5f, 0.01f);
    EXPECT_EQ (stage ().noteAtX (stage ().keyEdge (40) + 1.0f), 40);
    EXPECT_EQ (stage ().velocityAtY (1.0f), 126);

    const auto image = ZTUiTest::snapshot (editor->getSampleList ().getMapperBox ());
    ZTUiTest::savePng (image, "mapper.png");
    // The unselected region is pale green over the grey stage, its outline dark green.
    const auto inside = region (1).getBounds ().getCentre () + juce::Point<int> (0, 30);
    EXPECT_LT (ZTUiTest::channelDistance (
                   image.getPixelAt (inside.x, inside.y),
                   juce::Colour (0xff555555).interpolatedWith (juce::Colour (0xff90ee90), 0x80 / 255.0f)),
               6);
}

TEST_F (MapperInWindow, ClicksAndTheLassoSelectRegionsAndTheBarFollows)
{
    window->click (centreOf (region (0)));
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_EQ (stage ().getSelectedRegions (), juce::Array<int> ({0}));
    EXPECT_EQ (editor->getSampleList ().getSelectedSamples (),
               juce::Array<juce::ValueTree> ({sample (0, 0)}));
    EXPECT_EQ (bar ().getLowNoteInput ().getValue (), 36);
    EXPECT_EQ (bar ().getHiVelInput ().getValue (), 100);
    EXPECT_TRUE (region (0).isSelected ());
    // The root note of the selection is marked on the keyboard.
    EXPECT_TRUE (editor->getSampleList ().getMapperBox ().getMapper ().getKeyboard ().highlightedNotes[60]);

    // Shift adds; a plain click on the ground clears.
    window->holdShift (true);
    window->click (centreOf (region (1)));
    window->holdShift (false);
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_EQ (stage ().getSelectedRegions (), juce::Array<int> ({0, 1}));

    window->click (onStage (stage ().keyEdge (20), 50.0f));
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_TRUE (stage ().getSelectedRegions ().isEmpty ());
    EXPECT_TRUE (bar ().getSamples ().isEmpty ());

    // A lasso from empty ground over both regions selects both while it is dragged; releasing
    // keeps the selection and takes the rectangle away.
    const auto from = onStage (stage ().keyEdge (30), 20.0f);
    const auto to = onStage (stage ().keyEdge (44), 150.0f);
    // Looked at while the button is still held, without running the message loop: a program
    // beside this one on the shared display may move the real pointer, and its event, once
    // dispatched, would end the drag under the test's hands.
    window->move (from);
    window->press (from);
    window->dragTo (to);
    EXPECT_EQ (stage ().getSelectedRegions (), juce::Array<int> ({0, 1}));
    EXPECT_FALSE (stage ().getLasso ().isEmpty ());
    ZTUiTest::savePng (ZTUiTest::snapshot (editor->getSampleList ().getMapperBox ()), "mapper-lasso.png");
    {
        // The selected region is drawn over the lasso: its dark outline whole, its inside the
        // lasso's tint under the region's denser fill, its name in white at its top left.
        const auto image = ZTUiTest::snapshot (stage ());
        const auto bounds = region (0).getBounds ();
        EXPECT_EQ (image.getPixelAt (bounds.getX (), bounds.getY () + 2), juce::Colour (0xff008000));
        const int x = (int)((stage ().keyEdge (39) + stage ().keyEdge (40)) / 2.0f);
        const int y = (int)stage ().velocityEdge (98) + 1;
        const auto underRegion = juce::Colour (0xff555555).overlaidWith (juce::Colour (0x8000bfff));
        EXPECT_LT (ZTUiTest::channelDistance (image.getPixelAt (x, y),
                                              underRegion.overlaidWith (juce::Colour (0xcc90ee90))),
                   6);
        const auto label = image.getClippedImage ({bounds.getX () + 2, bounds.getY () + 2, 24, 14});
        EXPECT_GT (ZTUiTest::inkPixelCount (label, image.getPixelAt (x, y), 60), 10);
    }
    window->release (to);
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_TRUE (stage ().getLasso ().isEmpty ());
    EXPECT_EQ (stage ().getSelectedRegions (), juce::Array<int> ({0, 1}));
    EXPECT_EQ (editor->getSampleList ().getMenuBar ().selectedCount, 2);

    // A lasso over the first region alone, with Shift, keeps the other selected.
    window->click (onStage (stage ().keyEdge (20), 50.0f));
    window->click (centreOf (region (1)));
    window->holdShift (true);
    window->drag (onStage (stage ().keyEdge (30), 20.0f), onStage (stage ().keyEdge (38), 100.0f));
    window->holdShift (false);
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_EQ (stage ().getSelectedRegions (), juce::Array<int> ({1, 0}));
}

TEST_F (MapperInWindow, AMovedRegionSoundsOnItsNewKeysOnlyAndUndoTakesItBack)
{
    ASSERT_GT (loudnessOf (38), audible);
    ASSERT_LT (loudnessOf (50), audible);

    const float twelveNotes = stage ().keyEdge (48) - stage ().keyEdge (36);
    dragRegionBy (0, twelveNotes, 0.0f);
    settle ();
    EXPECT_EQ (ranges (sample (0, 0)), juce::Array<int> ({48, 52, 1, 100}));
    EXPECT_EQ (region (0).getBounds (), boundsFor (48, 52, 1, 100));
    EXPECT_EQ (bar ().getLowNoteInput ().getValue (), 48);
    EXPECT_EQ (processor.getUndoManager ().getUndoDescription (), "Resize sample");
    ZTUiTest::savePng (ZTUiTest::snapshot (editor->getSampleList ().getMapperBox ()), "mapper-moved.png");

    EXPECT_GT (loudnessOf (50), audible);
    EXPECT_LT (loudnessOf (38), audible);

    // Every snapped step is its own undo step; undoing them all restores the keys and the sound.
    int steps = 0;
    while (processor.getUndoManager ().canUndo () && steps < 100)
    {
        editor->undo ();
        ++steps;
    }
    settle ();
    EXPECT_GE (steps, 1);
    EXPECT_EQ (ranges (sample (0, 0)), juce::Array<int> ({36, 40, 1, 100}));
    EXPECT_EQ (region (0).getBounds (), boundsFor (36, 40, 1, 100));
    EXPECT_GT (loudnessOf (38), audible);
    EXPECT_LT (loudnessOf (50), audible);
}

TEST_F (MapperInWindow, DraggedRegionsStopAtTheEdgesOfThePlane)
{
    const float sw = stage ().semitoneWidth ();
    const float vs = (float)stage ().getHeight () / 127.0f;

    // Downwards a region stops when its bottom reaches velocity 1; it keeps its height.
    dragRegionBy (0, 0.0f, 60.0f * vs);
    settle ();
    EXPECT_EQ (ranges (sample (0, 0)), juce::Array<int> ({36, 40, 1, 100}));
    dragRegionBy (0, 0.0f, -10.0f * vs);
    settle ();
    EXPECT_EQ (ranges (sample (0, 0)), juce::Array<int> ({36, 40, 11, 110}));

    // Far to the right a five-note region stops with its left edge on note 123.
    dragRegionBy (0, 200.0f * sw, 0.0f);
    settle ();
    EXPECT_EQ ((int)sample (0, 0)[ids::loNote], 123);
    EXPECT_EQ ((int)sample (0, 0)[ids::hiNote], 127);
}

TEST_F (MapperInWindow, DraggingAnEdgeResizesTheRegion)
{
    const float sw = stage ().semitoneWidth ();
    auto& r = region (1);
    const auto rightEdge = inWindow (r, {(float)r.getWidth () - 2.0f, (float)r.getHeight () / 2.0f});
    window->drag (rightEdge, rightEdge + juce::Point<float> (3.0f * sw, 0.0f));
    settle ();
    EXPECT_EQ ((int)sample (0, 1)[ids::loNote], 43);
    EXPECT_EQ ((int)sample (0, 1)[ids::hiNote], 48);

    // The left edge dragged past the right edge keeps the previous left edge.
    auto& again = region (1);
    const auto leftEdge = inWindow (again, {1.0f, (float)again.getHeight () / 2.0f});
    window->drag (leftEdge, leftEdge + juce::Point<float> (20.0f * sw, 0.0f));
    settle ();
    EXPECT_LE ((int)sample (0, 1)[ids::loNote], (int)sample (0, 1)[ids::hiNote]);
    EXPECT_EQ ((int)sample (0, 1)[ids::hiNote], 48);

    // The top edge pulled down two velocity steps lowers the high velocity.
    auto& top = region (0);
    const auto topEdge = inWindow (top, {(float)top.getWidth () / 2.0f, 1.0f});
    const float vs = (float)stage ().getHeight () / 127.0f;
    window->drag (topEdge, topEdge + juce::Point<float> (0.0f, 10.0f * vs));
    settle ();
    EXPECT_EQ ((int)sample (0, 0)[ids::hiVel], 90);
    EXPECT_EQ ((int)sample (0, 0)[ids::loVel], 1);
    EXPECT_GT (loudnessOf (38, 80 / 127.0f), audible);
    EXPECT_LT (loudnessOf (38, 95 / 127.0f), audible);
}

TEST_F (MapperInWindow, TheEditBarWritesTypedAndDraggedValuesToEverySelectedSample)
{
    editor->getSampleList ().selectAll ();
    ASSERT_EQ (bar ().getSamples ().size (), 2);
    // Two samples disagree: the first one's values are shown.
    EXPECT_EQ (bar ().getLowNoteInput ().getValue (), 36);
    EXPECT_EQ (bar ().getHiNoteInput ().getValue (), 40);

    // Typed: a click opens the root note's text, "c3" and Return store 60 in both.
    auto& rootSlider = bar ().getRootNoteInput ().getSlider ();
    window->click (centreOf (rootSlider));
    ZTUiTest::DesktopWindow::pump ();
    auto* text = dynamic_cast<juce::Label*> (rootSlider.getChildComponent (0));
    ASSERT_NE (text, nullptr);
    text->showEditor ();
    auto* typing = text->getCurrentTextEditor ();
    ASSERT_NE (typing, nullptr);
    typing->setText ("c3", false);
    ZTUiTest::DesktopWindow::key (*typing, juce::KeyPress::returnKey);
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_EQ ((int)sample (0, 0)[ids::rootNote], 60);
    EXPECT_EQ ((int)sample (0, 1)[ids::rootNote], 60);
    EXPECT_EQ (rootSlider.getTextFromValue (60), "C3 (60)");

    // Values beyond the field's range are held inside it: a typed 300 stores 127.
    bar ().getHiVelInput ().getSlider ().setValue (
        bar ().getHiVelInput ().getSlider ().getValueFromText ("300"), juce::sendNotificationSync);
    EXPECT_EQ ((int)sample (0, 1)[ids::hiVel], 127);

    // Dragged: the low velocity pulled up writes the same value into both.
    auto& lowVel = bar ().getLowVelInput ().getSlider ();
    const auto from = centreOf (lowVel);
    window->drag (from, from + juce::Point<float> (0.0f, -12.0f));
    ZTUiTest::DesktopWindow::pump ();
    const int dragged = (int)sample (0, 0)[ids::loVel];
    EXPECT_GT (dragged, 1);
    EXPECT_EQ ((int)sample (0, 1)[ids::loVel], dragged);

    // The low note's field cannot pass the high note: its range ends there.
    EXPECT_EQ (bar ().getLowNoteInput ().getSlider ().getMaximum (), 40);

    // An edit elsewhere (an undo) shows at once.
    ZTUiTest::savePng (ZTUiTest::snapshot (bar ()), "region-edit-bar.png");
    settle ();
    editor->undo ();
    EXPECT_EQ (bar ().getLowVelInput ().getValue (), 1);

    // Nothing selected: the defaults, and a change writes nothing.
    editor->getSampleList ().getMapperBox ().getStage ().setSelectedRegions ({}, juce::sendNotification);
    EXPECT_EQ (bar ().getRootNoteInput ().getValue (), 48);
    EXPECT_EQ (bar ().getHiNoteInput ().getValue (), 127);
    const auto before = groupsTree ().toXmlString ();
    bar ().getLowNoteInput ().getSlider ().setValue (10, juce::sendNotificationSync);
    EXPECT_EQ (groupsTree ().toXmlString (), before);
}

TEST_F (MapperInWindow, TheKeyboardUnderTheMapperPlaysTheInstrument)
{
    auto& keyboard = editor->getSampleList ().getMapperBox ().getMapper ().getKeyboard ();
    const float x = keyboard.getKeyStartPosition (36) + 3.0f;
    const auto point = inWindow (keyboard, {x, 90.0f});
    // A press that a window of another program on the shared display takes is made again.
    bool played = false;
    for (int attempt = 0; attempt < 3 && !played; ++attempt)
    {
        window->pause ();
        window->move (point);
        window->press (point);
        played =
            ZTRunMessageLoopUntil ([this] { return processor.getKeyboardState ().isNoteOn (1, 36); }, 1000);
        if (!played)
            window->release (point);
    }
    EXPECT_TRUE (played);
    window->release (point);
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_TRUE (
        ZTRunMessageLoopUntil ([this] { return !processor.getKeyboardState ().isNoteOn (1, 36); }));
}
