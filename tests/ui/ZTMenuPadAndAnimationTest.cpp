// Drop-down menus, XY pads and animated film-strip images, built from their elements.
#include "ZTControlTestSupport.h"

#include "foundation/ZTIdentifiers.h"
#include "ui/ZTMultiFrameImageUIElement.h"
#include "ui/ZTOptionsMenu.h"
#include "ui/ZTUIElementFactory.h"
#include "ui/ZTXYPad.h"

namespace id = ZTIdentifiers;
using namespace ZTControlTest;

namespace
{
// The empty derivation gives these tests a suite name of their own. GoogleTest builds a new
// fixture object for each test, so nothing kept in its ordinary members carries over from one test
// to the next.
struct ControlKindsFixture : public Fixture
{
};

// Options are numbered from 1 in document order, so value 2 picks Square. Starting on the middle
// option means a menu that merely fell back to its first item would fail.
const char* const waveMenu = "<menu width='160' height='30' value='2'><option name='Saw'/><option name='Square'/>"
                             "<option name='Sine'/></menu>";
} // namespace

// Follows the value in both directions: a choice in the box reaches the tree through the message
// loop and can be undone, while a tree change made on this thread reaches the box at once.
TEST_F (ControlKindsFixture, MenuChoicesWriteTheOptionNumberAsOneUndoStep)
{
    auto tree = element (waveMenu);
    auto menu = create<ZTOptionsMenu> (tree);
    auto& box = menu->getComboBox();
    EXPECT_EQ (box.getText(), "Square");
    ZTUiTest::DesktopWindow window (*menu);
    ZTUiTest::DesktopWindow::pump(); // the build's write-back
    EXPECT_EQ ((int) tree[id::value], 2);

    // Cleared after the pump above, so that nothing the build wrote can remain in the history and
    // spoil the canUndo check at the end of this step.
    undo.clearUndoHistory();
    undo.beginNewTransaction();
    // setSelectedId notifies asynchronously by default, so the tree still holds the old number
    // until the next pump.
    box.setSelectedId (3); // as the open list does when an item is picked
    ZTUiTest::DesktopWindow::pump();
    EXPECT_EQ ((int) tree[id::value], 3);
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ ((int) tree[id::value], 2);
    EXPECT_EQ (box.getText(), "Square");
    // An empty history after one undo shows that the choice was a single step, and that putting
    // the box back to Square recorded no step of its own.
    EXPECT_FALSE (undo.canUndo());

    // A value with no item shows nothing and writes nothing back.
    tree.setProperty (id::value, 5, nullptr);
    // With three options, 5 matches no item. The text empties straight away; the pump that follows
    // gives a write-back the chance to happen, and the tree must still say 5.
    EXPECT_EQ (box.getText(), "");
    ZTUiTest::DesktopWindow::pump();
    EXPECT_EQ ((int) tree[id::value], 5);
    // Changes made on a worker thread must wait for the message thread: the box keeps its empty
    // text until the pump, which then applies both the option and the disabled state.
    setFromWorkerThread (tree, id::value, 1);
    setFromWorkerThread (tree, id::enabled, "0");
    EXPECT_EQ (box.getText(), "");
    ZTUiTest::DesktopWindow::pump();
    EXPECT_EQ (box.getText(), "Saw");
    EXPECT_FALSE (menu->isEnabled());

    // Opened by a click in its window, the list shows the options. Another program's window on a
    // shared display can take the focus and with it the list, so the click is tried again then.
    tree.setProperty (id::enabled, 1, nullptr);
    // Up to five clicks, each followed by at most 30 short pumps. The inner loop ends as soon as
    // the list is up, so the full wait is spent only when a click had no effect.
    bool opened = false;
    for (int attempt = 0; attempt < 5 && ! opened; ++attempt)
    {
        // The centre of the 160 by 30 menu.
        window.click ({ 80.0f, 15.0f });
        for (int wait = 0; wait < 30 && ! box.isPopupActive(); ++wait)
            ZTUiTest::DesktopWindow::pump (20);
        // Read again after the waiting, because the inner loop also ends when its count runs out.
        opened = box.isPopupActive();
    }
    EXPECT_TRUE (opened);
    ZTUiTest::DesktopWindow::pump (100);
    ZTUiTest::saveScreen ("menu-open.png");
    // The list is closed while the menu and its window still exist, and the pump after it lets the
    // dismissal be handled before both are destroyed.
    juce::PopupMenu::dismissAllActiveMenus();
    ZTUiTest::DesktopWindow::pump (50);
}

