/*
 * Builds labelled knobs from short XML elements and checks their drawing, value mapping, snapping,
 * layout and link to the element. The element is a juce::ValueTree, a handle to shared data, so a
 * test sees what the knob writes and can steer the knob by setting a property. A property set on
 * the message thread acts at once; one set from a worker thread waits until pump() runs the
 * message loop. The last test puts a knob in a real window and reads the effect of mouse input
 * back from the element.
 */
#include "ZTControlTestSupport.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTNoteValues.h"
#include "ui/ZTLabeledKnob.h"

#include <thread>

namespace id = ZTIdentifiers;
using namespace ZTControlTest;

namespace
{
/** A knob built from its element, with the program's look and feel. */
struct KnobFixture : public Fixture
{
    // The tree is passed by value, but the copy still refers to the caller's data, so an
    // identifier or value filled in while building shows up in the caller's tree. The size comes
    // last, when the element has already been read.
    std::unique_ptr<ZTLabeledKnob> build (juce::ValueTree tree, int width = 110, int height = 130)
    {
        auto knob = std::make_unique<ZTLabeledKnob> (&showBoxes);
        knob->buildFromElement (tree, &folders);
        knob->setSize (width, height);
        return knob;
    }
};
} // namespace

TEST_F (KnobFixture, EveryStyleDrawsItsOwnShape)
{
    // The order matters: the position of a name is the style code the knob must report, so
    // "linear_horizontal" is 0 and "custom_skin_vertical_drag" is 14. A new style has to go in at
    // the index of its code.
    const char* const styles[] = { "linear_horizontal", "linear_vertical", "linear_bar", "linear_bar_vertical",
                                   "rotary", "rotary_horizontal_drag", "rotary_vertical_drag",
                                   "rotary_horizontal_vertical_drag", "inc_dec_buttons", "two_value_horizontal",
                                   "two_value_vertical", "three_value_horizontal", "three_value_vertical",
                                   "custom_skin_horizontal_drag", "custom_skin_vertical_drag" };
    writeStripPng (folders.presetFolder.getChildFile ("skin.png"), 8, 60, 60, false);

    // Fifteen cells in five columns and three rows. A cell is 120 by 140, which leaves a gap of 10
    // around the default 110 by 130 knob. Code 7 lands in column 2, row 1, at (240, 140).
    juce::Image sheet (juce::Image::ARGB, 5 * 120, 3 * 140, true);
    juce::Graphics sheetGraphics (sheet);
    sheetGraphics.fillAll (juce::Colour (0xff202020));
    for (int code = 0; code < (int) std::size (styles); ++code)
    {
        auto knob = build (element (juce::String ("<labeledKnob label='") + styles[code] + "' style='" + styles[code]
                                    + "' value='0.7' customSkinImage='skin.png' customSkinNumFrames='8'/>"));
        EXPECT_EQ (knob->getStyle(), code) << styles[code];
        const auto picture = ZTUiTest::snapshot (*knob);
        ZTUiTest::savePng (picture, juce::String ("knob-style-") + styles[code] + ".png");
        // Only the slider's part of the picture is counted. The caption carries the style name,
        // and its ink would otherwise let a style pass that draws no slider at all.
        const auto sliderArea = knob->getSlider().getBounds();
        EXPECT_GT (ZTUiTest::inkPixelCount (picture.getClippedImage (sliderArea), juce::Colours::transparentBlack, 20), 50)
            << styles[code] << " draws nothing";
        sheetGraphics.drawImageAt (picture, (code % 5) * 120, (code / 5) * 140);
    }
    ZTUiTest::savePng (sheet, "knob-styles.png");

    // A film-strip style at the maximum shows the last frame; an unknown style is the rotary default.
    auto skinned = build (element ("<labeledKnob style='custom_skin_vertical_drag' value='1' customSkinImage='skin.png' "
                                   "customSkinNumFrames='8' showLabel='0'/>"),
                          60, 60);
    // Frames count from 0, so the last of 8 is frame 7. The caption is switched off to keep it
    // away from (30, 30), the middle of the 60 by 60 knob.
    EXPECT_LE (ZTUiTest::channelDistance (ZTUiTest::snapshot (*skinned).getPixelAt (30, 30), frameColour (7)), 2);
    EXPECT_EQ (build (element ("<labeledKnob style='Rotary'/>"))->getStyle(), ZTLabeledKnob::defaultStyle);
    EXPECT_EQ (build (element ("<labeledKnob style='spiral'/>"))->getStyle(), ZTLabeledKnob::defaultStyle);
}

