#pragma once

#include "ZTLabel.h"
#include "ZTSlider.h"

/**
    A compact numeric field: a caption over (or beside) a value the user drags or clicks to type.
    The value is a `ZTSlider` in vertical bar style whose text box covers the bar: a click that
    does not move opens the text for typing, a drag changes the value.
*/
class ZTNumericInput : public juce::Component, private ZTSlider::Listener
{
public:
    enum Layout
    {
        captionAbove = 0,
        captionBeside = 1
    };

    static constexpr int sliderHeight = 17;
    static constexpr int maximumSliderWidthBeside = 100;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void valueChanged (ZTNumericInput*, double newValue) = 0;
        virtual void rightClicked (ZTNumericInput*, const juce::MouseEvent&) {}
    };

    ZTNumericInput();
    ~ZTNumericInput() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    void setCaption (const juce::String& text);
    /** Caption height in pixels, and the bold caption font's height, from the next layout on. */
    void setFontHeight (int height);
    void setCaptionFontHeightOverride (float height);
    void setCaptionColour (juce::Colour colour);
    void setBackgroundColour (juce::Colour colour);

    /** A double-click on the caption (or on the slider) sets this value. */
    void setDoubleClickReturnValue (double value);

    void setValue (double value, juce::NotificationType notification = juce::sendNotificationAsync);
    /** Shows a value set elsewhere (a preset, a binding, undo) without telling the listeners; one
        outside the range is shown as it is. */
    void showValue (double value) { slider.showValue (value); }
    double getValue() const { return slider.getValue(); }
    void setNormalisableRange (juce::NormalisableRange<double> range);
    void setValueFromTextFunction (std::function<double (const juce::String&)> function);
    void setTextFromValueFunction (std::function<juce::String (double)> function);
    void setTextValueSuffix (const juce::String& suffix);
    void setSnapMode (int mode) { slider.setSnapMode (mode); }
    void setDefeatSnapWithShift (bool shouldDefeat) { slider.setDefeatSnapWithShift (shouldDefeat); }
    void addSliderListener (ZTSlider::Listener* listener) { slider.addListener (listener); }
    void setLayout (int newLayout);

    ZTSlider& getSlider() noexcept { return slider; }
    ZTLabel& getCaption() noexcept { return caption; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void rightClicked (ZTSlider*, const juce::MouseEvent&) override;

    ZTSlider slider;
    ZTLabel caption;
    juce::ListenerList<Listener> listeners;
    int captionHeight = 17;
    bool doubleClickResets = false;
    double doubleClickValue = 0.0;
    juce::Colour backgroundColour { 0x8C000000 };
    int layout = captionAbove;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTNumericInput)
};
