// The main screen in a real window: its header, the preset's page over the blurred background,
// the keyboard and wheels, the narrow layout, and how it follows the preset tree.
#include "ZTMainViewTestSupport.h"

#include "support/ZTHeldNoteLevel.h"
#include "ui/ZTImageUIElement.h"
#include "ui/ZTPerformanceViewTab.h"

#include <sys/stat.h>
#include <thread>

using namespace ZTMainViewTest;

namespace
{
// JUCE returns transparent black for a point outside the image, so a probe that misses the picture
// fails its colour comparison instead of reading stray memory.
juce::Colour pixelAt (const juce::Image& image, juce::Point<int> point)
{
    return image.getPixelAt (point.x, point.y);
}

/** The centre of a child of the screen, in the screen's coordinates. */
juce::Point<int> centreInScreen (juce::Component& screen, juce::Component& child)
{
    // getLocalArea converts through the parents between the two components, transforms included,
    // so a control deep inside the scaled page still gives a point that fits a snapshot of the
    // screen.
    return screen.getLocalArea (&child, child.getLocalBounds ()).getCentre ();
}
} // namespace

// Layout and values are read from the components first. The pixel checks after that share one
// snapshot, so a change to the screen made after it is taken would not reach them.
TEST_F (ScreenFixture, ShowsTheHeaderThePageOverItsBlurredBackgroundAndTheKeyboard)
{
    ZTUiTest::DesktopWindow desktop (*window);
    ASSERT_TRUE (load ());
    // Queued messages and repaints get 100 ms to run before the layout is read and the picture
    // taken.
    ZTUiTest::DesktopWindow::pump (100);
    auto& view = screen ();

    // The header, left to right at its fixed widths.
    EXPECT_EQ (view.getLogoBox ().getBounds (), juce::Rectangle<int> (0, 0, 46, 50));
    EXPECT_EQ (view.getBrowseButton ().getX (), 47);
    EXPECT_EQ (view.getBrowseButton ().getButtonText (), "BROWSE");
    EXPECT_EQ (view.getFileButton ().getButtonText (), "FILE...");
    EXPECT_EQ (view.getFileButton ().getRight (), 1000);
    EXPECT_EQ (view.getVolumeInput ().getWidth (), 80);
    EXPECT_EQ (view.getTuneInput ().getWidth (), 80);
    EXPECT_TRUE (view.getTuneInput ().isVisible ());
    EXPECT_LT (view.getVolumeInput ().getRight (), view.getTuneInput ().getX ());
    EXPECT_EQ (view.getPresetNameBox ().getNameButton ().getButtonText (), "test");

    // The preset's values reached the header and the keyboard.
    EXPECT_NEAR (view.getVolumeInput ().getValue (), -6.02, 0.01);
    EXPECT_NEAR (view.getTuneInput ().getValue (), 2.0, 1.0e-6);
    // Key 50 lies inside the preset's coloured range and key 70 outside it, so both the colour and
    // the end of the range are covered.
    EXPECT_EQ (view.getKeyboard ().keyColours[50], juce::Colour (0xFFFF8000));
    EXPECT_EQ (view.getKeyboard ().keyColours[70], juce::Colour (ZTMidiKeyboardComponent::noColour));
    EXPECT_GE (view.getKeyboard ().getY (), 590);
    // A JUCE right edge is the first pixel past the component. The added 1 lets the two wheels
    // touch but not overlap.
    EXPECT_LT (view.getPitchBendWheel ().getRight (), view.getModWheel ().getX () + 1);
    EXPECT_LE (view.getModWheel ().getRight (), view.getKeyboard ().getX ());

    const auto picture = ZTUiTest::snapshot (view);
    ZTUiTest::savePng (picture, "main-view-1000x700.png");
    ZTUiTest::saveScreen ("main-view-window.png");

    // Knobs at their values: the film strip's last frame for 1, its first for 0.
    auto* tab = view.getPerformanceView ().getTab ();
    // These two stop the test before the indexing below: without a built page, or with fewer
    // controls, getControl would be asked for something that is not there.
    ASSERT_NE (tab, nullptr);
    ASSERT_EQ (tab->getNumControls (), 3);
    EXPECT_LE (ZTUiTest::channelDistance (pixelAt (picture, centreInScreen (view, *tab->getControl (1))),
                                          ZTControlTest::frameColour (7)),
               3);
    EXPECT_LE (ZTUiTest::channelDistance (pixelAt (picture, centreInScreen (view, *tab->getControl (2))),
                                          ZTControlTest::frameColour (0)),
               3);

    // The name box shows its text: ink over its button's face.
    auto& nameButton = view.getPresetNameBox ().getNameButton ();
    const auto nameArea = view.getLocalArea (&nameButton, nameButton.getLocalBounds ());
    // The face colour is sampled two pixels inside the button's corner, so the ink is counted
    // against whatever colour the button really has. Trimming 20 and 10 pixels from the area keeps
    // the button's edges out of the count.
    const auto nameFace = pixelAt (picture, {nameArea.getX () + 2, nameArea.getY () + 2});
    EXPECT_GT (ZTUiTest::inkPixelCount (picture.getClippedImage (nameArea.reduced (20, 10)), nameFace, 60),
               20);

    // The plain picture over the page: red at the top left, blue at the top right.
    const int pageX = view.getPerformanceView ().getX ();
    EXPECT_LE (ZTUiTest::channelDistance (picture.getPixelAt (pageX + 200, 70), juce::Colours::red), 3);
    EXPECT_LE (ZTUiTest::channelDistance (picture.getPixelAt (pageX + 800, 70), juce::Colours::blue), 3);

    // Below the plain picture only the blurred copy shows: the halves have run into each other
    // at the middle, while each side keeps its own colour.
    const auto frontHeight = juce::roundToInt (300.0f * view.getPerformanceView ().getScale ());
    // The row is counted from the top of the screen: 20 pixels below the scaled height of the
    // plain picture, or 5 above the page's bottom edge when the page ends sooner, so the probe
    // stays on the page.
    const int belowFront = juce::jmin (frontHeight + 20, view.getPerformanceView ().getBottom () - 5);
    const auto middle = picture.getPixelAt (500, belowFront);
    // Pure red has no blue and pure blue has no red. Both channels can pass 60 only where the
    // halves have mixed, which a sharp copy of the picture would not show.
    EXPECT_GT (middle.getRed (), 60);
    EXPECT_GT (middle.getBlue (), 60);
    EXPECT_GT (picture.getPixelAt (5, belowFront).getRed (), picture.getPixelAt (5, belowFront).getBlue ());
    EXPECT_GT (picture.getPixelAt (995, belowFront).getBlue (),
               picture.getPixelAt (995, belowFront).getRed ());

    // Near the middle the plain picture is red at its top and fades into the blurred mix over its
    // bottom rows.
    EXPECT_LE (ZTUiTest::channelDistance (picture.getPixelAt (pageX + 480, 60), juce::Colours::red), 3);
    // Three rows above its lower edge the plain picture is almost transparent. The blue found
    // here, on the red side of the border, can only come from the blurred copy behind it.
    EXPECT_GT (picture.getPixelAt (pageX + 480, frontHeight - 3).getBlue (), 60)
        << "the faded rows let the blur through";
}

