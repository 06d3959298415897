// The store's screens in the instrument's own window over the test store: the library browser
// as view 2, the first tick's welcome and library location dialogs, and the main menu's
// account items.
#include "ZTMainViewTestSupport.h"

#include "app/ZTAudioProcessorEditor.h"
#include "dialogs/ZTLibraryBrowser.h"
#include "dialogs/ZTLoginModal.h"
#include "dialogs/ZTMyAccountModal.h"
#include "dialogs/ZTSampleLoadingModal.h"
#include "dialogs/ZTSampleStoreLibraryDetailModal.h"
#include "dialogs/ZTSpecifySampleLibraryLocationModal.h"
#include "dialogs/ZTWelcomeModal.h"
#include "files/ZTLibraryLocation.h"
#include "online/ZTOnlineSettings.h"
#include "online/ZTStoreTestSupport.h"

namespace
{
using Editor = ZTAudioProcessorEditor;

// One processor, store server and temporary home serve a whole test, while the window and its
// editor can be closed and opened again within it, which is how the tests act out several starts.
// Members are built in order: the home comes before the processor, so settings the processor opens
// lie in it, and the server is destroyed after the processor that talks to it.
class StoreInWindow : public ::testing::Test
{
protected:
    StoreInWindow ()
    {
        Editor::registerAsProcessorEditor ();
        // Keeps the processor's timer callbacks out of the message loops the tests run.
        processor->stopTimer ();
        auto& settings = *processor->getUserSettings ();
        settings.setValue (ZTOnlineSettings::storeAddressKey, server.getStoreAddress ());
        settings.setValue (ZTOnlineSettings::websiteAddressKey, server.getRoot ());
        settings.setValue (ZTOnlineSettings::requestTimeoutKey, 3000);
        settings.saveIfNeeded ();
    }

    ~StoreInWindow () override
    {
        // The window goes before the editor it shows, and the editor before its processor, as JUCE
        // requires. The short loop then runs messages still queued while the processor and the
        // server are alive.
        desktop.reset ();
        editor.reset ();
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);
    }

    // Closing the old window is the caller's part: createEditorIfNeeded returns an editor that
    // still exists, and resetting the pointer to that same editor would delete it. The wait for
    // the first tick matters because the start dialogs appear with it, so a caller that looks at
    // the overlay or empties it does so after they were decided.
    Editor& openWindow ()
    {
        editor.reset (dynamic_cast<Editor*> (processor->createEditorIfNeeded ()));
        desktop = std::make_unique<ZTUiTest::DesktopWindow> (*editor);
        EXPECT_TRUE (ZTRunMessageLoopUntil ([this] { return editor->hasRunFirstTick (); }));
        ZTUiTest::DesktopWindow::pump ();
        return *editor;
    }

    /** As at a start: the stored library folder (none for an empty text) resolved afresh. */
    void setStoredFolder (const juce::String& folder)
    {
        auto& settings = *processor->getUserSettings ();
        if (folder.isEmpty ())
            settings.removeValue (ZTLibraryLocation::directoryKey);
        else
            settings.setValue (ZTLibraryLocation::directoryKey, folder);
        // The processor lives on from case to case, so the status left by the previous folder is
        // cleared before resolving; what is there afterwards belongs to this folder.
        processor->getFileManager ().getLoadingStatus ().libraryLocationStatus = 0;
        processor->getFileManager ().resolveSampleLibraryFolder ();
    }

    // Null both when no dialog is open and when the top one is of another type, so callers assert
    // on it before use. Needs an open editor.
    template <typename ModalType> ModalType* topModal () const
    {
        return dynamic_cast<ModalType*> (editor->getModalManager ().getTopModal ());
    }

    // The click is given in the editor's coordinates, so the target's centre is converted however
    // deeply it is nested. A button of 80 x 30 at (100, 40) in the editor is clicked at (140, 55).
    void clickOn (juce::Component& target)
    {
        desktop->click (editor->getLocalArea (&target, target.getLocalBounds ()).getCentre ().toFloat ());
        ZTUiTest::DesktopWindow::pump ();
    }

