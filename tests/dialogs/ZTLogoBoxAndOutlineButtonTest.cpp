/*
 * Checks three pieces of drawing by their pixels: the dimmed box with the logo, the logo image
 * itself and the outlined button. The two components are given a size, rendered to an image
 * without a window, and sampled at chosen points or by the bounds of their ink. Some renders are
 * also saved as PNG files, which no check reads back.
 */
#include "ui/ZTUiTestSupport.h"

#include "dialogs/ZTLogoBox.h"
#include "dialogs/ZTOutlineButton.h"
#include "ui/ZTLogo.h"
#include "ui/ZTLookAndFeel.h"

#include <gtest/gtest.h>

TEST (ZTLogoBox, DimmedSquareWithTheLogoInItsMiddle)
{
    struct Case
    {
        int width, height;
    };
    // From roomy down to nothing: 57 x 40 has an odd width, 26 x 25 is exactly the logo's box, 10
    // x 10 is smaller than it, and 0 x 0 only has to draw without trouble.
    const Case cases[] = { { 100, 80 }, { 57, 40 }, { 26, 25 }, { 10, 10 }, { 0, 0 } };
    for (const auto& c : cases)
    {
        ZTLogoBox box;
        box.setSize (c.width, c.height);
        const auto image = ZTUiTest::snapshot (box);
        if (c.width == 0)
        {
            EXPECT_TRUE (image.isValid());
            continue;
        }
        // At 26 wide or less the logo's box reaches the corner, so only wider cases can expect the
        // bare dimming there.
        if (c.width > 26)
        {
            EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0x8C000000u) << c.width;
        }

        // The logo is white, fitted into 26 x 25 at the middle, never spilling past that box.
        const auto logo = ZTUiTest::inkBounds (image, juce::Colour (0x8C000000), 60);
        // In a box smaller than the logo area, the part outside the component cannot show, so the
        // area is cut to the bounds first.
        const auto area = box.getLogoArea().getIntersection (box.getLocalBounds());
        ASSERT_FALSE (logo.isEmpty()) << c.width;
        EXPECT_TRUE (area.expanded (1).contains (logo)) << c.width << ": " << logo.toString();
        if (c.width >= 26 && c.height >= 25)
        {
            EXPECT_NEAR (logo.getCentreX(), c.width / 2, 2);
            EXPECT_NEAR (logo.getCentreY(), c.height / 2, 2);
            // The 60 x 57 logo fitted into 26 x 25 is scaled by 26 / 60, which gives about 26 x
            // 24.7; 22 leaves room for faint edges below the ink threshold.
            EXPECT_GE (logo.getWidth(), 22);
        }
    }

    ZTLogoBox big;
    big.setSize (120, 120);
    ZTUiTest::savePng (ZTUiTest::snapshot (big), "logo-box.png");
    ZTUiTest::savePng (ZTLogo::getImage(), "logo.png");
}

TEST (ZTLogo, WhiteOnTransparencyAtItsOwnSizeAndCachedOnce)
{
    const auto logo = ZTLogo::getImage();
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 60);
    EXPECT_EQ (logo.getHeight(), 57);
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0);
    const auto ink = ZTUiTest::inkBounds (logo, juce::Colours::transparentBlack, 128);
    EXPECT_GE (ink.getWidth(), 55);
    EXPECT_GE (ink.getHeight(), 52);
    const auto centre = logo.getPixelAt (30, 16 + 2); // the top bar of the letter
    EXPECT_EQ (centre.getAlpha(), 255);
    EXPECT_EQ (centre.getRed(), 255);
    // Equal pixel data pointers mean that both calls share one image, where equal pixels alone
    // would also pass for a second decode.
    EXPECT_EQ (ZTLogo::getImage().getPixelData(), logo.getPixelData()) << "taken from the cache";
}

TEST (ZTOutlineButton, ThinOutlineOverAPlainButtonFace)
{
    // Declared before the loop so that it outlives the buttons pointing at it.
    ZTLookAndFeel lookAndFeel;
    struct Case
    {
        const char* name;
        bool setOutline;
        bool toggled;
        juce::Colour expectedOutline;
        juce::Colour expectedFaceOver; // the face's colour as drawn
    };
    const auto onColour = juce::Colour (0xFF2060A0);
    const Case cases[] = {
        { "never set", false, false, juce::Colours::black, juce::Colour (0x8C000000) },
        { "red", true, false, juce::Colours::red, juce::Colour (0x8C000000) },
        { "toggled on", true, true, juce::Colours::red, onColour },
    };
    for (const auto& c : cases)
    {
        ZTOutlineButton button ("SORT");
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (100, 30);
        button.setColour (juce::TextButton::buttonOnColourId, onColour);
        if (c.setOutline)
            button.setColour (ZTOutlineButton::outlineColourId, juce::Colours::red);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        const auto image = ZTUiTest::snapshot (button);
        // The top left corner, the last column and the last row of a 100 x 30 button, so an
        // outline one pixel short on the right or bottom fails.
        for (auto point : { juce::Point<int> (0, 0), juce::Point<int> (99, 15), juce::Point<int> (50, 29) })
            EXPECT_LE (ZTUiTest::channelDistance (image.getPixelAt (point.x, point.y), c.expectedOutline), 2)
                << c.name << " at " << point.toString();
        const auto face = image.getPixelAt (4, 4);
        // The face is expected at 0.9 of its saturation. Black has none to lose, so the factor
        // changes only the blue of the toggled case.
        EXPECT_LE (ZTUiTest::channelDistance (face, c.expectedFaceOver.withMultipliedSaturation (0.9f)), 3)
            << c.name << ": " << face.toDisplayString (true);
        if (juce::String (c.name) == "red")
            ZTUiTest::savePng (image, "outline-button.png");
        button.setLookAndFeel (nullptr);
    }
}