// One window is resized from case to case, so the layout must change in both directions: wide,
// narrow, wide, narrow. What an earlier width hid has to come back at a later one.
TEST_F (ScreenFixture, ANarrowScreenLeavesOutTuneAndTheWheels)
{
    ASSERT_TRUE (load ());
    struct Case
    {
        int width;
        bool wide;
    };
    // 812 and 811 pin the switch to a single pixel: 812 is the smallest width that still shows the
    // tuning and the wheels.
    for (const auto c : {Case{1200, true}, Case{700, false}, Case{812, true}, Case{811, false}})
    {
        window->setSize (c.width, 500);
        auto& view = screen ();
        EXPECT_EQ (view.getTuneInput ().isVisible (), c.wide) << c.width;
        EXPECT_EQ (view.getPitchBendWheel ().isVisible (), c.wide) << c.width;
        EXPECT_EQ (view.getModWheel ().isVisible (), c.wide) << c.width;
        EXPECT_EQ (view.getFileButton ().getRight (), c.width) << c.width;
        const auto& keyboard = view.getKeyboard ();
        if (c.wide)
        {
            EXPECT_GT (view.getPitchBendWheel ().getWidth (), 0) << c.width;
            EXPECT_LE (view.getModWheel ().getRight (), keyboard.getX ()) << c.width;
        }
        else
        {
            // The keyboard may start no further right than centred between margins of 10, with 1
            // pixel for rounding. At width 700 a keyboard of 600 gives 10 + (680 - 600) / 2 + 1 =
            // 51, so space still kept for the hidden wheels would fail.
            EXPECT_LE (keyboard.getX (), 10 + (c.width - 20 - keyboard.getWidth ()) / 2 + 1) << c.width;
        }
        if (c.width == 700)
        {
            ZTUiTest::savePng (ZTUiTest::snapshot (view), "main-view-narrow-700.png");
        }
    }
}