TEST_F (KnobFixture, ValueTypesAndSnapModes)
{
    // One row per combination of value type, range and snap mode, with the slider settings that
    // must come out of it.
    struct Case
    {
        const char* attributes;
        double minimum, maximum, interval;
        int snapMode;
        // True where holding Shift lets a drag reach values between the snap positions. Plain
        // integers and multi-state knobs stay on whole numbers even then; musical time does not.
        bool shiftDefeatsSnap;
        double shownValue;
        const char* shownText;
    };
    // Some attributes are overruled by the value type. Musical time runs from 0 to 24 despite
    // maxValue 3, multi-state takes its maximum from the three states (0 to 2) despite maxValue 9,
    // and an integer knob snaps to whole numbers although tenths are asked for. The thousandths
    // mode also refines the interval from 0.01 to 0.001.
    const Case cases[] = {
        { "minValue='0' maxValue='2'", 0.0, 2.0, 0.01, ZTSlider::noSnap, true, 1.2345, "1.23" },
        { "minValue='0' maxValue='2' snapMode='Tenths'", 0.0, 2.0, 0.01, ZTSlider::tenths, true, 1.2, "1.20" },
        { "minValue='0' maxValue='2' snapMode='thousandths'", 0.0, 2.0, 0.001, ZTSlider::thousandths, true, 1.234, "1.234" },
        { "minValue='0' maxValue='2' snapMode='stop_points' snapStopPoints='0,0.5,2'", 0.0, 2.0, 0.01,
          ZTSlider::stopPoints, true, 0.5, "0.50" },
        { "minValue='0' maxValue='2' snapMode='bogus'", 0.0, 2.0, 0.01, ZTSlider::noSnap, true, 1.0, "1.00" },
        { "valueType='integer' minValue='0' maxValue='10' snapMode='tenths'", 0.0, 10.0, 1.0, ZTSlider::wholeNumbers,
          false, 7.0, "7" },
        { "type='INTEGER' minValue='-5' maxValue='5'", -5.0, 5.0, 1.0, ZTSlider::wholeNumbers, false, -3.0, "-3" },
        { "valueType='musical_time' maxValue='3'", 0.0, 24.0, 1.0, ZTSlider::wholeNumbers, true, 0.0, "1/64 triplet" },
        { "valueType='multi_state' maxValue='9'", 0.0, 2.0, 1.0, ZTSlider::wholeNumbers, false, 1.0, "Square" },
        { "valueType='spline' minValue='1' maxValue='3'", 1.0, 3.0, 0.01, ZTSlider::noSnap, true, 2.0, "2.00" },
    };
    for (const auto& c : cases)
    {
        // The state children are added for all value types, so the rows also show that types other
        // than multi_state keep their own range.
        auto tree = element (juce::String ("<labeledKnob ") + c.attributes
                             + "><state name='Saw'/><state name='Square'/><state name='Sine'/></labeledKnob>");
        auto knob = build (tree);
        auto& slider = knob->getSlider();
        EXPECT_DOUBLE_EQ (slider.getMinimum(), c.minimum) << c.attributes;
        EXPECT_DOUBLE_EQ (slider.getMaximum(), c.maximum) << c.attributes;
        EXPECT_DOUBLE_EQ (slider.getInterval(), c.interval) << c.attributes;
        EXPECT_EQ (slider.getSnapMode(), c.snapMode) << c.attributes;
        EXPECT_EQ (slider.getTextFromValue (c.shownValue), c.shownText) << c.attributes;

        // Snapping as a drag applies it, with and without Shift.
        const auto dragged = slider.snapValue (c.minimum + 0.777, juce::Slider::absoluteDrag);
        // The modifier state is global to the process, so it is set just for the one call below
        // and cleared straight after; otherwise the next row's unshifted drag would run with Shift
        // down.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
        const auto draggedWithShift = slider.snapValue (c.minimum + 0.777, juce::Slider::absoluteDrag);
        juce::ModifierKeys::currentModifiers = {};
        // The offset 0.777 is no tenth, no whole number and no stop point, so those modes must
        // move it. For the range from -5 the input is -4.223.
        EXPECT_DOUBLE_EQ (dragged, ZTSlider::snapToMode (c.minimum + 0.777, c.snapMode, { 0.0f, 0.5f, 2.0f }))
            << c.attributes;
        EXPECT_DOUBLE_EQ (draggedWithShift, c.shiftDefeatsSnap ? c.minimum + 0.777 : dragged) << c.attributes;
    }

    // Names typed into the slider come back as indices; unknown names give 0, out-of-list values no text.
    auto musical = build (element ("<labeledKnob valueType='musical_time' value='13'/>"));
    EXPECT_EQ (musical->getSlider().getTextFromValue (13.0), ZTNoteValues::getName (13));
    // The list ends at 24, so 30 has no name.
    EXPECT_EQ (musical->getSlider().getTextFromValue (30.0), "");
    EXPECT_DOUBLE_EQ (musical->getSlider().getValueFromText (ZTNoteValues::getName (13)), 13.0);
    EXPECT_DOUBLE_EQ (musical->getSlider().getValueFromText ("7/8 swing"), 0.0);
    auto states = build (element ("<labeledKnob valueType='multi_state'><state name='A'/><state name='B'/></labeledKnob>"));
    EXPECT_DOUBLE_EQ (states->getSlider().getValueFromText ("B"), 1.0);
    EXPECT_EQ (states->getSlider().getTextFromValue (5.0), "");

    // Switching to float at run time clears the snapping.
    auto tree = element ("<labeledKnob valueType='integer' maxValue='10'/>");
    auto knob = build (tree);
    // The knob hears of the change inside setProperty, since this runs on the message thread, and
    // the checks below need no pump().
    tree.setProperty (id::valueType, "float", nullptr);
    EXPECT_EQ (knob->getSlider().getSnapMode(), ZTSlider::noSnap);
    EXPECT_DOUBLE_EQ (knob->getSlider().getInterval(), 0.01);
    tree.setProperty (id::maxValue, 4.0, nullptr);
    EXPECT_DOUBLE_EQ (knob->getSlider().getMaximum(), 4.0);
}

