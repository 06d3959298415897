/*
 * Shows the store's products as pages of tiles with search, sorting and paging. Data runs one way:
 * setProducts stores the full list, applyFilterAndSort builds the shown list from it, and the tile
 * getters read that list at the current page's offset. A new list, search text or sort mode goes
 * through applyFilterAndSort and returns to the first page, while setPage only moves the offset.
 * The generation counter goes up with a new list or page, so that a late thumbnail does not redraw
 * a tile that now stands for another product. The grid is its own model and listens to its own
 * tiles, then passes clicks on to the store listeners.
 */
#include "dialogs/ZTSampleStoreTileGrid.h"

#include "dialogs/ZTStoreIcons.h"
#include "online/ZTOnlineSettings.h"

#include <algorithm>

namespace
{
/** A tile shows a line of about twenty characters; a title of thousands is cut for drawing. */
constexpr int longestTileText = 300;

// Cuts without adding dots: 305 characters become the first 300.
juce::String forTile (const juce::String& text)
{
    return text.length () > longestTileText ? text.substring (0, longestTileText) : text;
}

/** Code point by code point after upper-casing: the first difference decides, and a text that
    ends first sorts first. */
int compareUpperCase (const juce::String& a, const juce::String& b)
{
    auto pa = a.getCharPointer (), pb = b.getCharPointer ();
    for (;;)
    {
        const auto ca = juce::CharacterFunctions::toUpperCase (pa.getAndAdvance ());
        const auto cb = juce::CharacterFunctions::toUpperCase (pb.getAndAdvance ());
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // The end of a string reads as 0, below any character. "Pad" against "pads" is equal for
        // three rounds, then 0 meets 'S' and gives -1. As a difference returns at once, neither
        // pointer is moved past its end.
        if (ca == 0)
            return 0;
    }
}

// Only the text is upper-cased here. The needle must come in upper case already, or its lower-case
// letters would match nothing; the caller converts it once for the whole list.
bool containsUpperCase (const juce::String& text, const juce::String& upperNeedle)
{
    return text.toUpperCase ().contains (upperNeedle);
}
} // namespace

// The numbers serve both as menu ids and as values of sortMode. A new entry needs a case in
// sortShownProducts, where it would otherwise fall into the default order, and an id within the
// range that handleSortMenuResult accepts.
const std::vector<std::pair<int, juce::String>>& ZTSampleStoreTileGrid::getSortItems ()
{
    static const std::vector<std::pair<int, juce::String>> items{
        {sortDefault, "Default Sort"},
        {sortNewestFirst, "Date Released (newest first)"},
        {sortOldestFirst, "Date Released (oldest first)"},
        {sortNameAscending, "Name (A-Z)"},
        {sortNameDescending, "Name (Z-A)"},
        {sortPriceHighToLow, "Price (high to low)"},
        {sortPriceLowToHigh, "Price (low to high)"},
    };
    return items;
}

