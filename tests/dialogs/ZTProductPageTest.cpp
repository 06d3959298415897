// The product page opened from a store tile, over the test store: its action follows the
// product's state on this machine, and download, update, load, reveal and delete are checked
// against the library folder, the database and what the server heard.
#include "dialogs/ZTLoginModal.h"
#include "dialogs/ZTSampleStoreLibraryDetailModal.h"
#include "dialogs/ZTSampleStoreTileGrid.h"
#include "dialogs/ZTSimpleMessageModal.h"
#include "dialogs/ZTSpecifySampleLibraryLocationModal.h"
#include "dialogs/ZTStoreIcons.h"
#include "dialogs/ZTStoreScreensTestSupport.h"
#include "dialogs/ZTYesNoModal.h"

using namespace ZTStoreScreens;

namespace
{
using Page = ZTSampleStoreLibraryDetailModal;

// Stand-alone texts for the archive's two kinds of entry, shared by the tests, which differ in
// preset names and extra files and not in these contents.
const juce::MemoryBlock libraryInfo = textBlock ("<ZTLibraryInfo/>");
const juce::MemoryBlock emptyPreset = textBlock ("<Zentaro><groups/></Zentaro>");

// A test publishes first, then calls openPage, which clicks tile 0 and so needs a product in the
// store; logIn comes before any click that is meant to download. After a successful download the
// page has closed itself, so a test opens a new one and does not reuse the old reference. After a
// failed download the page stays and the reference can still be used.
class ProductPageTest : public StoreScreensTest
{
protected:
    /** Publishes one product with an archive holding the library "Keys". */
    void publishKeys (const juce::String& version, const juce::String& presetName = "Main.ztpreset")
    {
        // Served as /files/product-21.zip, the path the tests count requests to and override.
        // Publishing again under the same name replaces what the next download gets.
        server.addFile ("product-21.zip", makeZip ({{"Keys/ZTLibraryInfo.xml", libraryInfo},
                                                    {"Keys/" + presetName, emptyPreset}}));
        publish ({product ("21", "Velvet Keys",
                           {{"version", version},
                            {"short_description", "Felt piano"},
                            {"long_description", "Recorded close, with the pedal noise."}})});
    }

    /** The library view with the page of the first tile open on top. */
    Page& openPage ()
    {
        // The window is made once per test. A later openPage reuses it and only returns to the
        // library view, which is needed because a finished download leaves the window in view 1,
        // where libraryBrowser is null.
        if (parent == nullptr)
            showWindow ();
        parent->setCurrentView (2, false);
        ZTUiTest::DesktopWindow::pump ();
        auto& grid = parent->libraryBrowser->getStoreBrowser ().getGrid ();
        clickOn (*grid.getTile (0));
        auto* page = topModal<Page> ();
        EXPECT_NE (page, nullptr);
        return *page;
    }

    // Looked up anew on each call, so it gives the tile as it stands after a redraw. It needs the
    // library view to be open.
    ZTTileGrid::Tile& firstTile ()
    {
        return *parent->libraryBrowser->getStoreBrowser ().getGrid ().getTile (0);
    }

    // The archive's top folder is "Keys", but the installed library is expected on disk as
    // "Keys.ztbundle".
    juce::File keysFolder () const { return libraryFolder.getChildFile ("Keys.ztbundle"); }

    // Counts over the whole test, since nothing resets the server's log: a first install followed
    // by an update gives 2.
    int downloadAddressRequests () const
    {
        return server.getRequestsTo ("/store/api/products/21/download-url").size ();
    }