TEST_F (ControlKindsFixture, MenuColoursAndEmptyMenus)
{
    struct Case
    {
        const char* colour;
        int alpha;
    };
    // The colour text is read as alpha, red, green, blue. Six digits therefore leave the alpha at
    // 0, "#FFFF0000" gives 255, and text that is no number ends up fully transparent too.
    for (const auto& c : { Case { "FF0000", 0 }, Case { "#FFFF0000", 255 }, Case { "x", 0 } })
    {
        auto tree = element (waveMenu);
        tree.setProperty (id::textColor, c.colour, nullptr);
        auto menu = create<ZTOptionsMenu> (tree);
        EXPECT_EQ (menu->getComboBox().findColour (juce::ComboBox::textColourId).getAlpha(), c.alpha) << c.colour;
        // The same colour has to reach the open list as well as the closed box, since JUCE looks
        // the two up under separate ids.
        EXPECT_EQ (menu->getComboBox().findColour (juce::PopupMenu::textColourId).getAlpha(), c.alpha) << c.colour;
    }
    // The two attributes are combined into one justification: right and top become topRight.
    auto aligned = create<ZTOptionsMenu> (element ("<menu width='100' height='20' hAlign='right' vAlign='top'/>"));
    EXPECT_EQ (aligned->getComboBox().getJustificationType(), juce::Justification (juce::Justification::topRight));

    // With no options (or only unnamed ones) the menu still builds, draws and opens.
    auto tree = element ("<menu width='120' height='30' value='1'><option/><option name=''/></menu>");
    // Value 1 would select the first option if unnamed ones were counted. They add no item, so the
    // selected id stays at 0, which is JUCE's id for no selection.
    auto empty = create<ZTOptionsMenu> (tree);
    EXPECT_EQ (empty->getComboBox().getNumItems(), 0);
    ZTUiTest::DesktopWindow window (*empty);
    window.click ({ 60.0f, 15.0f });
    ZTUiTest::DesktopWindow::pump (50);
    juce::PopupMenu::dismissAllActiveMenus();
    ZTUiTest::DesktopWindow::pump (50);
    EXPECT_EQ (empty->getComboBox().getSelectedId(), 0);
}