// The first half goes from the tree to the inputs, the second from the inputs to the instrument.
TEST_F (ScreenFixture, TheVolumeAndTuneInputsFollowTheTreeAndWriteTheInstrument)
{
    ASSERT_TRUE (load ());
    struct Case
    {
        const char* volume;
        double shown;
    };
    // A plain number is a gain and a number with dB is a level: 0.5 is 20 * log10 (0.5) = -6.02
    // dB. 30 dB stops at the input's upper end of 12, and a gain of 0 shows as its lower end,
    // -100.
    for (const auto c : {Case{"-6dB", -6.0}, Case{"0.5", -6.02}, Case{"30dB", 12.0}, Case{"0", -100.0}})
    {
        ZTControlTest::setFromWorkerThread (groups (), "volume", c.volume);

        // The property is set on another thread, so the input follows only once the message loop
        // has run. The tolerance of 0.01 is smaller than the step from -6.0 to -6.02, so the
        // second case can't pass on the value left by the first.
        ASSERT_TRUE (ZTRunMessageLoopUntil (
            [&] { return std::abs (screen ().getVolumeInput ().getValue () - c.shown) < 0.01; }))
            << c.volume << " shows " << screen ().getVolumeInput ().getValue ();
    }
    groups ().setProperty ("globalTuning", -7.0, nullptr);
    // This change is made on the message thread and reaches the input before setProperty returns,
    // so nothing is waited for.
    EXPECT_DOUBLE_EQ (screen ().getTuneInput ().getValue (), -7.0);

    // A synchronous notification runs the listeners inside setValue, so the instrument can be read
    // on the next line. -6 dB is a gain of 10^(-6 / 20) = 0.501.
    screen ().getVolumeInput ().setValue (-6.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor->getInstrument ().getVolume (), 0.501f, 0.001f);
    screen ().getVolumeInput ().setValue (-100.0, juce::sendNotificationSync);
    // The bottom of the range must be exact silence. Converting -100 dB by the formula alone would
    // leave a gain of 0.00001, which this exact comparison rejects.
    EXPECT_EQ (processor->getInstrument ().getVolume (), 0.0f);
    screen ().getTuneInput ().setValue (3.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor->getInstrument ().getGlobalTuning (), 3.0f);
}

// The input's range ends at 12 dB, yet a preset may ask for more. Each case checks three places:
// the text shown, the property in the tree, and the level of the sound.
TEST_F (ScreenFixture, AVolumeBeyondTheInputsRangeIsShownPlayedAndKeptAsThePresetSays)
{
    ZTUiTest::DesktopWindow desktop (*window);
    struct Case
    {
        const char* volume;
        double decibels;
        const char* shown;
    };
    // The group is turned well down, so even +24 dB stays clear of the output's limit.
    const Case cases[] = {
        {"-20dB", -20.0, "-20.00 dB"}, {"6dB", 6.0, "6.00 dB"}, {"18dB", 18.0, "18.00 dB"}, {"24dB", 24.0, "24.00 dB"}};
    float referenceLevel = 0.0f;
    for (const auto& c : cases)
    {
        // The preset is varied by replacing text. A replacement that finds no match changes
        // nothing and reports nothing, so these strings must stay the same as the ones in
        // presetXml.
        ASSERT_TRUE (load (presetXml ()
                               .replace ("volume='0.5'", "volume='" + juce::String (c.volume) + "'")
                               .replace ("<group>", "<group volume='-40dB'>")));
        ZTUiTest::DesktopWindow::pump (100);
        auto& slider = screen ().getVolumeInput ().getSlider ();
        // The text is compared, not the number: at 18 dB the slider itself can stand no higher
        // than 12, while its text must still say 18.00 dB.
        EXPECT_EQ (slider.getTextFromValue (slider.getValue ()), c.shown) << c.volume;
        // Setting the slider while loading must not send its limited value back, or a preset with
        // 24dB would turn into one with 12 dB just by being opened.
        EXPECT_EQ (groups ()["volume"].toString (), c.volume) << "the window's echo rewrote the preset";

        const auto level = ZTHeldNoteLevel (*processor, blockSize);
        ASSERT_GT (level, 0.0f) << c.volume;
        // The first case, at -20 dB, becomes the reference. Zero can mark it as not yet set
        // because each level has just been asserted to be above zero.
        if (referenceLevel == 0.0f)
            referenceLevel = level;
        // Levels are compared relative to the -20 dB case, hence the + 20: 6 dB must play 26 dB
        // louder than the reference, about 20 times its amplitude. The fixed -40 dB of the group
        // cancels out in the ratio.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (level / referenceLevel), c.decibels + 20.0, 0.2)
            << c.volume << " plays at its own level";
    }
    ZTUiTest::savePng (ZTUiTest::snapshot (screen ()), "main-view-volume-beyond-range.png");

    // A drag moves the value from the end of the range again, and writes it.
    auto& input = screen ().getVolumeInput ();
    // The input still holds the 24 dB preset here. A value set by the user must replace the kept
    // text as well, so 3 dB reads as 3.00 dB and gives a gain of about 1.41.
    input.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (input.getSlider ().getTextFromValue (input.getSlider ().getValue ()), "3.00 dB");
    EXPECT_NEAR (processor->getInstrument ().getVolume (), juce::Decibels::decibelsToGain (3.0f), 0.001f);
}

