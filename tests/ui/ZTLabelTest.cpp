/*
 * Checks how the label picks its shared typeface, fits its font height, turns its text and fades
 * when disabled, mostly by drawing it into an image and measuring the pixels. The tests build an
 * InkLabel, white on opaque black without a visible outline, take a snapshot and compare ink
 * bounds, ink counts or single pixels. Faces are compared by address, because the labels are meant
 * to share those of one holder. The last two tests delete that holder, directly or through a
 * processor's destruction, so others must fetch it anew and not keep a pointer to it across tests.
 */
#include "ZTUiTestSupport.h"

#include "ui/ZTLabel.h"
#include "processor/ZTAudioProcessor.h"
#include "support/ZTScopedTemporaryHome.h"
#include "ui/ZTSharedTypefaces.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour background (0xFF000000);
const juce::Colour ink (0xFFFFFFFF);

/** A label drawing white text on opaque black, so ink is easy to find. */
struct InkLabel : public ZTLabel
{
    InkLabel (const juce::String& text, int width, int height) : ZTLabel ("label", text)
    {
        setColour (juce::Label::backgroundColourId, background);
        setColour (juce::Label::textColourId, ink);
        // A visible outline would count as ink and stretch the measured bounds to the whole label;
        // the one test that needs an outline sets its own colour.
        setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        setSize (width, height);
    }
};

// Returns the address so that two fonts can be checked for sharing one face object, which equal
// names would not prove. The pointer owns nothing: a font or the holder has to keep the face alive
// while it is used.
const juce::Typeface* typefaceOf (const juce::Font& font)
{
    return font.getTypefacePtr().get();
}
} // namespace

TEST (ZTLabel, StylePicksTheSharedFace)
{
    auto* holder = ZTSharedTypefaces::getInstance();
    ASSERT_NE (holder, nullptr);
    // The family name is the same for the regular and the bold face, so the cases below tell faces
    // apart by address and style name.
    EXPECT_EQ (holder->getRegularTypeface()->getName(), "Work Sans");
    EXPECT_EQ (holder->getBoldTypeface()->getName(), "Work Sans");

    struct Case
    {
        int style;
        const juce::Typeface* expected;
        const char* faceName;
    };
    // Here -99 marks a label whose setStyle() is never called, and 7 is a style without a face of
    // its own; both end at the regular face.
    const Case cases[] = { { -99, holder->getRegularTypeface().get(), "Regular" },
                           { 0, holder->getRegularTypeface().get(), "Regular" },
                           { 1, holder->getLightTypeface().get(), "Light" },
                           { 2, holder->getBoldTypeface().get(), "Bold" },
                           { 7, holder->getRegularTypeface().get(), "Regular" } };

    for (const auto& c : cases)
    {
        InkLabel label ("Hamburgefonstiv", 300, 40);
        if (c.style != -99)
            label.setStyle (c.style);
        EXPECT_EQ (typefaceOf (label.getFont()), c.expected) << "style " << c.style;
        EXPECT_EQ (label.getFont().getTypefacePtr()->getStyle(), c.faceName) << "style " << c.style;
        EXPECT_FALSE (label.getFont().isUnderlined());
    }

    // The faces differ on the page too: the same text covers more pixels the heavier the face.
    std::map<int, int> inkByStyle;
    // Runs from light over regular to bold. The font height is fixed at 30, so the weight of the
    // face is all that changes the ink count.
    for (int style : { 1, 0, 2 })
    {
        InkLabel label ("Hamburgefonstiv", 300, 40);
        label.setStyle (style);
        label.setFontHeightOverride (30.0f);
        inkByStyle[style] = ZTUiTest::inkPixelCount (ZTUiTest::snapshot (label), background);
    }
    EXPECT_LT (inkByStyle[1], inkByStyle[0]);
    EXPECT_LT (inkByStyle[0], inkByStyle[2]);
}

