/*
 * Checks the slider's snapping, film-strip drawing and mouse handling, and then the numeric input
 * that pairs a caption with such a slider. Plain tests call the controls directly or compare
 * snapshots with strips whose frames are told apart by colour. The two fixtures put a control in a
 * real window and send clicks, drags and keys through it, while a recording listener notes what is
 * reported. Values set silently before a gesture keep those records down to what the gesture
 * caused. The message loop has to run before results that arrive by posted messages can be
 * checked.
 */
#include "ZTUiTestSupport.h"

#include "ui/ZTNumericInput.h"
#include "ui/ZTSlider.h"

#include <gtest/gtest.h>

namespace
{
/** Frame i of a strip is filled with its own colour (red i, green 255 - i). */
juce::Colour frameColour (int frame)
{
    return juce::Colour ((juce::uint8) frame, (juce::uint8) (255 - frame), (juce::uint8) 40);
}

// `extraPixels` lengthens the strip behind the last frame, and that tail stays transparent: 10
// frames of 10 pixels plus 7 give 107, with pixels 100 to 106 empty. A frame read from the wrong
// offset therefore shows another colour or none.
juce::Image makeFilmStrip (int frames, int frameSize, bool horizontal, int extraPixels = 0)
{
    const auto length = frames * frameSize + extraPixels;
    juce::Image strip (juce::Image::ARGB, horizontal ? length : frameSize, horizontal ? frameSize : length, true);
    juce::Graphics g (strip);
    for (int i = 0; i < frames; ++i)
    {
        g.setColour (frameColour (i));
        if (horizontal)
            g.fillRect (i * frameSize, 0, frameSize, frameSize);
        else
            g.fillRect (0, i * frameSize, frameSize, frameSize);
    }
    return strip;
}

// `lastSlider` is kept to compare the sender's address with the slider under test. `lastPosition`
// is the event's position relative to the component that received it.
struct RecordingListener : public ZTSlider::Listener
{
    void sliderValueChanged (juce::Slider*) override { ++valueChanges; }
    void rightClicked (ZTSlider* slider, const juce::MouseEvent& e) override
    {
        ++rightClicks;
        lastSlider = slider;
        lastPosition = e.position;
    }
    int valueChanges = 0;
    int rightClicks = 0;
    ZTSlider* lastSlider = nullptr;
    juce::Point<float> lastPosition;
};
} // namespace

TEST (ZTSlider, SnapModesTruncateOrPickTheNearestStop)
{
    const juce::Array<float> stops { 0.0f, 0.5f, 1.0f };
    struct Case
    {
        int mode;
        double value;
        juce::Array<float> stops;
        double expected;
    };
    // Truncation goes towards zero, so -0.25 gives -0.2 where rounding down would give -0.3. 2.79
    // has no exact binary form, yet hundredths must keep it and not fall to 2.78. For the stops,
    // 0.8 is 0.3 from 0.5 and 0.2 from 1.0, so 1.0 wins.
    const Case cases[] = {
        { ZTSlider::noSnap, 2.79, {}, 2.79 },
        { ZTSlider::wholeNumbers, 2.79, {}, 2.0 },
        { ZTSlider::tenths, 2.79, {}, 2.7 },
        { ZTSlider::hundredths, 2.79, {}, 2.79 },
        { ZTSlider::thousandths, 2.79, {}, 2.79 },
        { ZTSlider::thousandths, 2.7919, {}, 2.791 },
        { ZTSlider::tenths, -0.25, {}, -0.2 },   // towards zero
        { ZTSlider::wholeNumbers, -3.9, {}, -3.0 },
        { ZTSlider::stopPoints, 0.25, stops, 0.0 }, // a tie goes to the earlier stop
        { ZTSlider::stopPoints, 0.8, stops, 1.0 },
        { ZTSlider::stopPoints, 0.6, stops, 0.5 },
        { ZTSlider::stopPoints, 7.0, {}, 0.0 },  // no stops at all
        { 9, 2.79, {}, 2.79 },                   // unknown modes keep the value
    };
    for (const auto& c : cases)
        EXPECT_NEAR (ZTSlider::snapToMode (c.value, c.mode, c.stops), c.expected, 1.0e-9)
            << "mode " << c.mode << ", value " << c.value;
}

