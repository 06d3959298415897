#pragma once

#include "ZTPerformanceViewTab.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ZTAudioProcessor;

/**
    The area that shows the preset's own user interface: one page of controls built from the first
    `tab` element under the preset's `ui` element. It decides how large that page is drawn: never
    smaller than its own size (the `ui` width, and the page height: the `ui` height less the
    screen's header and keyboard rows; a view too small for it lets the page scroll), and enlarged
    by the smaller of the width and height ratios when the view is larger, so the page keeps its
    proportions. The `ui` size is the window's: a page made for it fills the page area of a window
    at that size and grows with the window.

    Message thread only. The page is thrown away and built again at every rebuild (every preset
    load); window resizes only lay it out again.
*/
class ZTPerformanceView : public juce::Viewport, private juce::ValueTree::Listener
{
public:
    static constexpr int defaultUiWidth = 812;
    static constexpr int defaultUiHeight = 375;
    /** What the main screen keeps of its height above and below the page: the header row (50)
        and the row of wheels and keyboard (100 and its margin of 10). */
    static constexpr int screenRowsHeight = 160;
    /** How much less than the `ui` height a page had before; controls placed that low still
        get their room (the page then scrolls at the smallest window). */
    static constexpr int formerRowsHeight = 133;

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
    /** The page's own height at scale 1: the `ui` height less the screen's rows, a little more
        when the controls reach lower. A page made for its window's size thus fits the page area
        the window leaves, and grows with the window. */
    int getPageHeight () const;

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