TEST_F (KnobFixture, BuildingFillsInOnlyTheMissingIdentifierAndValue)
{
    auto bare = element ("<labeledKnob minValue='3' maxValue='9'/>");
    build (bare);
    // Without a stored value the knob starts at its minimum, here 3 and not 0, and records that in
    // the element.
    EXPECT_DOUBLE_EQ ((double) bare[id::value], 3.0);
    const auto uid = bare[id::_uid].toString();
    EXPECT_EQ (uid.length(), 11);
    // The second knob comes from the same element, which by now holds the identifier written by
    // the first.
    build (bare);
    EXPECT_EQ (bare[id::_uid].toString(), uid) << "a rebuild keeps the identifier";

    auto given = element ("<labeledKnob _uid='abc' value='5' maxValue='9'/>");
    // A deep copy is needed here. A plain assignment would share the data with the original and
    // compare equal whatever the knob wrote.
    const auto before = given.createCopy();
    auto knob = build (given);
    ZTUiTest::DesktopWindow::pump(); // the initial value's asynchronous notification
    EXPECT_TRUE (given.isEquivalentTo (before)) << "nothing changes for a knob at its stored value";
    EXPECT_EQ (knob->getSlider().getName(), "abc");
}

TEST_F (KnobFixture, CaptionAndSliderLayout)
{
    struct Case
    {
        const char* xml;
        int width, height;
        juce::Rectangle<int> caption, slider;
        bool captionShown;
    };
    // In the first row the square slider is 110 - 2 * 10 = 90 wide and starts below the caption,
    // at 5 + 12 = 17. Doubling the knob's size in the second row doubles all these numbers. The
    // vertical slider keeps a margin of 10 around it: top 12 + 10 = 22, height 200 - 22 - 10 =
    // 168. In the last row the width would be 10 - 20, which is clamped to 0 instead of going
    // negative, and so is the height.
    const Case cases[] = {
        { "<labeledKnob textSize='12'/>", 110, 130, { 0, 5, 110, 12 }, { 10, 17, 90, 90 }, true },
        { "<labeledKnob textSize='12'/>", 220, 260, { 0, 10, 220, 24 }, { 20, 34, 180, 180 }, true },
        { "<control/>", 110, 130, {}, { 0, 0, 110, 130 }, false },
        { "<labeledKnob style='linear_vertical'/>", 60, 200, { 0, 0, 60, 12 }, { 10, 22, 40, 168 }, true },
        { "<labeledKnob style='linear_horizontal'/>", 200, 40, { 0, 0, 200, 12 }, { 10, 12, 180, 18 }, true },
        { "<labeledKnob style='linear_horizontal'/>", 10, 5, { 0, 0, 10, 12 }, { 10, 12, 0, 0 }, true },
    };
    for (const auto& c : cases)
    {
        auto knob = build (element (c.xml), c.width, c.height);
        EXPECT_EQ (knob->getSlider().getBounds(), c.slider) << c.xml << " " << c.width;
        EXPECT_EQ (knob->getCaption().isVisible(), c.captionShown) << c.xml;
        if (c.captionShown)
            EXPECT_EQ (knob->getCaption().getBounds(), c.caption) << c.xml << " " << c.width;
    }
}