TEST_F (ScreenFixture, TheNameBoxShowsTheFavouriteStarAndFollowsTheFavourites)
{
    ZTUiTest::DesktopWindow desktop (*window);
    ASSERT_TRUE (load ());
    ZTUiTest::DesktopWindow::pump (100);
    auto& files = processor->getFileManager ();
    auto& database = processor->getDatabase ();
    const auto presetId = files.getCurrentPresetId ();
    // The id is used for the database calls below, so a preset without a row must stop the test
    // here.
    ASSERT_GT (presetId, 0) << "an opened preset file has its database row";
    auto& nameButton = screen ().getPresetNameBox ().getNameButton ();

    // The brightest pixels at the star's centre: a filled star is white there, an outline is not.
    const auto starCentreBrightness = [&]
    {
        const auto shot = ZTUiTest::snapshot (screen ());
        // The icon's bounds are relative to the button and may be fractional. They are moved to
        // the screen and rounded, and taking the brightest of 3 by 3 pixels allows for a centre
        // that lands one pixel off.
        const auto star = screen ().getLocalArea (&nameButton, nameButton.getIconBounds ()).toNearestInt ();
        float brightest = 0.0f;
        for (int y = star.getCentreY () - 1; y <= star.getCentreY () + 1; ++y)
            for (int x = star.getCentreX () - 1; x <= star.getCentreX () + 1; ++x)
                brightest = juce::jmax (brightest, shot.getPixelAt (x, y).getBrightness ());
        return brightest;
    };
    const auto starShown = [&] { return !nameButton.getIconBounds ().isEmpty (); };

    // This picture is thrown away: the snapshot is taken so that the button has been painted
    // before its icon bounds are asked for.
    ZTUiTest::snapshot (screen ());
    ASSERT_TRUE (starShown ()) << "a preset the database knows shows its star after the load";
    const auto outline = starCentreBrightness ();
    ZTUiTest::savePng (ZTUiTest::snapshot (screen ()), "main-view-star-outline.png");

    struct Case
    {
        const char* how;
        std::function<void ()> toggle;
        bool favourite;
    };
    // Each entry flips the state left by the one before: off to on, on to off, off to on. The
    // expected values therefore hold only in this order, starting from a preset that is not a
    // favourite.
    const Case cases[] = {
        {"a click on the star",
         [&]
         {
             // The centre is worked out when the case runs, so the click uses the star's position
             // at that moment.
             const auto centre = screen ().getLocalArea (&nameButton, nameButton.getIconBounds ()).getCentre ();
             desktop.click (centre);
         },
         true},
        {"the main menu's toggle", [&] { files.toggleCurrentPresetFavorite (); }, false},
        {"the database, as the file browser marks it", [&] { database.togglePresetFavorite (presetId); }, true},
    };
    for (const auto& c : cases)
    {
        desktop.pause ();
        c.toggle ();
        // The button may hear of the change later than the call that made it, so the loop runs
        // until it agrees. The database is then read too, to show that the flag was stored and not
        // just drawn.
        EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return nameButton.isFavourite () == c.favourite; })) << c.how;
        EXPECT_EQ (database.getPresetById (presetId).isFavorite, c.favourite) << c.how;
        const auto brightness = starCentreBrightness ();
        // Both limits are relative to the outline measured at the start, so the test does not
        // depend on the theme's exact colours. The gap between 0.05 and 0.2 keeps a half-drawn
        // star from passing as either.
        if (c.favourite)
            EXPECT_GT (brightness, outline + 0.2f) << c.how << ": the star is drawn filled";
        else
            EXPECT_NEAR (brightness, outline, 0.05f) << c.how << ": the star is drawn as an outline";
    }
    ZTUiTest::savePng (ZTUiTest::snapshot (screen ()), "main-view-star-favourite.png");
}

