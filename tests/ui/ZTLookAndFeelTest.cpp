/*
 * Draws widgets, menus and tooltips with the program's look and feel into images and compares
 * single pixels, ink bounds and fonts with numbers worked out by hand. Most tests set up one
 * widget, attach the fixture's look and feel, take a snapshot and detach it again; menus and
 * tooltips are drawn by calling the drawing methods directly. Expected colours are built by laying
 * translucent colours over each other as the drawing does, with a small tolerance for rounding.
 * The gallery at the end shows the widgets together, first as an image and then in a real window,
 * and its fixed layout supplies the sampling positions.
 */
#include "ZTUiTestSupport.h"

#include "ui/ZTImageButton.h"
#include "ui/ZTLabel.h"
#include "ui/ZTLookAndFeel.h"
#include "ui/ZTNumericInput.h"
#include "ui/ZTSharedTypefaces.h"
#include "ui/ZTSlider.h"
#include "ui/ZTTextButton.h"
#include "ui/ZTWebLinkButton.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

namespace
{
// The tolerance is inclusive: with the default of 2, an expected alpha of 140 accepts 138 to 142.
bool near (int a, int b, int tolerance = 2)
{
    return std::abs (a - b) <= tolerance;
}

/** Alpha of the pixel, and its colour without premultiplication. */
juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

// The image is created uncleared and then filled. Being opaque white throughout, it shows the
// opacity it is drawn with directly as the alpha of the result.
juce::Image whiteSquare()
{
    juce::Image image (juce::Image::ARGB, 10, 10, false);
    image.clear (image.getBounds(), juce::Colours::white);
    return image;
}

/** Every widget of the gallery is given the program's look and feel explicitly, so the tests
    never depend on the process-wide default. */
class LookAndFeelTest : public ::testing::Test
{
protected:
    // Attaches the look and feel without remembering the component, so the calling test detaches
    // it itself. Components handed to keep() are detached in TearDown().
    template <typename ComponentType>
    ComponentType& styled (ComponentType& component)
    {
        component.setLookAndFeel (&lookAndFeel);
        return component;
    }

    // Runs while the look and feel and the owned components are still alive, so no component is
    // left pointing at a look and feel that has gone.
    void TearDown() override
    {
        for (auto* component : styledComponents)
            component->setLookAndFeel (nullptr);
    }

    // Takes over the component and returns a reference to it. The reference and the stored pointer
    // stay valid after the move, because only the owning pointer moves and not the object.
    template <typename ComponentType>
    ComponentType& keep (std::unique_ptr<ComponentType> component)
    {
        auto& ref = *component;
        ref.setLookAndFeel (&lookAndFeel);
        styledComponents.push_back (component.get());
        owned.push_back (std::move (component));
        return ref;
    }

