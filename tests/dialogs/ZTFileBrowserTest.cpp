// The file browser in a real window over a library folder made here: what the tree shows and
// registers, the search through the database's index, favourites, loading, and drag-and-drop
// moves whose database rows follow the disk.
#include "ZTFileBrowserTestSupport.h"

namespace
{
using namespace ZTFileBrowserTest;
using Item = ZTFileBrowserTreeViewItem;

class FileBrowserInWindow : public LibraryFixture
{
public:
    /** The live search generation filled from the library folder, as a rescan leaves it. */
    void indexLibraryFolder () { database ().scanFolderIntoCurrentSearchIndex (root, {}); }

    void search (const juce::String& text)
    {
        auto& box = browser ().getSearchBox ();
        box.setText (text, false);
        ZTUiTest::DesktopWindow::key (box, juce::KeyPress::returnKey);
        pump ();
    }

    /** Every open item's display name, indented by depth, top to bottom. */
    juce::StringArray visibleTree ()
    {
        juce::StringArray lines;
        auto& tree = browser ().getTree ();
        for (int row = 0; row < tree.getNumRowsInTree (); ++row)
        {
            auto* treeItem = static_cast<Item*> (tree.getItemOnRow (row));
            int depth = 0;
            for (auto* parent = treeItem->getParentItem ();
                 parent != nullptr && parent->getParentItem () != nullptr; parent = parent->getParentItem ())
                ++depth;
            lines.add (juce::String::repeatedString ("  ", depth) + treeItem->getDisplayName ());
        }
        return lines;
    }