TEST_F (ScreenFixture, KeyColoursFollowTheRangesAndTheMappedNotes)
{
    ASSERT_TRUE (load ());
    // This is a reference to the keyboard's own colours, so later reads see the updates without
    // fetching it again.
    auto& keys = screen ().getKeyboard ().keyColours;
    auto range =
        processor->getPresetTree ().getChildWithName ("ui").getChildWithName ("keyboard").getChild (0);
    range.setProperty ("color", "FF00FF00", nullptr);
    EXPECT_EQ (keys[50], juce::Colour (0xFF00FF00));
    // With the upper end at 62, key 61 joins the range. The change comes from another thread, so
    // its colour has to be waited for.
    ZTControlTest::setFromWorkerThread (range, "hiNote", 62);
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return keys[61] == juce::Colour (0xFF00FF00); }));

    // Without ranges the mapped notes are tinted.
    range.getParent ().removeChild (range, nullptr);
    ASSERT_TRUE (ZTRunMessageLoopUntil (
        [&] { return keys[60] == juce::Colour (ZTMidiKeyboardComponent::mappedNoteColour); }));
    EXPECT_EQ (keys[80], juce::Colour (ZTMidiKeyboardComponent::noColour));
    // Raising the first sample's upper note to 84 brings note 80 into its zone, so the tint must
    // follow the samples as well as the ranges.
    groups ().getChild (0).getChild (0).setProperty ("hiNote", 84, nullptr);
    EXPECT_TRUE (ZTRunMessageLoopUntil (
        [&] { return keys[80] == juce::Colour (ZTMidiKeyboardComponent::mappedNoteColour); }));
}

TEST_F (ScreenFixture, MissingOrBrokenPicturesLeaveOnlyTheColour)
{
    folder.getChildFile ("broken.png").replaceWithText ("not a picture");
    // One name has no file and the other has a file whose contents can't be decoded. Both must end
    // the same way, and the page's own image, which is missing too, must not spoil the result.
    for (const auto* image : {"missing.png", "broken.png"})
    {
        ASSERT_TRUE (load (presetXml (juce::String ("bgImage='") + image + "' bgColor='FF203040'",
                                      "<image x='300' y='20' width='50' height='50' path='nothing.png'/>")));
        EXPECT_FALSE (screen ().getBackground ().hasImage ()) << image;
        const auto picture = ZTUiTest::snapshot (screen ());
        EXPECT_EQ (picture.getPixelAt (500, 400), juce::Colour (0xFF203040)) << image;
    }
    ZTUiTest::savePng (ZTUiTest::snapshot (screen ()), "main-view-missing-pictures.png");

    // A colour written with six digits has alpha 0 and fills nothing.
    ASSERT_TRUE (load (presetXml ("bgColor='#203040'")));
    EXPECT_EQ (ZTUiTest::snapshot (screen ()).getPixelAt (500, 400).getAlpha (), 0);
}

TEST_F (ScreenFixture, ABackgroundPictureChangedInTheTreeIsReadOnceAndSharedAsItsTextSays)
{
    ASSERT_TRUE (load ());
    auto ui = processor->getPresetTree ().getChildWithName ("ui");
    // The address of the pixel data stands for the image itself: blurring again would build
    // another image, even one with equal colours.
    const auto* blurredPixels = screen ().getBackground ().getBlurred ().getPixelData ();
    ui.setProperty ("bgImage", "images/bg.png", nullptr); // the same file, written with a slash
    EXPECT_EQ (screen ().getBackground ().getBlurred ().getPixelData (), blurredPixels)
        << "the same contents are not blurred again";
    EXPECT_EQ (screen ().getBackground ().getPath (), "images/bg.png");

    writeHalvesPng (folder.getChildFile ("images/other.png"), 400, 200);
    ui.setProperty ("bgImage", "images\\other.png", nullptr);
    // A new file is decoded away from this call, so the result is waited for. Its width of 400
    // tells it from the first picture, which is 812 wide.
    ASSERT_TRUE (backgroundSettles ());
    EXPECT_EQ (screen ().getBackground ().getImage ().getWidth (), 400);
    ui.setProperty ("bgImage", "", nullptr);
    // Empty text removes the picture at once, with nothing to read and so nothing to wait for.
    EXPECT_FALSE (screen ().getBackground ().hasImage ());
}