    // Declared before the components so that it is destroyed after them; members go in reverse
    // order.
    ZTLookAndFeel lookAndFeel;
    std::vector<juce::Component*> styledComponents;
    std::vector<std::unique_ptr<juce::Component>> owned;
};

// The image starts out transparent, so a pixel the tooltip does not cover can be told from its
// box.
juce::Image drawTooltip (ZTLookAndFeel& lookAndFeel, const juce::String& text, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    lookAndFeel.drawTooltip (g, text, width, height);
    return image;
}

// The drawn menu together with the area of each row in image coordinates, so that tests can sample
// a row without knowing the row height.
struct MenuPicture
{
    juce::Image image;
    juce::Rectangle<int> plain, highlighted, ticked, separator, subMenu, disabled;
};

MenuPicture drawMenu (ZTLookAndFeel& lookAndFeel, const juce::PopupMenu::Options& options)
{
    constexpr int width = 180, rowHeight = 24;
    MenuPicture menu;
    // Six rows of 24 plus a border of 2 above and below give a height of 148.
    menu.image = juce::Image (juce::Image::ARGB, width, rowHeight * 6 + 4, true);
    juce::Graphics g (menu.image);
    lookAndFeel.drawPopupMenuBackgroundWithOptions (g, width, menu.image.getHeight(), options);

    juce::PopupMenu subMenu;
    subMenu.addItem (10, "Inner");
    auto row = 2;
    // Places the item in the next free row, stores that area for the caller and moves on, so the
    // order of the calls is the order on the picture: the rows start at 2, 26, 50, 74, 98 and 122.
    const auto drawItem = [&] (juce::PopupMenu::Item item, bool highlighted, juce::Rectangle<int>& area)
    {
        area = { 0, row, width, rowHeight };
        row += rowHeight;
        lookAndFeel.drawPopupMenuItemWithOptions (g, area, highlighted, item, options);
    };

    juce::PopupMenu::Item plain ("Open preset");
    plain.itemID = 1;
    drawItem (plain, false, menu.plain);

    juce::PopupMenu::Item highlighted ("Save preset");
    highlighted.itemID = 2;
    // Highlighting is an argument of the drawing call and no property of the item.
    drawItem (highlighted, true, menu.highlighted);

    juce::PopupMenu::Item ticked ("Ticked");
    ticked.itemID = 3;
    ticked.isTicked = true;
    ticked.shortcutKeyDescription = "Ctrl+T";
    drawItem (ticked, false, menu.ticked);

    juce::PopupMenu::Item separator;
    separator.isSeparator = true;
    // The separator gets a full row of 24 like the others, which is why its line is later looked
    // for in the middle of that height.
    drawItem (separator, false, menu.separator);

    juce::PopupMenu::Item withSubMenu ("More");
    // The item owns its submenu through a unique_ptr, hence the heap copy.
    withSubMenu.subMenu = std::make_unique<juce::PopupMenu> (subMenu);
    drawItem (withSubMenu, false, menu.subMenu);

    juce::PopupMenu::Item disabled ("Disabled");
    disabled.itemID = 6;
    disabled.isEnabled = false;
    drawItem (disabled, false, menu.disabled);
    return menu;
}

/** A pixel on the rotary arc at `angle` (clockwise from twelve o'clock). */
juce::Point<int> onArc (juce::Point<float> centre, float radius, float angle)
{
    // The y term is subtracted because image rows count downwards. Angle 0 gives the point
    // straight above the centre, and a quarter turn gives the point to its right.
    return { juce::roundToInt (centre.x + radius * std::sin (angle)),
             juce::roundToInt (centre.y - radius * std::cos (angle)) };
}
} // namespace

TEST_F (LookAndFeelTest, ProgramColoursOnTopOfTheDarkScheme)
{
    // Values are alpha, red, green, blue. An entry of 0x00000000 is fully transparent, which hides
    // that part without any change to the drawing code.
    const std::pair<int, juce::uint32> colours[] = {
        { juce::TextButton::buttonColourId, 0x8C000000 },
        { juce::TooltipWindow::backgroundColourId, 0xFFE3E3E3 },
        { juce::TooltipWindow::outlineColourId, 0xFFB2B2B2 },
        { juce::Slider::thumbColourId, 0x00000000 },
        { juce::Slider::rotarySliderFillColourId, 0xFF808080 },
        { juce::ComboBox::backgroundColourId, 0x8C000000 },
        { juce::ComboBox::outlineColourId, 0x00000000 },
        { juce::KeyboardComponentBase::upDownButtonBackgroundColourId, 0xFFD9D9D9 },
        { juce::PopupMenu::backgroundColourId, 0x8C000000 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x8C484848 },
        { juce::ListBox::backgroundColourId, 0x8C000000 },
    };
    for (const auto& [id, argb] : colours)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb) << "colour 0x" << juce::String::toHexString (id);

    // Everything else is the framework's dark scheme.
    juce::LookAndFeel_V4 framework;
    // One colour that the table does not list stands for the rest.
    EXPECT_EQ (lookAndFeel.findColour (juce::Label::textColourId), framework.findColour (juce::Label::textColourId));
}

