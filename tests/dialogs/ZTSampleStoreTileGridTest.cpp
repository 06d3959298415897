// The store grid in a real window over the test store: thirty products a page, the live search,
// the seven sort orders, install badges that follow the products table, thumbnails loaded in
// the background and cached, and catalogs with odd, broken or very many entries.
#include "dialogs/ZTSampleStoreTileGrid.h"
#include "dialogs/ZTStoreIcons.h"
#include "dialogs/ZTStoreScreensTestSupport.h"
#include "foundation/ZTFolders.h"
#include "foundation/ZTLog.h"

using namespace ZTStoreScreens;

namespace
{
// Runs the store grid against a test server. A test publishes a catalog, calls showGrid to put the
// grid in a window with the products known at that moment, then clicks and types through the
// helpers and reads the tiles back. Publishing therefore comes before showGrid, except where a
// test hands its own list to setProducts. Pictures load in the background, so tests wait for a
// condition and compare the requests the server counted with the cache files on disk.
class StoreGridTest : public StoreScreensTest
{
protected:
    // The window refers to the grid, and the grid refers to the look and feel and to the online
    // manager of the base class, so they go in that order, before either of those is destroyed.
    ~StoreGridTest () override
    {
        gridWindow.reset ();
        grid.reset ();
    }

    /** The grid alone in a window, showing the online manager's products. */
    ZTSampleStoreTileGrid& showGrid (int width = 900, int height = 640)
    {
        // Meant to be called once per test: the window made below keeps a reference to this grid,
        // so replacing the grid under an existing window would break that tie.
        grid = std::make_unique<ZTSampleStoreTileGrid> (online ());
        grid->setLookAndFeel (&lookAndFeel);
        grid->setSize (width, height);
        gridWindow = std::make_unique<ZTUiTest::DesktopWindow> (*grid);
        grid->setProducts (online ().getProducts ());
        ZTUiTest::DesktopWindow::pump ();
        return *grid;
    }

    // Converts the target's centre to the grid's coordinates, because the window shows the grid as
    // its content. The assertion inside leaves only this helper, so a test goes on after a target
    // that was not showing, with the failure recorded.
    void click (juce::Component& target)
    {
        ASSERT_TRUE (target.isShowing ());
        gridWindow->click (grid->getLocalArea (&target, target.getLocalBounds ()).getCentre ().toFloat ());
        ZTUiTest::DesktopWindow::pump ();
    }

    /** Types into the search box as a user would and lets its change notification arrive. */
    void type (const juce::String& text)
    {
        auto& box = grid->getSearchBox ();
        // The keys go straight to the box, so keyboard focus plays no part. The text character is
        // what gets inserted, which is why a capital needs no shift modifier.
        for (auto character : text)
            box.keyPressed (juce::KeyPress (character, {}, character));
        ZTUiTest::DesktopWindow::pump ();
    }

    // Empties the box by select-all and delete, the same editing path a user takes, so the search
    // hears of the change just as it does for typed text.
    void clearSearch ()
    {
        auto& box = grid->getSearchBox ();
        box.selectAll ();
        box.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
        ZTUiTest::DesktopWindow::pump ();
    }

    // Titles of the tiles on the current page only, in tile order; getShownProducts is the way to
    // look at the whole filtered list.
    juce::StringArray tileTitles () const
    {
        juce::StringArray titles;
        for (int i = 0; i < grid->getNumTileComponents (); ++i)
            titles.add (grid->getTile (i)->titleLabel.getText ());
        return titles;
    }

    // The label counts pages from one while getCurrentPage and setPage count from zero: "Page 3 of
    // 3" goes with page 2.
    juce::String pageText () const { return grid->getPageLabel ().getText (); }

    // Entry i gets the id 100 + i, the sort order i and a title padded to four digits, so default
    // order and name order agree up to 9999. Entry 34 is id "134", "Library 0034". The ids start
    // at 101, which leaves the small ones free for entries a test adds itself.
    static juce::Array<juce::var> numbered (int count, const juce::String& prefix = "Library ")
    {
        juce::Array<juce::var> entries;
        for (int i = 1; i <= count; ++i)
            entries.add (product (juce::String (100 + i), prefix + juce::String (i).paddedLeft ('0', 4),
                                  {{"sort_order", i}}));
        return entries;
    }