ZTSampleStoreTileGrid::ZTSampleStoreTileGrid (ZTOnlineManager& manager) : onlineManager (manager)
{
    // Model and tile listener are this same object, so the destructor takes both registrations
    // back.
    setModel (this);
    ZTTileGrid::addListener (this);
    onlineManager.addListener (this);

    loginLine.setMultiLine (true, true);
    loginLine.setReadOnly (true);
    loginLine.setCaretVisible (false);
    loginLine.setScrollbarsShown (false);
    loginLine.setInterceptsMouseClicks (false, false);
    loginLine.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    loginLine.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    loginLine.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    loginLine.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    updateLoginLine ();

    pageLabel.setJustificationType (juce::Justification::centred);
    pageLabel.setColour (juce::Label::textColourId, juce::Colour (0xff555555));
    // What is added to the content scrolls with the tiles: the login line, the sort and refresh
    // buttons, the search box and the tile container. The paging row is added to the grid itself
    // and stays in place.
    content.addAndMakeVisible (loginLine);
    content.addAndMakeVisible (sortButton);
    addAndMakeVisible (prevButton);
    addAndMakeVisible (nextButton);
    addAndMakeVisible (pageLabel);
    for (auto* button : {&sortButton, &prevButton, &nextButton})
        button->addListener (this);
    updatePaging ();

    // The opacity shows the state: half at rest, full under the mouse with the hover picture, and
    // 0.3 while pressed.
    refreshButton.setImages (false, true, true, ZTStoreIcons::refreshIcon (), 0.5f, {},
                             ZTStoreIcons::refreshIconHover (), 1.0f, {}, ZTStoreIcons::refreshIcon (), 0.3f,
                             {});
    refreshButton.setTooltip ("Fetch the store catalog again");
    refreshButton.addListener (this);
    content.addAndMakeVisible (refreshButton);

    searchBox.setJustification (juce::Justification::centredLeft);
    searchBox.setColour (juce::TextEditor::textColourId, juce::Colour (0xff808080));
    searchBox.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    searchBox.setTextToShowWhenEmpty (" Search", juce::Colour (0xffd3d3d3));
    searchBox.addListener (this);
    content.addAndMakeVisible (searchBox);

    // Over the tiles, outside the scrolled area: a failure stays in view however far the
    // grid is scrolled, and an old grid stays readable above it.
    failureLine.setJustificationType (juce::Justification::centred);
    failureLine.setColour (juce::Label::backgroundColourId, juce::Colour (0xfffbe3e3));
    failureLine.setColour (juce::Label::textColourId, juce::Colour (0xff9b1c1c));
    addChildComponent (failureLine);

    content.addAndMakeVisible (container);
    // The false leaves ownership with the grid, as the content is a member and the viewport must
    // not delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    buildSortMenu ();
}

ZTSampleStoreTileGrid::~ZTSampleStoreTileGrid ()
{
    onlineManager.removeListener (this);
    ZTTileGrid::removeListener (this);
    // Lets go of the content before the members are destroyed.
    viewport.setViewedComponent (nullptr, false);
    setModel (nullptr);
}

// Raising the generation makes callbacks of loads begun for the old list do nothing, since their
// tile indexes no longer fit.
void ZTSampleStoreTileGrid::setProducts (ProductList products)
{
    ++generation;
    currentPage = 0;
    allProducts = std::move (products);
    applyFilterAndSort ();
}

// Rebuilds the shown list from the full one, so widening a search brings products back. Null and
// untitled products are dropped, which lets the sorting below use the pointers unchecked. With
// "pad" in the box the needle is "PAD" and finds "Warm Pads" by title or by publisher; an empty
// needle keeps all titled products.
void ZTSampleStoreTileGrid::applyFilterAndSort ()
{
    // A shorter result may not reach the page shown before, so the first one is taken.
    currentPage = 0;
    shownProducts.clearQuick ();
    const auto needle = searchText.toUpperCase ();
    for (const auto& product : allProducts)
    {
        if (product == nullptr || product->title.isEmpty ())
            continue;
        if (needle.isEmpty () || containsUpperCase (product->title, needle) ||
            containsUpperCase (product->publisherName, needle))
            shownProducts.add (product);
    }
    // Sorting precedes the refresh because tiles find their product by position. The layout comes
    // after it, since resized counts the tile components to get the number of rows.
    sortShownProducts ();
    refresh ();
    resized ();
    updatePaging ();
}

// The sort is stable and starts from the catalog's order, as the list has just been rebuilt, so
// products with equal keys keep that order whatever mode was active before. The comparisons are
// strict, as std::stable_sort requires: equal products must compare false both ways.
void ZTSampleStoreTileGrid::sortShownProducts ()
{
    auto& list = shownProducts;
    const auto sortBy = [&list] (auto less) { std::stable_sort (list.begin (), list.end (), less); };
    using P = std::shared_ptr<ZTStoreProduct>;

    switch (sortMode)
    {
    case sortNewestFirst:
        sortBy ([] (const P& a, const P& b) { return a->releaseDate > b->releaseDate; });
        break;
    case sortOldestFirst:
        sortBy ([] (const P& a, const P& b) { return a->releaseDate < b->releaseDate; });
        break;
    case sortPriceHighToLow:
        sortBy ([] (const P& a, const P& b) { return a->priceRaw > b->priceRaw; });
        break;
    case sortPriceLowToHigh:
        sortBy ([] (const P& a, const P& b) { return a->priceRaw < b->priceRaw; });
        break;
    case sortNameAscending:
        sortBy ([] (const P& a, const P& b) { return compareUpperCase (a->title, b->title) < 0; });
        break;
    case sortNameDescending:
        sortBy ([] (const P& a, const P& b) { return compareUpperCase (a->title, b->title) > 0; });
        break;
    default:
        sortBy ([] (const P& a, const P& b) { return a->sortOrder < b->sortOrder; });
        break;
    }
}