    /** Drags the item's row onto the target's row, past the distance at which the tree starts a drag. */
    void dragItemOnto (Item& source, Item& target)
    {
        const auto from = textOf (source), to = textOf (target);
        window->move (from);
        window->press (from);
        window->dragTo (from.translated (0.0f, 8.0f), juce::ModifierKeys::leftButtonModifier, 4);
        window->dragTo (to, juce::ModifierKeys::leftButtonModifier, 12);
        pump ();
        window->dragTo (to.translated (1.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, 2);
        window->release (to.translated (1.0f, 0.0f));
        pump (); // the drop is delivered from the drag image's mouse-up
        // A refused drop flies back to where it came from, a taken one fades where it fell; the
        // next drag starts (and the program ends) only after it landed: the fading picture is a
        // window of its own, and one left when the program closes its display crashes the exit.
        EXPECT_TRUE (ZTRunMessageLoopUntil (
            [this]
            {
                return !browser ().isDragAndDropActive () &&
                       !juce::Desktop::getInstance ().getAnimator ().isAnimating ();
            }));
        window->pause ();
    }
};

TEST_F (FileBrowserInWindow, ShowsTheLibraryFolderFromTheDiskAndRegistersWhatItFinds)
{
    openBrowser ();

    // Folders first (a folder shows its name without the part after its last dot), then the
    // libraries and presets lying in the folder by path; hidden entries and zip files stay out.
    EXPECT_EQ (childNames (browser ().getRootItem ()),
               juce::StringArray ({"Drums", "Strings 1", "Synths", "Loose [Preset]", "Old [Sample Library]",
                                   "Piano1 [Sample Library]"}));

    // Opening reads the disk again and registers every library and preset it meets.
    open ({synths (), factory (), pads ()});
    EXPECT_EQ (childNames (item (factory ())),
               juce::StringArray ({"Keys [Sample Library]", "Pads [Sample Library]"}));
    EXPECT_EQ (childNames (item (pads ())),
               juce::StringArray ({"Soft Pad [Preset]", "Warm Pad [Preset]", "Deep Pad [Preset]"}));
    EXPECT_GT (libraryRow (pads ()).sampleLibraryId, 0);
    EXPECT_GT (presetRow (pads ().getChildFile ("More/Deep Pad.ztpreset")).presetId, 0);
    EXPECT_EQ (presetRow (pads ().getChildFile ("More/Deep Pad.ztpreset")).sampleLibraryId,
               libraryRow (pads ()).sampleLibraryId);

    // A preset gets no children; an archive library lists none.
    EXPECT_FALSE (item (pads ().getChildFile ("Warm Pad.ztpreset")).mightContainSubItems ());
    open ({root.getChildFile ("Old.ztlibrary")});
    EXPECT_EQ (item (root.getChildFile ("Old.ztlibrary")).getNumSubItems (), 0);

    // A library made on disk while the browser is open shows after a refresh, open folders stay open.
    writeLibrary (factory ().getChildFile ("Bass.ztbundle"), "Bass", {"Sub"});
    browser ().refreshTree ();
    pump ();
    EXPECT_TRUE (item (factory ()).isOpen ());
    EXPECT_TRUE (item (pads ()).isOpen ());
    EXPECT_EQ (
        childNames (item (factory ())),
        juce::StringArray ({"Bass [Sample Library]", "Keys [Sample Library]", "Pads [Sample Library]"}));

    // Double-clicking a folder neither opens nor closes it.
    window->doubleClick (textOf (item (drums ())));
    pump ();
    window->pause ();
    EXPECT_FALSE (item (drums ()).isOpen ());
    EXPECT_TRUE (loads.libraries.isEmpty () && loads.presets.isEmpty ());
}

TEST_F (FileBrowserInWindow, AFirstVisitRegistersALibrarysPresetsWhileTheWindowGoesOn)
{
    juce::StringArray names, shown;
    for (int p = 0; p < 200; ++p)
    {
        names.add ("Preset " + juce::String (p).paddedLeft ('0', 3));
        shown.add (names[p] + " [Preset]");
    }
    const auto big = root.getChildFile ("Big.ztbundle");
    writeLibrary (big, "Big", names);
    openBrowser ();

    // The database's worker is held until a message posted now is handled: rows registered on
    // the message thread show before it, rows registered on the worker only after it.
    auto openWhileTheWorkerWaitsForAMessage = [this] (Item& library)
    {
        auto messageHandled = std::make_shared<juce::WaitableEvent> ();
        database ().addTask ([messageHandled] { messageHandled->wait (10000); });
        auto shownWhenHandled = std::make_shared<int> (-1);
        juce::WeakReference<Item> target (&library);
        juce::MessageManager::callAsync ([messageHandled, shownWhenHandled, target] {
            if (auto* opened = target.get ())
                *shownWhenHandled = opened->getNumSubItems ();
            messageHandled->signal ();
        });
        library.setOpen (true);
        return shownWhenHandled;
    };

    auto shownWhenHandled = openWhileTheWorkerWaitsForAMessage (item (big));
    EXPECT_TRUE (waitForDatabaseWorker ());
    pump ();
    EXPECT_EQ (*shownWhenHandled, 0);
    EXPECT_EQ (childNames (item (big)), shown);
    const auto libraryId = libraryRow (big).sampleLibraryId;
    EXPECT_GT (libraryId, 0);
    EXPECT_EQ (presetRow (big.getChildFile ("Preset 199.ztpreset")).sampleLibraryId, libraryId);

    // Half of the rows gone: the others show at once, the new rows take their places between them.
    for (int p = 0; p < names.size (); p += 2)
        database ().removePreset (presetRow (big.getChildFile (names[p] + ".ztpreset")).presetId);
    item (big).setOpen (false);
    shownWhenHandled = openWhileTheWorkerWaitsForAMessage (item (big));
    EXPECT_TRUE (waitForDatabaseWorker ());
    pump ();
    EXPECT_EQ (*shownWhenHandled, 100);
    EXPECT_EQ (childNames (item (big)), shown);
    EXPECT_GT (presetRow (big.getChildFile ("Preset 000.ztpreset")).presetId, 0);

    // The browser closed while the rows are on their way: they arrive at nothing.
    for (int p = 0; p < names.size (); p += 2)
        database ().removePreset (presetRow (big.getChildFile (names[p] + ".ztpreset")).presetId);
    item (big).setOpen (false);
    openWhileTheWorkerWaitsForAMessage (item (big));
    window.reset ();
    content->overlay.closeAll ();
    content.reset ();
    EXPECT_TRUE (waitForDatabaseWorker ());
    pump ();
    EXPECT_GT (presetRow (big.getChildFile ("Preset 000.ztpreset")).presetId, 0);
}

TEST_F (FileBrowserInWindow, SearchesThroughTheIndexAndShowsTheWayToWhatItFound)
{
    openBrowser ();
    indexLibraryFolder ();

    // "pad" finds the library Pads: the folders on its way and all its presets show, Keys beside it does not.
    search ("pad");
    open ({synths (), factory (), pads ()});
    EXPECT_EQ (visibleTree (), juce::StringArray ({"Synths", "  Factory", "    Pads [Sample Library]",
                                                   "      Soft Pad [Preset]", "      Warm Pad [Preset]",
                                                   "      Deep Pad [Preset]"}));

    // Nothing holds "warm" but a preset, and presets are not looked up in the index.
    search ("warm");
    EXPECT_EQ (browser ().getRootItem ().getNumSubItems (), 0);

    // A folder whose name matches shows what lies in it; a library shown for that reason shows
    // only the presets whose names hold the text.
    writeLibrary (drums ().getChildFile ("Kit.ztbundle"), "Kit", {"Drum Loop", "Snare"});
    indexLibraryFolder ();
    search ("drum");
    open ({drums (), drums ().getChildFile ("Kit.ztbundle")});
    EXPECT_EQ (visibleTree (), juce::StringArray ({"Drums", "  Kick [Preset]", "  Kit [Sample Library]",
                                                   "    Drum Loop [Preset]"}));

    // Text the library folder's own name holds shows everything lying directly in it.
    search ("sample");
    EXPECT_EQ (childNames (browser ().getRootItem ()),
               juce::StringArray ({"Loose [Preset]", "Old [Sample Library]", "Piano1 [Sample Library]"}));

    // The same text again refreshes nothing; an empty text shows everything again.
    auto* before = &item (piano ());
    search ("sample");
    EXPECT_EQ (before, &item (piano ()));
    search ("");
    EXPECT_EQ (childNames (browser ().getRootItem ()).size (), 6);
}

TEST_F (FileBrowserInWindow, TheStarMarksFavouritesAndTheRowsSayIt)
{
    openBrowser ();
    open ({drums ()});
    auto& library = item (piano ());
    const auto row = rowOf (library);

    // A click within the star toggles the mark in the database; the row is selected as by any click.
    window->click ({(float)row.getX () + 7.0f, (float)row.getCentreY ()});
    pump ();
    window->pause ();
    EXPECT_TRUE (libraryRow (piano ()).isFavorite);
    EXPECT_TRUE (item (piano ()).isSelected ());

    // A click further right does not toggle.
    window->click (textOf (item (piano ())));
    pump ();
    window->pause ();
    EXPECT_TRUE (libraryRow (piano ()).isFavorite);

    auto& kick = item (drums ().getChildFile ("Kick.ztpreset"));
    const auto kickRow = rowOf (kick);
    window->click ({(float)kickRow.getX () + 7.0f, (float)kickRow.getCentreY ()});
    pump ();
    window->pause ();
    EXPECT_TRUE (presetRow (drums ().getChildFile ("Kick.ztpreset")).isFavorite);

    // The menu's entry says and does the same, and survives a refresh (the mark lives in the database).
    EXPECT_EQ (item (piano ()).createPopupMenu ().containsAnyActiveItems (), true);
    item (piano ()).popupMenuItemChosen (Item::favoriteMenuItem);
    EXPECT_FALSE (libraryRow (piano ()).isFavorite);
    item (piano ()).popupMenuItemChosen (Item::favoriteMenuItem);
    browser ().refreshTree ();
    pump ();
    EXPECT_TRUE (item (piano ()).isFavourite ());

    // Pixels: a filled star is mostly star colour inside; an outlined one is white in its middle.
    const auto image = ZTUiTest::snapshot (*content);
    const auto filledCentre = rowOf (item (piano ())).getTopLeft () + juce::Point<int> (7, 10);
    const auto outlinedCentre =
        rowOf (item (root.getChildFile ("Loose.ztpreset"))).getTopLeft () + juce::Point<int> (7, 10);
    ZTUiTest::savePng (image, "file-browser-stars.png");
    EXPECT_GT (image.getPixelAt (filledCentre.x, filledCentre.y).getRed (), 180);
    EXPECT_LT (image.getPixelAt (filledCentre.x, filledCentre.y).getBlue (), 100);
    EXPECT_GT (image.getPixelAt (outlinedCentre.x, outlinedCentre.y).getBlue (), 200);
}

TEST_F (FileBrowserInWindow, LoadsByDoubleClickAndByLoadAndTheViewOpensThePick)
{
    openBrowser ();
    browser ().removeListener (&loads);
    browser ().addListener (&loads);
    open ({drums ()});

    // A double-click on a library opens it through the file manager and returns to the main screen.
    window->doubleClick (textOf (item (piano ())));
    pump ();
    window->pause ();
    ASSERT_EQ (loads.libraries, juce::StringArray (piano ().getFullPathName ()));
    EXPECT_EQ (loads.libraryIds[0], libraryRow (piano ()).sampleLibraryId);
    EXPECT_EQ (content->host.views, juce::Array<int> ({1}));
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return !files ().isLoadInProgress (); }));
    EXPECT_EQ (files ().getCurrentUrl ().getLocalFile (), piano ().getChildFile ("Grand.ztpreset"));

    // A preset the same way.
    window->doubleClick (textOf (item (drums ().getChildFile ("Kick.ztpreset"))));
    pump ();
    window->pause ();
    EXPECT_EQ (loads.presets, juce::StringArray (drums ().getChildFile ("Kick.ztpreset").getFullPathName ()));
    EXPECT_EQ (content->host.views.size (), 2);
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return !files ().isLoadInProgress (); }));
    EXPECT_EQ (files ().getCurrentUrl ().getLocalFile (), drums ().getChildFile ("Kick.ztpreset"));

    // Selecting a library shows it in the detail pane, whose LOAD asks for the same.
    window->click (textOf (item (piano ())));
    pump ();
    window->pause ();
    ASSERT_TRUE (browser ().getDetail ().isVisible ());
    EXPECT_EQ (browser ().getDetail ().getTitleLabel ().getText (), "Piano1");
    EXPECT_EQ (browser ().getDetail ().getWidth (), browser ().getWidth () / 2);
    clickOn (browser ().getDetail ().getLoadButton ());
    EXPECT_EQ (loads.libraries.size (), 2);
    EXPECT_EQ (loads.libraries[1], piano ().getFullPathName ());

    // The menu's load entry too; a preset of a plain folder selected leaves the pane hidden.
    item (drums ().getChildFile ("Kick.ztpreset")).popupMenuItemChosen (Item::loadMenuItem);
    EXPECT_EQ (loads.presets.size (), 2);
    window->click (textOf (item (drums ().getChildFile ("Kick.ztpreset"))));
    pump ();
    window->pause ();
    EXPECT_FALSE (browser ().getDetail ().isVisible ());

    // What cannot be opened is said, and the view stays.
    const auto views = content->host.views.size ();
    const auto broken = root.getChildFile ("Broken.ztpreset");
    writeText (broken, "this is not XML");
    browser ().refreshTree ();
    pump ();
    item (broken).popupMenuItemChosen (Item::loadMenuItem);
    pump ();
    EXPECT_EQ (content->host.views.size (), views);
    EXPECT_TRUE (ZTRunMessageLoopUntil (
        [&]
        {
            for (int i = 0; i < content->overlay.getNumModals (); ++i)
                if (auto* message = dynamic_cast<ZTSimpleMessageModal*> (content->overlay.getModal (i)))
                    if (message->getMessageLabel ().getText () == ZTFileBrowserView::loadFailedMessage)
                        return true;
            return false;
        }));

    // The way back to the main screen.
    content->overlay.closeAll ();
    clickOn (content->view.getBackButton ());
    EXPECT_EQ (content->host.views.getLast (), 1);
    EXPECT_EQ (content->host.views.size (), views + 1);
}

