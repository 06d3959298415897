#pragma once

#include "dialogs/ZTSampleStoreTileGrid.h"

#include <memory>

class ZTAudioProcessor;
class ZTLibraryBrowser;
class ZTModalManager;
class ZTSampleStoreLibraryDetailModal;

/**
    The "SAMPLE STORE" tab: the product grid, fed with the online manager's product list each
    time the catalog changes or the library browser is shown, and the product page opened over
    it when a tile is clicked. Keeps the last product page it opened. Message thread only.
*/
class ZTSampleStoreBrowser : public juce::Component,
                             public ZTSampleStoreTileGrid::Listener,
                             public ZTOnlineManager::Listener
{
public:
    ZTSampleStoreBrowser (ZTAudioProcessor& processor, ZTOnlineManager& onlineManager,
                          ZTModalManager& modalManager, ZTLibraryBrowser* libraryBrowser);
    ~ZTSampleStoreBrowser () override;

    static constexpr int productPageWidth = 550;
    static constexpr int productPageHeight = 300;

    void productClicked (ZTSampleStoreTileGrid& grid, std::shared_ptr<ZTStoreProduct> product) override;
    void catalogUpdated () override;

    void refreshTile (const juce::String& productId) { grid.refreshTile (productId); }
    /** Restores the login and shows the product list the manager has now. */
    void refresh ();
    /** Drops every product picture from memory and cancels the storing of pending loads. */
    void releaseThumbnails ();

    ZTSampleStoreTileGrid& getGrid () noexcept { return grid; }
    std::shared_ptr<ZTSampleStoreLibraryDetailModal> getProductPage () const { return productPage; }

    void paint (juce::Graphics&) override;
    void resized () override;

private:
    ZTAudioProcessor& processor;
    ZTOnlineManager& onlineManager;
    ZTModalManager& modalManager;
    ZTLibraryBrowser* libraryBrowser;
    ZTSampleStoreTileGrid grid;
    std::shared_ptr<ZTSampleStoreLibraryDetailModal> productPage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSampleStoreBrowser)
};