TEST (ZTSlider, SnapModeSetsTheDecimalsShown)
{
    ZTSlider slider;
    // An interval of 0 leaves the range continuous, so the framework does not round 2.7919 before
    // the text is made.
    slider.setRange (0.0, 10.0, 0.0);
    slider.setValue (2.7919);
    // Thousandths show three decimals, the other two modes two. The text is rounded, not snapped:
    // 2.7919 reads "2.792", although snapping to thousandths would give 2.791. Thousandths come
    // first, so the later modes also have to bring the decimals back to two.
    const std::pair<int, const char*> cases[] = { { ZTSlider::thousandths, "2.792" }, { ZTSlider::tenths, "2.79" },
                                                  { ZTSlider::noSnap, "2.79" } };
    for (const auto& [mode, shown] : cases)
    {
        slider.setSnapMode (mode);
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), shown) << "mode " << mode;
    }
}

TEST (ZTSlider, FilmStripShowsTheFrameOfTheValue)
{
    struct Case
    {
        bool horizontal;
        double value;
        int expectedFrame;
    };
    // The frame is the value's share of the range times 100, the last index, cut to a whole
    // number: 25.3 gives 25 and 99.9 still gives 99. Frame 100 is reached at the very end of the
    // range.
    const Case cases[] = { { false, 0.0, 0 }, { false, 50.0, 50 }, { false, 100.0, 100 }, { false, 25.3, 25 },
                           { true, 0.0, 0 }, { true, 50.0, 50 }, { true, 99.9, 99 }, { true, 100.0, 100 } };

    for (const auto& c : cases)
    {
        ZTSlider slider;
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // Without a text box the whole 40 x 30 area is left to the strip, which the corner checks
        // below depend on.
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setRange (0.0, 100.0, 0.0);
        slider.setSize (40, 30);
        slider.setFilmStripImage (makeFilmStrip (101, 10, c.horizontal));
        slider.setNumFilmStripFrames (101);
        // Has to match the strip made above: a strip of 101 frames is 1010 x 10 when horizontal
        // and 10 x 1010 when vertical.
        slider.setFilmStripIsHorizontal (c.horizontal);
        slider.setUseFilmStripSkin (true);
        slider.setValue (c.value);

        // The exact check. Neighbouring frames differ by one step in red and green, so the colour
        // comparison below, with its tolerance of 2, could not tell frame 50 from 51.
        EXPECT_EQ (slider.getFilmStripFrameIndex(), c.expectedFrame);
        const auto image = ZTUiTest::snapshot (slider);
        // The frame is stretched over the whole slider: every corner shows its colour.
        for (auto point : { juce::Point<int> (1, 1), juce::Point<int> (38, 28), juce::Point<int> (20, 15) })
            EXPECT_LE (ZTUiTest::channelDistance (image.getPixelAt (point.x, point.y), frameColour (c.expectedFrame)), 2)
                << "value " << c.value << (c.horizontal ? " horizontal" : " vertical") << " at " << point.toString();
    }
}

TEST (ZTSlider, FilmStripFrameCountsOutOfRangeAreIgnored)
{
    ZTSlider slider;
    // A known count is set first, so a refused value shows as 101 still being there. 1001 is the
    // first count above the limit, since 1000 is accepted below.
    slider.setNumFilmStripFrames (101);
    for (int ignored : { 1001, -1, 1 << 30 })
    {
        slider.setNumFilmStripFrames (ignored);
        EXPECT_EQ (slider.getNumFilmStripFrames(), 101) << ignored;
    }
    slider.setNumFilmStripFrames (1000);
    EXPECT_EQ (slider.getNumFilmStripFrames(), 1000);
}