// The early return keeps the current page when the text has not changed, for example when Return
// is pressed after typing has already applied it.
void ZTSampleStoreTileGrid::setSearchText (const juce::String& text)
{
    if (text == searchText)
        return;
    searchText = text;
    applyFilterAndSort ();
}

// Looks through the current page only. A product on another page needs no redraw now, as its tile
// reads the product when that page is shown.
void ZTSampleStoreTileGrid::refreshTile (const juce::String& productId)
{
    for (int i = 0; i < getNumTiles (*this); ++i)
        if (auto product = getProductForTile (i); product != nullptr && product->id == productId)
        {
            updateTile (i);
            return;
        }
}

// Pictures of the page being left are released first, while currentPage still points at them;
// after the change the loop would reach the new page's products instead. The page is clamped: with
// three pages, asking for 9 gives page 2, counted from zero.
void ZTSampleStoreTileGrid::setPage (int page)
{
    for (int i = 0; i < getNumTiles (*this); ++i)
        if (auto product = getProductForTile (i))
            product->releaseThumbnail ();

    ++generation;
    currentPage = juce::jlimit (0, getLastPage (), page);
    scrollToTop ();
    refresh ();
    resized ();
    updatePaging ();
}

void ZTSampleStoreTileGrid::scrollToTop ()
{
    viewport.setViewPosition (0, 0);
}

// Rounds up: if a page held 20 tiles, 41 products would give (41 + 19) / 20 = 3 pages. An empty
// list gives 0.
int ZTSampleStoreTileGrid::getNumPages () const noexcept
{
    return (shownProducts.size () + productsPerPage - 1) / productsPerPage;
}

// Counted from zero, and 0 for an empty list as well, so it can serve as an upper limit without
// going negative.
int ZTSampleStoreTileGrid::getLastPage () const noexcept
{
    const auto pages = getNumPages ();
    return pages >= 2 ? pages - 1 : 0;
}

// An empty list has no pages but still reads "Page 1 of 1", with both buttons disabled.
void ZTSampleStoreTileGrid::updatePaging ()
{
    prevButton.setEnabled (currentPage > 0);
    nextButton.setEnabled (currentPage < getLastPage ());
    pageLabel.setText ("Page " + juce::String (currentPage + 1) + " of " +
                           juce::String (juce::jmax (1, getNumPages ())),
                       juce::dontSendNotification);
}

void ZTSampleStoreTileGrid::updateLoginLine ()
{
    loginLine.setText (onlineManager.isLoggedIn ()
                           ? "You are currently logged in as " + onlineManager.getLoginEmail ()
                           : juce::String ("You are not currently logged in."),
                       false);
}

// Built anew before each showing, since the tick is fixed when an item is added and must follow
// sortMode.
void ZTSampleStoreTileGrid::buildSortMenu ()
{
    sortMenu.clear ();
    for (const auto& [id, text] : getSortItems ())
        sortMenu.addItem (id, text, true, id == sortMode);
}

// Results outside the range of sort ids are ignored. Choosing the active mode again also does
// nothing, so the page stays where it is.
void ZTSampleStoreTileGrid::handleSortMenuResult (int result)
{
    if (result < sortDefault || result > sortNewestFirst || result == sortMode)
        return;
    sortMode = result;
    applyFilterAndSort ();
}

//==============================================================================
std::shared_ptr<ZTStoreProduct> ZTSampleStoreTileGrid::getProductForTile (int index) const
{
    // An index beyond the page would reach into the next page's products, so it is refused here.
    if (index < 0 || index >= productsPerPage)
        return {};
    // juce::Array returns a default value for an index past its end, so the unused places of a
    // short last page give a null pointer and not an error.
    return shownProducts[currentPage * productsPerPage + index];
}

