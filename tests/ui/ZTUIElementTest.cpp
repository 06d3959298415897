// What every preset control shares: building from an element, the bounding-box fill, images found
// relative to the preset and decoded once, and bad elements that build a fallback, never a crash.
#include "ZTControlTestSupport.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTLog.h"
#include "ui/ZTLabeledKnob.h"
#include "ui/ZTImageUIElement.h"
#include "ui/ZTUIElementFactory.h"

#include <sys/stat.h>

namespace id = ZTIdentifiers;
using namespace ZTControlTest;

namespace
{
// Adds nothing to the shared Fixture; it gives these tests a suite name of their own, and each
// test starts with a fresh fixture object.
struct ControlFixture : public Fixture
{
};
} // namespace

TEST_F (ControlFixture, EveryTagBuildsItsKindAndUnknownTagsBuildNothing)
{
    struct Case
    {
        const char* tag;
        bool builds;
    };
    // Tags are matched by exact case: "button" builds and "Button" does not. The knob answers to
    // more than one spelling, but not to "LabeledKnob".
    const Case cases[] = { { "labeled-knob", true }, { "labeledKnob", true },    { "control", true },
                           { "button", true },       { "label", true },          { "image", true },
                           { "rectangle", true },    { "line", true },           { "menu", true },
                           { "xyPad", true },        { "multiFrameImage", true }, { "Button", false },
                           { "knob", false },        { "LabeledKnob", false },   { "slider", false } };
    for (const auto& c : cases)
    {
        auto tree = juce::ValueTree (c.tag).setProperty (id::width, 50, nullptr).setProperty (id::height, 40, nullptr);
        auto control = createControl (tree);
        EXPECT_EQ (control != nullptr, c.builds) << c.tag;
        // Index 0 must hold the line for the tag just tried, although earlier unknown tags were
        // logged too, so the log has to be read before the next control is created.
        if (! c.builds)
            EXPECT_TRUE (ZTLog::getInstance()->getLines()[0].contains (juce::String ("no control named ") + c.tag))
                << c.tag << " is left out with a log line";
        if (control != nullptr)
        {
            // ValueTree equality asks whether both handles refer to the same underlying node, so a
            // control holding an identical copy of the element would fail here.
            EXPECT_EQ (control->getValueTree(), tree) << c.tag << " shares the preset's element";
            EXPECT_TRUE (ZTUiTest::snapshot (*control).isValid()) << c.tag;
        }
    }
}

TEST_F (ControlFixture, BoundingBoxesFillEveryKindInHalfTransparentRed)
{
    const char* const tags[] = { "labeledKnob", "button", "label", "image", "rectangle", "line", "menu", "xyPad",
                                 "multiFrameImage" };
    for (auto* tag : tags)
    {
        // One attribute set serves all the tags: x2 and y2 give the line its extent, and the
        // transparent colours and zero thickness keep a control's own drawing away from the box
        // colour.
        auto tree = element (juce::String ("<") + tag + " x='0' y='0' width='60' height='60' x2='60' y2='60' "
                                                        "color='#00000000' lineThickness='0' bgColor='00000000' "
                                                        "outlineColor='00000000' markerOutlineColor='0' style='none'/>");
        auto control = createControl (tree);
        ASSERT_NE (control, nullptr) << tag;
        // The menu's box covers the whole control; the fill lies beneath it.
        if (tree.hasType (id::menu))
            control->getChildComponent (0)->setVisible (false);
        // The flag is flipped on a control that is already built, so it has to be consulted when
        // painting, not just at construction.
        showBoxes = false;
        const auto off = ZTUiTest::snapshot (*control).getPixelAt (58, 30);
        showBoxes = true;
        const auto on = ZTUiTest::snapshot (*control).getPixelAt (58, 30);
        // The small tolerance allows for rounding in blending. The second check shows that the
        // colour comes from the flag, since the same pixel must look clearly different with boxes
        // off.
        EXPECT_LE (ZTUiTest::channelDistance (on, ZTUIElement::boundingBoxColour()), 2) << tag;
        EXPECT_GT (ZTUiTest::channelDistance (on, off), 100) << tag;
    }
}