TEST (ZTSlider, FilmStripsThatDoNotDivideDrawWithoutFault)
{
    struct Case
    {
        int framesInImage, frameSize, extraPixels, declaredFrames;
        bool expectFrameColour;
    };
    // In the first case 107 / 10 is cut to 10, so frame 9 starts at pixel 90. With frames of 10.7
    // it would start at 96.3 and run into the transparent tail. In the third case 50 pixels for
    // 200 frames give a frame length of 0.
    const Case cases[] = {
        { 10, 10, 7, 10, true },   // a strip 107 pixels long holding 10 frames: frames are 10 pixels
        { 10, 10, 0, 0, false },   // no frames: the look and feel draws instead
        { 5, 10, 0, 200, false },  // more frames than pixels: nothing to show, no division by zero
        { 1, 10, 0, 1, true },
    };
    for (const auto& c : cases)
    {
        ZTSlider slider;
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setRange (0.0, 1.0, 0.0);
        // The top of the range selects the last frame, which is why `lastFrame` below is the
        // declared count less one.
        slider.setValue (1.0);
        slider.setSize (20, 20);
        slider.setFilmStripImage (makeFilmStrip (c.framesInImage, c.frameSize, false, c.extraPixels));
        slider.setNumFilmStripFrames (c.declaredFrames);
        slider.setUseFilmStripSkin (true);
        // Painting is the whole check for the cases without an expected colour: they pass if the
        // snapshot returns.
        const auto image = ZTUiTest::snapshot (slider);
        const auto lastFrame = juce::jmax (0, c.declaredFrames - 1);
        if (c.expectFrameColour)
        {
            EXPECT_LE (ZTUiTest::channelDistance (image.getPixelAt (10, 10), frameColour (lastFrame)), 2);
        }
    }

    // Has a frame count but no image and no area; the index must still not be negative.
    ZTSlider degenerate;
    degenerate.setRange (0.0, 1.0, 0.0);
    degenerate.setNumFilmStripFrames (10);
    degenerate.setSize (0, 0);
    EXPECT_GE (degenerate.getFilmStripFrameIndex(), 0);
}

//==============================================================================
/** A slider in a real window, dragged and clicked through the window's peer. */
class SliderInWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // Keeps a press from moving the value to the mouse, so a drag's result depends on the
        // distance and not on where it starts.
        slider.setSliderSnapsToMousePosition (false);
        slider.setRange (0.0, 10.0, 0.0);
        slider.setBounds (0, 0, 520, 40);
        slider.addListener (&listener);
        window = std::make_unique<ZTUiTest::DesktopWindow> (slider);
    }

    void TearDown() override
    {
        // The window goes first, so no event can reach the slider while its listener is being
        // taken off.
        window.reset();
        slider.removeListener (&listener);
    }

    /** Drags from the middle by `units` of value: the slider does not jump to the mouse, so a
        drag moves it by the drag sensitivity's pixels per full range. */
    void dragBy (double units)
    {
        // The sensitivity is the number of pixels for the full range, which is 10 units here. At a
        // sensitivity of 250, one unit would be 25 pixels and 3.5123 units about 88.
        const auto pixelsPerUnit = (float) slider.getMouseDragSensitivity() / 10.0f;
        const juce::Point<float> from (260.0f, 20.0f);
        window->drag (from, from + juce::Point<float> ((float) units * pixelsPerUnit, 0.0f));
    }

    ZTSlider slider;
    RecordingListener listener;
    std::unique_ptr<ZTUiTest::DesktopWindow> window;
};

TEST_F (SliderInWindow, DragsSnapAndShiftDefeatsTheSnap)
{
    slider.setStopPoints ({ 0.0f, 2.5f, 5.0f, 7.5f, 10.0f });

    struct Case
    {
        int mode;
        bool shift;
    };
    // Whole numbers without Shift come again at the end, after the Shift cases, to show that
    // snapping works again once the key is released.
    const Case cases[] = { { ZTSlider::wholeNumbers, false }, { ZTSlider::tenths, false },
                           { ZTSlider::hundredths, false },   { ZTSlider::thousandths, false },
                           { ZTSlider::stopPoints, false },   { ZTSlider::wholeNumbers, true },
                           { ZTSlider::stopPoints, true },    { ZTSlider::wholeNumbers, false } };

    for (const auto& c : cases)
    {
        // The same drag without snapping gives the value the snap starts from.
        slider.setSnapMode (ZTSlider::noSnap);
        slider.setValue (0.4, juce::dontSendNotification);
        dragBy (3.5123);
        const auto unsnapped = slider.getValue();
        // The drag aims at 0.4 + 3.5123 = 3.9123, but mouse positions may shift it slightly. The
        // snapped result is therefore compared with a snap of this measured value and not of
        // 3.9123.
        ASSERT_NEAR (unsnapped, 3.9123, 0.1);

        slider.setSnapMode (c.mode);
        // Back to the same start as the unsnapped drag, without telling listeners; the two drags
        // are comparable only from equal starts.
        slider.setValue (0.4, juce::dontSendNotification);
        window->holdShift (c.shift);
        dragBy (3.5123);
        window->holdShift (false);

        // From about 3.91, whole numbers give 3, tenths 3.9, and the stops 5.0, which is 1.09 away
        // against 1.41 for 2.5. With Shift the unsnapped value itself is expected.
        const auto expected = c.shift ? unsnapped : ZTSlider::snapToMode (unsnapped, c.mode, { 0.0f, 2.5f, 5.0f, 7.5f, 10.0f });
        EXPECT_NEAR (slider.getValue(), expected, 1.0e-9) << "mode " << c.mode << (c.shift ? " with Shift" : "");
        if (c.mode == ZTSlider::wholeNumbers && ! c.shift)
        {
            EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "3.00");
        }
    }

    // With the defeat turned off, Shift no longer matters.
    slider.setSnapMode (ZTSlider::wholeNumbers);
    // The same drag with Shift held now ends at exactly 3.0, the truncated 3.91.
    slider.setDefeatSnapWithShift (false);
    slider.setValue (0.4, juce::dontSendNotification);
    window->holdShift (true);
    dragBy (3.5123);
    window->holdShift (false);
    EXPECT_DOUBLE_EQ (slider.getValue(), 3.0);
}