// The raw pointer is good only while the shown list holds the product; code that calls out to
// listeners should take the shared pointer instead.
ZTStoreProduct* ZTSampleStoreTileGrid::productForTile (ZTTileGrid& grid, int index) const
{
    return &grid == this ? getProductForTile (index).get () : nullptr;
}

// What remains from the page's start, up to one full page: with 20 to a page and 45 products, page
// 2 counted from zero has 45 - 40 = 5 tiles.
int ZTSampleStoreTileGrid::getNumTiles (ZTTileGrid& grid)
{
    if (&grid != this)
        return 0;
    return juce::jlimit (0, productsPerPage, shownProducts.size () - currentPage * productsPerPage);
}

juce::String ZTSampleStoreTileGrid::getTileTitle (ZTTileGrid& grid, int index)
{
    const auto* product = productForTile (grid, index);
    return product != nullptr ? forTile (product->title) : juce::String ();
}

juce::String ZTSampleStoreTileGrid::getTileSubtitle (ZTTileGrid& grid, int index)
{
    const auto* product = productForTile (grid, index);
    return product != nullptr ? forTile (product->publisherName) : juce::String ();
}

juce::String ZTSampleStoreTileGrid::getTileDetail (ZTTileGrid& grid, int index)
{
    const auto* product = productForTile (grid, index);
    if (product == nullptr)
        return {};
    // The price is compared as text, so only this exact spelling turns into "FREE"; other prices
    // are shown as the catalog writes them.
    return product->price == "$0.00" ? juce::String ("FREE") : forTile (product->price);
}

// Returns what getThumbnailAsync has to offer now and redraws the tile when the load reports back.
// The callback carries the index and the generation of this moment: if it was made in generation 4
// and the page has since been turned, the counter is 5 and the tile is left alone. The weak
// reference covers a grid that was deleted meanwhile.
juce::Image ZTSampleStoreTileGrid::getTileImage (ZTTileGrid& grid, int index)
{
    auto* product = productForTile (grid, index);
    if (product == nullptr)
        return {};
    juce::WeakReference<ZTSampleStoreTileGrid> self (this);
    const auto madeFor = generation;
    return product->getThumbnailAsync (
        onlineManager.getTaskRunner (),
        [self, madeFor, index]
        {
            if (auto* grid = self.get (); grid != nullptr && grid->generation == madeFor)
                grid->updateTile (index);
        },
        thumbnailTimeoutMs ());
}

juce::Image ZTSampleStoreTileGrid::getTileStatusBadge (ZTTileGrid& grid, int index)
{
    const auto* product = productForTile (grid, index);
    return product != nullptr ? getInstallBadge (*product) : juce::Image ();
}

// The update flag is asked only for installed products, so one that is not on this machine gets
// the download badge whatever its version.
juce::Image ZTSampleStoreTileGrid::getInstallBadge (const ZTStoreProduct& product)
{
    if (product.installedLibraries.isEmpty ())
        return ZTStoreIcons::downloadBadge ();
    if (product.isUpdateAvailable ())
        return ZTStoreIcons::updateBadge ();
    return ZTStoreIcons::installedBadge ();
}

// Falls back to the product's default when the manager has no owner or the owner has no user
// settings.
int ZTSampleStoreTileGrid::thumbnailTimeoutMs () const
{
    if (auto* owner = onlineManager.getOwner ())
        if (auto* settings = owner->getSettingsFiles ().getUserSettings ())
            return ZTOnlineSettings::getRequestTimeoutMs (*settings);
    return ZTStoreProduct::defaultThumbnailTimeoutMs;
}

//==============================================================================
void ZTSampleStoreTileGrid::tileClicked (ZTTileGrid& grid, Tile&, int index)
{
    if (&grid != this || index < 0)
        return;
    // The local shared pointer keeps the product alive through the calls, even if a listener
    // replaces the grid's list.
    if (auto product = getProductForTile (index))
        storeListeners.call ([this, &product] (Listener& l) { l.productClicked (*this, product); });
}