    /** Clicks the action button and waits for the download's end. */
    void downloadThroughThePage (Page& page)
    {
        // Cleared before the click, since a "downloadFinished" left from an earlier download in
        // the same test would end the wait below at once.
        recorder.events.clear ();
        recorder.progress.clear ();
        clickOn (page.getActionButton ());
        // These four checks run straight after the click and need a download that is still under
        // way then. A download refused during the click would fail them, so the test for refused
        // ids clicks the button itself.
        EXPECT_TRUE (page.isDownloading ());
        EXPECT_TRUE (page.getProgressBar ().isVisible ());
        EXPECT_FALSE (page.getActionButton ().isVisible ());
        EXPECT_FALSE (page.isDismissable ());
        // In a helper, ASSERT_TRUE returns from the helper only. The test goes on after a timeout,
        // with the failure recorded.
        ASSERT_TRUE (waitUntil ([this] { return recorder.has ("downloadFinished"); }));
        ZTUiTest::DesktopWindow::pump ();
    }
};

/** How many pixels of two images of one size differ by more than a little in a channel. */
int differentPixelCount (const juce::Image& a, const juce::Image& b)
{
    // The loops take their range from the first image alone, so the caller checks that both have
    // the same bounds. A distance of exactly 40 still counts as equal.
    int count = 0;
    for (int y = 0; y < a.getHeight (); ++y)
        for (int x = 0; x < a.getWidth (); ++x)
            count += ZTUiTest::channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 40 ? 1 : 0;
    return count;
}

// The store's version goes through the JSON parser as it would for a real product, while the
// downloaded version and the installed entry are set by hand. No file or database row is behind
// them: one default-made library is enough to count as installed.
std::shared_ptr<ZTStoreProduct> productWith (const char* downloaded, const char* store, bool installed)
{
    auto entry = product ("9", "Case", {{"version", store}});
    auto p = ZTStoreProduct::fromJson (*entry.getDynamicObject ());
    p->downloadedVersion = ZTVersionNumber::fromString (downloaded);
    if (installed)
        p->installedLibraries.add ({});
    return p;
}
} // namespace

TEST_F (ProductPageTest, TheActionFollowsTheStateOnThisMachine)
{
    struct Case
    {
        const char* downloaded;
        const char* store;
        bool installed;
        const char* button;
        juce::StringArray menu;
    };
    // An update is offered only in the 1.9.0 against 1.10.0 row, which also shows that parts
    // compare as numbers: as text, "1.9.0" would sort after "1.10.0". An equal or newer local
    // version gives LOAD, and so do the installed rows at 0.0.0 and 0.9.0, although the store has
    // a higher number.
    const Case cases[] = {
        {"0.0.0", "1.0.0", false, "DOWNLOAD", {"Download Sample Library..."}},
        {"0.0.0",
         "1.10.0",
         true,
         "LOAD",
         {"Load Sample Library...", "Reveal in File Browser", "Delete Sample Library..."}},
        {"0.9.0",
         "1.10.0",
         true,
         "LOAD",
         {"Load Sample Library...", "Reveal in File Browser", "Delete Sample Library..."}},
        {"1.9.0",
         "1.10.0",
         true,
         "UPDATE TO v1.10.0",
         {"Update to v1.10.0", "Load Sample Library...", "Reveal in File Browser",
          "Delete Sample Library..."}},
        {"2.0.0",
         "1.10.0",
         true,
         "LOAD",
         {"Load Sample Library...", "Reveal in File Browser", "Delete Sample Library..."}},
        {"1.10.0",
         "1.10.0",
         true,
         "LOAD",
         {"Load Sample Library...", "Reveal in File Browser", "Delete Sample Library..."}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.downloaded) + " / " + c.store);
        // Built without being shown in an overlay, as the button's text and the menu are ready
        // once the page is constructed.
        Page page (processor, nullptr, productWith (c.downloaded, c.store, c.installed));
        EXPECT_EQ (page.getActionButton ().getButtonText (), c.button);
        juce::StringArray items;
        const auto menu = page.buildMoreMenu ();
        // Separators are left out, so the table fixes the texts and their order but not how the
        // entries are grouped.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
            if (!it.getItem ().isSeparator)
                items.add (it.getItem ().text);
        EXPECT_EQ (items, c.menu);
    }
}

