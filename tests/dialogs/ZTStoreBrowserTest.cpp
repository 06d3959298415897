// The library browser as the window's view 2, over the test store: its two tabs, the product
// page opened from a tile, the file browser's load requests, and the back button to the main
// screen.
#include "dialogs/ZTSampleStoreLibraryDetailModal.h"
#include "dialogs/ZTSimpleMessageModal.h"
#include "dialogs/ZTStoreScreensTestSupport.h"

using namespace ZTStoreScreens;

namespace
{
class LibraryBrowserTest : public StoreScreensTest
{
protected:
    ZTLibraryBrowser& enterLibraryView ()
    {
        if (parent == nullptr)
            showWindow ();
        parent->setCurrentView (2, false);
        ZTUiTest::DesktopWindow::pump ();
        return *parent->libraryBrowser;
    }

    ZTSampleStoreTileGrid& grid () { return parent->libraryBrowser->getStoreBrowser ().getGrid (); }

    void clickTab (int index)
    {
        clickOn (*parent->libraryBrowser->getTabs ().getTabbedButtonBar ().getTabButton (index));
    }

    /** Writes a library folder with one preset and registers it, as an install would. */
    ZTDatabase::SampleLibraryRow installedLibrary (const juce::String& name)
    {
        const auto folder = libraryFolder.getChildFile (name + ".ztbundle");
        folder.createDirectory ();
        folder.getChildFile ("ZTLibraryInfo.xml").replaceWithText ("<ZTLibraryInfo/>");
        folder.getChildFile ("Main.ztpreset").replaceWithText ("<Zentaro><groups/></Zentaro>");
        ZTDatabase::SampleLibraryRow row;
        row.fileUrl = juce::URL (folder);
        return row;
    }
};
} // namespace

TEST_F (LibraryBrowserTest, TabsBackButtonAndAFreshStartOnEachVisit)
{
    auto entries = juce::Array<juce::var> ();
    for (int i = 0; i < 40; ++i)
        entries.add (product (juce::String (500 + i), "Library " + juce::String (i)));
    publish (entries);
    auto& browser = enterLibraryView ();
    auto& tabs = browser.getTabs ();
    ASSERT_EQ (tabs.getNumTabs (), 2);
    EXPECT_EQ (tabs.getTabNames (), juce::StringArray ({"SAMPLE STORE", "FILE BROWSER"}));
    EXPECT_EQ (tabs.getCurrentTabIndex (), 0);
    EXPECT_EQ (grid ().getNumTileComponents (), 30) << "the manager's products, shown without waiting";
    screenshot ("library-browser-store.png");

    clickTab (1);
    EXPECT_EQ (tabs.getCurrentTabIndex (), 1);
    EXPECT_TRUE (browser.getFileBrowser ().isShowing ());
    screenshot ("library-browser-file-browser-tab.png");

    // Leave the store on page 2 with a search and an order, then go back to the main screen.
    clickTab (0);
    grid ().setPage (1);
    grid ().handleSortMenuResult (ZTSampleStoreTileGrid::sortNameDescending);
    grid ().getSearchBox ().setText ("Library", true);
    clickOn (browser.getBackButton ());
    EXPECT_EQ (parent->views, juce::Array<int> ({2, 1}));
    EXPECT_EQ (parent->libraryBrowser, nullptr) << "the view is deleted when it is left";
    for (const auto& p : online ().getProducts ())
        EXPECT_FALSE (p->thumbnailImage.isValid ());

    enterLibraryView ();
    EXPECT_EQ (parent->libraryBrowser->getTabs ().getCurrentTabIndex (), 0);
    EXPECT_EQ (grid ().getCurrentPage (), 0);
    EXPECT_EQ (grid ().getSortMode (), ZTSampleStoreTileGrid::sortDefault);
    EXPECT_TRUE (grid ().getSearchBox ().getText ().isEmpty ());
}

TEST_F (LibraryBrowserTest, TheFileBrowserTabShowsTheLibraryFolder)
{
    installedLibrary ("Shelved");
    auto& browser = enterLibraryView ();
    clickTab (1);
    auto& files = browser.getFileBrowser ();
    EXPECT_TRUE (files.isShowing ());
    EXPECT_NE (files.findItem (libraryFolder.getChildFile ("Shelved.ztbundle").getFullPathName ()), nullptr);
    screenshot ("library-browser-file-browser.png");

    // Shown again, the tree is read again from the disk.
    libraryFolder.getChildFile ("Later").createDirectory ();
    parent->setCurrentView (2, false);
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_NE (browser.getFileBrowser ().findItem (libraryFolder.getChildFile ("Later").getFullPathName ()),
               nullptr);
}

