// Buttons that step through states, and the four decorations: labels, images, rectangles, lines.
#include "ZTControlTestSupport.h"

#include "foundation/ZTIdentifiers.h"
#include "ui/ZTButtonUIElement.h"
#include "ui/ZTImageUIElement.h"
#include "ui/ZTLabelUIElement.h"
#include "ui/ZTShapeUIElements.h"
#include "ui/ZTUIElementFactory.h"

namespace id = ZTIdentifiers;
using namespace ZTControlTest;

namespace
{
// Adds nothing to Fixture; its own name groups these tests into one suite.
struct DecorationFixture : public Fixture
{
};

// States are numbered from 0 in document order, so value 2 is "Sine", the last one, and the first
// plain click has to wrap round.
const char* const threeStates = "<button width='120' height='40' value='2'><state name='Saw'/><state name='Square'/>"
                                "<state name='Sine'/></button>";
} // namespace

TEST_F (DecorationFixture, ButtonClicksStepThroughTheStatesOneUndoStepEach)
{
    auto tree = element (threeStates);
    auto button = create<ZTButtonUIElement> (tree);
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getTextButton().getButtonText(), "Sine");
    EXPECT_TRUE (button->getTextButton().isVisible());
    EXPECT_FALSE (button->getImageButton().isVisible());
    ZTUiTest::DesktopWindow window (*button);
    const juce::Point<float> middle (60.0f, 20.0f);

    // Whether shift is held during a click, and the value and text expected after it.
    struct Step
    {
        bool shift;
        int value;
        const char* shown;
    };
    // Starting from 2, a click wraps forward to 0 and a shift-click wraps back to 2. The next
    // clicks go to 0 and 1, and the last shift-click steps back to 0 without wrapping.
    const Step steps[] = { { false, 0, "Saw" }, { true, 2, "Sine" }, { false, 0, "Saw" }, { false, 1, "Square" },
                           { true, 0, "Saw" } };
    int undoSteps = 0;
    for (const auto& step : steps)
    {
        // Each click gets a transaction of its own; without this, the changes would merge into one
        // undo step and the count below would not hold.
        undo.beginNewTransaction();
        window.pause();
        window.holdShift (step.shift);
        window.click (middle);
        window.holdShift (false);
        ++undoSteps;
        EXPECT_EQ ((int) tree[id::value], step.value) << step.shown;
        EXPECT_EQ (button->getTextButton().getButtonText(), step.shown);
        if (step.value == 2)
            ZTUiTest::DesktopWindow::pump (100);
            ZTUiTest::saveScreen ("button-state-sine.png");
    }
    // Undoing once per click must lead back to the initial 2 with nothing left over, so a click
    // that recorded no step, or more than one, would show up here.
    for (int i = 0; i < undoSteps; ++i)
        EXPECT_TRUE (undo.undo()) << "step " << i;
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ ((int) tree[id::value], 2);
    EXPECT_EQ (button->getTextButton().getButtonText(), "Sine");

    // A state index from the tree, on any thread; out of range it is ignored.
    setFromWorkerThread (tree, id::value, 1);
    // The tree already holds 1, but the button's text waits for the message loop, which the next
    // line runs.
    EXPECT_EQ (button->getTextButton().getButtonText(), "Sine");
    ZTUiTest::DesktopWindow::pump();
    EXPECT_EQ (button->getTextButton().getButtonText(), "Square");
    // Three states allow 0 to 2, so both writes are out of range and the text keeps "Square" from
    // value 1. Passing nullptr keeps them out of the undo history.
    tree.setProperty (id::value, 7, nullptr);
    tree.setProperty (id::value, -1, nullptr);
    EXPECT_EQ (button->getTextButton().getButtonText(), "Square");
}