TEST_F (ProductPageTest, DownloadShowsProgressInstallsLoadsAndRedrawsTheTile)
{
    publishKeys ("1.0.0");
    ASSERT_TRUE (logIn ());
    // The archive arrives slowly, so the page is seen while it downloads.
    auto* stall = new juce::DynamicObject ();
    // The override takes its body as text, so the zip is passed as Base64 and the "base64"
    // property goes with it.
    stall->setProperty ("stall", 1.0);
    stall->setProperty ("base64", true);
    // Random bytes hardly compress, so the archive stays near 256 KiB and the download has a
    // middle to observe. The fixed seed makes the same bytes in each run.
    juce::MemoryBlock noise (256 * 1024);
    juce::Random (7).fillBitsRandomly (noise.getData (), noise.getSize ());
    const auto archive = makeZip ({{"Keys/ZTLibraryInfo.xml", libraryInfo},
                                   {"Keys/Main.ztpreset", emptyPreset},
                                   {"Keys/Samples/noise.raw", noise}},
                                  0);
    // Takes the place of the small archive publishKeys registered at this path, so it has to be
    // set before the click.
    server.override ("GET /files/product-21.zip", 200,
                     juce::Base64::toBase64 (archive.getData (), archive.getSize ()), 1, juce::var (stall));

    auto& page = openPage ();
    // Comparing two juce::Image objects tests whether they share the same pixel data, not whether
    // they look alike. The badge checks therefore rely on ZTStoreIcons handing out the same image
    // each time.
    EXPECT_EQ (firstTile ().statusBadge.getImage (), ZTStoreIcons::downloadBadge ());
    EXPECT_EQ (page.getActionButton ().getButtonText (), "DOWNLOAD");
    screenshot ("product-page-download.png");

    // The tile is redrawn with the new badge before the window leaves the library view.
    juce::Image badgeWhenLeaving;
    // The hook runs while the library view still exists, the last moment at which firstTile can be
    // asked. It writes to a local by reference, so that local has to outlive the view change.
    parent->beforeViewChange = [&] (int) { badgeWhenLeaving = firstTile ().statusBadge.getImage (); };
    recorder.events.clear ();
    clickOn (page.getActionButton ());
    ASSERT_TRUE (page.isDownloading ());
    // Both ends are excluded: 0 would also fit a download that has received nothing, and 1 one
    // that is already complete.
    ASSERT_TRUE (waitUntil ([&] { return page.getProgress () > 0.0 && page.getProgress () < 1.0; }));
    screenshot ("product-page-downloading.png");
    // A click outside does not take the page down while it downloads.
    window->click ({5.0f, 5.0f});
    EXPECT_EQ (parent->overlay.getTopModal (), &page);

    ASSERT_TRUE (waitUntil ([this] { return recorder.has ("downloadFinished"); }));
    ZTUiTest::DesktopWindow::pump ();
    // The event holds the outcome, the product's id and, after the ": ", a message, which is empty
    // on success.
    EXPECT_EQ (recorder.first ("downloadFinished"), "downloadFinished ok 21: ");

    // On disk, in the database, in the server's log.
    EXPECT_TRUE (keysFolder ().getChildFile ("Main.ztpreset").existsAsFile ());
    const auto rows = processor.getDatabase ().getSampleLibrariesByProductId ("21");
    // Asserted and not merely expected, because the next line reads the first row.
    ASSERT_EQ (rows.size (), 1);
    EXPECT_EQ (rows[0].fileUrl.getLocalFile (), keysFolder ());
    EXPECT_EQ (downloadAddressRequests (), 1);
    EXPECT_EQ (server.getRequestsTo ("/files/product-21.zip").size (), 1);

    // The page closed itself, the library was opened and the main screen is shown.
    EXPECT_EQ (parent->overlay.getNumModals (), 0);
    // The 2 comes from openPage entering the library view, the 1 from the page switching to the
    // main screen once the library is loaded.
    EXPECT_EQ (parent->views, juce::Array<int> ({2, 1}));
    EXPECT_EQ (badgeWhenLeaving, ZTStoreIcons::installedBadge ());
    // isAChildOf is false for the folder itself, so this holds only if a file inside the library
    // is current.
    EXPECT_TRUE (processor.getFileManager ().getCurrentUrl ().getLocalFile ().isAChildOf (keysFolder ()));
    EXPECT_EQ (online ().getProduct ("21")->installedLibraries.size (), 1);
}

