// The file browser's detail pane: the title it chooses, the cover images it shows or refuses
// (a damaged PNG must never reach the decoder), its layout and its LOAD button.
#include "ui/ZTUiTestSupport.h"

#include "dialogs/ZTFileBrowserDetail.h"
#include "support/ZTScopedTemporaryHome.h"
#include "ui/ZTLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Encodes a picture of one colour as PNG bytes in memory, so that a test can damage the bytes
// before it writes them to disk.
juce::MemoryBlock pngOf (juce::Colour colour, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    image.clear (image.getBounds (), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat ().writeImageToStream (image, out);
    return out.getMemoryBlock ();
}

class DetailPane : public ::testing::Test
{
public:
    DetailPane ()
    {
        pane.setLookAndFeel (&lookAndFeel);
        pane.setSize (400, 300);
    }
    // Runs before the members are destroyed, so the pane lets go of the look and feel while both
    // still exist.
    ~DetailPane () override { pane.setLookAndFeel (nullptr); }

    ZTDatabase::SampleLibraryRow rowWithCover (const juce::URL& cover, const juce::String& name = "Keys")
    {
        ZTDatabase::SampleLibraryRow row;
        // LoadReportsTheLibraryShown expects this id back from the listener.
        row.sampleLibraryId = 7;
        row.name = name;
        row.coverArtUrl = cover;
        return row;
    }

    // The order of these members matters: folder is initialised from home, and as destruction runs
    // in reverse, the pane goes before its look and feel and home goes last.
    const ZTScopedTemporaryHome home;
    const juce::File folder = home.getHome ();
    ZTLookAndFeel lookAndFeel;
    ZTFileBrowserDetail pane;
};

TEST_F (DetailPane, TitleFallsBackToTheBundleOrFileName)
{
    const auto bundle = folder.getChildFile ("Keys.ztbundle");
    bundle.createDirectory ();
    const auto archive = folder.getChildFile ("Keys.ztlibrary");
    archive.replaceWithText ("x");

    struct Case
    {
        juce::String path, rowName, title;
    };
    // The row's name wins. Without one, a bundle folder that exists loses its extension, while an
    // archive file, or a bundle missing from the disk, keeps its full name.
    const Case cases[] = {
        {bundle.getFullPathName (), "Grand Keys", "Grand Keys"},
        {bundle.getFullPathName (), "", "Keys"},
        {archive.getFullPathName (), "", "Keys.ztlibrary"},
        {folder.getChildFile ("Gone.ztbundle").getFullPathName (), "", "Gone.ztbundle"},
    };
    for (const auto& c : cases)
    {
        pane.setSampleLibrary (c.path, rowWithCover ({}, c.rowName));
        EXPECT_EQ (pane.getTitleLabel ().getText (), c.title) << c.path;
        EXPECT_EQ (pane.getFilePathLabel ().getText (), "FILE PATH\n" + c.path);
    }
    // With no path the label is empty altogether, without the "FILE PATH" heading.
    pane.setSampleLibrary ({}, rowWithCover ({}));
    EXPECT_EQ (pane.getFilePathLabel ().getText (), "");
}

TEST_F (DetailPane, ShowsOnlyCoversThatAreWholeLocalImages)
{
    const auto good = folder.getChildFile ("cover.png");
    const auto png = pngOf (juce::Colour (0xff20a040), 64, 48);
    good.replaceWithData (png.getData (), png.getSize ());

    // A damaged copy: a byte of its pixel data flipped (the chunk's checksum no longer
    // matches), and a copy cut short.
    juce::MemoryBlock flipped (png);
    // A PNG ends with a 12-byte IEND chunk, and the 4 bytes before it are the checksum of the last
    // data chunk. The 20th byte from the end therefore lies in that chunk's data, and the XOR with
    // a non-zero value is sure to change it.
    static_cast<char*> (flipped.getData ())[png.getSize () - 20] ^= 0x5a;
    const auto damaged = folder.getChildFile ("damaged.png");
    damaged.replaceWithData (flipped.getData (), flipped.getSize ());
    const auto truncated = folder.getChildFile ("truncated.png");
    // The first half still begins with the PNG signature, so the start of the file alone can't
    // tell it from a whole one.
    truncated.replaceWithData (png.getData (), png.getSize () / 2);
    const auto aFolder = folder.getChildFile ("folder.png");
    aFolder.createDirectory ();

    struct Case
    {
        const char* what;
        juce::URL cover;
        bool shown;
    };
    // The whole PNG comes first, so the damaged one after it also checks that the pane drops the
    // cover it was showing.
    const Case cases[] = {
        {"a whole PNG", juce::URL (good), true},
        {"a damaged PNG", juce::URL (damaged), false},
        {"a truncated PNG", juce::URL (truncated), false},
        {"a missing file", juce::URL (folder.getChildFile ("missing.png")), false},
        {"a folder", juce::URL (aFolder), false},
        {"a web address", juce::URL ("https://example.com/cover.png"), false},
        {"nothing", juce::URL (), false},
    };
    for (const auto& c : cases)
    {
        pane.setSampleLibrary (folder.getFullPathName (), rowWithCover (c.cover));
        EXPECT_EQ (pane.getCoverImage ().getImage ().isValid (), c.shown) << c.what;
    }

    // The cover is drawn at the top left of its area, scaled to fit with its proportions.
    pane.setSampleLibrary (folder.getFullPathName (), rowWithCover (juce::URL (good)));
    const auto image = ZTUiTest::snapshot (pane);
    const auto area = pane.getCoverImage ().getBounds ();
    EXPECT_EQ (image.getPixelAt (area.getX () + 2, area.getY () + 2), juce::Colour (0xff20a040));
    const auto ink = ZTUiTest::inkBounds (image.getClippedImage (area), juce::Colours::transparentBlack, 10);
    EXPECT_EQ (ink.getHeight (), area.getHeight ());
    // In a cover area of 380 by 120, the height limits the scale: the 64 by 48 picture becomes 160
    // by 120. The tolerance leaves room for a blurred or rounded right edge.
    EXPECT_NEAR ((double)ink.getWidth (), area.getHeight () * 64.0 / 48.0, 1.5);
}

TEST_F (DetailPane, LaysOutItsColumnAndHidesThePathWhenShort)
{
    pane.setSampleLibrary (folder.getFullPathName (), rowWithCover ({}));
    pane.setSize (400, 300);
    EXPECT_EQ (pane.getTitleLabel ().getBounds (), juce::Rectangle<int> (10, 10, 380, 30));
    EXPECT_EQ (pane.getLoadButton ().getBounds (), juce::Rectangle<int> (10, 50, 380, 30));
    EXPECT_EQ (pane.getFilePathLabel ().getBounds (), juce::Rectangle<int> (10, 210, 380, 80));
    // The cover takes what the others leave: it starts 10 below the button, which ends at 80, and
    // stops where the path label begins, at 210.
    EXPECT_EQ (pane.getCoverImage ().getBounds (), juce::Rectangle<int> (10, 90, 380, 120));
    EXPECT_TRUE (pane.getFilePathLabel ().isVisible ());

    pane.setSize (400, 200);
    EXPECT_FALSE (pane.getFilePathLabel ().isVisible ());
    // Without the path label the cover reaches down to the bottom margin: 200 - 10 - 90 = 100.
    EXPECT_EQ (pane.getCoverImage ().getBounds (), juce::Rectangle<int> (10, 90, 380, 100));

    // The light grey line along the left edge.
    const auto image = ZTUiTest::snapshot (pane);
    // Column 0 lies outside the 10-pixel margin, so none of the child components checked above
    // covers it.
    EXPECT_EQ (image.getPixelAt (0, 100), juce::Colour (ZTFileBrowserDetail::edgeColour));
}

TEST_F (DetailPane, LoadReportsTheLibraryShown)
{
    // Keeps each call's arguments in order, so the comparisons below also fail when one click is
    // reported twice or not at all.
    struct Recorder : ZTFileBrowserDetail::Listener
    {
        void loadButtonClicked (const juce::String& path, const ZTDatabase::SampleLibraryRow& row) override
        {
            paths.add (path);
            ids.add (row.sampleLibraryId);
        }
        juce::StringArray paths;
        juce::Array<int> ids;
    } recorder;

    pane.addListener (&recorder);
    pane.setSampleLibrary (folder.getChildFile ("Keys.ztbundle").getFullPathName (), rowWithCover ({}));
    ZTUiTest::DesktopWindow window (pane);
    window.click (pane.getLoadButton ().getBounds ().getCentre ().toFloat ());
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_EQ (recorder.paths, juce::StringArray (folder.getChildFile ("Keys.ztbundle").getFullPathName ()));
    EXPECT_EQ (recorder.ids, juce::Array<int> ({7}));
    // The recorder is local and dies before the fixture's pane, which must not keep a pointer to
    // it.
    pane.removeListener (&recorder);
}
} // namespace