TEST (ZTLabel, FontHeightFollowsTheLabelHeightUnderItsCap)
{
    struct Case
    {
        int labelHeight;
        float fontHeightCap;
        float overrideHeight;
        float expected;
    };
    // An override of -1 means none; the height is then 0.6 x the label height, held between 0.1
    // and the cap. For a label of 100 that is 60, cut to the cap of 40.
    const Case cases[] = {
        { 30, 16.0f, -1.0f, 16.0f },      // 18 would pass the cap
        { 20, 16.0f, -1.0f, 12.0f },      // 0.6 x height
        { 10, 16.0f, -1.0f, 6.0f },       //
        { 100, 40.0f, -1.0f, 40.0f },     // a raised cap
        { 0, 16.0f, -1.0f, 0.1f },        // a zero-high label still has a font
        { 30, 16.0f, 0.05f, 0.1f },       // fixed heights are clamped
        { 30, 16.0f, 20000.0f, 10000.0f }, //
        { 30, 16.0f, 22.0f, 22.0f },      // and win over the fit
    };

    for (const auto& c : cases)
    {
        // No case is 50 high, so the setSize() below is a real change of height and triggers the
        // fit with the cap and override already in place.
        InkLabel label ("Text", 200, 50);
        label.setFontHeight (c.fontHeightCap);
        label.setFontHeightOverride (c.overrideHeight);
        label.setSize (200, c.labelHeight);
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), c.expected)
            << "label height " << c.labelHeight << ", override " << c.overrideHeight;
        EXPECT_EQ (typefaceOf (label.getFont()), ZTSharedTypefaces::getInstance()->getRegularTypeface().get());
    }
}

TEST (ZTLabel, RefitsOnlyWhenItsHeightChanges)
{
    InkLabel label ("Text", 200, 10);
    ASSERT_FLOAT_EQ (label.getFont().getHeight(), 6.0f);

    // 9 is a height the fit would not choose for a label of 10, which gives 6, so any refit would
    // be noticed.
    label.setFont (label.getFont().withHeight (9.0f));
    label.setSize (300, 10);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 9.0f) << "a width change refits nothing";

    // The new height brings the fit back, and 0.6 x 20 = 12 replaces the 9 set by hand.
    label.setSize (300, 20);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 12.0f);

    label.setFontHeightOverride (5.0f);
    // The fit would give 0.6 x 25 = 15 here, so a result of 5 shows that the fixed height wins.
    label.setSize (300, 25);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 5.0f) << "no fit while a fixed height is set";

    label.setFontHeightOverride (-1.0f);
    // The height changes once more after the override is lifted, so the check does not depend on
    // whether lifting it refits by itself: 0.6 x 26 = 15.6.
    label.setSize (300, 26);
    EXPECT_NEAR (label.getFont().getHeight(), 15.6f, 1.0e-4f);
}

TEST (ZTLabel, DrawnTextMatchesTheFaceMetrics)
{
    const juce::String text ("Hamburgefonstiv");
    InkLabel label (text, 400, 50);
    // With no border and left justification the ink starts at the label's left edge, which the
    // check on getX() relies on.
    label.setBorderSize (juce::BorderSize<int> (0));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setFontHeightOverride (30.0f);

    const auto image = ZTUiTest::snapshot (label);
    const auto drawn = ZTUiTest::inkBounds (image, background);
    ZTUiTest::savePng (image, "label-horizontal.png");

    const auto font = label.getFont();
    const auto advance = font.getStringWidthFloat (text);
    // The ink spans the advance width less the side bearings of the first and last letters.
    EXPECT_NEAR ((float) drawn.getWidth(), advance, 6.0f);
    // The extra pixel leaves room for soft edges; text drawn wider than its advance would mean
    // that the label stretched it.
    EXPECT_LT ((float) drawn.getWidth(), advance + 1.0f);
    EXPECT_LE (drawn.getX(), 4);
    // "H" and "b" reach the cap and ascender height, "g" the descender: together about the font
    // height, and centred in the label.
    EXPECT_NEAR ((float) drawn.getHeight(), font.getHeight() * 0.9f, font.getHeight() * 0.15f);
    // The middle of a label 50 high is 25. The tolerance is needed because ascenders and the
    // descender reach unequally far from the middle of the line.
    EXPECT_NEAR ((float) drawn.getCentreY(), 25.0f, 4.0f);
}