TEST_F (ProductPageTest, UpdateReplacesTheOlderVersion)
{
    publishKeys ("1.0.0");
    ASSERT_TRUE (logIn ());
    downloadThroughThePage (openPage ());
    ASSERT_EQ (processor.getDatabase ().getSampleLibrariesByProductId ("21").size (), 1);

    // The preset has another name than in the first archive, so finding Second.ztpreset later
    // proves that the new content was unpacked and not merely a version number changed.
    server.addFile ("product-21.zip", makeZip ({{"Keys/ZTLibraryInfo.xml", libraryInfo},
                                                {"Keys/Second.ztpreset", emptyPreset}}));
    publish ({product ("21", "Velvet Keys", {{"version", "1.1.0"}})});
    auto& page = openPage ();
    EXPECT_EQ (page.getActionButton ().getButtonText (), "UPDATE TO v1.1.0");
    EXPECT_EQ (firstTile ().statusBadge.getImage (), ZTStoreIcons::updateBadge ());
    screenshot ("product-page-update.png");
    downloadThroughThePage (page);
    EXPECT_EQ (recorder.first ("downloadFinished"), "downloadFinished ok 21: ");

    const auto rows = processor.getDatabase ().getSampleLibrariesByProductId ("21");
    // Two rows here would mean that the update was added beside the old install.
    ASSERT_EQ (rows.size (), 1) << "the older version is gone";
    EXPECT_EQ (rows[0].version.toString (), "1.1.0");
    // The path is taken from the database row, so the test does not assume under which folder name
    // an update is installed.
    EXPECT_TRUE (rows[0].fileUrl.getLocalFile ().getChildFile ("Second.ztpreset").existsAsFile ());
    EXPECT_EQ (downloadAddressRequests (), 2);
    const auto asked = server.getRequestsTo ("/store/api/products/21/download-url");
    EXPECT_TRUE (asked[1]["rawPath"].toString ().isNotEmpty ());
}