TEST_F (ControlFixture, ImagesComeFromThePresetFolderThenTheSampleFolderAndAreDecodedOnce)
{
    writePng (folders.presetFolder.getChildFile ("art/red.png"), 20, 20, juce::Colours::red);
    writePng (folders.sampleFolder.getChildFile ("art/blue.png"), 20, 20, juce::Colours::blue);
    // The same relative path exists in both folders with different colours, so reading green shows
    // that the preset folder wins and yellow would show the sample folder did.
    writePng (folders.presetFolder.getChildFile ("art/both.png"), 20, 20, juce::Colours::green);
    writePng (folders.sampleFolder.getChildFile ("art/both.png"), 20, 20, juce::Colours::yellow);

    struct Case
    {
        const char* path;
        juce::Colour expected;
        bool found;
    };
    // Backslashes count as separators. The last three paths, a missing file, a folder and an empty
    // path, must give an invalid image.
    const Case cases[] = { { "art/red.png", juce::Colours::red, true },
                           { "art\\red.png", juce::Colours::red, true },
                           { "art/blue.png", juce::Colours::blue, true },
                           { "art/both.png", juce::Colours::green, true },
                           { "art/none.png", {}, false },
                           { "art", {}, false },
                           { "", {}, false } };
    for (const auto& c : cases)
    {
        const auto image = ZTUIElement::loadImageRelativeToPreset (&folders, c.path);
        EXPECT_EQ (image.isValid(), c.found) << c.path;
        if (c.found)
            EXPECT_EQ (image.getPixelAt (5, 5), c.expected) << c.path;
    }

    // Two controls showing one file share one decoded image.
    ZTImageUIElement first (&folders, &showBoxes), second (&folders, &showBoxes);
    // The two elements spell the path differently, so sharing has to depend on the file reached
    // and not on the text of the attribute.
    first.buildFromElement (element ("<image path='art/red.png'/>"));
    second.buildFromElement (element ("<image path='art\\red.png'/>"));
    // Needed before the comparison below: two invalid images both have null pixel data and would
    // pass as shared.
    ASSERT_TRUE (first.getImage().isValid());
    // Compares the addresses of the pixel data, not the pixels, so two separate decodes of the
    // same file would fail.
    EXPECT_EQ (first.getImage().getPixelData(), second.getImage().getPixelData());
}

