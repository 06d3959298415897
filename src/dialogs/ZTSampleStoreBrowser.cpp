/*
 * Feeds the store grid from the online manager and opens a product page over it. When the manager
 * reports a catalog change, catalogUpdated hands its list to the grid; a clicked tile comes back
 * through productClicked, which builds a new page and passes it to the modal manager. Listeners
 * added in the constructor are removed in the destructor.
 */
#include "dialogs/ZTSampleStoreBrowser.h"

#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTSampleStoreLibraryDetailModal.h"

ZTSampleStoreBrowser::ZTSampleStoreBrowser (ZTAudioProcessor& processorToUse, ZTOnlineManager& manager,
                                            ZTModalManager& modals, ZTLibraryBrowser* browser)
    : processor (processorToUse), onlineManager (manager), modalManager (modals), libraryBrowser (browser),
      grid (manager)
{
    grid.addListener (static_cast<ZTSampleStoreTileGrid::Listener*> (this));
    addAndMakeVisible (grid);
    onlineManager.addListener (this);
}

ZTSampleStoreBrowser::~ZTSampleStoreBrowser ()
{
    onlineManager.removeListener (this);
    grid.removeListener (static_cast<ZTSampleStoreTileGrid::Listener*> (this));
    productPage.reset ();
}

void ZTSampleStoreBrowser::productClicked (ZTSampleStoreTileGrid& from,
                                           std::shared_ptr<ZTStoreProduct> product)
{
    if (&from != &grid || product == nullptr)
        return;
    productPage = std::make_shared<ZTSampleStoreLibraryDetailModal> (processor, libraryBrowser, product);
    modalManager.showModal (productPage, productPageWidth, productPageHeight, true);
}

void ZTSampleStoreBrowser::catalogUpdated ()
{
    grid.setProducts (onlineManager.getProducts ());
    grid.resized ();
}

void ZTSampleStoreBrowser::refresh ()
{
    onlineManager.restoreSession ();
    grid.scrollToTop ();
    catalogUpdated ();
}

// The grid is emptied first, so no tile is left to ask for its picture again and start a new load
// while the products drop theirs.
void ZTSampleStoreBrowser::releaseThumbnails ()
{
    grid.setProducts ({});
    for (const auto& product : onlineManager.getProducts ())
        if (product != nullptr)
            product->releaseThumbnail ();
}

void ZTSampleStoreBrowser::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

void ZTSampleStoreBrowser::resized ()
{
    grid.setBounds (getLocalBounds ());
}