TEST_F (ProductPageTest, LoadRevealAndDeleteAnInstalledLibrary)
{
    publishKeys ("1.0.0");
    ASSERT_TRUE (logIn ());
    downloadThroughThePage (openPage ());
    ASSERT_TRUE (keysFolder ().isDirectory ());

    // Load: the main screen and the library's preset, the page closed.
    processor.getFileManager ().openFile (juce::URL (juce::File ()), false, false, 3);
    auto& loadPage = openPage ();
    EXPECT_EQ (loadPage.getActionButton ().getButtonText (), "LOAD");
    EXPECT_EQ (firstTile ().statusBadge.getImage (), ZTStoreIcons::installedBadge ());
    // Drops the switch to view 2 made by openPage, so that only what the LOAD click does is
    // compared.
    parent->views.clear ();
    clickOn (loadPage.getActionButton ());
    EXPECT_EQ (parent->views, juce::Array<int> ({1}));
    EXPECT_EQ (parent->overlay.getNumModals (), 0);

    // Reveal: the library shown selected in its folder, through an argument vector.
    const RecordedCommands desktop;
    auto& page = openPage ();
    // The result is handed to the handler directly, so no popup menu has to be opened and clicked.
    page.handleMenuResult (Page::menuReveal);
    ASSERT_EQ (desktop.commands.size (), 1);
    // The first element is the program and the path is looked for in the joined arguments.
    // dbus-send is how the library is revealed on a Linux desktop.
    EXPECT_EQ (desktop.commands[0][0], "dbus-send");
    EXPECT_TRUE (desktop.commands[0].joinIntoString (" ").contains ("Keys.ztbundle"));

    // Delete while it is loaded: refused, nothing deleted.
    page.handleMenuResult (Page::menuDelete);
    auto* question = topModal<ZTYesNoModal> ();
    ASSERT_NE (question, nullptr);
    screenshot ("product-page-delete-question.png");
    // The question comes first even for a loaded library; the refusal follows only after Yes. The
    // library is the current one because of the LOAD click above.
    clickOn (question->getYesButton ());
    auto* refusal = topModal<ZTSimpleMessageModal> ();
    ASSERT_NE (refusal, nullptr);
    EXPECT_EQ (refusal->getMessageLabel ().getText (), "You can't delete the currently loaded library.");
    EXPECT_TRUE (keysFolder ().isDirectory ());
    // triggerClick posts the click to the message loop, so the dialog closes only when the loop is
    // pumped.
    refusal->getButton ().triggerClick ();
    ZTUiTest::DesktopWindow::pump ();

    // Another preset loaded, the delete goes through: gone from disk and database, the button
    // and the tile back to download.
    const auto elsewhere = home.getHome ().getChildFile ("Other.ztpreset");
    elsewhere.replaceWithText ("<Zentaro><groups/></Zentaro>");
    // Has to succeed, or the Keys preset would stay current and the second delete would be refused
    // like the first.
    ASSERT_TRUE (processor.getFileManager ().openFile (juce::URL (elsewhere), false, false, 3).success);
    page.handleMenuResult (Page::menuDelete);
    clickOn (topModal<ZTYesNoModal> ()->getYesButton ());
    // Checked with no wait in between: the deletion is finished when the click on Yes returns.
    EXPECT_FALSE (keysFolder ().exists ());
    EXPECT_TRUE (processor.getDatabase ().getSampleLibrariesByProductId ("21").isEmpty ());
    EXPECT_EQ (page.getActionButton ().getButtonText (), "DOWNLOAD");
    EXPECT_EQ (firstTile ().statusBadge.getImage (), ZTStoreIcons::downloadBadge ());
    screenshot ("product-page-deleted.png");
}

TEST_F (ProductPageTest, WithoutALoginOrALibraryFolderNothingIsDownloaded)
{
    publishKeys ("1.0.0");
    auto& page = openPage ();
    clickOn (page.getActionButton ());
    auto* login = topModal<ZTLoginModal> ();
    ASSERT_NE (login, nullptr) << "logged out: the login dialog on top of the page";
    EXPECT_EQ (login->getBounds ().getWidth (), 400);
    EXPECT_EQ (login->getBounds ().getHeight (), 180);
    // The page stays open beneath the login dialog, which lets the second half go on with the same
    // page.
    EXPECT_EQ (parent->overlay.getNumModals (), 2);
    screenshot ("product-page-login.png");
    parent->overlay.closeModal (login);

    // Logged in but with no library folder set: the location dialog, still no download.
    ASSERT_TRUE (logIn ());
    // Set by hand in the loading status, so the folder on disk does not have to be touched.
    processor.getFileManager ().getLoadingStatus ().libraryLocationStatus = 3;
    // The button started the first attempt and the menu entry starts this one, so both ways into a
    // download are covered.
    page.handleMenuResult (Page::menuDownload);
    ZTUiTest::DesktopWindow::pump ();
    auto* location = topModal<ZTSpecifySampleLibraryLocationModal> ();
    ASSERT_NE (location, nullptr);
    EXPECT_EQ (location->getTitleLabel ().getText (), "LIBRARY LOCATION");
    EXPECT_EQ (location->getBounds ().getHeight (), 200);
    EXPECT_FALSE (page.isDownloading ());
    // Covers both attempts, as the count runs from the start of the test.
    EXPECT_EQ (downloadAddressRequests (), 0);
}

