#pragma once

#include "ZTPerformanceViewTab.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ZTAudioProcessor;

/**
    The area that shows the preset's own user interface: one page of controls built from the first
    `tab` element under the preset's `ui` element. It decides how large that page is drawn: never
    smaller than the preset's own size (a view too small for it lets the page scroll), and enlarged
    by the smaller of the width and height ratios when the view is larger, so the page keeps its
    proportions.

    Message thread only. The page is thrown away and built again at every rebuild (every preset
    load); window resizes only lay it out again.
*/
class ZTPerformanceView : public juce::Viewport, private juce::ValueTree::Listener
{
public:
    static constexpr int defaultUiWidth = 812;
    static constexpr int defaultUiHeight = 375;

    ZTPerformanceView (ZTAudioProcessor& processor, ZTPerformanceViewTab::Host& host);
    ~ZTPerformanceView () override;

    /** Builds the page of controls for the instrument's current `ui` tree, freeing the old one. */
    void rebuild ();
    /** Removes and frees the page; the view shows nothing until the next rebuild. */
    void clear ();
    /** Lays every control out again without rebuilding it. */
    void relayoutTabs ();

    float getScale () const;
    bool keepsUiSize () const;

    void setShowBoundingBoxes (bool on);
    bool isShowingBoundingBoxes () const noexcept { return showBoundingBoxes; }

    bool isBuilt () const noexcept { return built; }
    int getUiWidth () const noexcept { return uiWidth; }
    int getUiHeight () const noexcept { return uiHeight; }
    /** The page, or null when the preset has no `ui` children. */
    ZTPerformanceViewTab* getTab () const noexcept { return tabs.empty () ? nullptr : tabs.front ().get (); }

    void paint (juce::Graphics&) override {}
    void resized () override;

private:
    void removeAndFreeTabs ();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { logTreeChange (); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { logTreeChange (); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { logTreeChange (); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { logTreeChange (); }
    void valueTreeParentChanged (juce::ValueTree&) override { logTreeChange (); }
    static void logTreeChange ();

    ZTAudioProcessor& processor;
    ZTPerformanceViewTab::Host& host;
    juce::ValueTree uiTree;
    int uiWidth = 0, uiHeight = 0;
    std::vector<std::unique_ptr<ZTPerformanceViewTab>> tabs;
    bool built = false;
    bool showBoundingBoxes = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTPerformanceView)
};
