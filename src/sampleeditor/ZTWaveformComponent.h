#pragma once

#include "ZTWaveformPeaks.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The waveform of one sample file with its start marker (the part before it dimmed) and, when
    the sample loops, its loop. Buttons zoom vertically and horizontally; the scroll bar pans.

    It draws from the file's shared summary (ZTWaveformPeakCache), made once per file on the
    cache's workers; a paint never reads the file. All positions are frames of the file.
    Message thread only.
*/
class ZTWaveformComponent : public juce::Component,
                            private juce::Button::Listener,
                            private juce::ScrollBar::Listener
{
public:
    ZTWaveformComponent ();
    ~ZTWaveformComponent () override;

    /** Shows a new file (the whole of it, vertical zoom 1); an invalid file clears the view. */
    void setSource (const juce::File& file);
    void clearSource () { setSource ({}); }
    const juce::File& getSourceFile () const noexcept { return sourceFile; }

    void setSampleRate (double rate);
    void setStartMarker (int frame);
    void setLoopStart (int frame);
    void setLoopEnd (int frame);
    void setLoopVisible (bool shouldBeVisible);
    void setBackgroundColour (juce::Colour colour);

    bool isSummaryReady () const noexcept { return peaks != nullptr; }
    /** Called on the message thread when the summary of the shown file has arrived. */
    std::function<void ()> onSummaryReady;

    float getVerticalZoom () const noexcept { return verticalZoom; }
    juce::Range<double> getVisibleRange () const noexcept { return {visibleStart, visibleEnd}; }
    double getTotalLength () const noexcept;
    int getStartMarker () const noexcept { return startMarker; }
    bool isLoopVisible () const noexcept { return loopVisible; }

    juce::Button& getVerticalZoomInButton () noexcept { return verticalZoomInButton; }
    juce::Button& getVerticalZoomOutButton () noexcept { return verticalZoomOutButton; }
    juce::Button& getHorizontalZoomInButton () noexcept { return horizontalZoomInButton; }
    juce::Button& getHorizontalZoomOutButton () noexcept { return horizontalZoomOutButton; }
    juce::ScrollBar& getScrollBar () noexcept { return scrollBar; }

    /** The x position of a frame in the view. */
    float xOfFrame (double frame) const noexcept;

    /** The summaries shared by every view of the process while any view exists. */
    ZTWaveformPeakCache& getPeakCache () noexcept { return *peakCache; }

    void paint (juce::Graphics&) override;
    void resized () override;

private:
    void buttonClicked (juce::Button*) override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void zoomHorizontally (double factor);
    void summaryArrived (ZTWaveformPeakCache::Peaks newPeaks);
    void drawChannels (juce::Graphics&, juce::Rectangle<int> area, double startTime, double endTime) const;
    bool hasChannels () const noexcept { return facts.isValid (); }

    juce::SharedResourcePointer<ZTWaveformPeakCache> peakCache;
    juce::ImageButton verticalZoomInButton, verticalZoomOutButton, horizontalZoomInButton,
        horizontalZoomOutButton;
    juce::ScrollBar scrollBar{false};
    juce::File sourceFile;
    ZTWaveformPeakCache::FileFacts facts;
    ZTWaveformPeakCache::Peaks peaks;
    std::shared_ptr<void> pendingRequest;
    float verticalZoom = 1.0f;
    double visibleStart = 0.0, visibleEnd = 0.0;
    int startMarker = 0;
    int loopStartMarker = 0, loopEndMarker = 0;
    bool loopVisible = false;
    double sampleRate = 0.0;
    juce::Colour backgroundColour{juce::Colours::black.withAlpha (0.55f)};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTWaveformComponent)
};
