#pragma once

#include "ZTUIElement.h"

/** A two-dimensional pad: a marker at (x, y), both 0..1, x growing to the right and y upwards.
    Pressing or dragging moves the marker, whose centre stays half its diameter inside the edges. */
class ZTXYPad : public juce::Component,
                public juce::SettableTooltipClient
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void xyPadValueChanged (ZTXYPad*, float x, float y) = 0;
    };

    ZTXYPad();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Clamps both to 0..1 (a number that is no number counts as 0); tells the listeners when
        either changed. */
    void setValue (float newX, float newY);
    float getX() const noexcept { return x; }
    float getY() const noexcept { return y; }
    void setPadEnabled (bool shouldBeEnabled);

    void setMarkerDiameter (float diameter);
    float getMarkerDiameter() const noexcept { return markerDiameter; }
    void setOutlineColour (juce::Colour);
    void setBackgroundColour (juce::Colour);
    void setMarkerFillColour (juce::Colour);
    void setMarkerOutlineColour (juce::Colour);

    /** The value a press at `position` (pad coordinates) gives. */
    juce::Point<float> valueAt (juce::Point<float> position) const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    bool takesInput() const;
    void setColour (juce::Colour& target, juce::Colour colour);

    juce::ListenerList<Listener> listeners;
    float x = 0.5f, y = 0.5f;
    float markerDiameter = 10.0f;
    juce::Colour outlineColour { 0xffffffff }, backgroundColour { 0xff808080 }, markerFillColour { 0x00ffffff },
        markerOutlineColour { 0xffffffff };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTXYPad)
};

/** A preset's XY pad: a ZTXYPad whose marker position lives in the element's `xValue` and
    `yValue` (written directly, without undo, when the user moves it). */
class ZTXYPadUIElement : public ZTUIElement,
                         public juce::ValueTree::Listener,
                         public juce::AsyncUpdater,
                         public ZTXYPad::Listener
{
public:
    explicit ZTXYPadUIElement (const bool* showBoundingBoxes);
    ~ZTXYPadUIElement() override;

    /** Reads the pad's colours, marker, tooltip, enablement, visibility and position, gives the
        position to the pad (which writes it back when clamping moved it) and then listens. */
    void buildFromElement (juce::ValueTree element);
    void setValueTree (juce::ValueTree element) override;
    ZTXYPad& getPad() noexcept { return pad; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void handleAsyncUpdate() override;
    void xyPadValueChanged (ZTXYPad*, float x, float y) override;

private:
    void readPending (const juce::ValueTree& element);

    ZTXYPad pad;

    juce::CriticalSection pendingLock;
    float pendingX = 0.0f, pendingY = 0.0f;
    bool pendingEnabled = true, pendingVisible = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTXYPadUIElement)
};
