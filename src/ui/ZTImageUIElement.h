#pragma once

#include "ZTUIElement.h"

/** A preset's still image, found relative to the preset, drawn at the element's opacity either
    stretched over the control or fitted inside it (centred, never enlarged). Clicks pass through. */
class ZTImageUIElement : public ZTUIElement,
                         public juce::ValueTree::Listener,
                         public juce::AsyncUpdater,
                         public juce::SettableTooltipClient
{
public:
    ZTImageUIElement (const ZTPresetFolders* folders, const bool* showBoundingBoxes);
    ~ZTImageUIElement() override;

    /** Listens to the element, loads `path`, reads the tooltip and placement, then applies the
        view's attributes `visible` and `opacity`. */
    void buildFromElement (juce::ValueTree element);

    void setValueTree (juce::ValueTree element) override;
    const juce::Image& getImage() const noexcept { return image; }
    float getOpacity() const noexcept { return opacity; }

    void paint (juce::Graphics&) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void handleAsyncUpdate() override;

private:
    void loadPath (const juce::String& path);
    void setOpacityFromElement();

    const ZTPresetFolders* folders;
    juce::Image image;
    juce::RectanglePlacement placement { juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize };
    juce::String currentPath;
    float opacity = 1.0f;

    juce::CriticalSection pendingLock;
    juce::String pendingPath;
    bool pendingVisible = true;
    bool opacityChanged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTImageUIElement)
};