TEST (MainViewBackground, TheBottomRowsFadeOnlyInPicturesWithAlpha)
{
    juce::Image picture (juce::Image::ARGB, 10, 300, false);
    // The image is created without being cleared, so it must be filled before its alpha values
    // mean anything.
    picture.clear (picture.getBounds (), juce::Colours::white);
    ZTMainViewBackground::fadeBottomRows (picture);
    EXPECT_EQ (picture.getPixelAt (5, 99).getAlpha (), 255);
    EXPECT_EQ (picture.getPixelAt (5, 100).getAlpha (), 255);
    // The ramp covers the last 200 rows and falls evenly. In 300 rows it starts at row 100, so row
    // 200 keeps 255 * (300 - 200) / 200 = 127.5, and row 299 keeps about 1.
    EXPECT_NEAR (picture.getPixelAt (5, 200).getAlpha (), 127, 1);
    EXPECT_LE (picture.getPixelAt (5, 299).getAlpha (), 2);

    juce::Image shortPicture (juce::Image::ARGB, 4, 50, false);
    shortPicture.clear (shortPicture.getBounds (), juce::Colours::white);
    ZTMainViewBackground::fadeBottomRows (shortPicture);
    // The ramp is lined up with the bottom edge and not squeezed to fit. A picture of 50 rows gets
    // only its last quarter, starting at 255 * 50 / 200, about 64.
    EXPECT_NEAR (shortPicture.getPixelAt (0, 0).getAlpha (), 64, 1) << "row 0 is row 150 of the ramp";

    juce::Image rgb (juce::Image::RGB, 4, 300, false);
    rgb.clear (rgb.getBounds (), juce::Colours::white);
    ZTMainViewBackground::fadeBottomRows (rgb);
    // Without an alpha channel there is nothing to fade, and the colours must not be darkened
    // instead.
    EXPECT_EQ (rgb.getPixelAt (0, 299), juce::Colours::white);
}

TEST_F (ScreenFixture, ALowMemoryWarningShowsTheMessageOverTheScreen)
{
    ZTUiTest::DesktopWindow desktop (*window);
    ASSERT_TRUE (load ());
    processor->memoryWarningReceived ();
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return window->modalManager.isVisible (); }));
    // The message belongs to the window's modal manager, so the window is pictured and not just
    // the screen.
    ZTUiTest::savePng (ZTUiTest::snapshot (*window), "main-view-low-memory.png");
}

TEST_F (ScreenFixture, BrowseOpensTheLibraryBrowserAndAnUnbuiltScreenDrawsNothing)
{
    // Nothing has been loaded yet. With a threshold of 0 against transparent black, a single
    // painted pixel below the header would be counted.
    EXPECT_EQ (ZTUiTest::inkPixelCount (ZTUiTest::snapshot (screen ()).getClippedImage ({0, 60, 1000, 500}),
                                        juce::Colours::transparentBlack, 0),
               0);
    ZTUiTest::DesktopWindow desktop (*window);
    ASSERT_TRUE (load ());
    auto& browse = screen ().getBrowseButton ();
    // The click is given in the window's coordinates, because the desktop helper wraps the window
    // and not the screen.
    desktop.click (window->getLocalArea (&browse, browse.getLocalBounds ()).getCentre ().toFloat ());
    EXPECT_TRUE (host.calls.contains ("setCurrentView 2"));
}