TEST_F (ControlFixture, BadImagesAreLeftOutAndTheControlStillDraws)
{
    // At four bytes a pixel, 30000 x 30000 would take 3.6 GB, so the size has to be refused before
    // memory is set aside for the pixels.
    writePngHeaderOnly (folders.presetFolder.getChildFile ("huge.png"), 30000, 30000);
    writePngHeaderOnly (folders.presetFolder.getChildFile ("empty.png"), 0, 0);
    writePngHeaderOnly (folders.presetFolder.getChildFile ("thin.png"), 0, 20);
    writePngHeaderOnly (folders.presetFolder.getChildFile ("cut.png"), 10, 10);
    folders.presetFolder.getChildFile ("text.png").replaceWithText ("not a picture");
    folders.presetFolder.getChildFile ("zero.png").create();
    folders.presetFolder.getChildFile ("folder.png").createDirectory();
    const auto unreadable = writePng (folders.presetFolder.getChildFile ("locked.png"), 4, 4, juce::Colours::red);
    unreadable.setReadOnly (true);
    ::chmod (unreadable.getFullPathName().toRawUTF8(), 0);

    // Files that are no pictures to read: a device and a pipe never end, and paths that leave the
    // preset's folders are not followed, even to a good picture.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folders.presetFolder.getChildFile ("device.png"), false));
    // Opening a pipe for reading blocks until someone opens it for writing, and nobody does here,
    // so a loader that merely tried to open it would hang the test.
    ASSERT_EQ (::mkfifo (folders.presetFolder.getChildFile ("pipe.png").getFullPathName().toRawUTF8(), 0600), 0);
    // This picture decodes, so a refusal can only come from where it lies. It is asked for in
    // three ways below: with slashes, with backslashes and by its full path.
    const auto outside = writePng (folders.root.getChildFile ("outside.png"), 4, 4, juce::Colours::red);
    juce::File (ZT_IMAGE_FIXTURES).getChildFile ("c0-image-png-signature-crash.png")
        .copyFileTo (folders.presetFolder.getChildFile ("signature.png"));

    juce::StringArray paths { "huge.png", "empty.png", "thin.png", "cut.png", "text.png", "zero.png", "folder.png", "missing.png",
                              "device.png", "pipe.png", "signature.png", "/dev/zero", "../outside.png", "..\\outside.png",
                              outside.getFullPathName() };
    if (juce::FileInputStream (unreadable).failedToOpen()) // a superuser reads it all the same
        paths.add ("locked.png");
    EXPECT_FALSE (ZTUIElement::loadImageRelativeToPreset (&folders, "huge.png").isValid());
    EXPECT_TRUE (ZTLog::getInstance()->getLines()[0].contains ("30000 x 30000 pixels is too large"));
    for (const auto& path : paths)
    {
        EXPECT_FALSE (ZTUIElement::loadImageRelativeToPreset (&folders, path).isValid()) << path;
        for (auto* tag : { "image", "multiFrameImage" })
        {
            auto tree = element (juce::String ("<") + tag + " width='40' height='40' numFrames='4'/>");
            // The path is set on the tree rather than in the XML text, so it reaches the control
            // without passing through the parser.
            tree.setProperty (id::path, path, nullptr);
            showBoxes = true;
            auto control = createControl (tree);
            const auto picture = ZTUiTest::snapshot (*control);
            // With no picture to cover it, the box colour at the centre shows that the control was
            // built and still paints.
            EXPECT_LE (ZTUiTest::channelDistance (picture.getPixelAt (20, 20), ZTUIElement::boundingBoxColour()), 2)
                << tag << " " << path << " shows its box only";
            showBoxes = false;
            // Threshold 0 counts a pixel that differs in any channel by as little as 1, so the
            // control must leave the image wholly transparent.
            EXPECT_EQ (ZTUiTest::inkPixelCount (ZTUiTest::snapshot (*control), juce::Colours::transparentBlack, 0), 0)
                << tag << " " << path;
        }
    }
    ::chmod (unreadable.getFullPathName().toRawUTF8(), 0644);
}

TEST_F (ControlFixture, BadPositionsAndSizesBuildWithoutFault)
{
    // Covers negative, zero, not-a-number and out-of-range values. 1e12 is an ordinary double but
    // exceeds the largest int, 2147483647, and 1e300 does not even fit a float, so conversions
    // have to be limited before the cast. The last entry is two adjacent literals that join into
    // one string.
    const char* const attributes[] = { "x='-50' y='-20' width='-10' height='-5'",
                                       "x='nan' y='nan' width='nan' height='nan'",
                                       "x='1e300' y='-1e300' width='1e300' height='1e12'",
                                       "x='0' y='0' width='0' height='0'",
                                       "x1='nan' y1='1e300' x2='-1e300' y2='4' lineThickness='1e30'",
                                       "x1='0' y1='0' x2='0' y2='0' lineThickness='nan'",
                                       "width='50' height='50' markerDiameter='1e9' xValue='nan' yValue='1e300'",
                                       "width='50' height='50' opacity='nan' borderThickness='1e30' numFrames='-3' "
                                       "frameRate='1e9' currentFrame='-7' textSize='nan' value='nan'" };
    const char* const tags[] = { "labeledKnob", "button", "label", "image", "rectangle", "line", "menu", "xyPad",
                                 "multiFrameImage" };
    // Each of the 9 tags meets each of the 8 attribute sets, 72 controls in all, including
    // attributes that mean nothing to the tag.
    for (auto* tag : tags)
        for (auto* attributeText : attributes)
        {
            auto tree = element (juce::String ("<") + tag + " " + attributeText + "/>");
            auto control = createControl (tree);
            ASSERT_NE (control, nullptr) << tag;
            const auto bounds = ZTUIElementFactory::boundsFor (tree);
            EXPECT_GE (bounds.getWidth(), 0) << tag << " " << attributeText;
            EXPECT_GE (bounds.getHeight(), 0) << tag << " " << attributeText;
            // The cap keeps the picture small: snapshot allocates an image of the component's
            // size, so a width taken from 1e300 could otherwise demand a huge one. A size of 0 is
            // fine, as snapshot draws at least 1 x 1.
            control->setSize (juce::jmin (bounds.getWidth(), 400), juce::jmin (bounds.getHeight(), 400));
            EXPECT_TRUE (ZTUiTest::snapshot (*control).isValid()) << tag << " " << attributeText;
        }
}