    juce::String thumbnailAddress (const juce::String& name) const
    {
        return server.getRoot () + "/files/" + name;
    }

    // Counts what reached the server. This is how the tests tell a picture read from the cache
    // from one that was downloaded again.
    int requestsFor (const juce::String& name) const
    {
        return server.getRequestsTo ("/files/" + name).size ();
    }

    // Declared before the grid and the window so that it is also destroyed after them.
    ZTLookAndFeel lookAndFeel;
    std::unique_ptr<ZTSampleStoreTileGrid> grid;
    std::unique_ptr<ZTUiTest::DesktopWindow> gridWindow;
};
} // namespace

TEST_F (StoreGridTest, ShowsThirtyProductsAPageAndPagesWithTheFooterButtons)
{
    // 61 products make pages of 30, 30 and 1, so the last page is as short as a page can be
    // without being empty.
    publish (numbered (61));
    auto& g = showGrid ();
    EXPECT_EQ (g.getNumTileComponents (), 30);
    EXPECT_EQ (pageText (), "Page 1 of 3");
    EXPECT_FALSE (g.getPrevButton ().isEnabled ());
    EXPECT_TRUE (g.getNextButton ().isEnabled ());
    EXPECT_EQ (tileTitles ()[0], "Library 0001");
    EXPECT_EQ (g.getTile (0)->subtitleLabel.getText (), "Quenfold");
    EXPECT_EQ (g.getTile (0)->detailLabel.getText (), "$4.99");
    ZTUiTest::savePng (ZTUiTest::snapshot (g), "store-grid-page-1.png");

    click (g.getNextButton ());
    click (g.getNextButton ());
    EXPECT_EQ (pageText (), "Page 3 of 3");
    EXPECT_EQ (tileTitles (), juce::StringArray ({"Library 0061"}));
    EXPECT_FALSE (g.getNextButton ().isEnabled ());
    ZTUiTest::savePng (ZTUiTest::snapshot (g), "store-grid-page-3.png");

    // Back from the short last page, every tile of the full page is laid out again.
    click (g.getPrevButton ());
    EXPECT_EQ (pageText (), "Page 2 of 3");
    // Stops here on a wrong count, since the lines below index tiles up to 29.
    ASSERT_EQ (g.getNumTileComponents (), 30);
    EXPECT_EQ (tileTitles ()[29], "Library 0060");
    for (int i = 0; i < 30; ++i)
        EXPECT_GT (g.getTile (i)->getWidth (), 100) << i;
    // Tiles fill row by row, so the integer division gives the row. With four columns, tile 29 is
    // in row 7 and sits seven tile heights and seven gaps of 14 below tile 0.
    const auto rowOf29 = 29 / g.getColumns ();
    EXPECT_EQ (g.getTile (29)->getY (),
               g.getTile (0)->getY () + rowOf29 * (g.getTile (0)->getHeight () + 14));
    EXPECT_EQ (g.getViewport ().getViewPositionY (), 0) << "a page starts at the top";

    // The tiles of a click map to the products of the current page.
    struct Clicked : ZTSampleStoreTileGrid::Listener
    {
        juce::StringArray ids;
        void productClicked (ZTSampleStoreTileGrid&, std::shared_ptr<ZTStoreProduct> p) override
        {
            ids.add (p->id);
        }
    } clicked;
    // The listener lives on this test's stack while the grid lives in the fixture, so it has to be
    // removed before the test returns.
    g.addListener (&clicked);
    click (*g.getTile (3));
    g.removeListener (&clicked);
    // Page 2 starts at product 31, so tile 3 is product 34, whose id is 134. A mapping that
    // ignored the page would report 104.
    EXPECT_EQ (clicked.ids, juce::StringArray ({"134"}));
}

TEST_F (StoreGridTest, EmptyCatalogShowsOnePageAndNoTiles)
{
    auto& g = showGrid ();
    // The refresh button fetches the catalog at once.
    const auto before = server.getRequestsTo ("/store/product_catalog.json").size ();
    click (g.getRefreshButton ());
    // The fetch is counted when it reaches the server, hence the wait. The comparison is with the
    // count before the click, so earlier fetches do not matter.
    ASSERT_TRUE (waitUntil (
        [&] { return server.getRequestsTo ("/store/product_catalog.json").size () == before + 1; }));
    EXPECT_EQ (g.getNumTileComponents (), 0);
    // No products still make one page, so the label never reads "of 0" and both buttons are off.
    EXPECT_EQ (pageText (), "Page 1 of 1");
    EXPECT_FALSE (g.getPrevButton ().isEnabled ());
    EXPECT_FALSE (g.getNextButton ().isEnabled ());
    EXPECT_EQ (g.getLoginLine ().getText (), "You are not currently logged in.");
    ASSERT_TRUE (logIn ());
    EXPECT_EQ (g.getLoginLine ().getText (), "You are currently logged in as user@example.com");
    ZTUiTest::savePng (ZTUiTest::snapshot (g), "store-grid-empty.png");
}