TEST_F (SliderInWindow, ValuesSetInCodeAndByTheWheelAreNotSnapped)
{
    slider.setSnapMode (ZTSlider::wholeNumbers);
    slider.setValue (2.75);
    EXPECT_DOUBLE_EQ (slider.getValue(), 2.75);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.1f;
    // The pointer is brought over the slider first, so that the wheel event sent to the window's
    // peer finds it there.
    window->move ({ 260.0f, 20.0f });
    window->peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, { 260.0f, 20.0f },
                                     juce::Time::currentTimeMillis() + 5000, wheel);
    // Two checks are needed: the value has moved at all, and it has not landed on a whole number
    // although that snap mode is on.
    EXPECT_NE (slider.getValue(), 2.75);
    EXPECT_NE (slider.getValue(), std::trunc (slider.getValue())) << "a wheel step is not truncated";
}

TEST_F (SliderInWindow, RightClicksReachTheListenersAndOpenNoMenu)
{
    // Turned on so that the framework's menu is allowed to open; without this its absence below
    // would prove nothing.
    slider.setPopupMenuEnabled (true);
    // Set silently, so that `valueChanges` is still 0 before the click.
    slider.setValue (4.25, juce::dontSendNotification);

    window->click ({ 300.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier);
    ZTUiTest::DesktopWindow::pump (200);

    EXPECT_EQ (listener.rightClicks, 1);
    EXPECT_EQ (listener.lastSlider, &slider);
    EXPECT_EQ (listener.lastPosition, juce::Point<float> (300.0f, 20.0f));
    EXPECT_EQ (listener.valueChanges, 0);
    EXPECT_DOUBLE_EQ (slider.getValue(), 4.25);
    // `dismissAllActiveMenus` returns true if a menu was open, so it serves as the test for one
    // and closes it as well.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "the framework's slider menu opened";

    // A left click still works as a slider click.
    window->drag ({ 300.0f, 20.0f }, { 350.0f, 20.0f });
    EXPECT_GT (slider.getValue(), 4.25);
    EXPECT_EQ (listener.rightClicks, 1);
}

TEST (ZTSliderMenu, AFrameworkSliderWouldOpenItsMenuOnTheSameClick)
{
    // The same right click on a plain slider opens the framework's menu: the test above would see it.
    juce::Slider plain;
    plain.setSliderStyle (juce::Slider::LinearHorizontal);
    plain.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    plain.setPopupMenuEnabled (true);
    plain.setBounds (0, 0, 520, 40);
    ZTUiTest::DesktopWindow window (plain);

    // Another program's window on a shared display can take the focus and the menu with it
    // before it is seen, so the click is tried again then.
    bool opened = false;
    for (int attempt = 0; attempt < 5 && ! opened; ++attempt)
    {
        window.click ({ 300.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier);
        // The condition is polled while the message loop runs, and the first true answer also
        // closes the menu, so none is left open for a later test. A timeout gives false and leads
        // to the next attempt.
        opened = ZTRunMessageLoopUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 1000);
    }
    EXPECT_TRUE (opened);
}

//==============================================================================
namespace
{
struct NumericRecorder : public ZTNumericInput::Listener
{
    void valueChanged (ZTNumericInput*, double newValue) override { values.push_back (newValue); }
    void rightClicked (ZTNumericInput*, const juce::MouseEvent&) override { ++rightClicks; }
    std::vector<double> values;
    int rightClicks = 0;
};

// Searches depth first and returns the first editor below `root`, which is not examined itself.
// The value's editor exists only while it is being typed into, so a null result means that no
// typing is in progress.
juce::TextEditor* findEditor (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            return editor;
        if (auto* nested = findEditor (*child))
            return nested;
    }
    return nullptr;
}
} // namespace

