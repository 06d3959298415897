#pragma once

#include "ZTLabel.h"
#include "ZTSlider.h"
#include "ZTUIElement.h"

/**
    A preset's knob: a ZTSlider in one of fifteen styles (rotary knobs, faders, bars, inc/dec
    buttons, film-strip skins) with a ZTLabel caption. Its number lives in the element's `value`:
    a move of the slider writes it there (directly, without undo, only when it changed) and the
    instrument applies the element's bindings; a change of `value` in the tree moves the slider
    without writing back.

    buildFromElement applies every attribute the element gives, in the order the view needs, and
    is the one way the knob is normally configured. The style, colours, skin, caption and state
    names are fixed then; value, enablement, visibility, range and value type follow the element.
*/
class ZTLabeledKnob : public ZTUIElement,
                      public juce::ValueTree::Listener,
                      public juce::AsyncUpdater,
                      public ZTSlider::Listener
{
public:
    enum ValueType
    {
        floatValue = 0,
        integerValue = 1,
        musicalTimeValue = 2,
        multiStateValue = 3
    };

    static constexpr int defaultStyle = 6;
    static constexpr int customSkinHorizontalDrag = 13;
    static constexpr int customSkinVerticalDrag = 14;

    explicit ZTLabeledKnob (const bool* showBoundingBoxes);
    ~ZTLabeledKnob() override;

    /** Every build step: ensures `_uid` and `value` in the element (without undo), reads the range
        and value type, applies each attribute and starts listening to the element. Images are
        looked up through `folders` (may be null). */
    void buildFromElement (juce::ValueTree element, const ZTPresetFolders* folders);

    /** The style code of a keyword; unknown keywords give the default rotary vertical drag. */
    static int styleFromKeyword (const juce::String& keyword);
    static int valueTypeFromKeyword (const juce::String& keyword);
    static int snapModeFromKeyword (const juce::String& keyword);

    // Setters the build applies; each takes effect at once.
    void setKnobEnabled (bool shouldBeEnabled);
    void setKnobVisible (bool shouldBeVisible);
    void setCaption (const juce::String& text);
    void setParameterName (const juce::String& name) { parameterName = name; }
    void setSliderTooltip (const juce::String& text) { slider.setTooltip (text); }
    void setSnapMode (int mode) { snapMode = mode; }
    void setStopPoints (const juce::Array<float>& stops) { stopPoints = stops; }
    void setStateNames (const juce::StringArray& names) { stateNames = names; }
    void configureValue (int type, double minimum, double maximum, int mode, const juce::Array<float>& stops,
                         bool defeatSnapWithShift);
    void setInitialValue (double value);
    void setDoubleClickValue (double value);
    void setTextColour (juce::Colour);
    void setTrackForegroundColour (juce::Colour);
    void setTrackBackgroundColour (juce::Colour);
    void setTextSize (float size);
    void setFilmStripImage (const juce::Image&);
    void setFilmStripFrameCount (int frames);
    void setFilmStripHorizontal (bool isHorizontal);
    void setMouseDragSensitivity (int pixels);
    void setStyle (int styleCode);
    void setShowLabel (bool shouldShow);

    int getStyle() const noexcept { return style; }
    int getValueType() const noexcept { return valueType; }
    ZTSlider& getSlider() noexcept { return slider; }
    ZTLabel& getCaption() noexcept { return label; }
    juce::String getParameterName() const { return parameterName; }

    void setValueTree (juce::ValueTree element) override;
    juce::ValueTree getValueTree() override { return element; }
    void sendCurrentValue() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void parentHierarchyChanged() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void handleAsyncUpdate() override;
    void sliderValueChanged (juce::Slider*) override;

private:
    void showValuePopupIn (juce::Component& parent);
    void applyRangeOrTypeChange (const juce::Identifier& property);
    void writeValueToElement (double value);
    bool isRotary() const noexcept { return style >= 4 && style <= 7; }

    ZTSlider slider;
    ZTLabel label;
    int snapMode = ZTSlider::noSnap;
    juce::Array<float> stopPoints;
    juce::StringArray stateNames;
    bool showLabel = true;
    juce::String parameterName;
    float textSize = 12.0f;
    float lastCaptionSize = 0.0f;
    bool defeatSnap = true;
    juce::ValueTree element;
    int style = defaultStyle;
    int valueType = floatValue;
    double minimum = 0.0, maximum = 1.0;
    int mouseDragSensitivity = 250;

    // Written by whichever thread changes the element, read by the message thread.
    juce::CriticalSection pendingLock;
    double lastValue = 0.0;
    bool pendingEnabled = true, pendingVisible = true;
    bool rangeChangePending = false;
    juce::Array<juce::Identifier> pendingRangeChanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTLabeledKnob)
};