    // An ASSERT in here ends only this helper, not the test, so callers still check that the
    // expected dialog came up.
    void chooseFromMainMenu (const juce::String& text)
    {
        auto& screen = editor->getMainView ();
        // The menu is built anew first, so that its items match the login state of this moment.
        screen.rebuildMainMenu ();
        const auto item = ZTMainViewTest::findItem (screen.getMainMenu (), "", text);
        ASSERT_NE (item.id, 0) << text;
        ASSERT_TRUE (item.enabled) << text;
        screen.handleMainMenuResult (item.id);
        ZTUiTest::DesktopWindow::pump ();
    }

    const ZTScopedTemporaryHome home;
    ZTStoreServer server;
    std::unique_ptr<ZTAudioProcessor> processor = std::make_unique<ZTAudioProcessor> ();
    std::unique_ptr<Editor> editor;
    std::unique_ptr<ZTUiTest::DesktopWindow> desktop;
};
} // namespace

TEST_F (StoreInWindow, EachStartShowsWhatTheLibraryFolderNeeds)
{
    struct Case
    {
        const char* name;
        bool welcomedBefore;
        bool storeFolder, folderExists;
        const char* expected; // the dialog's title, or empty
    };
    // The first row lacks a library folder too, yet expects the welcome: it takes the place of the
    // location dialog on a first start. The next two rows expect the same dialog and differ only
    // in its message.
    const Case cases[] = {
        {"first start", false, false, false, "welcome"},
        {"no folder chosen yet", true, false, false, "LIBRARY LOCATION"},
        {"the chosen folder is gone", true, true, false, "LIBRARY LOCATION"},
        {"the chosen folder is there", true, true, true, ""},
    };
    const auto chosen = home.getHome ().getChildFile ("Chosen Libraries");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        desktop.reset ();
        editor.reset ();
        processor->getUserSettings ()->setValue ("welcomeScreenAlreadyShown", c.welcomedBefore);
        // The folder has to be in its final state before setStoredFolder below resolves it.
        chosen.deleteRecursively ();
        if (c.folderExists)
            chosen.createDirectory ();
        setStoredFolder (c.storeFolder ? chosen.getFullPathName () : juce::String ());

        auto& window = openWindow ();
        auto* top = window.getModalManager ().getTopModal ();
        if (juce::String (c.expected).isEmpty ())
        {
            EXPECT_EQ (top, nullptr);
            continue;
        }
        if (juce::String (c.expected) == "welcome")
        {
            ASSERT_NE (dynamic_cast<ZTWelcomeModal*> (top), nullptr);
            EXPECT_EQ (top->getWidth (), 320);
            EXPECT_EQ (top->getHeight (), 300);
            EXPECT_TRUE (processor->getUserSettings ()->getBoolValue ("welcomeScreenAlreadyShown"));
            ZTUiTest::savePng (ZTUiTest::snapshot (window), "store-window-welcome.png");
            continue;
        }
        auto* location = dynamic_cast<ZTSpecifySampleLibraryLocationModal*> (top);
        ASSERT_NE (location, nullptr);
        EXPECT_EQ (location->getTitleLabel ().getText (), c.expected);
        EXPECT_EQ (location->getHeight (), 240);
        // Compared with the flag, this checks both ways: the words about a selected location
        // appear when the stored folder is gone and are absent when none was stored.
        EXPECT_EQ (location->getMessageLabel ().getText ().startsWith ("The currently selected location"),
                   c.storeFolder);
    }
}