TEST_F (StoreGridTest, SearchFiltersLiveByTitleOrPublisherAndReturnsToPageOne)
{
    // 70 fillers and four special entries make 74. One has no title and is dropped, which leaves
    // 73 products on three pages.
    auto entries = numbered (70, "Filler ");
    entries.add (product ("1", "The ABC Piano"));
    entries.add (product ("2", "Strings", {{"publisher_name", "Abcwood Audio"}}));
    // Has the search text only in its descriptions, so it shows that those are not searched. The
    // entry after it matches by publisher but has no title, so it stays hidden in the search too.
    entries.add (product ("3", "Drums", {{"short_description", "abc"}, {"long_description", "abc abc"}}));
    entries.add (product ("4", "", {{"publisher_name", "abc"}}));
    publish (entries);
    auto& g = showGrid ();
    EXPECT_EQ (pageText (), "Page 1 of 3") << "the product without a title is never shown";
    click (g.getNextButton ());
    click (g.getNextButton ());
    EXPECT_EQ (g.getCurrentPage (), 2);

    click (g.getSearchBox ());
    type ("a");
    EXPECT_EQ (g.getCurrentPage (), 0) << "typing returns to page 1";
    // The box now holds "abC", which has to find both "ABC" in a title and "Abc" in a publisher:
    // the match ignores case.
    type ("bC");
    EXPECT_EQ (tileTitles (), juce::StringArray ({"The ABC Piano", "Strings"}));
    EXPECT_EQ (pageText (), "Page 1 of 1");
    ZTUiTest::savePng (ZTUiTest::snapshot (g), "store-grid-search.png");

    clearSearch ();
    EXPECT_EQ (g.getShownProducts ().size (), 73);
    EXPECT_EQ (g.getCurrentPage (), 0);
}

TEST_F (StoreGridTest, TheSevenSortOrders)
{
    // Keys chosen so that every order differs from the others.
    publish ({product ("1", "banjo", {{"sort_order", 3}, {"release_date", 300}, {"price_raw", 5.0}}),
              product ("2", "Accordion", {{"sort_order", 1}, {"release_date", 100}, {"price_raw", 20.0}}),
              product ("3", "Cello", {{"sort_order", 2}, {"release_date", 400}, {"price_raw", 0.0}}),
              product ("4", "bass", {{"sort_order", 4}, {"release_date", 200}, {"price_raw", 9.0}})});
    auto& g = showGrid ();

    struct Case
    {
        int mode;
        juce::StringArray titles;
    };
    // Two titles start with a small letter, so the name orders have to ignore case: a plain
    // character comparison would put Cello before banjo. The default order follows sort_order 1 to
    // 4. It stands last so that the loop returns to it from another order instead of choosing the
    // one already active.
    const Case cases[] = {
        {ZTSampleStoreTileGrid::sortNewestFirst, {"Cello", "banjo", "bass", "Accordion"}},
        {ZTSampleStoreTileGrid::sortOldestFirst, {"Accordion", "bass", "banjo", "Cello"}},
        {ZTSampleStoreTileGrid::sortNameAscending, {"Accordion", "banjo", "bass", "Cello"}},
        {ZTSampleStoreTileGrid::sortNameDescending, {"Cello", "bass", "banjo", "Accordion"}},
        {ZTSampleStoreTileGrid::sortPriceHighToLow, {"Accordion", "bass", "banjo", "Cello"}},
        {ZTSampleStoreTileGrid::sortPriceLowToHigh, {"Cello", "banjo", "bass", "Accordion"}},
        {ZTSampleStoreTileGrid::sortDefault, {"Accordion", "Cello", "banjo", "bass"}},
    };
    EXPECT_EQ (tileTitles (), cases[6].titles) << "the default order to begin with";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        // Hands over the menu's result directly, which tests each order without opening a popup
        // window.
        g.handleSortMenuResult (c.mode);
        EXPECT_EQ (g.getSortMode (), c.mode);
        EXPECT_EQ (tileTitles (), c.titles);
    }

    // Dismissing the menu or choosing the ticked order changes nothing; the menu holds the seven
    // orders with the current one ticked.
    g.handleSortMenuResult (ZTSampleStoreTileGrid::sortNameAscending);
    // Zero is what a JUCE popup menu reports when it is dismissed without a choice, so it must not
    // be taken for a sort mode.
    g.handleSortMenuResult (0);
    g.handleSortMenuResult (ZTSampleStoreTileGrid::sortNameAscending);
    EXPECT_EQ (g.getSortMode (), ZTSampleStoreTileGrid::sortNameAscending);
    click (g.getSortButton ());
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (g.getSortMenu ()); it.next ();)
        items.add (it.getItem ().text + (it.getItem ().isTicked ? " *" : ""));
    EXPECT_EQ (items, juce::StringArray ({"Default Sort", "Date Released (newest first)",
                                          "Date Released (oldest first)", "Name (A-Z) *", "Name (Z-A)",
                                          "Price (high to low)", "Price (low to high)"}));
    // The click opened a real menu window. It is closed here so that it does not outlive the test,
    // and closing it has to leave the order as it was.
    juce::PopupMenu::dismissAllActiveMenus ();
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_EQ (g.getSortMode (), ZTSampleStoreTileGrid::sortNameAscending);
}