TEST (ZTLabel, TurnedTextReadsAlongTheLongSide)
{
    // Without a border the turned layout box equals the horizontal one, so a turned label is the
    // horizontal picture turned by a quarter: reading upwards, pixel (x, y) of the horizontal
    // picture lands on (y, 199 - x); reading downwards on (39 - y, x).
    const juce::String text ("Lift-off");
    InkLabel flat (text, 200, 40);
    flat.setBorderSize (juce::BorderSize<int> (0));
    flat.setJustificationType (juce::Justification::centredLeft);
    const auto flatImage = ZTUiTest::snapshot (flat);

    struct Case
    {
        int orientation;
        const char* file;
        std::function<juce::Point<int> (int x, int y)> landing;
    };
    // For example, pixel (0, 20) of the flat picture lands on (20, 199) when reading upwards and
    // on (19, 0) when reading downwards.
    const Case cases[] = {
        { ZTLabel::verticalUp, "label-vertical-up.png", [] (int x, int y) { return juce::Point<int> (y, 199 - x); } },
        { ZTLabel::verticalDown, "label-vertical-down.png", [] (int x, int y) { return juce::Point<int> (39 - y, x); } },
    };

    for (const auto& c : cases)
    {
        InkLabel turned (text, 40, 200);
        turned.setBorderSize (juce::BorderSize<int> (0));
        turned.setJustificationType (juce::Justification::centredLeft);
        turned.setOrientation (c.orientation);
        const auto image = ZTUiTest::snapshot (turned);
        ZTUiTest::savePng (image, c.file);

        const auto flatInk = ZTUiTest::inkBounds (flatImage, background);
        const auto turnedInk = ZTUiTest::inkBounds (image, background);
        // Shows that the text really is turned, since text laid out across the 40 pixel side would
        // not be three times as high as wide.
        EXPECT_GT (turnedInk.getHeight(), 3 * turnedInk.getWidth()) << c.file;
        EXPECT_NEAR (turnedInk.getHeight(), flatInk.getWidth(), 2) << c.file;
        EXPECT_NEAR (turnedInk.getWidth(), flatInk.getHeight(), 2) << c.file;

        int compared = 0, matching = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x)
            {
                const auto flatPixel = flatImage.getPixelAt (x, y);
                const auto at = c.landing (x, y);
                // Most of the flat picture is background, and counting it would let a blank turned
                // picture pass as a match.
                if (ZTUiTest::channelDistance (flatPixel, background) <= 40)
                    continue;
                ++compared;
                matching += ZTUiTest::channelDistance (image.getPixelAt (at.x, at.y), flatPixel) <= 64 ? 1 : 0;
            }
        // Guards the ratio below, which would say little if hardly any ink had been compared.
        ASSERT_GT (compared, 100);
        // More than nine tenths have to match, e.g. at least 181 of 200. The rest is left to
        // letter edges, which are smoothed differently once turned.
        EXPECT_GT (matching, compared * 9 / 10) << c.file << ": " << matching << " of " << compared;
    }

    // Reading upwards the text starts at the bottom; reading downwards at the top.
    InkLabel up (text, 40, 200), down (text, 40, 200);
    for (auto* label : { &up, &down })
    {
        label->setBorderSize (juce::BorderSize<int> (0));
        label->setJustificationType (juce::Justification::centredLeft);
    }
    up.setOrientation (ZTLabel::verticalUp);
    down.setOrientation (ZTLabel::verticalDown);
    EXPECT_GT (ZTUiTest::inkBounds (ZTUiTest::snapshot (up), background).getBottom(), 190);
    EXPECT_LT (ZTUiTest::inkBounds (ZTUiTest::snapshot (down), background).getY(), 10);

    // An orientation outside the three known ones draws no text at all, unlike an unknown style,
    // which falls back to the regular face.
    InkLabel unknown (text, 200, 40);
    unknown.setOrientation (5);
    EXPECT_TRUE (ZTUiTest::inkBounds (ZTUiTest::snapshot (unknown), background).isEmpty());
}

TEST (ZTLabel, OrientationNamesOfPresetElements)
{
    // The match is exact and case sensitive: "Vertical" and the empty text fall back to
    // horizontal, while "vertical" is another name for "vertical_up".
    const std::pair<const char*, int> cases[] = { { "horizontal", 0 }, { "vertical", 1 }, { "vertical_up", 1 },
                                                  { "vertical_down", 2 }, { "Vertical", 0 }, { "", 0 } };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (ZTLabel::orientationFromText (text), expected) << text;
}