TEST_F (ProductPageTest, AFailedDownloadIsShownAndThePageStays)
{
    publishKeys ("1.0.0");
    ASSERT_TRUE (logIn ());
    // The failure comes at the address step, after the download has begun, so the helper's checks
    // of the running state still hold.
    server.override ("GET /store/api/products/21/download-url", 500, "{\"message\":\"Server trouble\"}");
    auto& page = openPage ();
    downloadThroughThePage (page);
    auto* message = topModal<ZTSimpleMessageModal> ();
    ASSERT_NE (message, nullptr);
    // Compared with the text the listeners received, everything after the first ": " of the event,
    // so the wording itself is not fixed here.
    EXPECT_EQ (message->getMessageLabel ().getText (),
               recorder.first ("downloadFinished").fromFirstOccurrenceOf (": ", false, false));
    EXPECT_FALSE (page.isDownloading ());
    EXPECT_TRUE (page.getActionButton ().isVisible ());
    EXPECT_TRUE (page.isDismissable ());
    EXPECT_FALSE (keysFolder ().exists ());
    screenshot ("product-page-download-failed.png");

    // A finish for another product changes nothing; closing a page while it downloads cancels.
    page.downloadFinished (false, "999", "Elsewhere");
    EXPECT_EQ (parent->overlay.getNumModals (), 2);
}

TEST_F (ProductPageTest, ADownloadRefusedAtOnceLeavesThePageReadyAgain)
{
    ASSERT_TRUE (logIn ());
    // Ids the store's path cannot take: the download ends before the click returns.
    for (const auto* id : {"2.1", "../21", "/21"})
    {
        SCOPED_TRACE (id);
        publish ({product (id, "Odd Id")});
        auto& page = openPage ();
        // Makes sure the id came through publishing unchanged, so that the refusal below is about
        // this very id.
        ASSERT_EQ (page.getProduct ()->id, id);
        // Taken in the parent's coordinates to cut the same rectangle out of both pictures of the
        // window.
        const auto actionArea = parent->getLocalArea (&page.getActionButton (), page.getActionButton ().getLocalBounds ());
        // Moves the pointer off the button, here and before the second picture, so that a hover
        // highlight cannot count as a difference.
        window->move ({5.0f, 5.0f});
        const auto before = screenshot ("product-page-before-refused.png").getClippedImage (actionArea);

        recorder.events.clear ();
        clickOn (page.getActionButton ());
        // No wait here: the event has to be recorded by the time the click returns.
        ASSERT_TRUE (recorder.has ("downloadFinished"));
        auto* message = topModal<ZTSimpleMessageModal> ();
        ASSERT_NE (message, nullptr) << "the failure is shown";
        EXPECT_EQ (message->getMessageLabel ().getText (), "Unable to find a download URL for this sample library. ");
        EXPECT_FALSE (page.isDownloading ());
        EXPECT_TRUE (page.isDismissable ());
        screenshot ("product-page-refused-at-once.png");

        // With the message answered the page shows its button as before, not a bar at 0 %.
        message->getButton ().triggerClick ();
        window->move ({5.0f, 5.0f});
        const auto after = screenshot ("product-page-after-refused.png").getClippedImage (actionArea);
        EXPECT_EQ (topModal<Page> (), &page);
        // Guards the pixel count, which needs images of equal size.
        ASSERT_EQ (before.getBounds (), after.getBounds ());
        EXPECT_EQ (differentPixelCount (before, after), 0);
        // Leaves the overlay empty, so the next id starts with no page from this round.
        clickOn (page.getBackButton ());
        EXPECT_EQ (parent->overlay.getNumModals (), 0) << "the back button is not the only way out";
    }
    // If "../21" or "/21" were tidied into a plain path, the request would land on product 21's
    // address. None may arrive there in any of the rounds.
    EXPECT_EQ (server.getRequestsTo ("/store/api/products/21/download-url").size (), 0);
}