TEST_F (DecorationFixture, ButtonsWithoutStatesOrStyleStayPut)
{
    // The style names neither a text button nor an image button, so neither inner button may show.
    auto tree = element ("<button width='80' height='30' value='0' style='fancy'/>");
    auto button = create<ZTButtonUIElement> (tree);
    EXPECT_FALSE (button->getTextButton().isVisible());
    EXPECT_FALSE (button->getImageButton().isVisible());

    // With no states there is nothing to step to: a click and a shift-click must both leave the
    // value at 3 and record nothing to undo.
    auto plain = element ("<button width='80' height='30' value='3'/>");
    auto stateless = create<ZTButtonUIElement> (plain);
    ZTUiTest::DesktopWindow window (*stateless);
    window.click ({ 40.0f, 15.0f });
    window.pause();
    window.holdShift (true);
    window.click ({ 40.0f, 15.0f });
    window.holdShift (false);
    EXPECT_EQ ((int) plain[id::value], 3);
    EXPECT_FALSE (undo.canUndo());

    struct Case
    {
        const char* visible;
        bool shown;
    };
    // A button treats this text as yes or no, with an empty text meaning no. A label differs:
    // there "no" leaves it visible, as a later test checks.
    for (const auto& c : { Case { "no", false }, Case { "0", false }, Case { "Yes", true }, Case { "1", true },
                           Case { "false", false }, Case { "", false } })
    {
        plain.setProperty (id::visible, c.visible, nullptr);
        EXPECT_EQ (stateless->isVisible(), c.shown) << c.visible;
    }
}

TEST_F (DecorationFixture, ImageButtonsDarkenWhereTheyLackHoverAndClickImages)
{
    // Three plain, clearly different colours, so that one pixel at the centre tells which image
    // was drawn. The files go into the preset folder because the elements name them by relative
    // path.
    writePng (folders.presetFolder.getChildFile ("main.png"), 40, 40, juce::Colour (0xff40c040));
    writePng (folders.presetFolder.getChildFile ("hover.png"), 40, 40, juce::Colour (0xffc04040));
    writePng (folders.presetFolder.getChildFile ("click.png"), 40, 40, juce::Colour (0xff4040c0));

    // The image attributes of a button, and the colours expected at its centre under the mouse and
    // while pressed.
    struct Case
    {
        const char* images;
        juce::Colour over, down;
    };
    const auto main = juce::Colour (0xff40c040);
    // 0x4c / 255 is about 0.3, so each channel keeps about 70 percent: (64, 192, 64) becomes
    // roughly (45, 135, 45).
    const auto dark = juce::Colour (0xff40c040).interpolatedWith (juce::Colours::black, 0x4c / 255.0f);
    // A missing hover image means the main image darkened. A missing click image means the hover
    // image at half opacity if there is one, as in the second row, and otherwise the main image at
    // half opacity with darkening on top.
    const Case cases[] = {
        // Pressed: the image at half opacity, then darkened where it is drawn.
        { "mainImage='main.png'", dark,
          main.withMultipliedAlpha (0.5f).overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x4c)) },
        { "mainImage='main.png' hoverImage='hover.png'", juce::Colour (0xffc04040),
          juce::Colour (0xffc04040).withMultipliedAlpha (0.5f) },
        { "mainImage='main.png' clickImage='click.png'", dark, juce::Colour (0xff4040c0) },
        { "mainImage='main.png' hoverImage='hover.png' clickImage='click.png'", juce::Colour (0xffc04040),
          juce::Colour (0xff4040c0) },
    };
    for (const auto& c : cases)
    {
        auto tree = element (juce::String ("<button style='Image' width='40' height='40' ") + c.images
                             + "><state name='one'/></button>");
        auto button = create<ZTButtonUIElement> (tree);
        // Stops here if the style was not recognised, since the pixel checks below would then fail
        // for a misleading reason.
        ASSERT_EQ (button->getStyle(), ZTButtonUIElement::imageStyle) << c.images;
        auto& inner = button->getImageButton();
        EXPECT_LE (ZTUiTest::channelDistance (ZTUiTest::snapshot (*button).getPixelAt (20, 20), main), 3) << c.images;
        // The state is set on the inner button directly, so no window or mouse is needed. The
        // distances allowed leave room for rounding when colours are blended.
        inner.setState (juce::Button::buttonOver);
        EXPECT_LE (ZTUiTest::channelDistance (ZTUiTest::snapshot (*button).getPixelAt (20, 20), c.over), 4) << c.images;
        inner.setState (juce::Button::buttonDown);
        const auto down = ZTUiTest::snapshot (*button);
        EXPECT_LE (ZTUiTest::channelDistance (down.getPixelAt (20, 20), c.down), 6) << c.images;
        ZTUiTest::savePng (down, "image-button-down.png");
    }
}