TEST_F (FileBrowserInWindow, DraggedFoldersAndLibrariesMoveOnDiskWithTheirRowsAndFavourites)
{
    openBrowser ();
    open ({synths (), factory (), pads ()});

    // Favourites on a library and on one of its presets, which must follow the move.
    const auto padsId = libraryRow (pads ()).sampleLibraryId;
    database ().toggleSampleLibraryFavorite (padsId);
    const auto warm = pads ().getChildFile ("Warm Pad.ztpreset");
    database ().togglePresetFavorite (presetRow (warm).presetId);
    browser ().refreshTree ();
    pump ();

    window->click (textOf (item (pads ())));
    pump ();
    window->pause ();
    dragItemOnto (item (pads ()), item (drums ()));

    const auto moved = drums ().getChildFile ("Pads.ztbundle");
    ASSERT_TRUE (moved.isDirectory ());
    EXPECT_FALSE (pads ().exists ());
    EXPECT_EQ (libraryRow (moved).sampleLibraryId, padsId);
    EXPECT_TRUE (libraryRow (moved).isFavorite);
    EXPECT_EQ (libraryRow (pads ()).sampleLibraryId, -1);
    EXPECT_TRUE (presetRow (moved.getChildFile ("Warm Pad.ztpreset")).isFavorite);
    EXPECT_EQ (presetRow (warm).presetId, -1);
    EXPECT_NE (browser ().findItem (factory ().getFullPathName ()), nullptr); // the open folders stay open
    EXPECT_EQ (childNames (item (factory ())), juce::StringArray ({"Keys [Sample Library]"}));
    open ({drums ()});
    EXPECT_TRUE (childNames (item (drums ())).contains ("Pads [Sample Library]"));
    ZTUiTest::saveScreen ("file-browser-after-drop.png");

    // A folder dragged into its own subfolder is refused: nothing moves.
    open ({synths ()});
    window->click (textOf (item (synths ())));
    pump ();
    window->pause ();
    dragItemOnto (item (synths ()), item (factory ()));
    EXPECT_TRUE (factory ().isDirectory ());
    EXPECT_TRUE (synths ().getChildFile ("Factory/Keys.ztbundle").isDirectory ());
    EXPECT_FALSE (factory ().getChildFile ("Synths").exists ());

    // A preset alone cannot be dropped.
    const auto loose = root.getChildFile ("Loose.ztpreset");
    window->click (textOf (item (loose)));
    pump ();
    window->pause ();
    dragItemOnto (item (loose), item (synths ()));
    EXPECT_TRUE (loose.existsAsFile ());

    // A second bundle of a taken name gets a number: Piano1 into a folder holding Piano1 gives Piano1_2.
    writeLibrary (synths ().getChildFile ("Piano1.ztbundle"), "Piano1", {"Upright"});
    browser ().refreshTree ();
    pump ();
    const auto pianoId = libraryRow (piano ()).sampleLibraryId;
    window->click (textOf (item (piano ())));
    pump ();
    window->pause ();
    dragItemOnto (item (piano ()), item (synths ()));
    const auto numbered = synths ().getChildFile ("Piano1_2.ztbundle");
    ASSERT_TRUE (numbered.isDirectory ());
    EXPECT_TRUE (synths ().getChildFile ("Piano1.ztbundle/Upright.ztpreset").existsAsFile ());
    EXPECT_EQ (libraryRow (numbered).sampleLibraryId, pianoId);
    EXPECT_EQ (libraryRow (numbered).name, "Piano1_2");

    // A folder moves with everything in it, the rows of the libraries inside following.
    const auto keysId = libraryRow (keys ()).sampleLibraryId;
    ASSERT_GT (keysId, 0);
    const auto strings = root.getChildFile ("Strings 1.2");
    window->click (textOf (item (synths ())));
    pump ();
    window->pause ();
    dragItemOnto (item (synths ()), item (strings));
    const auto movedKeys = strings.getChildFile ("Synths/Factory/Keys.ztbundle");
    ASSERT_TRUE (movedKeys.isDirectory ());
    EXPECT_FALSE (synths ().exists ());
    EXPECT_EQ (libraryRow (movedKeys).sampleLibraryId, keysId);
    EXPECT_EQ (libraryRow (strings.getChildFile ("Synths/Piano1_2.ztbundle")).sampleLibraryId, pianoId);
}