TEST_F (ControlFixture, SendingTheCurrentValueWritesWhatTheControlLastRead)
{
    struct Case
    {
        const char* xml;
        juce::var treeValue; // given through the tree, so the control reads it
        juce::var overwritten; // then written behind the control's back
    };
    // In each row the built, read and overwritten values are chosen so that the one expected at
    // the end differs from the one in the tree just before sending. The knob starts at 0.5, reads
    // 0.25, is bypassed with 0.75 and must write 0.25 back.
    const Case cases[] = {
        { "<labeledKnob value='0.5' width='110' height='130'/>", 0.25, 0.75 },
        { "<button value='0' width='80' height='30'><state name='a'/><state name='b'/></button>", 1, 0 },
        { "<menu value='1' width='80' height='30'><option name='a'/><option name='b'/></menu>", 2, 1 },
    };
    for (const auto& c : cases)
    {
        auto tree = element (c.xml);
        auto control = createControl (tree);
        // Lets messages posted while building run out first, so they cannot arrive after the value
        // set below and disturb it.
        ZTUiTest::DesktopWindow::pump();
        tree.setProperty (id::value, c.treeValue, nullptr);
        // Excluding the control's own listener keeps it unaware of the new value. The cast must
        // succeed: with a null listener nobody is excluded, the control would read the overwritten
        // value and the final check would fail.
        tree.setPropertyExcludingListener (dynamic_cast<juce::ValueTree::Listener*> (control.get()), id::value,
                                           c.overwritten, nullptr);
        control->sendCurrentValue();
        // The write may reach the tree through a posted message, so the loop runs before the tree
        // is read.
        ZTUiTest::DesktopWindow::pump();
        // Compared as text, so a number and a string that print alike count as equal.
        EXPECT_EQ (tree[id::value].toString(), c.treeValue.toString()) << c.xml;
    }

    // A button that has read no value from the tree since it was built sends nothing.
    auto tree = element ("<button value='1'><state name='a'/><state name='b'/></button>");
    auto button = createControl (tree);
    // The button was built with 1 and is not told about this 0. If it sent its built value, the
    // tree would go back to 1.
    tree.setPropertyExcludingListener (dynamic_cast<juce::ValueTree::Listener*> (button.get()), id::value, 0, nullptr);
    button->sendCurrentValue();
    EXPECT_EQ ((int) tree[id::value], 0);
}

TEST_F (ControlFixture, TheLayoutScaleSizesALinearKnobsCaption)
{
    auto tree = element ("<labeledKnob style='linear_horizontal' textSize='10' width='200' height='60'/>");
    const auto control = createControl (tree);
    auto* knob = dynamic_cast<ZTLabeledKnob*> (control.get());
    ASSERT_NE (knob, nullptr);
    // The scale has to be set before resized(), which does the layout the checks below read.
    knob->setScale (2.0f);
    knob->resized();
    // A text size of 10 at scale 2 gives a caption 20 high across the full width. The slider
    // starts right below it, with 10 free at the left, right and bottom: 200 - 20 = 180 wide and
    // 60 - 20 - 10 = 30 high.
    EXPECT_EQ (knob->getCaption().getBounds(), juce::Rectangle<int> (0, 0, 200, 20));
    EXPECT_EQ (knob->getSlider().getBounds(), juce::Rectangle<int> (10, 20, 180, 30));
}
