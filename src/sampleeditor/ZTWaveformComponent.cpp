/*
 * Draws a sample's waveform from a summary that the peak cache makes in the background, with
 * markers, zoom and scrolling on top. setSource gets the file's length and rate at once and the
 * peaks later through summaryArrived; until then paint draws only backgrounds and markers. The
 * visible range is held in seconds and the markers in frames, so xOfFrame converts them with the
 * rate from setSampleRate, and nothing is drawn before that rate is positive. Horizontal zooming
 * and panning both go through the scroll bar, whose callback stores the final range and repaints.
 */
#include "ZTWaveformComponent.h"

#include "ZTSampleEditorIcons.h"

namespace
{
// These limits are tested before a step, not clamped after it. From 1.0 the seventh step up gives
// about 17.09 and the eighth is refused; the sixth step down gives about 0.088 and is the last.
constexpr float maximumVerticalZoom = 16.0f;
constexpr float minimumVerticalZoom = 0.1f;
constexpr float zoomStep = 1.5f;
} // namespace

ZTWaveformComponent::ZTWaveformComponent ()
{
    const auto plus = ZTSampleEditorIcons::zoomPlus ();
    const auto minus = ZTSampleEditorIcons::zoomMinus ();
    for (auto [button, image] :
         {std::pair{&verticalZoomInButton, plus}, std::pair{&verticalZoomOutButton, minus},
          std::pair{&horizontalZoomInButton, plus}, std::pair{&horizontalZoomOutButton, minus}})
    {
        button->setImages (false, true, true, image, 1.0f, juce::Colours::white, image, 0.8f,
                           juce::Colour (0xff808080), image, 0.8f, juce::Colour (0xff555555));
        button->addListener (this);
        addAndMakeVisible (*button);
    }
    scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::grey.withAlpha (0.7f));
    // By default a JUCE scroll bar hides when its whole range is visible, which is the state after
    // every setSource.
    scrollBar.setAutoHide (false);
    scrollBar.addListener (this);
    addAndMakeVisible (scrollBar);
}

ZTWaveformComponent::~ZTWaveformComponent ()
{
    scrollBar.removeListener (this);
    for (auto* button :
         {&verticalZoomInButton, &verticalZoomOutButton, &horizontalZoomInButton, &horizontalZoomOutButton})
        button->removeListener (this);
}

double ZTWaveformComponent::getTotalLength () const noexcept
{
    // Uses the file's own rate, not the one from setSampleRate: 88200 frames at 44100 give 2.0
    // seconds. Without valid facts the length is 0, which also makes the visible range empty.
    return facts.isValid () ? (double)facts.numFrames / facts.sampleRate : 0.0;
}

void ZTWaveformComponent::setSource (const juce::File& file)
{
    verticalZoom = 1.0f;
    // Dropping the ticket stops a summary of the previous file from arriving after the switch,
    // because the cache checks the ticket before it calls back.
    pendingRequest.reset ();
    peaks.reset ();
    facts = {};
    sourceFile = file;

    if (file.existsAsFile ())
    {
        juce::Component::SafePointer<ZTWaveformComponent> safeThis (this);
        // request fills facts before it returns, so the total length below is already right. The
        // callback is posted to the message loop and never runs inside this call, so the ticket is
        // stored first.
        pendingRequest = getPeakCache ().request (file, facts,
                                                  [safeThis] (ZTWaveformPeakCache::Peaks arrived)
                                                  {
                                                      if (safeThis != nullptr)
                                                          safeThis->summaryArrived (std::move (arrived));
                                                  });
    }

    visibleStart = 0.0;
    visibleEnd = getTotalLength ();
    // The limits change silently so that scrollBarMoved doesn't see a half-updated range. The next
    // call reports the full range, but only if it differs from the old one, hence the explicit
    // repaint.
    scrollBar.setRangeLimits (0.0, visibleEnd, juce::dontSendNotification);
    scrollBar.setCurrentRange (0.0, visibleEnd, juce::sendNotificationSync);
    repaint ();
}

void ZTWaveformComponent::summaryArrived (ZTWaveformPeakCache::Peaks newPeaks)
{
    // The peaks are stored before onSummaryReady runs, so a listener that asks isSummaryReady gets
    // true.
    peaks = std::move (newPeaks);
    pendingRequest.reset ();
    repaint ();
    if (onSummaryReady != nullptr)
        onSummaryReady ();
}

void ZTWaveformComponent::setSampleRate (double rate)
{
    if (rate != sampleRate)
    {
        sampleRate = rate;
        repaint ();
    }
}

void ZTWaveformComponent::setStartMarker (int frame)
{
    if (frame != startMarker)
    {
        startMarker = frame;
        repaint ();
    }
}