// The input fills the window, so positions in the input can be used as window positions. `window`
// is declared last and reset first in `TearDown`, before the recorder is taken off.
class NumericInputInWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        input.setNormalisableRange ({ 0.0, 127.0, 0.0 });
        input.setCaption ("Velocity");
        input.setValue (64.0, juce::dontSendNotification);
        input.setBounds (0, 0, 120, 60);
        input.addListener (&recorder);
        window = std::make_unique<ZTUiTest::DesktopWindow> (input);
    }

    void TearDown() override
    {
        window.reset();
        input.removeListener (&recorder);
    }

    // Computed from the current layout at each call: with the caption above, the slider is at (0,
    // 30, 120, 17) and the centre at (60, 38).
    juce::Point<float> valueCentre() { return input.getSlider().getBounds().getCentre().toFloat(); }

    /** Clicks the value without moving, types into the editor it opens and presses Return, all
        before the message loop runs again (see `DesktopWindow::type`), then lets the editor close. */
    void typeValue (const juce::String& text)
    {
        window->click (valueCentre());
        auto* editor = findEditor (input);
        ASSERT_NE (editor, nullptr) << "a click on the value opens it for typing";
        // Without the selection the typed text would be inserted into the old value instead of
        // replacing it.
        editor->selectAll();
        ZTUiTest::DesktopWindow::type (*editor, text);
        ZTUiTest::DesktopWindow::key (*editor, juce::KeyPress::returnKey);
        // The editor hands Return on through a posted message; a focus loss dispatched first
        // commits the text the same way.
        juce::Component::SafePointer<juce::TextEditor> openEditor (editor);
        // The safe pointer turns null when the editor is deleted. Waiting for that ensures the
        // text has been committed before the caller reads the value.
        EXPECT_TRUE (ZTRunMessageLoopUntil ([&openEditor] { return openEditor == nullptr; }));
    }

    ZTNumericInput input;
    NumericRecorder recorder;
    std::unique_ptr<ZTUiTest::DesktopWindow> window;
};

TEST_F (NumericInputInWindow, CaptionAboveTheValueInLayoutZero)
{
    // Two rows of 17 centred in a height of 60 leave (60 - 34) / 2 = 13 above and below, so the
    // caption starts at 13 and the value at 30.
    EXPECT_EQ (input.getCaption().getBounds(), juce::Rectangle<int> (0, 13, 120, 17));
    EXPECT_EQ (input.getSlider().getBounds(), juce::Rectangle<int> (0, 30, 120, 17));

    input.setLayout (ZTNumericInput::captionBeside);
    const auto caption = input.getCaption().getBounds();
    const auto slider = input.getSlider().getBounds();
    EXPECT_EQ (caption.getY(), slider.getY());
    EXPECT_EQ (caption.getHeight(), 17);
    EXPECT_EQ (caption.getY(), (60 - 17) / 2);
    EXPECT_EQ (slider.getX(), caption.getRight());
    EXPECT_LE (slider.getWidth(), 100);
    // Put back before the snapshot, because the clipped areas below are those of the layout with
    // the caption above.
    input.setLayout (ZTNumericInput::captionAbove);

    // The caption's bold text and the value's digits are drawn where the layout puts them.
    ZTUiTest::DesktopWindow::pump (50);
    const auto image = ZTUiTest::snapshot (input);
    ZTUiTest::savePng (image, "numeric-input.png");
    // (2, 2) lies above both rows, which run from 13 to 47, so it gives the plain backdrop against
    // which ink is measured.
    const juce::Colour backdrop = image.getPixelAt (2, 2);
    EXPECT_EQ (backdrop.getAlpha(), 0x8C);
    const auto captionInk = ZTUiTest::inkBounds (image.getClippedImage ({ 0, 13, 120, 17 }), backdrop);
    const auto valueInk = ZTUiTest::inkBounds (image.getClippedImage ({ 0, 30, 120, 17 }), backdrop);
    EXPECT_GT (captionInk.getWidth(), 30);
    EXPECT_GT (valueInk.getWidth(), 15);
    EXPECT_TRUE (input.getSlider().getTextFromValue (input.getValue()).startsWith ("64.0"));
}