TEST_F (FileBrowserInWindow, EverySelectedItemMovesWithTheDraggedOne)
{
    openBrowser ();
    open ({drums ()});

    // A preset selected together with a dragged library moves with it (alone it could not be
    // dragged); the item already in the target stays.
    const auto loose = root.getChildFile ("Loose.ztpreset");
    const auto kick = drums ().getChildFile ("Kick.ztpreset");
    const auto looseId = presetRow (loose).presetId;
    database ().togglePresetFavorite (looseId);
    item (piano ()).setSelected (true, true);
    item (loose).setSelected (true, false);
    item (kick).setSelected (true, false);
    ASSERT_EQ (browser ().getTree ().getNumSelectedItems (), 3);
    dragItemOnto (item (piano ()), item (drums ()));

    EXPECT_TRUE (drums ().getChildFile ("Piano1.ztbundle").isDirectory ());
    EXPECT_TRUE (drums ().getChildFile ("Loose.ztpreset").existsAsFile ());
    EXPECT_TRUE (kick.existsAsFile ());
    EXPECT_FALSE (drums ().getChildFile ("Kick2.ztpreset").exists ());
    EXPECT_EQ (presetRow (drums ().getChildFile ("Loose.ztpreset")).presetId, looseId);
    EXPECT_TRUE (presetRow (drums ().getChildFile ("Loose.ztpreset")).isFavorite);
    EXPECT_GT (libraryRow (drums ().getChildFile ("Piano1.ztbundle")).sampleLibraryId, 0);
}

