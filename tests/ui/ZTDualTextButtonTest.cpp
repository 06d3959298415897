// The two-line button: the bold line above, the regular below, half alpha while disabled.
#include "ZTControlTestSupport.h"

#include "ui/ZTDualTextButton.h"

TEST (ZTDualTextButton, DrawsTwoLinesInTheirBandsAndFadesWhenDisabled)
{
    ZTControlTest::ProgramLookAndFeel lookAndFeel;
    ZTDualTextButton button;
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    button.setFirstText ("Normalize");
    button.setSecondText ("to 0 dB");
    button.setSize (160, 40);
    // Halving the height does not halve the font: 40 gives 16, but 20 still gives 12.
    EXPECT_FLOAT_EQ (ZTDualTextButton::fontHeightFor (40), 16.0f);
    EXPECT_FLOAT_EQ (ZTDualTextButton::fontHeightFor (20), 12.0f);
    ZTUiTest::DesktopWindow window (button);
    ZTUiTest::DesktopWindow::pump ();

    const auto picture = ZTUiTest::snapshot (button);
    ZTUiTest::savePng (picture, "dual-text-button.png");
    // This point lies in the gap between the lines, below y 16 and above y 25, so it reads the
    // fill and not a letter.
    const auto background = picture.getPixelAt (80, 20);
    // With a font of 16, A is 10: the first line fills y 6..16, the second 25..35.
    const auto first =
        ZTUiTest::inkBounds (picture.getClippedImage ({2, 2, 156, 18}), background, 60).translated (2, 2);
    // Both crops leave out a rim of 2 pixels so that the button's edge is not taken for ink; the
    // translation puts the bounds back into button coordinates.
    const auto second =
        ZTUiTest::inkBounds (picture.getClippedImage ({2, 21, 156, 17}), background, 60).translated (2, 21);
    ASSERT_FALSE (first.isEmpty ());
    ASSERT_FALSE (second.isEmpty ());
    // Each limit allows one pixel beyond the computed bands for soft edges: 6..16 becomes 5..17
    // and 25..35 becomes 24..36.
    EXPECT_GE (first.getY (), 5);
    EXPECT_LE (first.getBottom (), 17);
    EXPECT_GE (second.getY (), 24);
    EXPECT_LE (second.getBottom (), 36);
    EXPECT_NEAR (first.getCentreX (), 80, 3);
    EXPECT_NEAR (second.getCentreX (), 80, 3);
    EXPECT_GT (first.getWidth (), second.getWidth ()) << "the bold line is the longer text";

    const auto brightest = [] (const juce::Image& image)
    {
        int best = 0;
        for (int y = 0; y < image.getHeight (); ++y)
            for (int x = 0; x < image.getWidth (); ++x)
                best = juce::jmax (best, (int)image.getPixelAt (x, y).getRed ());
        return best;
    };
    button.setEnabled (false);
    const auto faded = ZTUiTest::snapshot (button);
    ZTUiTest::savePng (faded, "dual-text-button-disabled.png");
    EXPECT_GT (brightest (picture), 230);
    // Red 255 at half alpha over black comes to about 128, a drop well beyond the 60 asked for.
    EXPECT_LT (brightest (faded), brightest (picture) - 60) << "half alpha while disabled";
}