TEST_F (KnobFixture, FollowsItsElementOnAnyThread)
{
    auto tree = element ("<labeledKnob value='0.2'/>");
    auto knob = build (tree);
    // Lets the notification from building arrive before the counter is attached, so that it cannot
    // be counted as a write.
    ZTUiTest::DesktopWindow::pump();

    int writes = 0;
    struct Counter : juce::ValueTree::Listener
    {
        int& count;
        explicit Counter (int& c) : count (c) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
    } counter (writes);
    tree.addListener (&counter);

    // The one expected change is this assignment itself; a different value written back by the
    // knob would raise the count to 2.
    tree.setProperty (id::value, 0.6, nullptr);
    EXPECT_DOUBLE_EQ (knob->getSlider().getValue(), 0.6);
    EXPECT_EQ (writes, 1) << "a change from the tree is not written back";

    // Off the message thread: nothing changes until the message loop runs; the later value wins.
    setFromWorkerThread (tree, id::value, 0.3);
    setFromWorkerThread (tree, id::value, 0.9);
    setFromWorkerThread (tree, id::visible, "no");
    // All three changes are in the element already, but the knob still shows its old state because
    // no message has been handled yet.
    EXPECT_DOUBLE_EQ (knob->getSlider().getValue(), 0.6);
    EXPECT_TRUE (knob->isVisible());
    ZTUiTest::DesktopWindow::pump();
    EXPECT_DOUBLE_EQ (knob->getSlider().getValue(), 0.9);
    EXPECT_FALSE (knob->isVisible());
    setFromWorkerThread (tree, id::visible, "Yes");
    setFromWorkerThread (tree, id::enabled, 0);
    ZTUiTest::DesktopWindow::pump();
    EXPECT_TRUE (knob->isVisible());
    EXPECT_FALSE (knob->isEnabled());

    // Numbers that are no numbers leave the knob where it was.
    tree.setProperty (id::value, std::numeric_limits<double>::quiet_NaN(), nullptr);
    tree.setProperty (id::value, std::numeric_limits<double>::infinity(), nullptr);
    // The slider is checked, not the element: setting the property stores the odd number there,
    // and it is the knob that must refuse it.
    EXPECT_DOUBLE_EQ (knob->getSlider().getValue(), 0.9);
    // The tree keeps a plain pointer to its listener, and the counter goes out of scope before the
    // tree does.
    tree.removeListener (&counter);
}