TEST_F (StoreGridTest, InstallBadgesFollowTheProductsTable)
{
    publish ({product ("11", "Not Installed", {{"version", "1.10.0"}}),
              product ("12", "Older Installed", {{"version", "1.10.0"}}),
              product ("13", "Unknown Version", {{"version", "1.10.0"}}),
              product ("14", "Up To Date", {{"version", "1.10.0"}})});
    auto& database = processor.getDatabase ();
    // Makes a product look installed: a folder on disk, a library row that points to it, and a
    // product row with the downloaded version. The refresh comes last because it reads those rows
    // into the online manager's product. The tile itself changes only with refreshTile.
    const auto install = [&] (int id, const char* downloaded)
    {
        const auto folder = libraryFolder.getChildFile ("Lib" + juce::String (id) + ".ztbundle");
        folder.createDirectory ();
        database.addOrUpdateSampleLibraryRow ("Lib", juce::URL (folder), juce::String (id), {}, {}, {});
        database.addOrUpdateProduct (id, {}, {}, {}, ZTVersionNumber::fromString (downloaded), {}, {}, 0.0f,
                                     {}, -1, 0, {}, false, {}, false, 0);
        online ().refreshProductFromDatabase (id);
    };
    auto& g = showGrid ();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (g.getTile (i)->statusBadge.getImage (), ZTStoreIcons::downloadBadge ()) << i;

    // Versions compare number by number: 1.2.0 is older than 1.10.0 because 2 is less than 10,
    // although as text it would sort after it. This one therefore gets the update badge.
    install (12, "1.2.0");
    // 0.0.0 stands for a version that is not known. It is lower than 1.10.0, yet the tile shows
    // the installed badge and offers no update.
    install (13, "0.0.0");
    // Newer than the store's 1.10.0, which counts as installed and not as a difference to be
    // updated.
    install (14, "2.0.0");
    for (const auto* id : {"11", "12", "13", "14"})
        g.refreshTile (id);
    const juce::Image expected[] = {ZTStoreIcons::downloadBadge (), ZTStoreIcons::updateBadge (),
                                    ZTStoreIcons::installedBadge (), ZTStoreIcons::installedBadge ()};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (g.getTile (i)->statusBadge.getImage (), expected[i])
            << g.getTile (i)->titleLabel.getText ();

    // The badge is drawn over the picture's bottom right corner.
    auto picture = ZTUiTest::snapshot (g);
    ZTUiTest::savePng (picture, "store-grid-badges.png");
    const auto* tile = g.getTile (1);
    // The badge's bounds are relative to its tile, while the snapshot covers the whole grid, so
    // they are converted before cutting out the area.
    const auto badgeArea = g.getLocalArea (tile, tile->statusBadge.getBounds ());
    EXPECT_GT (ZTUiTest::inkPixelCount (picture.getClippedImage (badgeArea), juce::Colour (0xffeeeeee)), 100);
}

