#pragma once

#include "ZTLabel.h"
#include "ZTUIElement.h"

/** A preset's text label: a ZTLabel over the whole control whose text, visibility and enablement
    follow the element. Clicks pass through it to the controls beneath. */
class ZTLabelUIElement : public ZTUIElement,
                         public juce::ValueTree::Listener,
                         public juce::AsyncUpdater
{
public:
    explicit ZTLabelUIElement (const bool* showBoundingBoxes);
    ~ZTLabelUIElement() override;

    /** Listens to the element and applies the attributes the view reads when it builds: text,
        visibility, tooltip, orientation, colour, size and alignment. */
    void buildFromElement (juce::ValueTree element);

    void setValueTree (juce::ValueTree element) override;
    ZTLabel& getLabel() noexcept { return label; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void handleAsyncUpdate() override;

private:
    void setTextSize (float size);

    ZTLabel label;
    float textSize = 12.0f;

    juce::CriticalSection pendingLock;
    juce::String text;
    bool pendingVisible = true, pendingEnabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTLabelUIElement)
};