TEST_F (StoreInWindow, ViewTwoIsTheLibraryBrowserAndItsBackButtonReturns)
{
    processor->getUserSettings ()->setValue ("welcomeScreenAlreadyShown", true);
    auto entries = juce::Array<juce::var> ();
    for (int i = 1; i <= 3; ++i)
        entries.add (catalogEntry (juce::String (700 + i), "Window Library " + juce::String (i)));
    server.setCatalog (entries);
    ZTOnlineRecorder recorder;
    processor->getOnlineManager ().addListener (&recorder);
    // The catalog is in before the window opens, so the tiles can be counted below without another
    // wait.
    processor->getOnlineManager ().fetchCatalog ();
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return recorder.has ("catalogUpdated"); }));
    processor->getOnlineManager ().removeListener (&recorder);

    auto& window = openWindow ();
    window.getModalManager ().closeAll ();
    window.setCurrentView (2, false);
    ZTUiTest::DesktopWindow::pump ();
    ZTLibraryBrowser* browser = nullptr;
    for (auto* child : window.getChildren ())
        if (auto* found = dynamic_cast<ZTLibraryBrowser*> (child); found != nullptr && found->isVisible ())
            browser = found;
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getBounds (), window.getLocalBounds ());
    EXPECT_EQ (browser->getTabs ().getTabNames (), juce::StringArray ({"SAMPLE STORE", "FILE BROWSER"}));
    EXPECT_EQ (browser->getStoreBrowser ().getGrid ().getNumTileComponents (), 3);
    ZTUiTest::savePng (ZTUiTest::snapshot (window), "store-window-library-browser.png");

    clickOn (browser->getBackButton ());
    EXPECT_EQ (window.getCurrentView (), 1);
    EXPECT_EQ (processor->currentEditorView, 1);
}

TEST_F (StoreInWindow, TheMainMenuOpensTheLoginAndTheAccountDialogs)
{
    processor->getUserSettings ()->setValue ("welcomeScreenAlreadyShown", true);
    auto& window = openWindow ();
    window.getModalManager ().closeAll ();

    chooseFromMainMenu ("Login...");
    auto* login = topModal<ZTLoginModal> ();
    ASSERT_NE (login, nullptr);
    EXPECT_FALSE (login->isWelcomeFlow ());
    EXPECT_EQ (login->getStepOnePanel ().titleLabel.getText (), "ACCOUNT");
    EXPECT_EQ (login->getWidth (), 400);
    // The dialog is 180 high where the window has room and 150 in a lower one: 150 for a window
    // 170 high, 180 for one of 180.
    EXPECT_EQ (login->getHeight (), window.getHeight () < 180 ? 150 : 180);
    ZTUiTest::savePng (ZTUiTest::snapshot (window), "store-window-login.png");

    clickOn (login->getStepOnePanel ().yesButton);
    ZTUiTest::DesktopWindow::type (login->getLoginPanel ().email, "user@example.com");
    ZTUiTest::DesktopWindow::type (login->getLoginPanel ().password, "secret");
    clickOn (login->getLoginPanel ().loginButton);
    // Two waits, as the login is answered by the server and the dialog closes itself afterwards.
    // My Account is then asked for with an empty overlay, so the top dialog found can only be the
    // new one.
    ASSERT_TRUE (ZTRunMessageLoopUntil ([this] { return processor->getOnlineManager ().isLoggedIn (); }));
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return window.getModalManager ().getNumModals () == 0; }));

    chooseFromMainMenu ("My Account...");
    auto* account = topModal<ZTMyAccountModal> ();
    ASSERT_NE (account, nullptr);
    EXPECT_EQ (account->getStatusLabel ().getText (), "You are currently logged in as user@example.com");
    EXPECT_EQ (account->getWidth (), 400);
    EXPECT_EQ (account->getHeight (), 210);
    ZTUiTest::savePng (ZTUiTest::snapshot (window), "store-window-my-account.png");
}