TEST_F (LookAndFeelTest, ButtonFacesAreSquareAndFadeByTheirOwnOpacity)
{
    struct Case
    {
        const char* name;
        bool programButton;
        bool enabled;
        float disabledOpacity;
        int expectedFaceAlpha;
    };
    // The face colour has alpha 0x8C, which is 140. At opacity 0.2 that becomes 28, and a disabled
    // framework button uses one half, giving 70. The 0.0 in the last row is not applied, since a
    // framework button has no such field.
    const Case cases[] = { { "enabled", true, true, 0.2f, 140 },
                           { "disabled at 0.2", true, false, 0.2f, 28 },
                           { "framework button disabled", false, false, 0.0f, 70 } };

    for (const auto& c : cases)
    {
        std::unique_ptr<juce::TextButton> button;
        if (c.programButton)
        {
            // The opacity belongs to the derived class, so it is set before the button moves into
            // the base class pointer.
            auto own = std::make_unique<ZTTextButton> ("Save");
            own->disabledOpacity = c.disabledOpacity;
            button = std::move (own);
        }
        else
        {
            button = std::make_unique<juce::TextButton> ("Save");
        }
        styled (*button);
        button->setSize (120, 40);
        button->setEnabled (c.enabled);
        // Connected edges are set on all four sides to check that they leave the face a plain
        // rectangle.
        button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                   | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);

        const auto image = ZTUiTest::snapshot (*button);
        // Square corners, no outline: the corner pixel is the face itself.
        for (auto point : { juce::Point<int> (0, 0), juce::Point<int> (119, 39), juce::Point<int> (60, 2) })
            EXPECT_TRUE (near (pixel (image, point.x, point.y).getAlpha(), c.expectedFaceAlpha))
                << c.name << " at " << point.toString() << ": " << (int) pixel (image, point.x, point.y).getAlpha();

        // The caption: white at full strength when enabled, at the button's opacity when not.
        int brightestAlphaInText = 0;
        // The strongest alpha in the middle of the button is used because the smoothed edges of
        // the letters are fainter than their cores.
        for (int y = 10; y < 30; ++y)
            for (int x = 30; x < 90; ++x)
                brightestAlphaInText = juce::jmax (brightestAlphaInText, (int) pixel (image, x, y).getAlpha());
        const auto textAlpha = (int) (255.0f * (c.enabled ? 1.0f : (c.programButton ? c.disabledOpacity : 0.5f)));
        // Alpha of text laid over the face: the text covers its share of what the face leaves
        // open. Enabled gives 140 + 115 = 255. At opacity 0.2 the text alpha is 51 and the sum 28
        // + 227 * 51 / 255 = 73. For the framework button it is 127, giving 70 + 185 * 127 / 255 =
        // 162.
        const auto expectedAlpha = c.expectedFaceAlpha + (255 - c.expectedFaceAlpha) * textAlpha / 255;
        EXPECT_TRUE (near (brightestAlphaInText, expectedAlpha, 4)) << c.name << ": " << brightestAlphaInText;
        button->setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelTest, CaptionFontsOfButtonsBoxesAndLinks)
{
    auto* faces = ZTSharedTypefaces::getInstance();
    ZTTextButton button ("Save");
    ZTWebLinkButton link;
    juce::ComboBox box;
    box.setSize (150, 20);

    // The caption takes 0.6 of the button's height but no more than 16. A height of 40 would give
    // 24 and is capped, 20 gives 12 and 10 gives 6.
    const std::pair<int, float> heights[] = { { 40, 16.0f }, { 20, 12.0f }, { 10, 6.0f } };
    for (const auto& [buttonHeight, expected] : heights)
    {
        const auto bold = lookAndFeel.getTextButtonFont (button, buttonHeight);
        EXPECT_FLOAT_EQ (bold.getHeight(), expected);
        // Comparing pointers shows that the shared typeface object itself is in use, and not
        // another one with the same name.
        EXPECT_EQ (bold.getTypefacePtr().get(), faces->getBoldTypeface().get());
        EXPECT_FALSE (bold.isUnderlined());

        const auto linkFont = lookAndFeel.getTextButtonFont (link, buttonHeight);
        EXPECT_FLOAT_EQ (linkFont.getHeight(), expected);
        EXPECT_EQ (linkFont.getTypefacePtr().get(), faces->getRegularTypeface().get());
        EXPECT_TRUE (linkFont.isUnderlined());
    }
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 12.0f);
    EXPECT_EQ (lookAndFeel.getComboBoxFont (box).getTypefacePtr().get(), faces->getBoldTypeface().get());

    juce::Slider slider;
    // The method returns a new label that the caller has to delete, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<juce::Label> textBox (lookAndFeel.createSliderTextBox (slider));
    EXPECT_EQ (textBox->getFont().getTypefacePtr().get(), faces->getRegularTypeface().get());
    EXPECT_FLOAT_EQ (textBox->getFont().getHeight(), 14.0f);

    // A link draws its text only, grey, with no face behind it.
    styled (link);
    link.setButtonText ("Forgot your password?");
    link.setSize (200, 24);
    const auto image = ZTUiTest::snapshot (link);
    // A pixel near the corner lies away from the text, so any face behind the link would show up
    // here.
    EXPECT_EQ (pixel (image, 1, 1).getAlpha(), 0);
    const auto ink = ZTUiTest::inkBounds (image, juce::Colours::transparentBlack);
    EXPECT_GT (ink.getWidth(), 100);
    link.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, DisabledImageButtonsFadeByTheirOwnOpacityOrByThreeTenths)
{
    ZTImageButton own;
    own.disabledOpacity = 0.2f;
    juce::ImageButton plain;
    // Expected alpha is 255 times the opacity: 0.2 gives 51, and the 0.3 used for a plain image
    // button gives 76.5, cut to 76.
    const std::pair<juce::ImageButton*, int> cases[] = { { &own, 51 }, { &plain, 76 } };
    for (const auto& [button, expectedAlpha] : cases)
    {
        styled (*button);
        // The three flags mean: keep the button's size, rescale the image with the button, and
        // ignore its proportions. The 10 by 10 square therefore fills all 40 by 40 pixels. The
        // transparent overlay colours add no tint.
        button->setImages (false, true, false, whiteSquare(), 1.0f, juce::Colours::transparentBlack, whiteSquare(),
                           1.0f, juce::Colours::transparentBlack, whiteSquare(), 1.0f, juce::Colours::transparentBlack);
        button->setSize (40, 40);
        button->setEnabled (false);
        const auto image = ZTUiTest::snapshot (*button);
        EXPECT_TRUE (near (pixel (image, 20, 20).getAlpha(), expectedAlpha)) << (int) pixel (image, 20, 20).getAlpha();
        EXPECT_TRUE (near (pixel (image, 1, 38).getAlpha(), expectedAlpha)) << "stretched over the whole button";
        button->setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelTest, ComboBoxArrowFollowsTheJustification)
{
    struct Case
    {
        juce::Justification justification;
        int arrowLeft, arrowRight;
    };
    // The arrow sits on the side away from the text: at the left for right-justified text, at the
    // right for left-justified text.
    const Case cases[] = { { juce::Justification::centredRight, 8, 16 }, { juce::Justification::centredLeft, 131, 139 } };
    for (const auto& c : cases)
    {
        juce::ComboBox box;
        styled (box);
        box.setSize (150, 30);
        box.setJustificationType (c.justification);
        const auto image = ZTUiTest::snapshot (box);
        // Sampled above the arrow's band, to serve as the background that the arrow is told apart
        // from.
        const auto face = pixel (image, 40, 3);
        EXPECT_TRUE (near (face.getAlpha(), 140));
        EXPECT_TRUE (near (pixel (image, 0, 0).getAlpha(), 140)) << "square, unoutlined";

        // The band starts at column 0, so the columns found in it are also columns of the box.
        const auto arrow = ZTUiTest::inkBounds (image.getClippedImage ({ 0, 8, 150, 14 }), face, 60);
        EXPECT_NEAR (arrow.getX(), c.arrowLeft, 2);
        // getRight() is one past the last column, hence the 1 taken off.
        EXPECT_NEAR (arrow.getRight() - 1, c.arrowRight, 2);
        box.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelTest, PopupMenusTakeTheirTargetsColours)
{
    const auto menu = drawMenu (lookAndFeel, juce::PopupMenu::Options());
    ZTUiTest::savePng (menu.image, "look-and-feel-menu.png");

    // A point close to the right end and the top of a row, where no text is drawn. For the first
    // row it is (172, 5).
    const auto inside = [] (juce::Rectangle<int> r) { return juce::Point<int> (r.getRight() - 8, r.getY() + 3); };
    EXPECT_EQ (pixel (menu.image, inside (menu.plain).x, inside (menu.plain).y).getARGB(), 0x8C000000u);
    // The highlight (0x8C484848) is laid over the menu's own translucent black.
    const juce::Colour menuBackground (0x8C000000);
    const auto highlight = pixel (menu.image, inside (menu.highlighted).x, inside (menu.highlighted).y);
    EXPECT_LE (ZTUiTest::channelDistance (highlight, menuBackground.overlaidWith (juce::Colour (0x8C484848))), 2)
        << highlight.toDisplayString (true);
    // The outline: the menu text colour at 0.6.
    const auto outline = menuBackground.overlaidWith (lookAndFeel.findColour (juce::PopupMenu::textColourId).withAlpha (0.6f));
    // Column 0 lies on the outline, outside what the rows' own content reaches.
    EXPECT_LE (ZTUiTest::channelDistance (pixel (menu.image, 0, 40), outline), 3)
        << pixel (menu.image, 0, 40).toDisplayString (true);
    // The separator is one faint line across the middle of its row.
    const auto separatorInk = ZTUiTest::inkBounds (menu.image.getClippedImage (menu.separator.reduced (2, 0)),
                                                   juce::Colour (0x8C000000), 8);
    // The row was narrowed by 2 on both sides before measuring; otherwise the menu's outline would
    // count as ink over the full height.
    EXPECT_EQ (separatorInk.getHeight(), 1);
    // The position is relative to the clipped row, so the middle of 24 is 12.
    EXPECT_NEAR (separatorInk.getY(), menu.separator.getHeight() / 2, 1);
    // A tick at the left of the ticked item, an arrow at the right of the submenu item.
    EXPECT_LT (ZTUiTest::inkBounds (menu.image.getClippedImage (menu.ticked), juce::Colour (0x8C000000)).getX(), 12);
    EXPECT_GT (ZTUiTest::inkBounds (menu.image.getClippedImage (menu.subMenu), juce::Colour (0x8C000000)).getRight(),
               165);

    // A menu that pops up from a coloured box takes the box's colours.
    juce::ComboBox target;
    target.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF203040));
    target.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFF00A000));
    const auto coloured = drawMenu (lookAndFeel, juce::PopupMenu::Options().withTargetComponent (&target));
    // These colours are opaque, so they must come out exactly, with nothing of the layer below
    // showing through.
    EXPECT_EQ (pixel (coloured.image, inside (coloured.plain).x, inside (coloured.plain).y).getARGB(), 0xFF203040u);
    EXPECT_EQ (pixel (coloured.image, inside (coloured.highlighted).x, inside (coloured.highlighted).y).getARGB(),
               0xFF00A000u);
}