// Positions run from 0 to 1, with y growing upwards, and are measured over the marker centre's
// travel, which stops one radius short of each edge.
TEST_F (ControlKindsFixture, PadDragsWriteBothPositions)
{
    auto tree = element ("<xyPad width='200' height='100' markerDiameter='10' bgColor='FF202020' "
                         "markerFillColor='FFFFFF00'/>");
    auto pad = create<ZTXYPadUIElement> (tree);
    EXPECT_DOUBLE_EQ ((double) tree[id::xValue], 0.0) << "a pad without a position moves to (0, 0) and says so";
    EXPECT_DOUBLE_EQ ((double) tree[id::yValue], 0.0);
    ZTUiTest::DesktopWindow window (*pad);

    struct Case
    {
        juce::Point<float> to;
        double x, y;
    };
    // With a marker of 10 on a 200 by 100 pad, x = (px - 5) / 190 and y = 1 - (py - 5) / 90. So
    // (52.5, 72.5) gives 47.5 / 190 = 0.25 and 1 - 67.5 / 90 = 0.25. Points outside the pad are
    // clamped to 0 or 1. The last case must stay last, because the picture below is taken with its
    // value.
    const Case cases[] = { { { 100.0f, 50.0f }, 0.5, 0.5 },  { { 400.0f, 50.0f }, 1.0, 0.5 },
                           { { 5.0f, 95.0f }, 0.0, 0.0 },    { { -50.0f, -50.0f }, 0.0, 1.0 },
                           { { 52.5f, 72.5f }, 0.25, 0.25 } };
    for (const auto& c : cases)
    {
        window.pause();
        // Each drag starts at the centre, so the values expected depend on the end point alone.
        window.drag ({ 100.0f, 50.0f }, c.to);
        EXPECT_NEAR ((double) tree[id::xValue], c.x, 1.0e-6) << c.to.x << ", " << c.to.y;
        EXPECT_NEAR ((double) tree[id::yValue], c.y, 1.0e-6) << c.to.x << ", " << c.to.y;
    }
    // The marker is drawn where the value puts it: x = 0.25, y = 0.25.
    const auto picture = ZTUiTest::snapshot (*pad);
    // The marker's centre lies at 5 + 0.25 * 190 = 52.5 across and 5 + 0.75 * 90 = 72.5 down. The
    // second pixel is well away from it and shows the background.
    EXPECT_EQ (picture.getPixelAt (52, 72), juce::Colour (0xffffff00));
    EXPECT_EQ (picture.getPixelAt (150, 30), juce::Colour (0xff202020));
    ZTUiTest::DesktopWindow::pump (100);
    ZTUiTest::saveScreen ("xy-pad.png");

    // Tree changes move the marker without writing back; a disabled pad ignores the mouse.
    tree.setProperty (id::xValue, 2.0, nullptr);
    EXPECT_FLOAT_EQ (pad->getPad().getX(), 1.0f);
    EXPECT_DOUBLE_EQ ((double) tree[id::xValue], 1.0) << "the clamped position is written back";
    // Changing one axis must leave the other as it was.
    tree.setProperty (id::yValue, 0.25, nullptr);
    EXPECT_DOUBLE_EQ ((double) tree[id::xValue], 1.0);
    tree.setProperty (id::xValue, 1.0, nullptr);
    tree.setProperty (id::enabled, "false", nullptr);
    window.pause();
    // An enabled pad would move to x = 15 / 190, about 0.08, so an x still at 1 shows the drag was
    // ignored.
    window.drag ({ 100.0f, 50.0f }, { 20.0f, 20.0f });
    EXPECT_FLOAT_EQ (pad->getPad().getX(), 1.0f);
    // Being disabled stops the mouse but not the tree: the new y still arrives, though not before
    // the message loop has run.
    setFromWorkerThread (tree, id::yValue, 0.75);
    EXPECT_FLOAT_EQ (pad->getPad().getY(), 0.25f);
    ZTUiTest::DesktopWindow::pump();
    EXPECT_FLOAT_EQ (pad->getPad().getY(), 0.75f);
}

TEST_F (ControlKindsFixture, PadsSmallerThanTheirMarkerOrWithBadNumbers)
{
    ZTXYPad pad;
    pad.setSize (8, 8);
    // The marker has no room to travel here, so the usual division has no usable range. The answer
    // is the middle of both axes, wherever the point lies.
    EXPECT_EQ (pad.valueAt ({ 3.0f, 3.0f }), juce::Point<float> (0.5f, 0.5f));
    // NaN fails every ordered comparison, so a plain clamp could let it through. It has to become
    // 0, while the huge y is limited to 1.
    pad.setValue (std::numeric_limits<float>::quiet_NaN(), 1.0e30f);
    EXPECT_EQ (pad.getX(), 0.0f);
    EXPECT_EQ (pad.getY(), 1.0f);
    // An infinite diameter may not stop the pad from drawing; nothing is asked about how the
    // picture looks.
    pad.setMarkerDiameter (std::numeric_limits<float>::infinity());
    EXPECT_TRUE (ZTUiTest::snapshot (pad).isValid());
}