TEST (ZTLabel, DisabledTextAndOutlineAtHalfAlpha)
{
    // The label is disabled through its parent, since a JUCE component counts as enabled only
    // while its parents are too.
    juce::Component parent;
    parent.setSize (200, 40);
    InkLabel label ("Ink", 200, 40);
    label.setColour (juce::Label::outlineColourId, juce::Colours::white);
    label.setFontHeightOverride (30.0f);
    parent.addAndMakeVisible (label);

    // Returns the brightest red value of the text and the red value of the outline. The loops stay
    // 3 pixels inside the edge so that the white outline is not taken for text; (0, 20) lies on
    // the outline's left side.
    const auto brightest = [&label]
    {
        const auto image = ZTUiTest::snapshot (label);
        int most = 0;
        for (int y = 3; y < 37; ++y)
            for (int x = 3; x < 197; ++x)
                most = juce::jmax (most, (int) image.getPixelAt (x, y).getRed());
        return std::make_pair (most, (int) image.getPixelAt (0, 20).getRed());
    };

    EXPECT_EQ (brightest(), std::make_pair (255, 255));
    parent.setEnabled (false);
    const auto [text, outline] = brightest();
    // White at half alpha over black is 255 / 2, about 128.
    EXPECT_NEAR (text, 128, 2);
    EXPECT_NEAR (outline, 128, 2);
}

TEST (ZTLabel, BadSizesAndTextsDrawWithoutFault)
{
    struct Case
    {
        int width, height;
        int textLength;
    };
    // Covers sides of zero, empty text, and text far too long for a normal, a huge and a tiny
    // label.
    const Case cases[] = { { 0, 0, 10 }, { 0, 30, 10 }, { 200, 0, 10 }, { 20000, 30, 10000 },
                           { 200, 30, 0 }, { 200, 30, 10000 }, { 3, 3, 10000 } };

    for (const auto& c : cases)
    {
        InkLabel label (juce::String::repeatedString ("W", c.textLength), c.width, c.height);
        for (int orientation : { 0, 1, 2 })
        {
            label.setOrientation (orientation);
            const auto image = ZTUiTest::snapshot (label);
            EXPECT_TRUE (image.isValid());
        }
        if (c.textLength == 10000 && c.width == 20000)
        {
            // A very long text squeezes onto the line rather than vanishing.
            label.setOrientation (0);
            // 10000 letters in 20000 pixels leave 2 pixels for each, far less than a W needs. The
            // ink still has to cover more than half the width.
            EXPECT_GT (ZTUiTest::inkBounds (ZTUiTest::snapshot (label), background).getWidth(), 10000);
        }
    }
}

TEST (ZTLabel, SharedFacesComeBackAfterTheHolderIsDeleted)
{
    InkLabel before ("Before", 200, 40);
    // Deletes the holder while a label is using one of its faces. Typefaces are reference counted,
    // so the label's font keeps its own face alive.
    ZTSharedTypefaces::deleteInstance();

    // The label built before keeps its face and still draws.
    EXPECT_EQ (before.getFont().getTypefacePtr()->getName(), "Work Sans");
    EXPECT_GT (ZTUiTest::inkPixelCount (ZTUiTest::snapshot (before), background), 50);

    InkLabel after ("After", 200, 40);
    // Fetched again because a pointer taken before the deletion would dangle; the label built
    // after it has to share the new holder's face.
    auto* holder = ZTSharedTypefaces::getInstance();
    ASSERT_NE (holder, nullptr);
    EXPECT_EQ (typefaceOf (after.getFont()), holder->getRegularTypeface().get());
    EXPECT_GT (ZTUiTest::inkPixelCount (ZTUiTest::snapshot (after), background), 50);
}

TEST (ZTLabel, AProcessorsDestructionLetsTheSharedFacesGo)
{
    const ZTScopedTemporaryHome home;
    InkLabel before ("Before", 200, 40);
    // This copy holds a reference to the old face. Without one its memory could be reused for the
    // new face, and the comparison of addresses below could fail by chance.
    const auto oldRegular = ZTSharedTypefaces::getInstance()->getRegularTypeface();
    {
        // Built only to be destroyed at the end of this block, which is what releases the shared
        // holder.
        ZTAudioProcessor processor;
    }
    // The holder was made again: its faces are new, and the label built before still draws.
    EXPECT_NE (ZTSharedTypefaces::getInstance()->getRegularTypeface().get(), oldRegular.get());
    // The label still points at the old face: new faces reach only the fonts made after the holder
    // is.
    EXPECT_EQ (typefaceOf (before.getFont()), oldRegular.get());
    EXPECT_GT (ZTUiTest::inkPixelCount (ZTUiTest::snapshot (before), background), 50);
}