TEST_F (NumericInputInWindow, TypedValuesAreKeptAndClamped)
{
    input.setSnapMode (ZTSlider::tenths);
    struct Case
    {
        const char* typed;
        double expected;
    };
    // Typing is not snapped: 2.75 stays although the mode is tenths, which would make it 2.7.
    // Values outside 0 to 127 go to the nearer end. Each result differs from the one before, so a
    // change is due in every case.
    const Case cases[] = { { "2.75", 2.75 }, { "500", 127.0 }, { "-3", 0.0 }, { "100", 100.0 } };
    for (const auto& c : cases)
    {
        typeValue (c.typed);
        EXPECT_DOUBLE_EQ (input.getValue(), c.expected) << c.typed;
        // ASSERT, since `back` on an empty vector is undefined.
        ASSERT_FALSE (recorder.values.empty());
        EXPECT_DOUBLE_EQ (recorder.values.back(), c.expected) << c.typed;
    }
}

TEST_F (NumericInputInWindow, DragsChangeTheValueAndRightClicksReachListeners)
{
    input.setSnapMode (ZTSlider::wholeNumbers);
    const auto centre = valueCentre();
    // Screen coordinates grow downwards, so a drag of -40 goes up and raises the value.
    window->drag (centre, centre + juce::Point<float> (0.0f, -40.0f));
    EXPECT_GT (input.getValue(), 64.0);
    EXPECT_DOUBLE_EQ (input.getValue(), std::trunc (input.getValue())) << "dragged values snap";
    EXPECT_EQ (findEditor (input), nullptr) << "a drag does not open the text";

    const auto before = input.getValue();
    window->click (centre, juce::ModifierKeys::rightButtonModifier);
    // Gives an editor or a menu the time to open, so that the checks below would catch one.
    ZTUiTest::DesktopWindow::pump (100);
    EXPECT_EQ (recorder.rightClicks, 1);
    EXPECT_DOUBLE_EQ (input.getValue(), before);
    EXPECT_EQ (findEditor (input), nullptr);
}

TEST_F (NumericInputInWindow, DoubleClickOnTheCaptionResetsOnlyWhenAsked)
{
    const auto captionCentre = input.getCaption().getBounds().getCentre().toFloat();
    window->doubleClick (captionCentre);
    ZTUiTest::DesktopWindow::pump (50);
    // No return value has been set yet, so the double-click has nothing to go back to and 64
    // stays.
    EXPECT_DOUBLE_EQ (input.getValue(), 64.0);

    input.setDoubleClickReturnValue (127.0);
    window->pause(); // the next two clicks make a double-click of their own
    window->doubleClick (captionCentre);
    // Polled, as the reset may not be finished when the double-click returns.
    EXPECT_TRUE (ZTRunMessageLoopUntil ([this] { return input.getValue() == 127.0; }));
}

TEST (ZTNumericInput, CaptionFontHeightAndStyle)
{
    ZTNumericInput input;
    input.setBounds (0, 0, 120, 60);
    EXPECT_EQ (input.getCaption().getFont().getTypefacePtr()->getStyle(), "Bold");
    // 20000 is cut to the limit of 10000. The style is read again afterwards because a new height
    // must not lose the bold face.
    input.setFontHeight (20000);
    EXPECT_FLOAT_EQ (input.getCaption().getFont().getHeight(), 10000.0f);
    EXPECT_EQ (input.getCaption().getFont().getTypefacePtr()->getStyle(), "Bold");
    // The override takes the place of the general height for the caption: 11 is expected although
    // 10000 is still set.
    input.setCaptionFontHeightOverride (11.0f);
    EXPECT_FLOAT_EQ (input.getCaption().getFont().getHeight(), 11.0f);

    // The custom function replaces the decimal text altogether, so 60.0 reads "note 60" with no
    // decimals.
    input.setTextFromValueFunction ([] (double v) { return "note " + juce::String ((int) v); });
    input.setValue (60.0, juce::dontSendNotification);
    EXPECT_EQ (input.getSlider().getTextFromValue (60.0), "note 60");
}
