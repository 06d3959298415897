// The waveform view in a real window: the start marker with the part before it dimmed, the loop,
// zoom and scroll, and a drawing that comes from the file's summary, not from the file.
#include "ui/ZTUiTestSupport.h"

#include "sampleeditor/ZTWaveformComponent.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 44100.0;

class WaveformInWindow : public ::testing::Test
{
public:
    void SetUp () override
    {
        ZTTestSine sine;
        sine.numChannels = 2;
        sine.lengthInSamples = 2 * 44100;
        sine.frequency = 50.0;
        sine.amplitude = 0.8f;
        file = writeSineFile (folder / "two-seconds.wav", sine);
        view.setSize (600, 200);
        window = std::make_unique<ZTUiTest::DesktopWindow> (view);
    }

    void showFile ()
    {
        view.setSampleRate (rate);
        view.setSource (file);
        ASSERT_TRUE (ZTRunMessageLoopUntil ([this] { return view.isSummaryReady (); }));
        ZTUiTest::DesktopWindow::pump ();
    }

    /** Pixels in a column that are the given colour (within a small tolerance). */
    int countInColumn (const juce::Image& image, int x, juce::Colour colour, int tolerance = 8)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight (); ++y)
            count += ZTUiTest::channelDistance (image.getPixelAt (x, y), colour) <= tolerance ? 1 : 0;
        return count;
    }

    ZTScopedTempFolder folder;
    juce::File file;
    ZTWaveformComponent view;
    std::unique_ptr<ZTUiTest::DesktopWindow> window;
};
} // namespace

TEST_F (WaveformInWindow, WithoutAFileItSaysSo)
{
    const auto image = ZTUiTest::snapshot (view);
    const auto ink = ZTUiTest::inkBounds (image, image.getPixelAt (2, 2));
    ASSERT_FALSE (ink.isEmpty ());
    EXPECT_NEAR (ink.getCentreX (), 300, 20); // "No File Loaded", centred
    EXPECT_NEAR (ink.getCentreY (), 100, 10);

    // A file it cannot read, or no sample rate, shows the same.
    const auto text = folder / "not-audio.wav";
    text.replaceWithText ("nothing");
    view.setSource (text);
    view.setSampleRate (rate);
    EXPECT_FALSE (view.isSummaryReady ());
    EXPECT_EQ (ZTUiTest::inkBounds (ZTUiTest::snapshot (view), image.getPixelAt (2, 2)), ink);
}

TEST_F (WaveformInWindow, DimsThePartBeforeTheStartAndMarksTheLoop)
{
    showFile ();
    view.setBackgroundColour (juce::Colour::greyLevel (0.1f).withAlpha ((juce::uint8)230));
    view.setStartMarker (44100); // half way
    view.setLoopStart (55125);   // 1.25 s
    view.setLoopEnd (66150);     // 1.5 s
    view.setLoopVisible (true);
    const auto image = ZTUiTest::snapshot (view);
    ZTUiTest::savePng (image, "waveform.png");

    // Before the start: grey waveform on the opaque background; after it: white waveform.
    EXPECT_GT (countInColumn (image, 100, juce::Colour (0xff808080)), 20);
    EXPECT_EQ (countInColumn (image, 100, juce::Colours::white), 0);
    EXPECT_GT (countInColumn (image, 400, juce::Colours::white), 20);
    EXPECT_EQ (image.getPixelAt (100, 2).getAlpha (), 255);
    EXPECT_LT (image.getPixelAt (420, 2).getAlpha (), 255);

    // The start line is white over the whole height (but for the scroll bar over its foot); the
    // loop is green between its lines.
    EXPECT_GE (countInColumn (image, 300, juce::Colours::white), 190);
    const auto loopInside = image.getPixelAt (410, 3);
    EXPECT_GT (loopInside.getGreen (), loopInside.getRed () + 40);
    EXPECT_GE (countInColumn (image, 375, juce::Colour (0xff90ee90)), 190);

    // The loop hidden: no green, and markers moved meanwhile appear when it is shown again.
    view.setLoopVisible (false);
    const auto hidden = ZTUiTest::snapshot (view).getPixelAt (410, 3);
    EXPECT_LT (hidden.getGreen (), hidden.getRed () + 10);
    view.setLoopStart (49392); // x 336
    view.setLoopVisible (true);
    EXPECT_GE (countInColumn (ZTUiTest::snapshot (view), 336, juce::Colour (0xff90ee90)), 190);

    // The start at frame 0: nothing dimmed, and the line on the left edge.
    view.setLoopVisible (false);
    view.setStartMarker (0);
    const auto whole = ZTUiTest::snapshot (view);
    EXPECT_EQ (countInColumn (whole, 100, juce::Colour (0xff808080)), 0);
    EXPECT_GT (countInColumn (whole, 100, juce::Colours::white), 20);
    EXPECT_GE (countInColumn (whole, 0, juce::Colours::white), 190);
}