TEST_F (DecorationFixture, LabelsDrawTheirTextWhereTheElementSays)
{
    // Both ink flags set means centred text, which may reach into neither outer third of the
    // label.
    struct Case
    {
        const char* attributes;
        bool inkOnLeft, inkOnRight, tallerThanWide;
    };
    const Case cases[] = {
        { "hAlign='left'", true, false, false },
        { "hAlign='right'", false, true, false },
        { "", true, true, false }, // centred: ink around the middle
        { "orientation='vertical' textSize='20'", true, true, true },
        { "orientation='vertical_down' textSize='20'", true, true, true },
    };
    for (const auto& c : cases)
    {
        auto tree = element (juce::String ("<label width='300' height='120' text='Label' textColor='#FF0000' ")
                             + c.attributes + "/>");
        auto label = create<ZTLabelUIElement> (tree);
        const auto picture = ZTUiTest::snapshot (*label);
        const auto ink = ZTUiTest::inkBounds (picture, juce::Colours::transparentBlack);
        ASSERT_FALSE (ink.isEmpty()) << c.attributes;
        // The label is 300 wide, so 100 and 200 mark its thirds. Left-aligned ink must start
        // before 100 and end by 200, right-aligned ink the reverse, and centred ink must stay
        // between the two marks.
        EXPECT_EQ (ink.getX() < 100, c.inkOnLeft && ! c.inkOnRight) << c.attributes;
        EXPECT_EQ (ink.getRight() > 200, c.inkOnRight && ! c.inkOnLeft) << c.attributes;
        EXPECT_EQ (ink.getHeight() > ink.getWidth(), c.tallerThanWide) << c.attributes;
        int redPixels = 0;
        // Counts strongly red pixels within the ink. The test asks for more than 20 and not for
        // all of them, because the box also holds the gaps in and between letters.
        for (int y = ink.getY(); y < ink.getBottom(); ++y)
            for (int x = ink.getX(); x < ink.getRight(); ++x)
                redPixels += picture.getPixelAt (x, y).getRed() > 200 && picture.getPixelAt (x, y).getGreen() < 60 ? 1 : 0;
        EXPECT_GT (redPixels, 20) << c.attributes << ": drawn in the element's colour";
    }

    // The label is a temporary that lives until the end of this statement, long enough for its
    // snapshot to be measured.
    auto small = ZTUiTest::inkBounds (ZTUiTest::snapshot (*create<ZTLabelUIElement> (
                                          element ("<label width='300' height='120' text='Hg' textSize='10'/>"))),
                                      juce::Colours::transparentBlack);
    auto large = ZTUiTest::inkBounds (ZTUiTest::snapshot (*create<ZTLabelUIElement> (
                                          element ("<label width='300' height='120' text='Hg' textSize='40'/>"))),
                                      juce::Colours::transparentBlack);
    // The text size grows fourfold, and asking for more than three times the height leaves room
    // for bounds in whole pixels.
    EXPECT_GT (large.getHeight(), 3 * small.getHeight());

    // Text, visibility and enablement follow the element; only the exact "false" hides.
    auto tree = element ("<label width='200' height='40' text='one'/>");
    auto label = create<ZTLabelUIElement> (tree);
    // A change made on this thread reaches the label at once, so the check needs no pump. The
    // worker's changes further down do need one.
    tree.setProperty (id::text, "two", nullptr);
    EXPECT_EQ (label->getLabel().getText(), "two");
    tree.setProperty (id::visible, "False", nullptr);
    EXPECT_TRUE (label->isVisible());
    tree.setProperty (id::visible, "false", nullptr);
    EXPECT_FALSE (label->isVisible());
    setFromWorkerThread (tree, id::text, "three");
    // The label is hidden at this point, and "no" is not the exact "false", so this change must
    // bring it back.
    setFromWorkerThread (tree, id::visible, "no");
    setFromWorkerThread (tree, id::enabled, "false");
    EXPECT_EQ (label->getLabel().getText(), "two");
    ZTUiTest::DesktopWindow::pump();
    EXPECT_EQ (label->getLabel().getText(), "three");
    EXPECT_TRUE (label->isVisible());
    EXPECT_FALSE (label->isEnabled());
    // Both start as true, so the checks pass only if the label itself reports false.
    bool clicksSelf = true, clicksChildren = true;
    label->getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf);
    EXPECT_FALSE (clicksChildren);
}