TEST_F (LookAndFeelTest, RotaryArcEndsAtTheValueAndStaysWhenDisabled)
{
    struct Case
    {
        const char* name;
        bool enabled;
        float scale;
        juce::Colour valueColour; // over the background arc
        int firstInkColumn;
    };
    // An opaque blue outline differs strongly from the grey value arc, so a sample shows clearly
    // which of the two it hit.
    const auto outline = juce::Colour (0xFF0000FF);
    const Case cases[] = {
        { "enabled", true, 1.0f, juce::Colour (0xFF808080), 10 },
        { "disabled", false, 1.0f, juce::Colour (0xFF4040BF), 10 }, // grey at half alpha over blue
        { "scale 2", true, 2.0f, juce::Colour (0xFF808080), 20 },
    };
    for (const auto& c : cases)
    {
        ZTSlider slider;
        styled (slider);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // Without a text box the dial has the whole 200 by 200 area, which the arithmetic below
        // relies on.
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setColour (juce::Slider::rotarySliderOutlineColourId, outline);
        slider.setRange (0.0, 1.0, 0.0);
        slider.setValue (0.5);
        slider.setDrawScale (c.scale);
        slider.setEnabled (c.enabled);
        slider.setSize (200, 200);
        const auto image = ZTUiTest::snapshot (slider);

        // The default arc runs from 1.2 pi to 2.8 pi; a value of one half ends it at twelve o'clock.
        const auto radius = 90.0f - 10.0f * (c.scale - 1.0f);
        const auto lineWidth = 8.0f * c.scale;
        const auto arcRadius = radius - lineWidth / 2.0f;
        const juce::Point<float> centre (100.0f, 100.0f);
        // The two samples lie 0.2 radians before and after the end of the value arc; the first
        // must show the value colour and the second the bare outline.
        const auto before = onArc (centre, arcRadius, juce::MathConstants<float>::twoPi - 0.2f);
        const auto after = onArc (centre, arcRadius, juce::MathConstants<float>::twoPi + 0.2f);
        EXPECT_LE (ZTUiTest::channelDistance (pixel (image, before.x, before.y), c.valueColour), 3)
            << c.name << ": " << pixel (image, before.x, before.y).toDisplayString (true);
        // The expected outline is the same in all rows: disabling fades the value arc but leaves
        // the arc behind it at full strength.
        EXPECT_LE (ZTUiTest::channelDistance (pixel (image, after.x, after.y), outline), 3) << c.name;

        // In a narrow band around the centre row, the first ink is the outer edge of the arc at
        // nine o'clock, which is the centre minus the radius: 100 - 90 = 10, or 100 - 80 = 20 at
        // scale 2.
        const auto ink = ZTUiTest::inkBounds (image.getClippedImage ({ 0, 95, 200, 10 }), juce::Colours::transparentBlack);
        EXPECT_NEAR (ink.getX(), c.firstInkColumn, 1) << c.name;
        slider.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelTest, LinearSlidersFadeEveryColourWhenDisabled)
{
    for (bool enabled : { true, false })
    {
        // A framework slider is used here, so the fading has to come from the look and feel alone.
        juce::Slider slider;
        styled (slider);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setColour (juce::Slider::trackColourId, juce::Colours::red);
        slider.setColour (juce::Slider::backgroundColourId, juce::Colours::blue);
        slider.setRange (0.0, 1.0, 0.0);
        slider.setValue (0.5);
        slider.setEnabled (enabled);
        slider.setSize (200, 40);
        const auto image = ZTUiTest::snapshot (slider);
        // The value track lies over the background track, which runs the whole length.
        const auto factor = enabled ? 1.0f : 0.5f;
        const auto track = juce::Colours::blue.withMultipliedAlpha (factor);
        // Both layers are halved before they are combined. When disabled, half-transparent red
        // over half-transparent blue gives about three quarters alpha, so the track still shines
        // through the value.
        const auto value = track.overlaidWith (juce::Colours::red.withMultipliedAlpha (factor));
        // With the value at one half the tracks meet near column 100, so column 50 lies in the
        // value part and column 160 beyond it.
        EXPECT_LE (ZTUiTest::channelDistance (pixel (image, 50, 20), value), 3) << pixel (image, 50, 20).toDisplayString (true);
        EXPECT_LE (ZTUiTest::channelDistance (pixel (image, 160, 20), track), 3) << pixel (image, 160, 20).toDisplayString (true);
        slider.setLookAndFeel (nullptr);
    }
}

TEST_F (LookAndFeelTest, TooltipsAreLightSquareBoxesWithDarkText)
{
    const auto image = drawTooltip (lookAndFeel, "Drag to change, double-click to reset", 260, 30);
    EXPECT_EQ (pixel (image, 0, 0).getARGB(), 0xFFB2B2B2u);
    EXPECT_EQ (pixel (image, 3, 3).getARGB(), 0xFFE3E3E3u);
    // The text's core is the darkest part of the picture. A pixel left transparent would read as 0
    // and fail the check too, so this also shows that the box covers the whole area.
    int darkest = 255;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 260; ++x)
            darkest = juce::jmin (darkest, (int) pixel (image, x, y).getRed());
    EXPECT_TRUE (near (darkest, 0x45, 3)) << darkest;

    // Twenty repeats of 20 characters make 400 characters, far too many for one line within the
    // width limit of 400 checked below.
    const auto layout = ZTLookAndFeel::buildTooltipLayout (juce::String::repeatedString ("a long tooltip text ", 20),
                                                           juce::Colour (0xFF454545));
    EXPECT_GT (layout.getNumLines(), 2);
    EXPECT_LE (layout.getWidth(), 400.0f);
}