TEST_F (WaveformInWindow, PaintsFromTheSummaryWithoutTheFile)
{
    showFile ();
    const auto before = ZTUiTest::inkPixelCount (ZTUiTest::snapshot (view), juce::Colours::black, 60);
    ASSERT_GT (before, 1000);

    // The file gone, a repaint draws the same waveform.
    ASSERT_TRUE (file.moveFileTo (folder / "moved.wav"));
    view.repaint ();
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_EQ (ZTUiTest::inkPixelCount (ZTUiTest::snapshot (view), juce::Colours::black, 60), before);

    // A second view of the same file finds its summary made already.
    ASSERT_TRUE ((folder / "moved.wav").moveFileTo (file));
    ZTWaveformComponent second;
    EXPECT_NE (second.getPeakCache ().find (file), nullptr);
}

TEST_F (WaveformInWindow, ZoomsAndScrolls)
{
    showFile ();
    EXPECT_EQ (view.getVisibleRange (), juce::Range<double> (0.0, 2.0));

    // Vertical: in eight times stops past 16, out stops below 0.1.
    for (int i = 0; i < 8; ++i)
        window->click (view.getVerticalZoomInButton ().getBounds ().getCentre ().toFloat ());
    EXPECT_NEAR (view.getVerticalZoom (), 17.09, 0.01);
    for (int i = 0; i < 40; ++i)
        view.getVerticalZoomOutButton ().triggerClick ();
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_NEAR (view.getVerticalZoom (), 0.088, 0.001);

    // Zooming out with the whole file shown changes nothing; in halves the range round its middle.
    window->click (view.getHorizontalZoomOutButton ().getBounds ().getCentre ().toFloat ());
    EXPECT_EQ (view.getVisibleRange (), juce::Range<double> (0.0, 2.0));
    window->click (view.getHorizontalZoomInButton ().getBounds ().getCentre ().toFloat ());
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_EQ (view.getVisibleRange (), juce::Range<double> (0.5, 1.5));
    ZTUiTest::savePng (ZTUiTest::snapshot (view), "waveform-zoomed.png");

    // The scroll bar pans: its thumb dragged to the right moves the range, keeping its length.
    auto& bar = view.getScrollBar ();
    const auto thumb = bar.getBounds ().getCentre ().toFloat ();
    window->drag (thumb, thumb + juce::Point<float> (400.0f, 0.0f));
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_NEAR (view.getVisibleRange ().getEnd (), 2.0, 1e-9);
    EXPECT_NEAR (view.getVisibleRange ().getLength (), 1.0, 1e-9);

    // A new file resets both zooms.
    view.setSource (file);
    EXPECT_EQ (view.getVerticalZoom (), 1.0f);
    EXPECT_EQ (view.getVisibleRange (), juce::Range<double> (0.0, 2.0));

    // Less than 80 pixels high: no vertical buttons.
    view.setSize (600, 60);
    EXPECT_FALSE (view.getVerticalZoomInButton ().isVisible ());
    EXPECT_TRUE (view.getHorizontalZoomInButton ().isVisible ());
}