TEST_F (DecorationFixture, ImagesFitOrStretchAtTheirOpacity)
{
    writePng (folders.presetFolder.getChildFile ("wide.png"), 100, 50, juce::Colour (0xff2060e0));
    // The area the picture should cover, empty when nothing is drawn, and the alpha expected at
    // its centre.
    struct Case
    {
        const char* attributes;
        juce::Rectangle<int> ink;
        int alpha;
    };
    // Stretch is recognised despite the spaces and the capital. Any other mode here leaves the 100
    // x 50 picture at its own size, centred: (200 - 100) / 2 = 50 and (200 - 50) / 2 = 75. Opacity
    // is limited to 0 to 1, so 7 draws fully opaque and -1 draws nothing, while 0.5 gives about
    // 128.
    const Case cases[] = { { "aspectRatioMode=' Stretch '", { 0, 0, 200, 200 }, 255 },
                           { "", { 50, 75, 100, 50 }, 255 },
                           { "aspectRatioMode='fill'", { 50, 75, 100, 50 }, 255 },
                           { "opacity='0.5'", { 50, 75, 100, 50 }, 128 },
                           { "opacity='7'", { 50, 75, 100, 50 }, 255 },
                           { "opacity='-1'", {}, 0 } };
    for (const auto& c : cases)
    {
        auto image = create<ZTImageUIElement> (
            element (juce::String ("<image path='wide.png' width='200' height='200' ") + c.attributes + "/>"));
        const auto picture = ZTUiTest::snapshot (*image);
        EXPECT_EQ (ZTUiTest::inkBounds (picture, juce::Colours::transparentBlack, 0), c.ink) << c.attributes;
        // With no ink there is no centre pixel to read; the empty bounds have already been
        // checked.
        if (! c.ink.isEmpty())
            EXPECT_NEAR (picture.getPixelAt (c.ink.getCentreX(), c.ink.getCentreY()).getAlpha(), c.alpha, 2)
                << c.attributes;
    }

    // A path change from another thread shows the new picture once the message loop has run.
    writePng (folders.presetFolder.getChildFile ("red.png"), 10, 10, juce::Colours::red);
    auto tree = element ("<image path='wide.png' width='20' height='20' aspectRatioMode='stretch'/>");
    auto image = create<ZTImageUIElement> (tree);
    setFromWorkerThread (tree, id::path, "red.png");
    // The worker's change waits for the message loop, so the old picture must still be drawn here.
    EXPECT_NE (ZTUiTest::snapshot (*image).getPixelAt (10, 10), juce::Colour (juce::Colours::red));
    ZTUiTest::DesktopWindow::pump();
    EXPECT_EQ (ZTUiTest::snapshot (*image).getPixelAt (10, 10), juce::Colour (juce::Colours::red));
}