TEST_F (StoreGridTest, ThumbnailsLoadInTheBackgroundAndAreCached)
{
    server.addFile ("red.png", pngOf (juce::Colours::red));
    server.addFile ("damaged.png",
                    []
                    {
                        auto png = pngOf (juce::Colours::blue);
                        // Drops the last 30 bytes. The file still begins like a proper PNG, so the
                        // damage shows only when the picture is decoded.
                        png.setSize (png.getSize () - 30);
                        return png;
                    }());
    server.addFile ("html.png", textBlock ("<html>Not an image</html>"));
    publish ({product ("1", "Red", {{"thumbnail", thumbnailAddress ("red.png")}}),
              product ("2", "Damaged", {{"thumbnail", thumbnailAddress ("damaged.png")}}),
              product ("3", "Missing", {{"thumbnail", thumbnailAddress ("missing.png")}}),
              product ("4", "Not An Image", {{"thumbnail", thumbnailAddress ("html.png")}}),
              product ("5", "No Picture")});
    auto& g = showGrid ();
    const auto placeholder = ZTStoreProduct::getPlaceholderImage ();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (g.getTile (i)->image.getImage (), placeholder) << "Loading... until it arrives: " << i;

    ASSERT_TRUE (waitUntil ([&] { return g.getTile (0)->image.getImage () != placeholder; }));
    const auto shown = g.getTile (0)->image.getImage ();
    EXPECT_EQ (shown.getPixelAt (10, 10), juce::Colours::red);
    const auto red = g.getShownProducts ()[0];
    EXPECT_TRUE (red->getThumbnailCacheFile ().existsAsFile ());

    // The broken ones end without a picture and nothing of them is cached.
    ASSERT_TRUE (waitUntil (
        [&] { return requestsFor ("html.png") == 1 && !g.getShownProducts ()[3]->thumbnailLoading; }));
    for (int i = 1; i < 5; ++i)
    {
        EXPECT_EQ (g.getTile (i)->image.getImage (), placeholder) << i;
        EXPECT_FALSE (g.getShownProducts ()[i]->getThumbnailCacheFile ().existsAsFile ()) << i;
    }
    EXPECT_EQ (requestsFor ("missing.png"), 1);
    // Red, damaged, missing and HTML make four requests, and the catalog makes five. A retry of a
    // failed picture would push the total higher.
    EXPECT_EQ (server.getRequests ().size (), 5)
        << "the catalog and four pictures; no request for no address";
    ZTUiTest::savePng (ZTUiTest::snapshot (g), "store-grid-thumbnails.png");

    // A new list drops nothing from the disk: the red picture comes from the cache, without a
    // second request.
    red->releaseThumbnail ();
    g.setProducts (online ().getProducts ());
    ASSERT_TRUE (waitUntil ([&] { return g.getTile (0)->image.getImage () != placeholder; }));
    EXPECT_EQ (g.getTile (0)->image.getImage ().getPixelAt (5, 5), juce::Colours::red);
    EXPECT_EQ (requestsFor ("red.png"), 1);
}

TEST_F (StoreGridTest, APictureThatArrivesAfterThePageWasLeftIsNotStored)
{
    // One product more than a page holds, so there is a second page to turn to while the first
    // tile's picture is on its way.
    auto entries = numbered (31);
    // A juce::var shares its object instead of copying it, so this changes the entry inside the
    // array.
    entries.getReference (0).getDynamicObject ()->setProperty ("thumbnail", thumbnailAddress ("slow.png"));
    server.addFile ("slow.png", pngOf (juce::Colours::green));
    // The options object is reference counted and is owned by the juce::var made from it in the
    // call below. A PNG is binary, so the body is passed as base64 text and marked as such.
    auto* stall = new juce::DynamicObject ();
    stall->setProperty ("stall", 1.5);
    stall->setProperty ("base64", true);
    server.override ("GET /files/slow.png", 200,
                     juce::Base64::toBase64 (pngOf (juce::Colours::green).getData (),
                                             pngOf (juce::Colours::green).getSize ()),
                     1, juce::var (stall));
    publish (entries);
    auto& g = showGrid ();
    const auto slow = g.getShownProducts ()[0];
    // The page may be left only once the request is at the server. Turning it earlier would test a
    // load that had not begun.
    ASSERT_TRUE (waitUntil ([&] { return requestsFor ("slow.png") == 1; }));
    EXPECT_TRUE (slow->thumbnailLoading.load ()) << "the picture is still on its way";

    // The window answers while the server stalls: the page turns at once.
    click (g.getNextButton ());
    EXPECT_EQ (pageText (), "Page 2 of 2");
    ASSERT_TRUE (waitUntil ([&] { return slow->getThumbnailCacheFile ().existsAsFile (); }))
        << "the picture was loaded and cached all the same";
    // Checking that something does not happen needs time for it to happen: a picture delivered
    // late to the message thread would arrive during this pump.
    ZTUiTest::DesktopWindow::pump (100);
    EXPECT_FALSE (slow->thumbnailImage.isValid ()) << "loaded for a page that was left";

    // Back on the page, the load starts again, from the cache now.
    click (g.getPrevButton ());
    ASSERT_TRUE (waitUntil ([&] { return slow->thumbnailImage.isValid (); }));
    EXPECT_EQ (g.getTile (0)->image.getImage ().getPixelAt (3, 3), juce::Colours::green);
    EXPECT_EQ (requestsFor ("slow.png"), 1);
}