TEST_F (LookAndFeelTest, TabCaptionsInTheRegularFace)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    styled (bar);
    bar.addTab ("Main", juce::Colours::darkgrey, -1);
    bar.addTab ("Effects", juce::Colours::darkgrey, -1);
    bar.setSize (240, 30);
    bar.setCurrentTabIndex (0);

    juce::TextLayout layout;
    // The static method fills the layout passed in last, so font and height can be read without
    // drawing. A tab depth of 30 gives a font height of 15.
    ZTLookAndFeel::buildTabTextLayout (*bar.getTabButton (1), 100.0f, 30.0f, juce::Colours::white, layout);
    ASSERT_GT (layout.getNumLines(), 0);
    const auto& run = *layout.getLine (0).runs.getFirst();
    EXPECT_EQ (run.font.getTypefacePtr().get(), ZTSharedTypefaces::getInstance()->getRegularTypeface().get());
    EXPECT_FLOAT_EQ (run.font.getHeight(), 15.0f);

    const auto image = ZTUiTest::snapshot (bar);
    EXPECT_GT (ZTUiTest::inkPixelCount (image, juce::Colours::darkgrey, 60), 40) << "both captions drawn";
    bar.setLookAndFeel (nullptr);
}

//==============================================================================
namespace
{
/** One of each widget the look and feel draws, with the program's labels and fields, for a
    person to look at. */
class Gallery : public juce::Component
{
public:
    explicit Gallery (juce::LookAndFeel& lookAndFeel)
    {
        // Set on the parent only; the children have no look and feel of their own and take this
        // one from it.
        setLookAndFeel (&lookAndFeel);
        for (auto* label : { &title, &upLabel, &downLabel })
        {
            label->setColour (juce::Label::textColourId, juce::Colours::white);
            addAndMakeVisible (*label);
        }
        title.setStyle (ZTLabel::styleBold);
        title.setFontHeight (24.0f);
        upLabel.setOrientation (ZTLabel::verticalUp);
        downLabel.setOrientation (ZTLabel::verticalDown);
        upLabel.setJustificationType (juce::Justification::centred);
        downLabel.setJustificationType (juce::Justification::centred);

        disabledButton.disabledOpacity = 0.2f;
        disabledButton.setEnabled (false);
        link.setButtonText ("Forgot your password?");
        // The casts give the list one common element type. The list is evaluated before the loop
        // variable exists, so &button means the member although the variable has the same name.
        for (auto* button : { static_cast<juce::Button*> (&button), static_cast<juce::Button*> (&disabledButton),
                              static_cast<juce::Button*> (&link) })
            addAndMakeVisible (*button);

        // Item numbers start at 1 because a combo box uses 0 for no selection. The second box
        // stays empty to show its placeholder text.
        box.addItemList ({ "Round robin", "Random", "Legato" }, 1);
        box.setSelectedId (1);
        rightBox.setTextWhenNothingSelected ("Choose a tuning");
        rightBox.setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (box);
        addAndMakeVisible (rightBox);

        for (auto* knob : { &knob, &disabledKnob })
        {
            knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            knob->setRange (0.0, 1.0, 0.0);
            knob->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xFF303030));
            addAndMakeVisible (*knob);
        }
        // Values are set after the range so that they are not limited by the earlier one. Outside
        // the loop, knob is the member again.
        knob.setValue (0.7);
        disabledKnob.setValue (0.35);
        disabledKnob.setEnabled (false);