TEST_F (ProductPageTest, ClosingThePageDuringADownloadCancelsIt)
{
    publishKeys ("1.0.0");
    ASSERT_TRUE (logIn ());
    auto* stall = new juce::DynamicObject ();
    // Longer than in the progress test, so that the page is closed while the archive is still on
    // its way.
    stall->setProperty ("stall", 10.0);
    stall->setProperty ("base64", true);
    const auto archive = makeZip ({{"Keys/ZTLibraryInfo.xml", libraryInfo}}, 0);
    server.override ("GET /files/product-21.zip", 200,
                     juce::Base64::toBase64 (archive.getData (), archive.getSize ()), 1, juce::var (stall));
    auto& page = openPage ();
    clickOn (page.getActionButton ());
    // Waits until the archive itself has been asked for, so the close interrupts the transfer and
    // not the earlier request for its address.
    ASSERT_TRUE (waitUntil ([this] { return server.getRequestsTo ("/files/product-21.zip").size () == 1; }));
    parent->overlay.closeAll ();
    // Read before the loop is pumped again: closing the page ends the download at once, not at
    // some later message.
    EXPECT_EQ (online ().getNumDownloads (), 0);
    // Gives any late callback of the cancelled download time to run, so that a library installed
    // after the close would be noticed.
    ZTUiTest::DesktopWindow::pump (200);
    EXPECT_FALSE (keysFolder ().exists ());
}

TEST_F (ProductPageTest, TheCoverLoadsInTheBackground)
{
    server.addFile ("cover.png", pngOf (juce::Colours::orange, 120, 120));
    publish ({product ("31", "Orange Organ", {{"thumbnail", server.getRoot () + "/files/cover.png"}}),
              product ("32", "No Cover")});
    showWindow ();
    auto stored = online ().getProducts ();
    // The test keeps its own reference besides the overlay's, as it polls the page's cover while
    // the page is shown.
    auto page = std::make_shared<Page> (processor, nullptr, online ().getProduct ("31"));
    parent->overlay.showModal (page, 550, 300, true);
    // Asked for on the worker: the page is up before the picture is.
    ASSERT_TRUE (waitUntil (
        [&] { return page->getCoverImage ().getImage ().getPixelAt (60, 60) == juce::Colours::orange; }));
    // However often the wait looked at the image, the cover was fetched once.
    EXPECT_EQ (server.getRequestsTo ("/files/cover.png").size (), 1);
    screenshot ("product-page-cover.png");

    auto bare = std::make_shared<Page> (processor, nullptr, online ().getProduct ("32"));
    EXPECT_FALSE (bare->getCoverImage ().getImage ().isValid ()) << "no address, no cover";
}

TEST_F (ProductPageTest, APageOutlivingTheLibraryViewStaysSafe)
{
    publishKeys ("1.0.0");
    ASSERT_TRUE (logIn ());
    auto& shown = openPage ();
    // The overlay keeps the page while the window leaves the library view under it.
    parent->setCurrentView (1, false);
    // Confirms that the view the page was opened from is really gone; with it alive the rest would
    // prove nothing.
    ASSERT_EQ (parent->libraryBrowser, nullptr);
    ASSERT_EQ (topModal<Page> (), &shown);
    // The helper touches only the page and the recorder, so it works without a library view.
    // firstTile could not be used here.
    downloadThroughThePage (shown);
    EXPECT_EQ (recorder.first ("downloadFinished"), "downloadFinished ok 21: ");
    EXPECT_TRUE (keysFolder ().isDirectory ());
    EXPECT_EQ (parent->overlay.getNumModals (), 0) << "loaded and closed, with no view to switch";
}