TEST_F (StoreGridTest, OddCatalogEntriesAreShownSafely)
{
    const auto longTitle = juce::String::repeatedString ("Very long title ", 625);
    // Guards the test's own data: 16 characters repeated 625 times.
    ASSERT_EQ (longTitle.length (), 10000);
    // The sort orders 1 to 8 fix the tile positions, so tile i shows product i + 1. The ninth has
    // an empty title and is left out, hence the eight tiles below.
    publish (
        {product ("1", longTitle, {{"sort_order", 1}}),
         product ("2", "<b>Bold</b> &amp; <script>alert(1)</script>", {{"sort_order", 2}}),
         product ("3", "Free One", {{"price", "$0.00"}, {"sort_order", 3}}),
         product ("4", "Odd Prices", {{"price", "$0.0"}, {"price_raw", "lots"}, {"sort_order", 4}}),
         product ("5", "Cents", {{"price", "0.00"}, {"sort_order", 5}}),
         product ("6", "Small", {{"price", "$0.99"}, {"version", "not a version"}, {"sort_order", 6}}),
         product ("7", "No Price", {{"price", juce::var ()}, {"version", "1.2.3.4.5"}, {"sort_order", 7}}),
         product ("8", "Huge Version",
                  {{"version", "99999999999.-1"}, {"thumbnail", "not a url"}, {"sort_order", 8}}),
         product ("9", "")});
    auto& g = showGrid ();
    ASSERT_EQ (g.getNumTileComponents (), 8);
    EXPECT_LE (g.getTile (0)->titleLabel.getText ().length (), 300)
        << "a title of thousands is cut for its tile";
    EXPECT_TRUE (longTitle.startsWith (g.getTile (0)->titleLabel.getText ()));
    EXPECT_EQ (g.getTile (1)->titleLabel.getText (), "<b>Bold</b> &amp; <script>alert(1)</script>")
        << "shown as text";
    const juce::StringArray details{
        g.getTile (2)->detailLabel.getText (), g.getTile (3)->detailLabel.getText (),
        g.getTile (4)->detailLabel.getText (), g.getTile (5)->detailLabel.getText ()};
    // Of these four, only the exact text "$0.00" becomes FREE. "$0.0" and "0.00" are shown as they
    // came, and a price_raw that is no number does not disturb the label.
    EXPECT_EQ (details, juce::StringArray ({"FREE", "$0.0", "0.00", "$0.99"}));

    // Steps through the mode numbers one by one, which needs the enum values between these two to
    // be consecutive. Unreadable prices and versions must not make a sort lose or repeat a tile.
    for (auto mode = ZTSampleStoreTileGrid::sortDefault; mode <= ZTSampleStoreTileGrid::sortNewestFirst;
         mode = (ZTSampleStoreTileGrid::SortMode) (mode + 1))
    {
        g.handleSortMenuResult (mode);
        EXPECT_EQ (g.getNumTileComponents (), 8);
    }
    g.handleSortMenuResult (ZTSampleStoreTileGrid::sortDefault);
    ZTUiTest::DesktopWindow::pump (200);
    ZTUiTest::savePng (ZTUiTest::snapshot (g), "store-grid-odd-entries.png");
}