// Checks the cut-out rectangle by its numbers and then, where that rectangle holds one whole
// frame, the colour that is drawn.
TEST_F (ControlKindsFixture, TheFrameShownFollowsTheValue)
{
    // The same ten 64 by 64 frames twice: stacked into a 64 by 640 image, then side by side in a
    // 640 by 64 one.
    writeStripPng (folders.presetFolder.getChildFile ("strip.png"), 10, 64, 64, false);
    writeStripPng (folders.presetFolder.getChildFile ("wide.png"), 10, 64, 64, true);
    struct Case
    {
        const char* attributes;
        juce::Rectangle<int> source;
        // -1 marks a case whose source area does not match one painted frame, so its colour is not
        // compared.
        int frame;
    };
    // Stacked, frame 3 starts at row 3 * 64 = 192; side by side, frame 9 starts at column 576. The
    // format name is case-sensitive: with a capital H the wide image is cut as a vertical strip,
    // 64 / 10 = 6 rows a frame, which puts frame 2 at row 12. Frame numbers beyond either end are
    // clamped to 9 or 0. No frames gives an empty area, and 5000 frames leave 640 / 5000 = 0 rows.
    const Case cases[] = {
        { "path='strip.png' numFrames='10' currentFrame='3'", { 0, 192, 64, 64 }, 3 },
        { "path='wide.png' numFrames='10' currentFrame='9' sourceFormat='horizontal_image_strip'", { 576, 0, 64, 64 }, 9 },
        { "path='wide.png' numFrames='10' currentFrame='2' sourceFormat='Horizontal_image_strip'", { 0, 12, 640, 6 }, -1 },
        { "path='strip.png' numFrames='10' currentFrame='99'", { 0, 576, 64, 64 }, 9 },
        { "path='strip.png' numFrames='10' currentFrame='-4'", { 0, 0, 64, 64 }, 0 },
        { "path='strip.png' numFrames='3' currentFrame='1'", { 0, 213, 64, 213 }, -1 }, // 640 / 3 rows a frame
        { "path='strip.png' numFrames='0'", {}, -1 },
        { "path='strip.png' numFrames='5000'", { 0, 0, 64, 0 }, -1 },
    };
    for (const auto& c : cases)
    {
        // A frame rate of 0 keeps playback from moving the frame while it is being examined.
        auto animation = create<ZTMultiFrameImageUIElement> (
            element (juce::String ("<multiFrameImage width='32' height='32' frameRate='0' ") + c.attributes + "/>"));
        EXPECT_EQ (animation->getSourceArea(), c.source) << c.attributes;
        const auto picture = ZTUiTest::snapshot (*animation);
        if (c.frame >= 0)
            EXPECT_LE (ZTUiTest::channelDistance (picture.getPixelAt (16, 16), frameColour (c.frame)), 2) << c.attributes;
    }

    auto tree = element ("<multiFrameImage width='32' height='32' frameRate='0' path='strip.png' numFrames='10'/>");
    auto animation = create<ZTMultiFrameImageUIElement> (tree);
    tree.setProperty (id::currentFrame, 6, nullptr);
    EXPECT_EQ (animation->getCurrentFrame(), 6);
    setFromWorkerThread (tree, id::currentFrame, 2);
    setFromWorkerThread (tree, id::opacity, 0.5);
    // The worker's frame 2 is still waiting for the message loop, whereas the change to 6 made on
    // this thread took effect immediately.
    EXPECT_EQ (animation->getCurrentFrame(), 6);
    ZTUiTest::DesktopWindow::pump();
    EXPECT_EQ (animation->getCurrentFrame(), 2);
    // Half opacity is about 128 of 255 in the snapshot's alpha.
    EXPECT_NEAR (ZTUiTest::snapshot (*animation).getPixelAt (16, 16).getAlpha(), 128, 2);
}