TEST_F (DecorationFixture, RectanglesFillAndFrame)
{
    struct Case
    {
        const char* attributes;
        juce::Colour inside, edge;
    };
    const auto grey = juce::Colour (0xff808080);
    // With no colour given the rectangle is grey, and fillColor wins over color. Six digits mean
    // an opaque colour, while eight begin with alpha. The border thickness counts in whole pixels:
    // 0.5 gives no border and 1.9 gives one pixel.
    const Case cases[] = {
        { "", grey, grey },
        { "color='#102030'", juce::Colour (0xff102030), juce::Colour (0xff102030) },
        { "color='#102030' fillColor='#FF00FF00'", juce::Colour (0xff00ff00), juce::Colour (0xff00ff00) },
        { "borderColor='#FFFF0000' borderThickness='0.5'", grey, grey },
        { "borderColor='#FFFF0000' borderThickness='1.9'", grey, juce::Colour (0xffff0000) },
    };
    for (const auto& c : cases)
    {
        auto rectangle = create<ZTRectangleUIElement> (
            element (juce::String ("<rectangle width='40' height='30' ") + c.attributes + "/>"));
        const auto picture = ZTUiTest::snapshot (*rectangle);
        EXPECT_EQ (picture.getPixelAt (20, 15), c.inside) << c.attributes;
        EXPECT_EQ (picture.getPixelAt (0, 15), c.edge) << c.attributes;
        EXPECT_EQ (picture.getPixelAt (1, 15), c.inside) << c.attributes << ": the border is one pixel";
    }

    // Changes go through the asynchronous update on every thread.
    auto tree = element ("<rectangle width='40' height='30' color='#000000'/>");
    auto rectangle = create<ZTRectangleUIElement> (tree);
    tree.setProperty (id::color, "#FFFFFF", nullptr);
    tree.setProperty (id::visible, "no", nullptr);
    // Unlike the label, the rectangle does not react at once even on this thread.
    EXPECT_TRUE (rectangle->isVisible());
    ZTUiTest::DesktopWindow::pump();
    EXPECT_FALSE (rectangle->isVisible());
    // A snapshot can be taken of a hidden component, so the new colour can still be checked after
    // the same update hid the rectangle.
    EXPECT_EQ (ZTUiTest::snapshot (*rectangle).getPixelAt (20, 15), juce::Colour (0xffffffff));
}

TEST_F (DecorationFixture, LinesFitTheirEndCapsIntoTheirBounds)
{
    auto tree = element ("<line x1='10' y1='50' x2='110' y2='50' lineThickness='4' lineColor='#0000FF'/>");
    // Half the thickness, 2, is added on every side: x is 10 - 2 = 8, y is 50 - 2 = 48, the width
    // is 100 + 4 and the height 0 + 4.
    EXPECT_EQ (ZTUIElementFactory::boundsFor (tree), juce::Rectangle<int> (8, 48, 104, 4));
    auto line = create<ZTLineUIElement> (tree);
    auto picture = ZTUiTest::snapshot (*line);
    // Inside the component the line starts at 10 - 8 = 2 and stays 100 long, so the caps are flat
    // and the 2 pixels of margin at either end remain empty.
    EXPECT_EQ (ZTUiTest::inkBounds (picture, juce::Colours::transparentBlack), juce::Rectangle<int> (2, 0, 100, 4));
    EXPECT_EQ (picture.getPixelAt (50, 1), juce::Colour (0xff0000ff));

    auto diagonal = element ("<line x1='100' y1='0' x2='0' y2='100' lineThickness='3'/>");
    auto slanted = create<ZTLineUIElement> (diagonal);
    picture = ZTUiTest::snapshot (*slanted);
    // The line's middle, (50, 50), lies near (52, 52) inside the component, whose bounds begin a
    // little before the line's ends. Full alpha there shows that the slanted line passes through
    // solidly.
    EXPECT_EQ (picture.getPixelAt (52, 52).getAlpha(), 255);
    EXPECT_EQ (picture.getPixelAt (52, 52).getRed(), 0) << "black by default";
    ZTUiTest::savePng (picture, "line-diagonal.png");

    // New end points and thickness are read on the next update; a thickness of 0 draws nothing.
    diagonal.setProperty (id::lineThickness, 0, nullptr);
    ZTUiTest::DesktopWindow::pump();
    // The count must be exactly 0, so even a hairline drawn for zero thickness would fail.
    EXPECT_EQ (ZTUiTest::inkPixelCount (ZTUiTest::snapshot (*slanted), juce::Colours::transparentBlack, 0), 0);
}