TEST_F (StoreGridTest, FiveThousandProducts)
{
    // Made here rather than fetched: the grid's work is the point, not the catalog sync's.
    ZTSampleStoreTileGrid::ProductList products;
    for (const auto& entry : numbered (5000, "Item "))
        products.add (ZTStoreProduct::fromJson (*entry.getDynamicObject ()));
    auto& g = showGrid ();
    g.setProducts (products);
    // 166 full pages hold 4980 products and the remaining 20 need one more. Counted from zero,
    // that last page is 166 and starts with item 4981.
    EXPECT_EQ (pageText (), "Page 1 of 167");
    g.setPage (166);
    EXPECT_EQ (tileTitles (),
               juce::StringArray ({"Item 4981", "Item 4982", "Item 4983", "Item 4984", "Item 4985",
                                   "Item 4986", "Item 4987", "Item 4988", "Item 4989", "Item 4990",
                                   "Item 4991", "Item 4992", "Item 4993", "Item 4994", "Item 4995",
                                   "Item 4996", "Item 4997", "Item 4998", "Item 4999", "Item 5000"}));
    click (g.getSearchBox ());
    // The padding to four digits makes this exact: 4900 to 4999 contain "item 49", while "Item
    // 0049" does not. 100 hits fill four pages.
    type ("item 49");
    EXPECT_EQ (g.getShownProducts ().size (), 100);
    EXPECT_EQ (pageText (), "Page 1 of 4");
}

TEST_F (StoreGridTest, AnUnwritableCacheStillShowsThePicture)
{
    server.addFile ("blue.png", pngOf (juce::Colours::blue));
    publish ({product ("1", "Blue", {{"thumbnail", thumbnailAddress ("blue.png")}})});
    // A folder where the cache file should go: no one, not even root, can write the file.
    const auto blocked = online ().getProduct ("1")->getThumbnailCacheFile ();
    ASSERT_TRUE (blocked.createDirectory ());
    // A file inside keeps the folder from being removed by a simple delete that would clear the
    // way for the picture.
    blocked.getChildFile ("keep").create ();
    auto& g = showGrid ();
    ASSERT_TRUE (waitUntil (
        [&] { return g.getTile (0)->image.getImage () != ZTStoreProduct::getPlaceholderImage (); }));
    EXPECT_EQ (g.getTile (0)->image.getImage ().getPixelAt (1, 1), juce::Colours::blue);
    EXPECT_FALSE (blocked.existsAsFile ());
    // The failed write costs no second download: the picture is shown from the data that already
    // arrived.
    EXPECT_EQ (requestsFor ("blue.png"), 1);
    const auto logged = ZTLog::getInstance ()->getLines ().joinIntoString ("\n");
    EXPECT_TRUE (logged.contains ("Unable to write image to cache: " + blocked.getFullPathName ()));
}

TEST_F (StoreGridTest, ColumnsFollowTheWidth)
{
    publish (numbered (12));
    auto& g = showGrid ();
    for (const int width : {200, 420, 760, 1300})
    {
        SCOPED_TRACE (width);
        g.setSize (width, 600);
        ZTUiTest::DesktopWindow::pump ();
        const auto w = width - g.getViewport ().getScrollBarThickness ();
        // Each column takes 182 and 16 are held back. With a scroll bar of 8, a width of 420 gives
        // 396 / 182 = 2 columns, and a width of 200 gives 176 / 182 = 0, which is raised to one so
        // that narrow windows still show tiles.
        const auto columns = juce::jmax (1, (w - 16) / 182);
        EXPECT_EQ (g.getColumns (), columns);
        int inFirstRow = 0;
        // Tiles with the same top edge as the first one make up the first row, so this counts the
        // columns from the real layout and not from what getColumns reports.
        for (int i = 0; i < g.getNumTileComponents (); ++i)
            inFirstRow += g.getTile (i)->getY () == g.getTile (0)->getY () ? 1 : 0;
        EXPECT_EQ (inFirstRow, juce::jmin (columns, 12));
        EXPECT_LE (g.getTile (columns - 1)->getRight (), w) << "no tile reaches under the scroll bar";
        EXPECT_EQ (g.getSearchBox ().getRight (), w - 15);
        ZTUiTest::savePng (ZTUiTest::snapshot (g), "store-grid-width-" + juce::String (width) + ".png");
    }
}