// Steps playback by hand through advanceFrame, so the sequences need neither an image nor a window
// nor real time.
TEST_F (ControlKindsFixture, PlaybackModesStepTheFrames)
{
    struct Case
    {
        const char* attributes;
        std::vector<int> frames; // the first is the frame after building
    };
    // Ping-pong turns round without repeating its end frames. The once modes stay on their final
    // frame, and the loops wrap. Mode names ignore case and surrounding spaces, unlike
    // sourceFormat. An unknown mode plays as forward_loop.
    const Case cases[] = {
        { "playbackMode='ping_pong_loop'", { 0, 1, 2, 3, 2, 1, 0, 1, 2 } },
        { "playbackMode='forward_once'", { 0, 1, 2, 3, 3, 3 } },
        { "playbackMode='forward_loop'", { 0, 1, 2, 3, 0, 1 } },
        { "playbackMode=' Reverse_Loop '", { 0, 3, 2, 1, 0, 3 } },
        { "playbackMode='reverse_once' currentFrame='2'", { 2, 1, 0, 0 } },
        { "playbackMode='stopped' currentFrame='1'", { 1, 1, 1 } },
        { "playbackMode='sideways'", { 0, 1, 2, 3, 0 } },
    };
    for (const auto& c : cases)
    {
        auto animation = create<ZTMultiFrameImageUIElement> (
            element (juce::String ("<multiFrameImage numFrames='4' frameRate='0' ") + c.attributes + "/>"));
        // The frame after building counts as the first entry, so nine expected frames take eight
        // steps.
        std::vector<int> seen { animation->getCurrentFrame() };
        while (seen.size() < c.frames.size())
        {
            animation->advanceFrame();
            seen.push_back (animation->getCurrentFrame());
        }
        EXPECT_EQ (seen, c.frames) << c.attributes;
    }

    // A later change to reverse_once jumps to the last frame; then the frames stop at 0.
    auto tree = element ("<multiFrameImage numFrames='4' frameRate='0'/>");
    auto animation = create<ZTMultiFrameImageUIElement> (tree);
    tree.setProperty (id::playbackMode, "reverse_once", nullptr);
    // This differs from building with reverse_once, where the table above shows the given
    // currentFrame 2 being kept.
    EXPECT_EQ (animation->getCurrentFrame(), 3);

    struct Rate
    {
        const char* frameRate;
        int periodMs;
    };
    // The period is 1000 / rate in whole milliseconds: 12 gives 83. A rate of 30 gives 41, the
    // period of 24 frames a second. Zero and negative rates give 0, and "nan" gives the same
    // period as 12.
    for (const auto& r : { Rate { "12", 83 }, Rate { "30", 41 }, Rate { "0", 0 }, Rate { "-5", 0 }, Rate { "nan", 83 },
                           Rate { "1", 1000 } })
    {
        auto timed = create<ZTMultiFrameImageUIElement> (
            element (juce::String ("<multiFrameImage numFrames='4' frameRate='") + r.frameRate + "'/>"));
        EXPECT_EQ (timed->getFramePeriodMs(), r.periodMs) << r.frameRate;
    }
}

TEST_F (ControlKindsFixture, AnAnimationRunsOnItsTimerInAWindow)
{
    writeStripPng (folders.presetFolder.getChildFile ("strip.png"), 4, 40, 40, false);
    auto animation = create<ZTMultiFrameImageUIElement> (
        element ("<multiFrameImage width='80' height='80' path='strip.png' numFrames='4' frameRate='24'/>"));
    ZTUiTest::DesktopWindow window (*animation);
    std::set<int> framesSeen;
    // A set is used because polling can see one frame many times. The order is not checked, only
    // that all four turn up; at 24 frames a second one round takes about 4 * 41 = 164 ms.
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] {
        framesSeen.insert (animation->getCurrentFrame());
        return framesSeen.size() == 4;
    }));
    ZTUiTest::DesktopWindow::pump (100);
    ZTUiTest::saveScreen ("animation.png");
}