        linear.setSliderStyle (juce::Slider::LinearHorizontal);
        linear.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 20);
        linear.setRange (0.0, 100.0, 0.0);
        linear.setValue (40.0);
        linear.setSnapMode (ZTSlider::noSnap);
        addAndMakeVisible (linear);

        number.setCaption ("Velocity");
        number.setNormalisableRange ({ 0.0, 127.0, 1.0 });
        number.setSnapMode (ZTSlider::wholeNumbers);
        // The range 0 to 127 is in place by now, so 100 is taken as it is; no listener is told of
        // it.
        number.setValue (100.0, juce::dontSendNotification);
        addAndMakeVisible (number);

        tabs.addTab ("Main", juce::Colour (0xFF2A2A2A), -1);
        tabs.addTab ("Effects", juce::Colour (0xFF2A2A2A), -1);
        tabs.addTab ("Sequences", juce::Colour (0xFF2A2A2A), -1);
        tabs.setCurrentTabIndex (0);
        addAndMakeVisible (tabs);
        // Comes last because it triggers resized(), which places the children.
        setSize (640, 420);
    }

    // Detaches the look and feel before the children are destroyed.
    ~Gallery() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xFF5A6470));
        juce::Image tooltip (juce::Image::ARGB, 260, 28, true);
        {
            // The tooltip is drawn from the origin of its own image, and the inner block ends this
            // context before the image is drawn onto the gallery.
            juce::Graphics tg (tooltip);
            getLookAndFeel().drawTooltip (tg, "Drag to change, double-click to reset", 260, 28);
        }
        g.drawImageAt (tooltip, 360, 360);
    }

    void resized() override
    {
        // The pixel checks of the gallery tests are worked out from these positions, among them
        // the buttons at (20, 60) and (150, 60) and the knob centred on (80, 230). Moving a widget
        // means changing the samples as well.
        title.setBounds (20, 10, 400, 40);
        upLabel.setBounds (590, 60, 20, 140);
        downLabel.setBounds (615, 60, 20, 140);
        button.setBounds (20, 60, 120, 40);
        disabledButton.setBounds (150, 60, 120, 40);
        link.setBounds (280, 68, 200, 24);
        box.setBounds (20, 120, 180, 28);
        rightBox.setBounds (220, 120, 180, 28);
        knob.setBounds (20, 170, 120, 120);
        disabledKnob.setBounds (150, 170, 120, 120);
        linear.setBounds (290, 200, 280, 30);
        number.setBounds (290, 250, 100, 60);
        tabs.setBounds (20, 310, 320, 30);
    }

    ZTLabel title { "title", "Zentaro look and feel" };
    ZTLabel upLabel { "up", "Reads upwards" }, downLabel { "down", "Reads downwards" };
    ZTTextButton button { "Load" }, disabledButton { "Disabled" };
    ZTWebLinkButton link;
    juce::ComboBox box, rightBox;
    ZTSlider knob, disabledKnob, linear;
    ZTNumericInput number;
    juce::TabbedButtonBar tabs { juce::TabbedButtonBar::TabsAtTop };
};

} // namespace