TEST_F (FileBrowserInWindow, LooksAsAPersonExpects)
{
    {
        juce::Image cover (juce::Image::RGB, 120, 90, true);
        juce::Graphics g (cover);
        g.fillAll (juce::Colour (0xff3070c0));
        g.setColour (juce::Colours::white);
        g.fillEllipse (30.0f, 15.0f, 60.0f, 60.0f);
        juce::FileOutputStream out (pads ().getChildFile ("cover.png"));
        ASSERT_TRUE (juce::PNGImageFormat ().writeImageToStream (cover, out));
    }
    // The info file names the cover; the library's row takes it when the browser registers it.
    ASSERT_TRUE (writeLibraryInfoFile (pads (), "Pads", {}, juce::URL (pads ().getChildFile ("cover.png")),
                                       {1, 0, 0}));
    openBrowser ();
    open ({synths (), factory (), pads (), drums ()});
    database ().toggleSampleLibraryFavorite (libraryRow (pads ()).sampleLibraryId);
    browser ().refreshTree ();
    pump ();
    window->click (textOf (item (pads ())));
    pump ();
    window->pause ();

    const auto image = ZTUiTest::snapshot (*content);
    ZTUiTest::savePng (image, "file-browser.png");
    ZTUiTest::saveScreen ("file-browser-screen.png");

    // The selected row is light blue, the detail pane shows the cover and the location.
    const auto selected = rowOf (item (pads ()));
    EXPECT_EQ (image.getPixelAt (selected.getRight () - 40, selected.getCentreY ()),
               juce::Colour (0xffadd8e6));
    const auto& cover = browser ().getDetail ().getCoverImage ();
    ASSERT_TRUE (cover.getImage ().isValid ());
    const auto coverArea = content->getLocalArea (&cover, cover.getLocalBounds ());
    EXPECT_EQ (image.getPixelAt (coverArea.getX () + 5, coverArea.getY () + 5), juce::Colour (0xff3070c0));
    EXPECT_TRUE (browser ().getDetail ().getFilePathLabel ().getText ().startsWith ("FILE PATH\n"));

    // Every row has its text drawn.
    for (auto* treeItem : {&item (synths ()), &item (factory ()), &item (pads ()), &item (drums ())})
        EXPECT_FALSE (
            ZTUiTest::inkBounds (
                image.getClippedImage (rowOf (*treeItem).withTrimmedLeft (20).withTrimmedRight (40)),
                image.getPixelAt (rowOf (*treeItem).getRight () - 35, rowOf (*treeItem).getY () + 1))
                .isEmpty ());
}
} // namespace
