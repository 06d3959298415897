// The header's preset name box in a real window: the file manager's name and favourite shown,
// the star toggling the favourite in the database, other clicks going to the screen.
#include "ZTPerformanceViewTestSupport.h"

#include "database/ZTDatabase.h"
#include "support/ZTScopedTemporaryHome.h"
#include "ui/ZTFilenameBox.h"

namespace
{
// Keeps the names of the clicked buttons in order, so a test can check which button reported and
// also that none did.
struct ClickRecorder : public juce::Button::Listener
{
    void buttonClicked (juce::Button* button) override { clicked.add (button->getName ()); }
    juce::StringArray clicked;
};

// Counts the pixels brighter than 0.6 in `area`, whose right and bottom edges are excluded; a 3 x
// 3 area gives 0 to 9.
int whitePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY (); y < area.getBottom (); ++y)
        for (int x = area.getX (); x < area.getRight (); ++x)
            count += image.getPixelAt (x, y).getBrightness () > 0.6f ? 1 : 0;
    return count;
}

// Each test starts with "Strings" loaded from a real file in a temporary home and with the
// recorder listening to a box of 400 x 50.
struct FilenameBox : public ::testing::Test
{
    void SetUp () override
    {
        const auto folder = home.getTemporaryFolder ().getChildFile ("preset");
        folder.createDirectory ();
        const auto file = folder.getChildFile ("Strings.ztpreset");
        file.replaceWithText ("<Zentaro/>");
        auto document = juce::parseXML ("<Zentaro/>");
        ASSERT_TRUE (processor.getFileManager ().loadStateFromXML (
            document, juce::URL (file), juce::URL (file), {}, "Strings", folder.getFullPathName (), 3));
        // The load goes on after the call returns and needs the message loop, so the preset's name
        // and id are read only once this wait has ended.
        ASSERT_TRUE (
            ZTRunMessageLoopUntil ([&] { return !processor.getFileManager ().isLoadInProgress (); }));
        box.setSize (400, 50);
        box.addButtonListener (&recorder);
        ZTUiTest::DesktopWindow::pump (); // values tell their listeners asynchronously
    }
    // The recorder is declared after the box and so destroyed before it; it has to be removed
    // while both still exist.
    void TearDown () override { box.removeButtonListener (&recorder); }

    // The icon bounds are relative to the name button while clicks are given in box coordinates,
    // so the button's x is added. With the button at x 30, an icon centred at x 50 is clicked at x
    // 80. No y is added because the button starts at the top of the box.
    juce::Point<float> starCentre ()
    {
        return box.getNameButton ().getIconBounds ().getCentre ().translated (
            (float)box.getNameButton ().getX (), 0.0f);
    }

    // The order of these members matters: the home is there before the processor is built and
    // outlasts it, and the processor outlives the box, which is given its file manager and
    // database.
    ZTScopedTemporaryHome home;
    ZTControlTest::ProgramLookAndFeel lookAndFeel;
    ZTAudioProcessor processor;
    ZTFilenameBox box{processor.getFileManager (), &processor.getDatabase ()};
    ClickRecorder recorder;
};
} // namespace

TEST_F (FilenameBox, TheStarTogglesTheFavouriteAndOtherClicksGoToTheScreen)
{
    ASSERT_GT (processor.getFileManager ().getCurrentPresetId (), 0)
        << "the loaded preset has a database row";
    // The name takes what the two slots of 30 leave: 400 - 30 - 30 = 340.
    EXPECT_EQ (box.getNameButton ().getBounds (), juce::Rectangle<int> (30, 0, 340, 50))
        << "hidden arrows keep their slots";
    EXPECT_EQ (box.getNameButton ().getButtonText (), "Strings");
    box.getShowFavouriteIconValue () = true;
    ZTUiTest::DesktopWindow window (box);
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_TRUE (box.getNameButton ().isEnabled ());

    const auto outline = ZTUiTest::snapshot (box);
    ZTUiTest::savePng (outline, "filename-box-not-favourite.png");
    const auto star = box.getNameButton ()
                          .getIconBounds ()
                          .translated ((float)box.getNameButton ().getX (), 0.0f)
                          .toNearestInt ();
    ASSERT_FALSE (star.isEmpty ());
    EXPECT_LT (star.getRight (), 200 - 20) << "the star sits left of the centred name";

    window.click (starCentre ());
    ZTUiTest::DesktopWindow::pump ();
    const auto presetId = processor.getFileManager ().getCurrentPresetId ();
    EXPECT_TRUE (processor.getDatabase ().getPresetById (presetId).isFavorite);
    EXPECT_TRUE (box.getNameButton ().isFavourite ());
    const auto filled = ZTUiTest::snapshot (box);
    ZTUiTest::savePng (filled, "filename-box-favourite.png");
    // The middle 3 x 3 pixels are hollow in an outlined star and covered in a filled one, so they
    // tell the two apart whatever the colour of the outline.
    EXPECT_GT (whitePixels (filled, star.withSizeKeepingCentre (3, 3)),
               whitePixels (outline, star.withSizeKeepingCentre (3, 3)))
        << "the star is filled at once";
    EXPECT_TRUE (recorder.clicked.isEmpty ()) << "a star click is no button click";

    window.pause ();
    // This is the middle of the box, on the name and clear of the star, which was checked to end
    // before x 180.
    window.click ({200.0f, 25.0f});
    window.pause ();
    EXPECT_EQ (recorder.clicked, juce::StringArray ({"ZTFileNameBox.FileNameButton"}))
        << "a click on the name goes to the screen";
    // The preset is a favourite at this point, so a toggle on release would show up as false.
    window.drag ({250.0f, 25.0f}, starCentre ());
    EXPECT_TRUE (processor.getDatabase ().getPresetById (presetId).isFavorite)
        << "a drag ending on the star toggles nothing";

    window.pause ();
    window.click (starCentre ());
    EXPECT_FALSE (processor.getDatabase ().getPresetById (presetId).isFavorite)
        << "a second click takes it back";

    box.getShowFavouriteIconValue () = false;
    ZTUiTest::DesktopWindow::pump ();
    // The picture itself is not used; the box is drawn again so that the icon bounds are read
    // after a paint with the icon off.
    ZTUiTest::snapshot (box);
    EXPECT_TRUE (box.getNameButton ().getIconBounds ().isEmpty ());
    EXPECT_FALSE (box.getNameButton ().isEnabled ());
}