TEST_F (StoreInWindow, ACatalogThatCannotBeHadIsSaidAboveTheFooter)
{
    processor->getUserSettings ()->setValue ("welcomeScreenAlreadyShown", true);
    auto entries = juce::Array<juce::var> ();
    for (int i = 1; i <= 3; ++i)
        entries.add (catalogEntry (juce::String (800 + i), "Kept Library " + juce::String (i)));
    server.setCatalog (entries);

    struct Case
    {
        const char* name;
        bool storeAddress;
        int status;
        const char* body;
        const char* expected;
        int tiles; // what stays of the grid shown before
    };
    // The case without an address runs before any catalog was fetched, so there are no tiles to
    // keep. The other three load three tiles first and then fail in different ways: by status
    // alone, with the store's message, and with a 200 answer whose body is not a catalog list.
    const Case cases[] = {
        {"no store address", false, 200, "", "No store address is set up, or it is not a secure (https) address.", 0},
        {"an error page without words", true, 500, "", ZTSampleStoreTileGrid::catalogFailedText, 3},
        {"the store's own words", true, 500, "{\"message\": \"The catalog is being rebuilt\"}",
         "Server response: The catalog is being rebuilt", 3},
        {"a catalog that is no list", true, 200, "{\"products\": 3}", "Unable to parse the Tindrel server's response.",
         3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        desktop.reset ();
        editor.reset ();
        auto& settings = *processor->getUserSettings ();
        if (c.storeAddress)
            settings.setValue (ZTOnlineSettings::storeAddressKey, server.getStoreAddress ());
        else
            settings.removeValue (ZTOnlineSettings::storeAddressKey);

        // Every answer of the catalog is waited for: one still on its way would tell of a
        // catalog after the failure. A catalog fetched just now keeps the browser from
        // fetching its own as it opens.
        ZTOnlineRecorder recorder;
        processor->getOnlineManager ().addListener (&recorder);
        if (c.storeAddress)
        {
            // An override stays on the server until it is cleared, so the failure set by the
            // previous case would spoil this fetch too.
            server.control ("clear-override", juce::JSON::parse ("{\"route\": \"GET /store/product_catalog.json\"}"));
            processor->getOnlineManager ().fetchCatalog ();
            ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return recorder.has ("catalogUpdated"); }));
        }

        auto& window = openWindow ();
        window.getModalManager ().closeAll ();
        window.setCurrentView (2, false);
        ZTUiTest::DesktopWindow::pump ();
        auto* browser = dynamic_cast<ZTLibraryBrowser*> (window.getLibraryBrowser ());
        ASSERT_NE (browser, nullptr);
        auto& grid = browser->getStoreBrowser ().getGrid ();
        auto& line = grid.getFailureLine ();

        auto refreshAndWaitFor = [&] (const juce::String& event)
        {
            // Events heard earlier are dropped before the click; a catalogUpdated from the last
            // fetch would otherwise end the wait at once.
            recorder.events.clear ();
            clickOn (grid.getRefreshButton ());
            return ZTRunMessageLoopUntil ([&] { return recorder.has (event); });
        };
        if (c.storeAddress)
        {
            // A catalog first, so the failure meets a grid that has something to keep.
            ASSERT_TRUE (refreshAndWaitFor ("catalogUpdated"));
            ASSERT_EQ (grid.getNumTileComponents (), 3);
            EXPECT_FALSE (line.isVisible ());
            server.override ("GET /store/product_catalog.json", c.status, c.body);
            ASSERT_TRUE (refreshAndWaitFor ("requestFailed"));
        }
        // Without a store address nothing was clicked: opening the browser alone has to bring up
        // the line.
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return line.isVisible (); }));
        EXPECT_EQ (line.getText (), c.expected);
        EXPECT_EQ (grid.getNumTileComponents (), c.tiles);
        EXPECT_EQ (grid.getPageLabel ().getText (), "Page 1 of 1");

        // The line is drawn over the tiles, just above the footer, across the grid.
        ZTUiTest::DesktopWindow::pump (100);
        const auto shot = ZTUiTest::snapshot (window);
        const auto area = window.getLocalArea (&line, line.getLocalBounds ());
        // The footer takes the lowest 44 pixels of the grid, so with the grid ending at 600 the
        // line ends at 556.
        EXPECT_EQ (area.getBottom (), window.getLocalArea (&grid, grid.getLocalBounds ()).getBottom () - 44);
        // A point 3 pixels in from the left edge, at mid height, must have the line's own opaque
        // colour; a tile painted over it would show here.
        EXPECT_EQ (shot.getPixelAt (area.getX () + 3, area.getCentreY ()).getARGB (), 0xfffbe3e3u);
        // The row index keeps the names apart, as two cases share status 500: they give
        // store-window-failure-500-1.png and store-window-failure-500-2.png.
        ZTUiTest::savePng (shot, juce::String ("store-window-failure-") + (c.storeAddress ? juce::String (c.status)
                                                                                         : juce::String ("no-address"))
                                     + "-" + juce::String ((int)(&c - cases)) + ".png");

        if (c.storeAddress)
        {
            // The next catalog that arrives takes the line away.
            server.control ("clear-override", juce::JSON::parse ("{\"route\": \"GET /store/product_catalog.json\"}"));
            ASSERT_TRUE (refreshAndWaitFor ("catalogUpdated"));
            EXPECT_FALSE (line.isVisible ());
            EXPECT_EQ (grid.getNumTileComponents (), 3);
        }
        // The recorder ends with this pass of the loop while the online manager lives on, so it
        // has to be taken off the list here.
        processor->getOnlineManager ().removeListener (&recorder);
    }
}