TEST_F (KnobFixture, BadNumbersBuildAUsableKnob)
{
    // Covers ranges that are not numbers, empty or reversed, huge values, zero or negative sizes
    // and counts, a multi-state knob without states and a missing image.
    const char* const cases[] = {
        "<labeledKnob minValue='nan' maxValue='inf' value='nan'/>",
        "<labeledKnob minValue='5' maxValue='5'/>",
        "<labeledKnob minValue='9' maxValue='1' value='4'/>",
        "<labeledKnob maxValue='1e300' value='1e299' textSize='1e30' customSkinNumFrames='-4'/>",
        "<labeledKnob textSize='0' mouseDragSensitivity='-10' style=''/>",
        "<labeledKnob valueType='multi_state'/>",
        "<labeledKnob customSkinImage='missing.png' style='custom_skin_vertical_drag' customSkinNumFrames='10'/>",
    };
    for (auto* xml : cases)
    {
        auto knob = build (element (xml));
        const auto picture = ZTUiTest::snapshot (*knob);
        EXPECT_TRUE (picture.isValid()) << xml;
        EXPECT_TRUE (std::isfinite (knob->getSlider().getValue())) << xml;
        // Nothing is compared after these two calls; laying out at no size and at an extreme
        // aspect ratio just has to get through.
        knob->setSize (0, 0);
        knob->setSize (30000, 2);
    }
}

namespace
{
struct KnobInWindow : public KnobFixture
{
    juce::ValueTree tree = element ("<labeledKnob label='Cutoff' minValue='0' maxValue='100' value='50' "
                                    "defaultValue='25' valueType='float'/>");
    std::unique_ptr<ZTLabeledKnob> knob;
    std::unique_ptr<ZTUiTest::DesktopWindow> window;

    void SetUp() override
    {
        knob = build (tree, 110, 130);
        window = std::make_unique<ZTUiTest::DesktopWindow> (*knob);
    }
    void TearDown() override
    {
        // The window was given a reference to the knob, so it has to go first.
        window.reset();
        knob.reset();
    }
    // The slider's bounds are relative to the knob, and the tests use the point as a position in
    // the window, whose content the knob is.
    juce::Point<float> centre() const { return knob->getSlider().getBounds().getCentre().toFloat(); }
};
} // namespace

TEST_F (KnobInWindow, DragWheelAndDoubleClickWriteTheValue)
{
    struct Recorder : juce::ValueTree::Listener
    {
        std::vector<double> values;
        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& p) override
        {
            if (p == id::value)
                values.push_back ((double) t[p]);
        }
    } recorder;
    tree.addListener (&recorder);
    window->drag (centre(), centre() - juce::Point<float> (0.0f, 50.0f));
    // Detached right after the drag, so the wheel and the clicks below are not recorded.
    tree.removeListener (&recorder);
    const auto dragged = (double) tree[id::value];
    // An empty record would pass the loop below without comparing anything.
    ASSERT_FALSE (recorder.values.empty());
    for (size_t i = 1; i < recorder.values.size(); ++i)
        EXPECT_NE (recorder.values[i], recorder.values[i - 1]) << "one change per distinct value";
    EXPECT_NEAR (dragged, 70.0, 1.0) << "250 pixels cover the range: 50 pixels up add a fifth";
    EXPECT_DOUBLE_EQ (knob->getSlider().getValue(), dragged);

    window->pause();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.2f;
    window->peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, centre(),
                                     juce::Time::currentTimeMillis() + 5000, wheel);
    EXPECT_GT ((double) tree[id::value], dragged);

    // Presses that follow each other quickly can be joined into one multiple click, so the
    // gestures are kept apart in time.
    window->pause();
    window->doubleClick (centre());
    EXPECT_DOUBLE_EQ ((double) tree[id::value], 25.0);

    // Ctrl and Alt held with a single click reset it too.
    tree.setProperty (id::value, 80.0, nullptr);
    window->pause();
    // Setting the global modifiers is not enough for a real window; its peer is told of the change
    // as well, both here and when they are released below.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);
    window->peer().handleModifierKeysChange();
    window->click (centre());
    juce::ModifierKeys::currentModifiers = {};
    window->peer().handleModifierKeysChange();
    EXPECT_DOUBLE_EQ ((double) tree[id::value], 25.0);
    ZTUiTest::DesktopWindow::pump (100);
    ZTUiTest::saveScreen ("knob-in-window.png");
}
