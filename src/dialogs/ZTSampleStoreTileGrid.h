#pragma once

#include "dialogs/ZTOutlineButton.h"
#include "dialogs/ZTTileGrid.h"
#include "online/ZTOnlineManager.h"

#include <memory>
#include <vector>

/**
    The store catalog as pages of 30 product tiles: thumbnail, title, publisher and price, with a
    badge for the install state. A header row holds SORT, the login line, a catalog refresh
    button and the live search box; a footer the paging buttons and the page count.

    Products with an empty title are never shown. The search matches the title, else the
    publisher name, without regard to case. Thumbnails load on the online manager's worker, one
    at a time, with the "Loading..." picture meanwhile; leaving a page drops its pictures and
    cancels the storing of their pending loads. Message thread only.
*/
class ZTSampleStoreTileGrid : public ZTTileGrid,
                              public ZTTileGrid::Model,
                              public juce::TextEditor::Listener,
                              public juce::Button::Listener,
                              public ZTTileGrid::Listener,
                              public ZTOnlineManager::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener () = default;
        virtual void productClicked (ZTSampleStoreTileGrid& grid,
                                     std::shared_ptr<ZTStoreProduct> product) = 0;
    };

    using ProductList = juce::Array<std::shared_ptr<ZTStoreProduct>>;

    static constexpr int productsPerPage = 30;
    /** What the failure line says when the store gave no words of its own. */
    static constexpr const char* catalogFailedText = "The store's catalog could not be loaded.";
    static constexpr int failureLineHeight = 30;

    /** The sort orders, as the menu's item ids. */
    enum SortMode
    {
        sortNewestFirst = -1,
        sortOldestFirst = -2,
        sortNameAscending = -3,
        sortNameDescending = -4,
        sortPriceHighToLow = -5,
        sortPriceLowToHigh = -6,
        sortDefault = -7
    };

    explicit ZTSampleStoreTileGrid (ZTOnlineManager& onlineManager);
    ~ZTSampleStoreTileGrid () override;

    /** A new list: back to page 1, filtered and sorted as set. */
    void setProducts (ProductList products);
    /** Redraws the product's tile when it is on the current page. */
    void refreshTile (const juce::String& productId);
    void setPage (int page);
    void scrollToTop ();
    /** Filters live; a different text returns to page 1. */
    void setSearchText (const juce::String& text);
    /** What the sort menu does with a chosen item id (0: dismissed). */
    void handleSortMenuResult (int result);

    void addListener (Listener* l) { storeListeners.add (l); }
    void removeListener (Listener* l) { storeListeners.remove (l); }
    using ZTTileGrid::addListener;
    using ZTTileGrid::removeListener;

    int getCurrentPage () const noexcept { return currentPage; }
    int getNumPages () const noexcept;
    int getSortMode () const noexcept { return sortMode; }
    const ProductList& getShownProducts () const noexcept { return shownProducts; }
    /** The product of tile `index` of the current page, or null. */
    std::shared_ptr<ZTStoreProduct> getProductForTile (int index) const;

    /** The install badge for a product: download, update or installed. */
    static juce::Image getInstallBadge (const ZTStoreProduct& product);

    /** The text, the ids and the order of the sort menu's items, menu order. */
    static const std::vector<std::pair<int, juce::String>>& getSortItems ();

    juce::TextEditor& getSearchBox () noexcept { return searchBox; }
    ZTOutlineButton& getSortButton () noexcept { return sortButton; }
    ZTOutlineButton& getPrevButton () noexcept { return prevButton; }
    ZTOutlineButton& getNextButton () noexcept { return nextButton; }
    juce::ImageButton& getRefreshButton () noexcept { return refreshButton; }
    juce::Label& getPageLabel () noexcept { return pageLabel; }
    juce::TextEditor& getLoginLine () noexcept { return loginLine; }
    juce::PopupMenu& getSortMenu () noexcept { return sortMenu; }
    /** The line above the footer that says why the catalog could not be had; hidden while
        nothing failed. */
    juce::Label& getFailureLine () noexcept { return failureLine; }
    /** Shows the text on the failure line; an empty text hides it. */
    void showFailure (const juce::String& text);

    void resized () override;

    // ZTTileGrid::Model
    int getNumTiles (ZTTileGrid& grid) override;
    juce::String getTileTitle (ZTTileGrid& grid, int index) override;
    juce::String getTileSubtitle (ZTTileGrid& grid, int index) override;
    juce::String getTileDetail (ZTTileGrid& grid, int index) override;
    juce::Image getTileImage (ZTTileGrid& grid, int index) override;
    juce::Image getTileStatusBadge (ZTTileGrid& grid, int index) override;

    void tileClicked (ZTTileGrid& grid, Tile& tile, int index) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;

    void loggedIn () override { updateLoginLine (); }
    void loginFailed (const juce::String&) override { updateLoginLine (); }
    void loggedOut () override { updateLoginLine (); }
    /** A catalog that arrived: what failed before no longer holds. */
    void catalogUpdated () override { showFailure ({}); }
    /** A catalog request that failed, in the store's own words when it gave any. */
    void requestFailed (const juce::String& message) override;

private:
    void applyFilterAndSort ();
    void sortShownProducts ();
    void updatePaging ();
    void updateLoginLine ();
    void buildSortMenu ();
    int getLastPage () const noexcept;
    ZTStoreProduct* productForTile (ZTTileGrid& grid, int index) const;
    int thumbnailTimeoutMs () const;

    juce::ListenerList<Listener> storeListeners;
    juce::Component content;
    int currentPage = 0;
    ZTOnlineManager& onlineManager;
    int generation = 0;
    ProductList allProducts;
    ProductList shownProducts;
    juce::TextEditor searchBox;
    ZTOutlineButton sortButton{"SORT"};
    juce::TextEditor loginLine;
    juce::PopupMenu sortMenu;
    juce::ImageButton refreshButton;
    int sortMode = sortDefault;
    juce::String searchText;
    ZTOutlineButton prevButton{"< PREV"};
    ZTOutlineButton nextButton{"NEXT >"};
    juce::Label pageLabel;
    juce::Label failureLine;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZTSampleStoreTileGrid)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSampleStoreTileGrid)
};
