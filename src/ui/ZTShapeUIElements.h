#pragma once

#include "ZTUIElement.h"

/**
    The two plain shapes a preset can draw: a filled rectangle with an optional border, and a
    straight line. Both follow changes of their elements through an asynchronous update on any
    thread (so a burst of changes repaints once) and let clicks pass through to the controls
    beneath.
*/
class ZTShapeUIElement : public ZTUIElement,
                         public juce::ValueTree::Listener,
                         public juce::AsyncUpdater,
                         public juce::SettableTooltipClient
{
public:
    explicit ZTShapeUIElement (const bool* showBoundingBoxes);
    ~ZTShapeUIElement() override;

    /** Listens to the element, reads the shape's attributes and applies `visible`. */
    void buildFromElement (juce::ValueTree element);
    void setValueTree (juce::ValueTree element) override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void handleAsyncUpdate() override;

protected:
    /** Reads the attribute into the shape; false when the attribute is not one of the shape's. */
    virtual bool readAttribute (const juce::Identifier& property) = 0;
    virtual const juce::Identifier& elementType() const = 0;

    juce::CriticalSection shapeLock;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTShapeUIElement)
};

class ZTRectangleUIElement : public ZTShapeUIElement
{
public:
    explicit ZTRectangleUIElement (const bool* showBoundingBoxes) : ZTShapeUIElement (showBoundingBoxes) {}
    void paint (juce::Graphics&) override;

protected:
    bool readAttribute (const juce::Identifier&) override;
    const juce::Identifier& elementType() const override;

private:
    juce::Colour fillColour { 0xff808080 };
    juce::Colour borderColour { 0x00000000 };
    float borderThickness = 0.0f;
};

class ZTLineUIElement : public ZTShapeUIElement
{
public:
    explicit ZTLineUIElement (const bool* showBoundingBoxes) : ZTShapeUIElement (showBoundingBoxes) {}
    void paint (juce::Graphics&) override;

    /** The bounds the line needs in its parent: its end points' box grown by half the thickness
        (rounded up) on every side, so the end caps fit. */
    static juce::Rectangle<int> boundsFor (const juce::ValueTree& element);

protected:
    bool readAttribute (const juce::Identifier&) override;
    const juce::Identifier& elementType() const override;

private:
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    juce::Colour lineColour { 0xff000000 };
    float lineThickness = 1.0f;
};