TEST_F (ScreenFixture, TheDemoLibrarysPresetShowsItsPageAndItsName)
{
    const auto library = home.getTemporaryFolder ().getChildFile ("library");
    juce::ChildProcess script;
    ASSERT_TRUE (script.start (juce::StringArray{"python3", ZENTARO_DEMO_LIBRARY_SCRIPT, "--library-folder",
                                                 library.getFullPathName ()}));
    // The script gets up to two minutes. How it ended is not asked; the bundle it should have
    // written is the proof, and its output is read only for the failure message.
    script.waitForProcessToFinish (120000);
    const auto bundle = library.getChildFile ("Tessaline.ztbundle");
    ASSERT_TRUE (bundle.isDirectory ()) << script.readAllProcessOutput ();

    ZTUiTest::DesktopWindow desktop (*window);
    auto& files = processor->getFileManager ();
    files.openFile (juce::URL (bundle), false, false, ZTSampleLoadingStatus::contextUserAction);
    // Both conditions are needed: the end of the load says nothing about the page, and the checks
    // below need the page's tab.
    ASSERT_TRUE (ZTRunMessageLoopUntil (
        [&] { return !files.isLoadInProgress () && screen ().getPerformanceView ().isBuilt (); }));
    ZTUiTest::DesktopWindow::pump (200);
    auto* page = screen ().getPerformanceView ().getTab ();
    ASSERT_NE (page, nullptr);
    EXPECT_GT (page->getNumKnobs (), 0);
    EXPECT_EQ (screen ().getPresetNameBox ().getNameButton ().getButtonText (), files.getPresetName ());
    // Two empty names would also be equal, so the comparison above proves something only together
    // with this line.
    EXPECT_TRUE (files.getPresetName ().isNotEmpty ());
    const auto picture = ZTUiTest::snapshot (screen ());
    ZTUiTest::savePng (picture, "main-view-demo-library.png");
    ZTUiTest::saveScreen ("main-view-demo-library-window.png");
    auto& nameButton = screen ().getPresetNameBox ().getNameButton ();
    const auto nameArea = screen ().getLocalArea (&nameButton, nameButton.getLocalBounds ());
    EXPECT_GT (ZTUiTest::inkPixelCount (picture.getClippedImage (nameArea.reduced (20, 10)),
                                        picture.getPixelAt (nameArea.getX () + 2, nameArea.getY () + 2), 60),
               20);
}

namespace
{
juce::File writeSolidPng (const juce::File& file, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    file.getParentDirectory ().createDirectory ();
    // FileOutputStream appends to a file that exists, so an older picture has to go first or the
    // new one would be written behind it.
    file.deleteFile ();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat ().writeImageToStream (image, out);
    return file;
}

// The wide limits accept slight changes from scaling, yet an even mix such as 128 red and 128 blue
// counts as neither red nor blue.
bool isRed (juce::Colour colour)
{
    return colour.getRed () > 200 && colour.getBlue () < 60;
}

bool isBlue (juce::Colour colour)
{
    return colour.getBlue () > 200 && colour.getRed () < 60;
}
} // namespace

TEST_F (ScreenFixture, PicturesThatAreNoFilesLeaveTheFoldersOrPassTheCapsShowNothing)
{
    auto images = folder.getChildFile ("images");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (images.getChildFile ("device.png"), false));
    // Opening a pipe that has no writer blocks, so reading this one as a picture would hang the
    // test. The device above never ends, so reading it to its end would not finish either.
    ASSERT_EQ (mkfifo (images.getChildFile ("pipe.png").getFullPathName ().toRawUTF8 (), 0600), 0);
    ASSERT_TRUE (juce::File (ZT_IMAGE_FIXTURES)
                     .getChildFile ("c0-image-png-signature-crash.png")
                     .copyFileTo (images.getChildFile ("signature.png")));
    // 36 megapixels in a small file: more than any screen may decode.
    writeSolidPng (images.getChildFile ("huge.png"), 6000, 6000);

    // The last entry is the full path of a picture that exists and shows when written relative to
    // the preset, so it must be refused for how it is written and not for what it holds.
    const juce::String paths[] = {"images/device.png",
                                  "images/pipe.png",
                                  "images/signature.png",
                                  "images/huge.png",
                                  "/dev/zero",
                                  "../preset/images/bg.png",
                                  images.getChildFile ("bg.png").getFullPathName ()};
    for (const auto& path : paths)
    {
        SCOPED_TRACE (path);
        // The same path goes to the background and to an image on the page, so both ways of
        // reading pictures are tested in each round.
        ASSERT_TRUE (load (presetXml ("bgImage='" + path + "' bgColor='FF203040'",
                                      "<image x='300' y='20' width='50' height='50' path='" + path + "'/>")));
        EXPECT_FALSE (screen ().getBackground ().hasImage ());
        auto* tab = screen ().getPerformanceView ().getTab ();
        ASSERT_NE (tab, nullptr);
        // The image added by presetXml is taken as the page's last control. The element must still
        // exist with an invalid picture, so a bad path costs the picture but not the control.
        auto* image = dynamic_cast<ZTImageUIElement*> (tab->getControl (tab->getNumControls () - 1));
        ASSERT_NE (image, nullptr);
        EXPECT_FALSE (image->getImage ().isValid ());
        EXPECT_EQ (ZTUiTest::snapshot (screen ()).getPixelAt (500, 400), juce::Colour (0xFF203040));
    }
}

