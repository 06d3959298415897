#pragma once

#include "ZTUIElement.h"

/**
    A preset's animated image: one frame of a strip (frames stacked top to bottom, or side by side)
    stretched over the control, chosen by `currentFrame` and stepped by a timer at `frameRate` in
    the element's playback mode. Clicks pass through it.
*/
class ZTMultiFrameImageUIElement : public ZTUIElement,
                                   public juce::ValueTree::Listener,
                                   public juce::AsyncUpdater,
                                   public juce::SettableTooltipClient,
                                   private juce::Timer
{
public:
    enum PlaybackMode
    {
        stopped = 0,
        forwardLoop = 1,
        forwardOnce = 2,
        reverseLoop = 3,
        reverseOnce = 4,
        pingPongLoop = 5
    };

    static constexpr int maximumFrames = 1000;
    static constexpr int maximumFrameRate = 24;

    ZTMultiFrameImageUIElement (const ZTPresetFolders* folders, const bool* showBoundingBoxes);
    ~ZTMultiFrameImageUIElement() override;

    /** Listens to the element and reads every attribute as a change of it would, which starts the
        timer; the view applies `visible` afterwards. */
    void setValueTree (juce::ValueTree element) override;
    /** setValueTree, then `visible`. */
    void buildFromElement (juce::ValueTree element);

    int getCurrentFrame() const noexcept { return currentFrame; }
    int getNumFrames() const noexcept { return numFrames; }
    int getFrameRate() const noexcept { return frameRate; }
    int getPlaybackMode() const noexcept { return playbackMode; }
    /** The timer's period in milliseconds, 0 while it is stopped. */
    int getFramePeriodMs() const noexcept { return getTimerInterval(); }
    const juce::Image& getImage() const noexcept { return image; }
    /** The part of the strip the current frame shows; empty without an image or frames. */
    juce::Rectangle<int> getSourceArea() const;
    /** One step of the timer. */
    void advanceFrame();

    void paint (juce::Graphics&) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void handleAsyncUpdate() override;

private:
    void timerCallback() override;
    void readAttribute (const juce::Identifier& property);
    void loadPath (const juce::String& path);
    void setFrameRate (int rate);

    const ZTPresetFolders* folders;
    juce::Image image;
    float opacity = 1.0f;
    int numFrames = 1;
    int currentFrame = 0;
    bool horizontalStrip = false;
    int playbackMode = forwardLoop;
    bool pingPongForward = true;
    int frameRate = -1;
    juce::RectanglePlacement placement { juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize };
    juce::String currentPath;

    juce::CriticalSection pendingLock;
    juce::Array<juce::Identifier> pendingChanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTMultiFrameImageUIElement)
};