TEST_F (LookAndFeelTest, GalleryOfEveryWidget)
{
    Gallery gallery (lookAndFeel);
    const auto image = ZTUiTest::snapshot (gallery);
    ZTUiTest::savePng (image, "look-and-feel-gallery.png");

    const juce::Colour backdrop (0xFF5A6470);
    // The button's face: translucent black over the backdrop, square to its corner.
    const auto face = pixel (image, 21, 61);
    // Alpha 140 of black leaves 115 / 255 of the backdrop, so its red of 90 drops to about 41.
    const auto expectedFace = backdrop.overlaidWith (juce::Colour (0x8C000000));
    EXPECT_LE (ZTUiTest::channelDistance (face, expectedFace), 2) << face.toDisplayString (true);
    // Its caption in white.
    int brightest = 0;
    for (int y = 65; y < 95; ++y)
        for (int x = 40; x < 120; ++x)
            brightest = juce::jmax (brightest, (int) pixel (image, x, y).getRed());
    EXPECT_GT (brightest, 240);
    // The disabled button's face is fainter than the enabled one's.
    const auto disabledFace = pixel (image, 151, 61);
    // The disabled face has an alpha of only 28, which leaves red at about 80, clearly more than
    // 41 + 30 = 71.
    EXPECT_GT (disabledFace.getRed(), face.getRed() + 30);
    // The knob's value arc in grey, ending at 0.7 of its sweep.
    const auto sweepEnd = 1.2f * juce::MathConstants<float>::pi + 0.7f * 1.6f * juce::MathConstants<float>::pi;
    // The knob is 120 wide, so its arc has radius 60 - 10 = 50, and half the line width of 8
    // brings the sample to 46. The sweep starts at 1.2 pi and spans 1.6 pi, so 0.7 ends it at 2.32
    // pi.
    const auto arcPoint = onArc ({ 80.0f, 230.0f }, 50.0f - 4.0f, sweepEnd - 0.2f);
    EXPECT_LE (ZTUiTest::channelDistance (pixel (image, arcPoint.x, arcPoint.y), juce::Colour (0xFF808080)), 3);
    const auto pastEnd = onArc ({ 80.0f, 230.0f }, 50.0f - 4.0f, sweepEnd + 0.2f);
    EXPECT_LE (ZTUiTest::channelDistance (pixel (image, pastEnd.x, pastEnd.y), juce::Colour (0xFF303030)), 3);
    // The tooltip's light box.
    EXPECT_EQ (pixel (image, 365, 365).getARGB(), 0xFFE3E3E3u);
}