void ZTWaveformComponent::setLoopStart (int frame)
{
    if (frame != loopStartMarker)
    {
        loopStartMarker = frame;
        // A hidden loop isn't drawn, so the new position is only stored; setLoopVisible repaints
        // when the loop is shown.
        if (loopVisible)
            repaint ();
    }
}

void ZTWaveformComponent::setLoopEnd (int frame)
{
    if (frame != loopEndMarker)
    {
        loopEndMarker = frame;
        if (loopVisible)
            repaint ();
    }
}

void ZTWaveformComponent::setLoopVisible (bool shouldBeVisible)
{
    if (shouldBeVisible != loopVisible)
    {
        loopVisible = shouldBeVisible;
        repaint ();
    }
}

void ZTWaveformComponent::setBackgroundColour (juce::Colour colour)
{
    if (colour != backgroundColour)
    {
        backgroundColour = colour;
        repaint ();
    }
}

float ZTWaveformComponent::xOfFrame (double frame) const noexcept
{
    // The result isn't clamped: frames outside the view give a negative x or one beyond the width.
    // With 1 to 3 s visible in 400 pixels at 44100, frame 88200 is at 2 s and lands on x = 200. An
    // empty span or unset rate gives 0 instead of a division by zero.
    const auto span = visibleEnd - visibleStart;
    if (span <= 0.0 || sampleRate <= 0.0)
        return 0.0f;
    return (float)(((frame / sampleRate) - visibleStart) / span * (double)getWidth ());
}

void ZTWaveformComponent::paint (juce::Graphics& g)
{
    const int w = getWidth (), h = getHeight ();
    if (!hasChannels () || sampleRate <= 0.0)
    {
        g.fillAll (backgroundColour);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8)230));
        g.drawText ("No File Loaded", getLocalBounds (), juce::Justification::centred, false);
        return;
    }

    const auto startX = xOfFrame (startMarker);
    const int s = (int)startX;
    // Clamping the marker to the view makes the two rectangles tile it exactly. With the marker
    // scrolled off to the left the dimmed part is empty; off to the right it fills the view.
    const auto dimmed = juce::Rectangle<int> (0, 0, juce::jlimit (0, w, s), h);
    const auto played = juce::Rectangle<int> (juce::jlimit (0, w, s), 0, w - juce::jlimit (0, w, s), h);
    g.setColour (backgroundColour.withAlpha (1.0f));
    g.fillRect (dimmed);
    g.setColour (backgroundColour);
    g.fillRect (played);

    if (loopVisible)
    {
        const auto loopLeft = xOfFrame (loopStartMarker);
        // The left edge is cut to a whole pixel and the width rounded up: edges at 10.7 and 50.2
        // give a fill from 10 to 50.
        const auto loopWidth = std::ceil (xOfFrame (loopEndMarker) - loopLeft);
        g.setColour (juce::Colour (0, 255, 0).withAlpha (0.35f));
        g.fillRect (juce::Rectangle<float> ((float)(int)loopLeft, 0.0f, loopWidth, (float)h));
    }

    const double startTime = (double)startMarker / sampleRate;
    g.setColour (juce::Colour (0xff808080));
    drawChannels (g, dimmed, visibleStart, startTime);
    g.setColour (juce::Colours::white);
    // Starting at the later of marker and view keeps the white part from showing frames before the
    // marker.
    drawChannels (g, played, juce::jmax (startTime, visibleStart), visibleEnd);

    // The loop edges and the start marker come after the waveform so that it can't cover them.
    if (loopVisible)
    {
        g.setColour (juce::Colour (0xff90ee90));
        g.fillRect (juce::Rectangle<float> (xOfFrame (loopStartMarker), 0.0f, 1.0f, (float)h));
        g.fillRect (juce::Rectangle<float> (xOfFrame (loopEndMarker), 0.0f, 1.0f, (float)h));
    }
    g.setColour (juce::Colours::white);
    g.fillRect (juce::Rectangle<float> (startX, 0.0f, 1.0f, (float)h));
}