TEST_F (ScreenFixture, TheSameBackgroundTextInAnotherFolderShowsThatFoldersPicture)
{
    ASSERT_TRUE (load ());
    EXPECT_EQ (screen ().getBackground ().getImage ().getWidth (), 812);

    const auto other = folder.getSiblingFile ("other");
    ASSERT_TRUE (folder.copyDirectoryTo (other));
    // Both presets name their background with the same text, and only the folder differs. The
    // width tells which file was read: 812 here, 400 in the copy.
    writeHalvesPng (other.getChildFile ("images/bg.png"), 400, 200);
    ASSERT_TRUE (load (presetXml (), other.getChildFile ("test.ztpreset")));
    EXPECT_EQ (screen ().getBackground ().getImage ().getWidth (), 400);

    // Showing the same preset again reads nothing again, whichever separator its text uses.
    writeHalvesPng (other.getChildFile ("images/bg.png"), 300, 100);
    screen ().updateFromPreset ();
    ASSERT_TRUE (backgroundSettles ());
    // The file on disk is now 300 wide. Still seeing 400 shows that an update with unchanged text
    // and folder keeps the picture it has.
    EXPECT_EQ (screen ().getBackground ().getImage ().getWidth (), 400);
}

TEST_F (ScreenFixture, TheBackgroundPictureFollowsTheScrolledPage)
{
    ASSERT_TRUE (load ());
    auto& view = screen ();
    const auto scale = view.getPerformanceView ().getScale ();
    // Left of the picture's red and blue border at 406 of its 812 pixels, above its faded rows.
    const juce::Point<int> probe (view.getPerformanceView ().getX () + juce::roundToInt (380.0f * scale), 70);
    // The probe sits at 380 in page units, 26 left of the colour border, so it starts on red.
    EXPECT_TRUE (isRed (pixelAt (ZTUiTest::snapshot (view), probe)));

    // What the page's tab tells the screen when its scroll bars move.
    auto& host = static_cast<ZTPerformanceViewTab::Host&> (view);
    // The position is in screen pixels, so 100 page units are multiplied by the scale. The fixed
    // probe then looks at 380 + 100 = 480, past the border at 406, and must find blue.
    host.setPerformanceViewPosition ({juce::roundToInt (100.0f * scale), 0});
    const auto scrolled = ZTUiTest::snapshot (view);
    ZTUiTest::savePng (scrolled, "main-view-scrolled-page.png");
    EXPECT_TRUE (isBlue (pixelAt (scrolled, probe))) << "the picture moved left with the page";

    host.setPerformanceViewPosition ({});
    EXPECT_TRUE (isRed (pixelAt (ZTUiTest::snapshot (view), probe)));
}

TEST_F (ScreenFixture, ClosingTheWindowWhileTheBackgroundIsReadLeavesNothingBehind)
{
    ASSERT_TRUE (load ());
    writeHalvesPng (folder.getChildFile ("images/large.png"), 1500, 1000);
    processor->getPresetTree ().getChildWithName ("ui").setProperty ("bgImage", "images/large.png", nullptr);
    // The picture is still being read at this point. Without that, the window would close with no
    // work pending and the test would prove nothing.
    EXPECT_TRUE (screen ().getBackground ().isLoading ());
    // Destroying the window takes the screen with it while the processor and its preset stay, so
    // the finished picture must cope with its receiver being gone.
    window.reset ();
    ZTUiTest::DesktopWindow::pump (); // the decoded picture's message, with no screen to go to

    window = std::make_unique<Window> (*processor, host);
    window->setSize (1000, 700);
    // No load happens for the new window, so it is told to take over the preset the processor
    // already holds. The width of 1500 shows that the interrupted read did not keep the picture
    // from being read again.
    screen ().updateFromPreset ();
    ASSERT_TRUE (backgroundSettles ());
    EXPECT_EQ (screen ().getBackground ().getImage ().getWidth (), 1500);
}