TEST_F (StoreInWindow, ALibraryInstalledFromTheStoreLoadsAndItsLoadingDialogClosesItself)
{
    processor->getUserSettings ()->setValue ("welcomeScreenAlreadyShown", true);
    const auto libraries = home.getHome ().getChildFile ("Libraries");
    ASSERT_TRUE (libraries.createDirectory ());
    setStoredFolder (libraries.getFullPathName ());
    auto text = [] (const char* t) { return juce::MemoryBlock (t, std::strlen (t)); };
    server.addFile ("product-21.zip", makeZip ({{"Keys/ZTLibraryInfo.xml", text ("<ZTLibraryInfo/>")},
                                                {"Keys/Main.ztpreset", text ("<Zentaro><groups/></Zentaro>")}}));
    server.setCatalog (juce::Array<juce::var> ({catalogEntry ("21", "Velvet Keys")}));

    ZTOnlineRecorder recorder;
    auto& online = processor->getOnlineManager ();
    online.addListener (&recorder);
    // No fetch is asked for here; the catalog comes as a consequence of logging in, and the wait
    // is for that.
    online.login ("user@example.com", "secret");
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return recorder.has ("catalogUpdated"); }));

    // As at a start: a clean load closes the window's loading dialog once.
    auto& window = openWindow ();
    window.getModalManager ().closeAll ();
    const auto first = home.getHome ().getChildFile ("First.ztpreset");
    first.replaceWithText ("<Zentaro><groups/></Zentaro>");
    auto& files = processor->getFileManager ();
    ASSERT_TRUE (files.openFile (juce::URL (first), false, false, ZTSampleLoadingStatus::contextUserAction).success);
    // A loading dialog counts as shown only while the overlay itself is visible, so one left in a
    // hidden overlay does not hold up the waits.
    auto loadingDialogShown = [&]
    {
        auto& overlay = window.getModalManager ();
        for (int i = 0; i < overlay.getNumModals (); ++i)
            if (dynamic_cast<ZTSampleLoadingModal*> (overlay.getModal (i)) != nullptr)
                return overlay.isVisible ();
        return false;
    };
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return !files.isSampleLoadRunning () && !loadingDialogShown (); }));

    // The store's page installs the library and opens it.
    window.setCurrentView (2, false);
    ZTUiTest::DesktopWindow::pump ();
    auto* browser = dynamic_cast<ZTLibraryBrowser*> (window.getLibraryBrowser ());
    ASSERT_NE (browser, nullptr);
    auto& grid = browser->getStoreBrowser ().getGrid ();
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return grid.getNumTileComponents () == 1; }));
    clickOn (*grid.getTile (0));
    auto* page = topModal<ZTSampleStoreLibraryDetailModal> ();
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getActionButton ().getButtonText (), "DOWNLOAD");
    recorder.events.clear ();
    clickOn (page->getActionButton ());
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return recorder.has ("downloadFinished"); }));
    EXPECT_EQ (recorder.first ("downloadFinished"), "downloadFinished ok 21: ");
    online.removeListener (&recorder);

    // The zip's top folder Keys is installed under the name Keys.ztbundle.
    const auto installed = libraries.getChildFile ("Keys.ztbundle").getChildFile ("Main.ztpreset");
    // The order of these two waits matters: before the installed preset is opened no load is
    // running, so the second condition would already hold and the test would go on too early.
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return files.getCurrentUrl ().getLocalFile () == installed; }));
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return !files.isSampleLoadRunning () && !loadingDialogShown (); }));
    // The test does not leave view 2 itself: opening the installed library brings back the main
    // view, and the detail page has to be gone along with the loading dialog.
    EXPECT_EQ (window.getCurrentView (), 1);
    EXPECT_EQ (window.getModalManager ().getNumModals (), 0);
    ZTUiTest::DesktopWindow::pump (100);
    ZTUiTest::savePng (ZTUiTest::snapshot (window), "store-window-installed-and-loaded.png");
}
