/*
 * Builds the preset's page of controls and works out the scale it is drawn at. A rebuild reads the
 * `ui` size first and only then creates the page, because the page lays itself out while being
 * constructed and calls back into getScale and keepsUiSize. Later window resizes give the page new
 * bounds, and it asks for the scale again.
 */
#include "ZTPerformanceView.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTLog.h"
#include "processor/ZTAudioProcessor.h"

namespace id = ZTIdentifiers;

ZTPerformanceView::ZTPerformanceView (ZTAudioProcessor& processorToUse, ZTPerformanceViewTab::Host& hostToUse)
    : juce::Viewport (juce::String ()), processor (processorToUse), host (hostToUse)
{
    uiTree = processor.getPresetTree ().getChildWithName (id::ui);
    rebuild ();
}

ZTPerformanceView::~ZTPerformanceView ()
{
    // The page holds references to this view and a pointer to its bounding box flag, so it is
    // freed while the view is still whole.
    removeAndFreeTabs ();
}

void ZTPerformanceView::removeAndFreeTabs ()
{
    // Only the pages go: the viewport's own parts (content holder, scroll bars) stay.
    for (auto it = tabs.rbegin (); it != tabs.rend (); ++it)
        removeChildComponent (it->get ());
    tabs.clear ();
}

void ZTPerformanceView::clear ()
{
    built = false;
    uiTree = {};
    removeAndFreeTabs ();
}

void ZTPerformanceView::rebuild ()
{
    uiTree = processor.getPresetTree ().getChildWithName (id::ui);
    removeAndFreeTabs ();
    // A preset without controls still counts as built; it just has no page, and the last sizes
    // stay.
    if (!uiTree.isValid () || uiTree.getNumChildren () == 0)
    {
        built = true;
        return;
    }

    // Sizes far beyond any screen are kept to a range whose ratios and products stay finite.
    constexpr int largestUiSide = 1 << 16;
    // A missing width takes the view's current one. Zero, a negative number or a view not yet laid
    // out ends in the default below.
    uiWidth = juce::jlimit (0, largestUiSide, (int)uiTree.getProperty (id::width, getWidth ()));
    uiHeight = juce::jlimit (0, largestUiSide, (int)uiTree.getProperty (id::height, getHeight ()));
    if (uiWidth == 0)
        uiWidth = defaultUiWidth;
    if (uiHeight == 0)
        uiHeight = defaultUiHeight;

    auto tab = std::make_unique<ZTPerformanceViewTab> (uiTree.getChildWithName (id::tab), host, *this,
                                                       processor, &showBoundingBoxes);
    addAndMakeVisible (*tab);
    tabs.push_back (std::move (tab));

    host.layOutPerformanceView ();
    // Called directly because the host may leave the bounds unchanged, in which case no resize
    // would reach the new page.
    resized ();
    built = true;
}

void ZTPerformanceView::relayoutTabs ()
{
    if (!built)
        return;
    for (auto& tab : tabs)
        tab->resized ();
}

bool ZTPerformanceView::keepsUiSize () const
{
    if (host.forcesBarebonesLayout ())
        return true;
    if (getWidth () < 1)
        return false;
    return getWidth () < uiWidth || getHeight () < getPageHeight ();
}

int ZTPerformanceView::getPageHeight () const
{
    const auto lowest = ZTPerformanceViewTab::lowestControlEdge (uiTree.getChildWithName (id::tab));
    // With a `ui` height of 375 the page is 215 to 242 high: controls ending at 100 give 215, at
    // 230 give 230, at 300 give 242. A tiny `ui` height would go negative, hence the floor of 1.
    return juce::jmax (1, juce::jlimit (uiHeight - screenRowsHeight, uiHeight - formerRowsHeight, lowest));
}

float ZTPerformanceView::getScale () const
{
    if (keepsUiSize () || uiWidth <= 0 || uiHeight <= 0)
        return 1.0f;
    const auto widthRatio = juce::jmax (1.0f, (float)getWidth () / (float)uiWidth);
    const auto heightRatio = juce::jmax (1.0f, (float)getHeight () / (float)getPageHeight ());
    // For a page of 812 by 215 in a view of 1218 by 430 the ratios are 1.5 and 2, so the scale is
    // 1.5 and nothing is cut off.
    return juce::jmin (widthRatio, heightRatio);
}

void ZTPerformanceView::setShowBoundingBoxes (bool on)
{
    if (on == showBoundingBoxes)
        return;
    // The page reads this flag through a pointer, so a repaint is enough to show the change.
    showBoundingBoxes = on;
    repaint ();
    for (auto& tab : tabs)
        tab->getContent ().repaint ();
}

void ZTPerformanceView::resized ()
{
    if (getWidth () == 0 || getHeight () == 0)
        return;
    for (auto& tab : tabs)
        tab->setBounds (0, 0, getWidth (), getHeight ());
}

void ZTPerformanceView::logTreeChange ()
{
    ZTLog::getInstance ()->log (100, "UI tree changed!");
}
