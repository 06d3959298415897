#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/**
    The program's slider: a `juce::Slider` that snaps dragged values to whole numbers, tenths,
    hundredths, thousandths or a list of stops (Shift defeats it), can draw itself from a film
    strip of frames, and reports right-button clicks to its own listeners instead of opening the
    framework's slider menu.

    Only mouse drags snap: typed values, wheel steps and values set in code are kept as given.
*/
class ZTSlider : public juce::Slider
{
public:
    enum SnapMode
    {
        noSnap = 0,
        wholeNumbers = 1,
        tenths = 2,
        hundredths = 3,
        thousandths = 4,
        stopPoints = 5
    };

    static constexpr int maximumFilmStripFrames = 1000;

    /** A slider listener that also hears right clicks. */
    struct Listener : public juce::Slider::Listener
    {
        /** The right mouse button was released over the slider. */
        virtual void rightClicked (ZTSlider*, const juce::MouseEvent&) {}
    };

    ZTSlider();
    ~ZTSlider() override;

    /** Adds the listener to the framework slider's list and to the slider's own. */
    void addListener (Listener*);
    void removeListener (Listener*);
    using juce::Slider::addListener;
    using juce::Slider::removeListener;

    /** Also shows three decimals for thousandths, two for every other mode. */
    void setSnapMode (int mode);
    int getSnapMode() const noexcept { return snapMode; }
    void setStopPoints (const juce::Array<float>& stops) { stopPointValues = stops; }
    void setDefeatSnapWithShift (bool shouldDefeat) noexcept { defeatSnapWithShift = shouldDefeat; }

    /** The scale the look and feel applies to a rotary slider's margins and line. */
    void setDrawScale (float scale) noexcept { drawScale = scale; }
    float getDrawScale() const noexcept { return drawScale; }

    void setFilmStripImage (const juce::Image&);
    /** Counts above 1000 or below 0 are ignored. */
    void setNumFilmStripFrames (int frames);
    int getNumFilmStripFrames() const noexcept { return numFilmStripFrames; }
    void setFilmStripIsHorizontal (bool isHorizontal);
    void setUseFilmStripSkin (bool shouldUse);

    /** The frame of the strip the current value shows, 0 .. frames - 1. */
    int getFilmStripFrameIndex();

    /** The value a drag would set for `attemptedValue` in the given mode and stops. */
    static double snapToMode (double attemptedValue, int mode, const juce::Array<float>& stops);

    /** Sets the value without notification; a value outside the range is shown as it is while
        the slider sits at the nearest end, until the value changes. Values set elsewhere (a
        preset, a binding) may lie beyond what a drag reaches. */
    void showValue (double value);

    juce::String getTextFromValue (double value) override;
    void valueChanged() override;
    double snapValue (double attemptedValue, DragMode) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    bool drawsFilmStrip() const;
    juce::Rectangle<int> filmStripSourceArea (int frame) const;

    juce::ListenerList<Listener> ownListeners;
    std::optional<double> valueShownOutsideRange;
    int snapMode = noSnap;
    juce::Array<float> stopPointValues;
    bool defeatSnapWithShift = true;
    float drawScale = 1.0f;
    bool useFilmStripSkin = false;
    juce::Image filmStripImage;
    int numFilmStripFrames = 0;
    bool filmStripIsHorizontal = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSlider)
};