void ZTSampleStoreTileGrid::textEditorTextChanged (juce::TextEditor& editor)
{
    setSearchText (editor.getText ());
}

void ZTSampleStoreTileGrid::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    setSearchText (editor.getText ());
}

// Paging checks the limits again, as a click can also be triggered from code. Refresh only starts
// the fetch; the new list arrives later through setProducts. The sort menu answers later too,
// hence the weak reference.
void ZTSampleStoreTileGrid::buttonClicked (juce::Button* button)
{
    if (button == &sortButton)
    {
        buildSortMenu ();
        juce::WeakReference<ZTSampleStoreTileGrid> self (this);
        sortMenu.showMenuAsync (juce::PopupMenu::Options ().withTargetComponent (&sortButton),
                                [self] (int result)
                                {
                                    if (auto* grid = self.get ())
                                        grid->handleSortMenuResult (result);
                                });
    }
    else if (button == &refreshButton)
        onlineManager.fetchCatalog ();
    else if (button == &prevButton && currentPage > 0)
        setPage (currentPage - 1);
    else if (button == &nextButton && currentPage < getLastPage ())
        setPage (currentPage + 1);
}

void ZTSampleStoreTileGrid::requestFailed (const juce::String& message)
{
    // A message of blanks counts as empty and is replaced by the standard text, so a failure does
    // not pass without words.
    const auto words = message.trim ();
    showFailure (words.isNotEmpty () ? words : juce::String (catalogFailedText));
}

// An empty text hides the line. The false in toFront brings it above the tiles without taking the
// keyboard focus from the search box.
void ZTSampleStoreTileGrid::showFailure (const juce::String& text)
{
    failureLine.setText (text, juce::dontSendNotification);
    failureLine.setVisible (text.isNotEmpty ());
    if (failureLine.isVisible ())
        failureLine.toFront (false);
}

//==============================================================================
void ZTSampleStoreTileGrid::resized ()
{
    const auto W = getWidth (), H = getHeight ();
    const auto w = W - viewport.getScrollBarThickness ();
    const auto n = getNumTileComponents ();

    // At w = 760 there are 744 / 182 = 4 columns, each 186 minus tileGap wide. Nine tiles then
    // need (9 + 3) / 4 = 3 rows. The lower limit of 1 keeps a very narrow grid from dividing by
    // zero, and an empty grid is given the height of one row.
    columns = juce::jmax (1, (w - 16) / 182);
    tileWidth = juce::jmax (1, (w - tileGap * columns - 16) / columns);
    const auto rows = n == 0 ? 1 : (n + columns - 1) / columns;
    const auto rowsHeight = rows * (tileWidth + tileTextHeight + tileGap);

    container.setBounds (0, 50, w, rowsHeight + 30);
    // setBounds calls resized only when the size changes. The number of tiles or columns can
    // change without that, so the container is told directly.
    container.resized ();
    content.setSize (w, rowsHeight + 80);
    // The bottom 44 hold the paging row: buttons 28 high with 8 above and below.
    viewport.setBounds (0, 0, W, H - 44);

    sortButton.setBounds (15, 10, 60, 30);
    // Takes the room between the sort and refresh buttons with 14 on each side: it starts at 89
    // and ends at w - 233, and refresh begins at w - 219. In a narrow grid it shrinks to nothing.
    loginLine.setBounds (89, 10, juce::jmax (0, w - 322), 30);
    refreshButton.setBounds (w - 219, 10, 30, 30);
    searchBox.setBounds (w - 175, 10, 160, 30);

    prevButton.setBounds (15, H - 36, 80, 28);
    nextButton.setBounds (W - 95, H - 36, 80, 28);
    pageLabel.setBounds (prevButton.getRight () + 4, H - 36,
                         juce::jmax (0, nextButton.getX () - 4 - prevButton.getRight () - 4), 28);
    // Sits on the lower edge of the scrolled area, but not above 50, where it would cover the
    // search and sort row.
    failureLine.setBounds (0, juce::jmax (50, viewport.getBottom () - failureLineHeight), w, failureLineHeight);
}