TEST_F (LookAndFeelTest, GalleryInARealWindow)
{
    // Makes this look and feel the default as well, so that the window around the gallery uses it
    // too. The inner block makes sure window and gallery are gone before the default is taken
    // back.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        Gallery gallery (lookAndFeel);
        ZTUiTest::DesktopWindow window (gallery, { 0, 0 });
        gallery.repaint();
        ZTUiTest::DesktopWindow::pump (300);

        // The numeric field in the window follows a drag through the window like a user's.
        const auto numberCentre = gallery.number.getBounds().getCentre().toFloat()
                                  + juce::Point<float> (0.0f, 12.0f);
        // Dragging down by 30 must lower the value from its starting 100. Only the direction is
        // checked, not the amount.
        window.drag (numberCentre, numberCentre + juce::Point<float> (0.0f, 30.0f));
        EXPECT_LT (gallery.number.getValue(), 100.0);
        ZTUiTest::DesktopWindow::pump (300);

        // The screen is saved for a person to look at. Its pixels are not compared: other test
        // programs running at the same time may put their windows over this one.
        const auto screen = ZTUiTest::saveScreen ("look-and-feel-window.png");
        ASSERT_TRUE (screen.isValid());
        EXPECT_GE (screen.getWidth(), gallery.getWidth());
        EXPECT_TRUE (gallery.isShowing());
    }
    // The look and feel belongs to the fixture and ends with this test, so the process goes back
    // to the built-in default for the tests that follow.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