TEST_F (LibraryBrowserTest, ATileOpensItsProductPageOnTop)
{
    publish (
        {product ("1", "First Piano"), product ("2", "Second Strings", {{"short_description", "Bowed"}})});
    enterLibraryView ();
    parent->overlay.showMessage ("Already open");
    auto* message = topModal<ZTSimpleMessageModal> ();
    ASSERT_NE (message, nullptr);
    message->getButton ().triggerClick ();
    ZTUiTest::DesktopWindow::pump ();

    clickOn (*grid ().getTile (0));
    auto* first = topModal<ZTSampleStoreLibraryDetailModal> ();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getTitleLabel ().getText (), "FIRST PIANO");
    EXPECT_EQ (first->getBounds ().getWidth (), 550);
    EXPECT_EQ (first->getBounds ().getHeight (), 300);
    screenshot ("product-page-from-tile.png");

    clickOn (first->getBackButton ());
    EXPECT_EQ (parent->overlay.getNumModals (), 0);
    clickOn (*grid ().getTile (1));
    auto* second = topModal<ZTSampleStoreLibraryDetailModal> ();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getProduct ()->id, "2");
    EXPECT_EQ (parent->libraryBrowser->getStoreBrowser ().getProductPage ().get (), second)
        << "only the last is kept";

    // A click reported by a grid other than its own opens nothing.
    parent->overlay.closeAll ();
    ZTSampleStoreTileGrid otherGrid (online ());
    parent->libraryBrowser->getStoreBrowser ().productClicked (otherGrid, online ().getProduct ("1"));
    EXPECT_EQ (parent->overlay.getNumModals (), 0);

    // The whole display as the windowing system shows it, for a person to look at.
    clickOn (*grid ().getTile (0));
    ZTUiTest::DesktopWindow::pump (100);
    ZTUiTest::saveScreen ("display-product-page.png");

    // A catalog change while a search is on and page 2 is shown returns to page 1 with the search.
    parent->overlay.closeAll ();
    grid ().getSearchBox ().setText ("Strings", true);
    ZTUiTest::DesktopWindow::pump ();
    publish ({product ("1", "First Piano"), product ("2", "Second Strings"), product ("3", "Third Strings")});
    EXPECT_EQ (grid ().getShownProducts ().size (), 2);
}

TEST_F (LibraryBrowserTest, LoadRequestsOpenTheItemOrSayTheyCannot)
{
    enterLibraryView ();
    auto row = installedLibrary ("Chosen");
    const auto path = row.fileUrl.getLocalFile ().getFullPathName ();

    // A broken stored URL, then the path: the library opens and the main screen is shown.
    row.fileUrl = juce::URL (libraryFolder.getChildFile ("Gone.ztbundle"));
    parent->libraryBrowser->sampleLibraryLoadRequested (path, row);
    ASSERT_TRUE (waitUntil ([this] { return parent->views.getLast () == 1; })) << "on the loop's next turn";
    // The library's presets are found by a walk of its folders, then its preset loads.
    EXPECT_TRUE (waitUntil ([this] {
        return processor.getFileManager ().getCurrentUrl ().getLocalFile ().isAChildOf (libraryFolder);
    }));

    // Neither the URL nor the path opens: the message, and the browser stays.
    enterLibraryView ();
    clickTab (1);
    ZTDatabase::PresetRow preset;
    preset.fileUrl = juce::URL (libraryFolder.getChildFile ("missing.ztpreset"));
    parent->libraryBrowser->presetLoadRequested (
        libraryFolder.getChildFile ("also-missing.ztpreset").getFullPathName (), preset);
    ZTUiTest::DesktopWindow::pump ();
    auto* message = topModal<ZTSimpleMessageModal> ();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getMessageLabel ().getText (), "Unable to load this sample library.");
    EXPECT_EQ (parent->views.getLast (), 2);
    EXPECT_EQ (parent->libraryBrowser->getTabs ().getCurrentTabIndex (), 1);
    screenshot ("library-browser-load-failed.png");
}