TEST_F (FilenameBox, ArrowsLongNamesAndPresetsWithoutARow)
{
    box.setLeftArrowVisible (true);
    box.setRightArrowVisible (true);
    EXPECT_EQ (box.getNameButton ().getBounds (), juce::Rectangle<int> (30, 0, 340, 50));
    // An arrow 15 high in a box of 50 sits at (50 - 15) / 2 = 17.5, cut to 17. The left one ends
    // at x 30, where the name begins, and the right one begins at x 370, where the name ends.
    EXPECT_EQ (box.getLeftArrow ().getBounds (), juce::Rectangle<int> (10, 17, 20, 15));
    EXPECT_EQ (box.getRightArrow ().getBounds (), juce::Rectangle<int> (370, 17, 20, 15));
    box.setSize (400, 60);
    processor.getFileManager ().getPresetNameValue () =
        "A preset name long enough to need a second line in the box, and longer still so it is cut";
    box.getShowFavouriteIconValue () = true;
    ZTUiTest::DesktopWindow window (box);
    ZTUiTest::DesktopWindow::pump ();
    const auto picture = ZTUiTest::snapshot (box);
    ZTUiTest::savePng (picture, "filename-box-long-name.png");
    // The crop spans x 60 to 340, so neither arrow counts as ink, and the background is read in
    // its top left corner, above the text.
    const auto ink =
        ZTUiTest::inkBounds (picture.getClippedImage ({60, 0, 280, 60}), picture.getPixelAt (60, 2), 80);
    EXPECT_GT (ink.getHeight (), 24) << "two lines";
    EXPECT_LE (ink.getHeight (), 42) << "never three";

    struct Recorder : juce::Button::Listener
    {
        void buttonClicked (juce::Button* b) override { names.add (b->getName ()); }
        juce::StringArray names;
    } arrows;
    // The fixture's recorder stays registered too. This local one hears the arrow clicks alone and
    // is removed before it goes out of scope, as the box lives on.
    box.addButtonListener (&arrows);
    window.click (box.getLeftArrow ().getBounds ().getCentre ().toFloat ());
    window.pause ();
    window.click (box.getRightArrow ().getBounds ().getCentre ().toFloat ());
    box.removeButtonListener (&arrows);
    EXPECT_EQ (arrows.names,
               juce::StringArray ({"ZTFileNameBox.LeftArrowButton", "ZTFileNameBox.RightArrowButton"}));

    // A preset the database does not know: the star does nothing.
    auto document = juce::parseXML ("<Zentaro/>");
    ASSERT_TRUE (processor.getFileManager ().loadStateFromXML (document, {}, {}, {}, "Loose", {}, 3));
    ASSERT_TRUE (
        ZTRunMessageLoopUntil ([&] { return !processor.getFileManager ().isLoadInProgress (); }));
    // An id of 0 or less stands for a preset without a database row, the counterpart of the check
    // for an id above 0 in the test before.
    ASSERT_LE (processor.getFileManager ().getCurrentPresetId (), 0);
    box.getShowFavouriteIconValue () = true;
    // The box is drawn before the click because starCentre() reads the icon bounds.
    ZTUiTest::snapshot (box);
    window.pause ();
    window.click (starCentre ());
    EXPECT_FALSE (box.getNameButton ().isFavourite ());
}