void ZTWaveformComponent::drawChannels (juce::Graphics& g, juce::Rectangle<int> area, double startTime,
                                        double endTime) const
{
    if (peaks == nullptr || area.isEmpty () || endTime <= startTime)
        return;

    // Only the columns the paint asked for; each column is one look-up in the summary.
    const auto clip = g.getClipBounds ().getIntersection (area);
    if (clip.isEmpty ())
        return;

    const double span = visibleEnd - visibleStart;
    // Ten seconds at 44100 across 441 pixels make 1000 frames per column.
    const double framesPerPixel = span * peaks->getSampleRate () / juce::jmax (1, getWidth ());
    const int channels = peaks->getNumChannels ();
    const float laneHeight = (float)getHeight () / (float)channels;
    juce::RectangleList<float> columns;
    columns.ensureStorageAllocated (clip.getWidth () * channels);

    for (int x = clip.getX (); x < clip.getRight (); ++x)
    {
        const double columnStart = visibleStart + span * (double)x / (double)getWidth ();
        // A column that the start marker cuts through shows only the frames on its own side of the
        // marker.
        const double first = juce::jmax (columnStart, startTime) * peaks->getSampleRate ();
        const double end = juce::jmin (columnStart + framesPerPixel / peaks->getSampleRate (), endTime) *
                           peaks->getSampleRate ();
        if (end <= first)
            continue;
        for (int ch = 0; ch < channels; ++ch)
        {
            // Zoomed in far, a column can cover less than one frame; asking for at least one keeps
            // the range from being empty.
            const auto range = peaks->getRange (ch, (juce::int64)first,
                                                juce::jmax ((juce::int64)first + 1, (juce::int64)end));
            const float middle = laneHeight * ((float)ch + 0.5f);
            // Each channel has a lane of equal height. With two channels in 200 pixels, channel 1
            // is centred on 150, and a peak of 0.5 at zoom 1 reaches up to 125. Clamping keeps
            // zoomed peaks inside their lane.
            const float top = juce::jmax (
                laneHeight * (float)ch,
                middle - juce::jlimit (-1.0f, 1.0f, range.getEnd () * verticalZoom) * laneHeight * 0.5f);
            const float bottom = juce::jmin (
                laneHeight * (float)(ch + 1),
                middle - juce::jlimit (-1.0f, 1.0f, range.getStart () * verticalZoom) * laneHeight * 0.5f);
            // Silence still gets a line one pixel high.
            columns.addWithoutMerging ({(float)x, top, 1.0f, juce::jmax (1.0f, bottom - top)});
        }
    }
    g.fillRectList (columns);
}

void ZTWaveformComponent::resized ()
{
    const int w = getWidth (), h = getHeight ();
    // At height 80 the vertical buttons end at 50 and the horizontal ones start at 55; in a lower
    // view they would soon overlap.
    const bool roomForVertical = h >= 80;
    verticalZoomInButton.setVisible (roomForVertical);
    verticalZoomOutButton.setVisible (roomForVertical);
    verticalZoomInButton.setBounds (w - 25, 5, 20, 20);
    verticalZoomOutButton.setBounds (w - 25, 30, 20, 20);
    horizontalZoomOutButton.setBounds (w - 25, h - 25, 20, 20);
    horizontalZoomInButton.setBounds (w - 50, h - 25, 20, 20);
    scrollBar.setBounds (5, h - 15, w - 60, 10);
}

void ZTWaveformComponent::buttonClicked (juce::Button* button)
{
    if (button == &verticalZoomInButton)
    {
        if (verticalZoom < maximumVerticalZoom)
        {
            verticalZoom *= zoomStep;
            repaint ();
        }
    }
    else if (button == &verticalZoomOutButton)
    {
        if (verticalZoom > minimumVerticalZoom)
        {
            verticalZoom /= zoomStep;
            repaint ();
        }
    }
    else if (button == &horizontalZoomInButton)
        zoomHorizontally (2.0);
    else if (button == &horizontalZoomOutButton)
        zoomHorizontally (0.5);
}

void ZTWaveformComponent::zoomHorizontally (double factor)
{
    // Zooms around the centre: 2 to 6 s becomes 3 to 5 s at factor 2. Each side is cut at the
    // file's ends separately, so 0 to 2 s of a 10 s file at factor 0.5 becomes 0 to 3 s.
    const double half = (visibleEnd - visibleStart) / 2.0;
    const double centre = visibleStart + half;
    const double newHalf = half / factor;
    visibleStart = juce::jmax (0.0, centre - newHalf);
    visibleEnd = juce::jmin (centre + newHalf, getTotalLength ());
    // The bar keeps the range inside its limits and tells the view when it moved.
    scrollBar.setCurrentRange (visibleStart, visibleEnd - visibleStart, juce::sendNotificationAsync);
}

void ZTWaveformComponent::scrollBarMoved (juce::ScrollBar* bar, double)
{
    if (bar != &scrollBar)
        return;
    // The bar's constrained range replaces whatever zoomHorizontally computed, so both ends are
    // taken from it.
    const auto range = scrollBar.getCurrentRange ();
    visibleStart = range.getStart ();
    visibleEnd = range.getEnd ();
    repaint ();
}
