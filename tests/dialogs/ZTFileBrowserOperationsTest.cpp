// The file browser's operations in a real window, answered through its dialogs: each one's
// effect on the disk and in the database, the names and places it refuses, and changes that
// fail half-way leaving the disk and the database agreeing.
#include "ZTFileBrowserTestSupport.h"

#include "files/ZTSystemFileBrowser.h"
#include "files/ZTTrash.h"

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace ZTFileBrowserTest;
using Item = ZTFileBrowserTreeViewItem;

/** Every item of a menu as "id text" ("id text (off)" when disabled), separators as "-". */
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
    {
        const auto& entry = it.getItem ();
        items.add (entry.isSeparator
                       ? juce::String ("-")
                       : juce::String (entry.itemID) + " " + entry.text + (entry.isEnabled ? "" : " (off)"));
    }
    return items;
}

/** The entries of the home trash's "files" folder. */
juce::StringArray trashedNames ()
{
    juce::StringArray names;
    for (const auto& entry : ZTTrash::getHomeTrashFolder ().getChildFile ("files").findChildFiles (
             juce::File::findFilesAndDirectories, false))
        names.add (entry.getFileName ());
    names.sort (true);
    return names;
}

/**
    A library whose info file never answers, as on a network mount that stopped: a named pipe
    that nobody writes to. Once a reader has opened it, the pipe's writing end is held open
    without a byte, so the read waits. It is let go when the test says so, or when the bound
    that means "hung" has passed, and that is recorded.
*/
class StalledInfoFile
{
public:
    static constexpr int hungMs = ZTHungAfterMs;

    explicit StalledInfoFile (const juce::File& library)
    {
        library.createDirectory ();
        pipe = library.getChildFile ("ZTLibraryInfo.xml");
        made = ::mkfifo (pipe.getFullPathName ().toRawUTF8 (), 0600) == 0;
        watchdog = std::thread ([this]
        {
            if (! released.wait (hungMs))
                hung = true;
            release ();
        });
    }

    ~StalledInfoFile ()
    {
        released.signal ();
        watchdog.join ();
    }

    bool wasMade () const { return made; }

    /** Runs the message loop until a reader waits on the pipe. */
    bool waitForReader ()
    {
        return ZTRunMessageLoopUntil ([this]
        {
            const std::lock_guard<std::mutex> lock (mutex);
            writer = ::open (pipe.getFullPathName ().toRawUTF8 (), O_WRONLY | O_NONBLOCK);
            return writer >= 0;
        }, hungMs);
    }

    /** Lets a waiting reader go on: it reads an empty file. The pipe goes first, so that a
        reader that opens the file again once its read has ended finds no pipe to wait on. */
    void release ()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (writer < 0)
            writer = ::open (pipe.getFullPathName ().toRawUTF8 (), O_WRONLY | O_NONBLOCK);
        ::unlink (pipe.getFullPathName ().toRawUTF8 ());
        if (writer >= 0)
            ::close (writer);
        writer = -1;
    }

    /** True once the bound ran out while something still waited for the pipe. */
    bool wasHung () const { return hung; }

private:
    juce::File pipe;
    bool made = false;
    std::mutex mutex;
    int writer = -1;
    std::atomic<bool> hung { false };
    juce::WaitableEvent released;
    std::thread watchdog;
};

/** A message posted now, and whether the message thread has handled it yet. */
struct Ping
{
    Ping () { juce::MessageManager::callAsync ([handled = handled] { *handled = true; }); }
    bool wasHandled () const { return *handled; }
    std::shared_ptr<bool> handled = std::make_shared<bool> (false);
};

class FileBrowserOperations : public LibraryFixture
{
public:
    void SetUp () override
    {
        LibraryFixture::SetUp ();
        openBrowser ();
        browser ().setCommandRunner (
            [this] (const juce::StringArray& arguments, bool wait)
            {
                commands.add (arguments.joinIntoString ("|") + (wait ? " (wait)" : ""));
                return showItemAnswers;
            });
    }

    /** Renames through the item's menu and the prompt, as a user does. */
    void renameThroughPrompt (const juce::File& file, const juce::String& newName)
    {
        item (file).popupMenuItemChosen (Item::renameMenuItem);
        answerPrompt (newName);
    }

    juce::StringArray commands;
    bool showItemAnswers = true;
};

TEST_F (FileBrowserOperations, EachKindOfItemOffersItsMenu)
{
    open ({drums ()});
    EXPECT_EQ (describe (item (piano ()).createPopupMenu ()),
               juce::StringArray ({"5 Load Sample Library...", "6 Mark as Favorite", "-",
                                   "1 Rename Sample Library...", "2 Delete Sample Library...",
                                   "4 Turn this sample library into a folder", "7 Reveal in Explorer"}));
    // An archive cannot turn into a folder; neither can a store product's library.
    EXPECT_FALSE (describe (item (root.getChildFile ("Old.ztlibrary")).createPopupMenu ())
                      .contains ("4 Turn this sample library into a folder"));
    EXPECT_EQ (describe (item (drums ().getChildFile ("Kick.ztpreset")).createPopupMenu ()),
               juce::StringArray ({"5 Load Preset...", "6 Mark as Favorite", "7 Reveal in Explorer"}));
    // "Delete Folder..." only for an empty folder, a hidden file counting as content.
    EXPECT_EQ (describe (item (root.getChildFile ("Strings 1.2")).createPopupMenu ()),
               juce::StringArray ({"1 Rename Folder...", "2 Delete Folder...",
                                   "3 Mark this folder as a sample library", "7 Reveal in Explorer"}));
    writeText (root.getChildFile ("Strings 1.2/.keep"), "");
    EXPECT_TRUE (describe (item (root.getChildFile ("Strings 1.2")).createPopupMenu ())
                     .contains ("2 Delete Folder... (off)"));
    EXPECT_TRUE (describe (item (drums ()).createPopupMenu ()).contains ("2 Delete Folder... (off)"));
    EXPECT_EQ (browser ().getRootItem ().createPopupMenu ().getNumItems (), 0);

    // A right-click on a row opens the menu.
    window->click (textOf (item (piano ())), juce::ModifierKeys::rightButtonModifier);
    pump ();
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus ());
    pump ();
}

TEST_F (FileBrowserOperations, RenamingMovesTheEntryAndItsRows)
{
    open ({synths (), factory ()});
    const auto padsId = libraryRow (pads ()).sampleLibraryId;
    open ({pads ()});
    const auto warm = presetRow (pads ().getChildFile ("Warm Pad.ztpreset"));
    database ().togglePresetFavorite (warm.presetId);

    // A folder: the libraries and presets recorded below it follow, favourite marks included,
    // and the detail pane follows the library it shows.
    item (pads ()).setSelected (true, true);
    ASSERT_TRUE (browser ().getDetail ().isVisible ());
    item (synths ()).popupMenuItemChosen (Item::renameMenuItem);
    ASSERT_NE (topModal<ZTSimpleTextboxModal> (), nullptr);
    EXPECT_EQ (topModal<ZTSimpleTextboxModal> ()->getEditor ().getText (), "Synths");
    topModal<ZTSimpleTextboxModal> ()->getEditor ().setText ("Synthesizers", false);
    pump ();
    ZTUiTest::saveScreen ("file-browser-rename-prompt.png");
    clickOn (topModal<ZTSimpleTextboxModal> ()->getOkButton ());
    const auto renamedPads = root.getChildFile ("Synthesizers/Factory/Pads.ztbundle");
    ASSERT_TRUE (renamedPads.isDirectory ());
    EXPECT_FALSE (synths ().exists ());
    EXPECT_EQ (libraryRow (renamedPads).sampleLibraryId, padsId);
    EXPECT_TRUE (presetRow (renamedPads.getChildFile ("Warm Pad.ztpreset")).isFavorite);
    EXPECT_NE (browser ().findItem (root.getChildFile ("Synthesizers").getFullPathName ()), nullptr);
    EXPECT_EQ (browser ().getDetail ().getPath (), renamedPads.getFullPathName ());
    EXPECT_EQ (browser ().getSelectedLibraryPath (), renamedPads.getFullPathName ());

    // A library keeps its extension; its row takes the name, and so does its info file.
    open ({root.getChildFile ("Synthesizers"), root.getChildFile ("Synthesizers/Factory")});
    renameThroughPrompt (renamedPads, "Strings");
    const auto strings = root.getChildFile ("Synthesizers/Factory/Strings.ztbundle");
    ASSERT_TRUE (strings.isDirectory ());
    EXPECT_EQ (libraryRow (strings).sampleLibraryId, padsId);
    EXPECT_EQ (libraryRow (strings).name, "Strings");
    EXPECT_EQ (infoFileOf (strings), "Strings 1.0.0");

    // A name taken by a sibling changes nothing; a change of case alone is allowed.
    renameThroughPrompt (root.getChildFile ("Strings 1.2"), "Drums");
    EXPECT_TRUE (root.getChildFile ("Strings 1.2").isDirectory ());
    EXPECT_TRUE (drums ().getChildFile ("Kick.ztpreset").existsAsFile ());
    renameThroughPrompt (drums (), "DRUMS");
    EXPECT_TRUE (root.getChildFile ("DRUMS/Kick.ztpreset").existsAsFile ());

    // Cancel does nothing.
    item (root.getChildFile ("Strings 1.2")).popupMenuItemChosen (Item::renameMenuItem);
    clickOn (topModal<ZTSimpleTextboxModal> ()->getCancelButton ());
    EXPECT_TRUE (root.getChildFile ("Strings 1.2").isDirectory ());
}

TEST_F (FileBrowserOperations, TheLoadedLibraryRenamedOrMovedIsFollowed)
{
    open ({synths (), factory ()});
    ASSERT_TRUE (files ().openFile (juce::URL (keys ()), false, false, 3).success);
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return !files ().isLoadInProgress (); }));
    const auto keysId = libraryRow (keys ()).sampleLibraryId;
    root.getChildFile ("Elsewhere").createDirectory ();
    browser ().refreshTree ();
    pump ();

    struct Case
    {
        const char* what;
        std::function<void ()> change;
        juce::File library; // where the loaded library lies afterwards
    };
    const Case cases[] = {
        {"the library renamed", [&] { renameThroughPrompt (keys (), "Pianos"); },
         factory ().getChildFile ("Pianos.ztbundle")},
        {"the folder holding it renamed", [&] { renameThroughPrompt (synths (), "Instruments"); },
         root.getChildFile ("Instruments/Factory/Pianos.ztbundle")},
        {"the library moved into another folder",
         [&]
         {
             browser ().getOperations ().moveInto (root.getChildFile ("Instruments/Factory/Pianos.ztbundle"), keysId,
                                                    root.getChildFile ("Elsewhere"));
         },
         root.getChildFile ("Elsewhere/Pianos.ztbundle")},
    };

    for (const auto& c : cases)
    {
        c.change ();
        ASSERT_TRUE (c.library.isDirectory ()) << c.what;
        for (const auto& url : {files ().getCurrentUrl (), files ().getCanonicalUrl ()})
        {
            ASSERT_TRUE (url.isLocalFile ()) << c.what;
            const auto file = url.getLocalFile ();
            EXPECT_TRUE (file == c.library || file.isAChildOf (c.library)) << c.what << ": " << file.getFullPathName ();
            EXPECT_TRUE (file.exists ()) << c.what << ": " << file.getFullPathName ();
        }
        // What a host saves now names the library where it lies.
        const auto state = files ().createStateXml (true);
        ASSERT_NE (state, nullptr);
        EXPECT_TRUE (state->getStringAttribute ("_libraryCanonicalUrl").contains (c.library.getRelativePathFrom (root)))
            << c.what << ": " << state->getStringAttribute ("_libraryCanonicalUrl");

        // And it is still the loaded library, which cannot be deleted.
        browser ().refreshTree ();
        pump ();
        juce::Array<juce::File> folders;
        for (auto folder = c.library.getParentDirectory (); folder != root; folder = folder.getParentDirectory ())
            folders.insert (0, folder);
        for (const auto& folder : folders)
            open ({folder});
        item (c.library).popupMenuItemChosen (Item::deleteMenuItem);
        answerQuestion (true);
        EXPECT_EQ (takeMessage (), "You can't delete the currently loaded library.") << c.what;
        EXPECT_TRUE (c.library.isDirectory ()) << c.what;
    }
}

TEST_F (FileBrowserOperations, RefusesNamesThatAreNotOnePlainEntry)
{
    open ({drums ()});
    const juce::String tooLong = juce::String::repeatedString ("x", 300);
    const juce::String control = juce::String ("a") + juce::String::charToString (0x07) + "b";
    const juce::String withNul = juce::String ("a") + juce::String::charToString (0x01) + "b";

    struct Case
    {
        juce::String name;
        juce::String message;
    };
    const Case cases[] = {
        {"", "Please enter a name."},
        {".", "\".\" and \"..\" can't be used as names."},
        {"..", "\".\" and \"..\" can't be used as names."},
        {"~x", "A name can't begin with \"~\"."},
        {"a/b", "A name can't contain \"/\" or \"\\\"."},
        {"..\\up", "A name can't contain \"/\" or \"\\\"."},
        {control, "A name can't contain control characters."},
        {withNul, "A name can't contain control characters."},
        {"tab\there", "A name can't contain control characters."},
        {tooLong, "This name is too long: at most 255 bytes."},
    };

    const auto before = root.findChildFiles (juce::File::findFilesAndDirectories, true).size ();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.substring (0, 20));
        EXPECT_EQ (ZTFileBrowserOperations::checkNewName (c.name), c.message);

        renameThroughPrompt (drums (), c.name);
        EXPECT_EQ (takeMessage (), c.message);
        EXPECT_TRUE (drums ().getChildFile ("Kick.ztpreset").existsAsFile ());

        renameThroughPrompt (piano (), c.name);
        EXPECT_EQ (takeMessage (), c.message);
        EXPECT_TRUE (piano ().isDirectory ());

        browser ().askForNewFolder ();
        answerPrompt (c.name);
        EXPECT_EQ (takeMessage (), c.message);
    }
    EXPECT_EQ (root.findChildFiles (juce::File::findFilesAndDirectories, true).size (), before);
    EXPECT_FALSE (home.getHome ().getChildFile ("x").exists ());

    // 255 bytes of UTF-8 are allowed, one more is not; a NUL never reaches a name.
    EXPECT_EQ (ZTFileBrowserOperations::checkNewName (juce::String::repeatedString ("x", 255)), "");
    EXPECT_NE (ZTFileBrowserOperations::checkNewName (
                   juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 128)),
               "");
    EXPECT_EQ (ZTFileBrowserOperations::checkNewName (juce::CharPointer_UTF8 ("Fl\xc3\xbcgel ~ 2")), "");
}

TEST_F (FileBrowserOperations, NewFoldersGoWhereTheSelectionSays)
{
    // Nothing selected: in the library folder, which opens.
    browser ().askForNewFolder ();
    answerPrompt ("Brass");
    EXPECT_TRUE (root.getChildFile ("Brass").isDirectory ());
    EXPECT_NE (browser ().findItem (root.getChildFile ("Brass").getFullPathName ()), nullptr);

    // A preset of a plain folder selected: next to it.
    open ({drums ()});
    item (drums ().getChildFile ("Kick.ztpreset")).setSelected (true, true);
    browser ().askForNewFolder ();
    answerPrompt ("Loops");
    EXPECT_TRUE (drums ().getChildFile ("Loops").isDirectory ());

    // A library, or a preset of a library, selected: nothing is made.
    open ({piano ()});
    item (piano ().getChildFile ("Grand.ztpreset")).setSelected (true, true);
    browser ().askForNewFolder ();
    answerPrompt ("Inside");
    EXPECT_FALSE (piano ().getChildFile ("Inside").exists ());
    item (piano ()).setSelected (true, true);
    browser ().askForNewFolder ();
    answerPrompt ("Inside");
    EXPECT_FALSE (piano ().getChildFile ("Inside").exists ());

    // The new-folder button asks the same question.
    browser ().getTree ().clearSelectedItems ();
    clickOn (browser ().getNewFolderButton ());
    ASSERT_NE (topModal<ZTSimpleTextboxModal> (), nullptr);
    answerPrompt ("Brass");
    EXPECT_TRUE (root.getChildFile ("Brass").isDirectory ()); // an existing folder stays as it is
}

TEST_F (FileBrowserOperations, DeletingMovesToTheTrashAndDropsTheRows)
{
    const auto pianoId = libraryRow (piano ()).sampleLibraryId;
    ASSERT_GT (pianoId, 0);

    // "No" does nothing.
    item (piano ()).popupMenuItemChosen (Item::deleteMenuItem);
    EXPECT_EQ (topModal<ZTYesNoModal> ()->getMessageLabel ().getText (),
               "Are you sure you want to delete\nthe \"Piano1\" sample library?");
    answerQuestion (false);
    EXPECT_TRUE (piano ().isDirectory ());

    // "Yes": into the trash, where the user can restore it, and out of the database and the tree.
    item (piano ()).setSelected (true, true);
    item (piano ()).popupMenuItemChosen (Item::deleteMenuItem);
    answerQuestion (true);
    EXPECT_FALSE (piano ().exists ());
    EXPECT_TRUE (trashedNames ().contains ("Piano1.ztbundle"));
    EXPECT_EQ (database ().getSampleLibraryById (pianoId).sampleLibraryId, -1);
    EXPECT_EQ (browser ().findItem (piano ().getFullPathName ()), nullptr);
    EXPECT_FALSE (browser ().getDetail ().isVisible ());

    // An empty folder the same way.
    item (root.getChildFile ("Strings 1.2")).popupMenuItemChosen (Item::deleteMenuItem);
    EXPECT_EQ (
        topModal<ZTYesNoModal> ()->getMessageLabel ().getText (),
        "Are you sure you want to delete\nthe \"Strings 1.2\" folder? This will also delete any sample "
        "libraries inside this folder.");
    answerQuestion (true);
    EXPECT_FALSE (root.getChildFile ("Strings 1.2").exists ());
    EXPECT_TRUE (trashedNames ().contains ("Strings 1.2"));

    // The loaded library cannot be deleted.
    open ({synths (), factory ()});
    ASSERT_TRUE (files ().openFile (juce::URL (keys ()), false, false, 3).success);
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return !files ().isLoadInProgress (); }));
    item (keys ()).popupMenuItemChosen (Item::deleteMenuItem);
    answerQuestion (true);
    EXPECT_EQ (takeMessage (), "You can't delete the currently loaded library.");
    EXPECT_TRUE (keys ().isDirectory ());
    EXPECT_GT (libraryRow (keys ()).sampleLibraryId, 0);
}

TEST_F (FileBrowserOperations, LibrariesTurnIntoFoldersAndBack)
{
    open ({drums ()});

    // Drums becomes Drums.ztbundle with an info file of its name, registered and indexed as a library.
    item (drums ()).popupMenuItemChosen (Item::markAsLibraryMenuItem);
    const auto bundle = root.getChildFile ("Drums.ztbundle");
    ASSERT_TRUE (bundle.isDirectory ());
    EXPECT_EQ (infoFileOf (bundle), "Drums 1.0.0");
    const auto row = libraryRow (bundle);
    ASSERT_GT (row.sampleLibraryId, 0);
    EXPECT_EQ (item (bundle).getType (), Item::sampleLibrary);
    ASSERT_TRUE (waitForDatabaseWorker ());
    EXPECT_EQ (database ().searchIndex ("Drums", ZTDatabase::libraryKind, root.getFullPathName ()).size (),
               1);

    // And back: the extension and the info file go, the row goes, the folder is indexed as a folder.
    item (bundle).popupMenuItemChosen (Item::turnIntoFolderMenuItem);
    ASSERT_TRUE (drums ().isDirectory ());
    EXPECT_FALSE (drums ().getChildFile ("ZTLibraryInfo.xml").exists ());
    EXPECT_EQ (database ().getSampleLibraryById (row.sampleLibraryId).sampleLibraryId, -1);
    EXPECT_EQ (item (drums ()).getType (), Item::folder);
    EXPECT_TRUE (drums ().getChildFile ("Kick.ztpreset").existsAsFile ());
    ASSERT_TRUE (waitForDatabaseWorker ());
    EXPECT_EQ (database ().searchIndex ("Drums", ZTDatabase::folderKind, root.getFullPathName ()).size (), 1);
}

TEST_F (FileBrowserOperations, RevealAndTheMenuButtonUseTheDesktopsFileManager)
{
    open ({drums ()});

    // A plain folder opens itself; a library or a preset is shown selected in its folder.
    item (drums ()).popupMenuItemChosen (Item::revealMenuItem);
    item (piano ()).popupMenuItemChosen (Item::revealMenuItem);
    const auto kick = drums ().getChildFile ("Kick.ztpreset");
    item (kick).popupMenuItemChosen (Item::revealMenuItem);
    juce::StringArray expected;
    expected.add (ZTSystemFileBrowser::makeOpenCommand (drums ()).joinIntoString ("|"));
    expected.add (ZTSystemFileBrowser::makeShowItemCommand (piano ()).joinIntoString ("|") + " (wait)");
    expected.add (ZTSystemFileBrowser::makeShowItemCommand (kick).joinIntoString ("|") + " (wait)");
    EXPECT_EQ (commands, expected);
    EXPECT_EQ (ZTSystemFileBrowser::makeOpenCommand (drums ())[0], "xdg-open");

    // Where no file manager shows items, the folder holding it opens.
    commands.clear ();
    showItemAnswers = false;
    item (kick).popupMenuItemChosen (Item::revealMenuItem);
    ASSERT_EQ (commands.size (), 2);
    EXPECT_EQ (commands[1], ZTSystemFileBrowser::makeOpenCommand (drums ()).joinIntoString ("|"));

    // "Show Samples Folder..." opens the library folder.
    commands.clear ();
    EXPECT_EQ (describe (browser ().createMenu ()),
               juce::StringArray ({"1 Rescan Samples Folder", "2 Show Samples Folder..."}));
    browser ().menuItemChosen (ZTFileBrowser::showFolderMenuItem);
    EXPECT_EQ (commands,
               juce::StringArray (ZTSystemFileBrowser::makeOpenCommand (root).joinIntoString ("|")));

    // "Rescan Samples Folder" rebuilds the index on the database's thread and shows the disk at once.
    writeLibrary (root.getChildFile ("Choir.ztbundle"), "Choir", {"Aah"});
    browser ().menuItemChosen (ZTFileBrowser::rescanMenuItem);
    EXPECT_NE (browser ().findItem (root.getChildFile ("Choir.ztbundle").getFullPathName ()), nullptr);
    EXPECT_TRUE (ZTRunMessageLoopUntil (
        [&]
        {
            return database ()
                       .searchIndex ("Choir", ZTDatabase::libraryKind, root.getFullPathName ())
                       .size () == 1;
        }));
}

TEST_F (FileBrowserOperations, NothingOutsideTheLibraryFolderChangesThroughALink)
{
    // A folder outside, reached through a link inside the library folder.
    const auto outside = home.getHome ().getChildFile ("Elsewhere");
    writeLibrary (outside.getChildFile ("Precious.ztbundle"), "Precious", {"Keep"});
    outside.getChildFile ("Empty").createDirectory ();
    const auto link = root.getChildFile ("Linked");
    ASSERT_EQ (::symlink (outside.getFullPathName ().toRawUTF8 (), link.getFullPathName ().toRawUTF8 ()), 0);
    browser ().refreshTree ();
    pump ();
    open ({link});

    const auto precious = link.getChildFile ("Precious.ztbundle");
    const auto empty = link.getChildFile ("Empty");
    auto& ops = browser ().getOperations ();
    EXPECT_FALSE (ops.isInsideLibraryFolder (precious));
    EXPECT_FALSE (ops.isInsideLibraryFolder (link));
    EXPECT_TRUE (ops.isInsideLibraryFolder (drums ()));

    renameThroughPrompt (precious, "Gone");
    EXPECT_EQ (takeMessage (), ZTFileBrowserOperations::outsideMessage);
    renameThroughPrompt (empty, "Gone");
    EXPECT_EQ (takeMessage (), ZTFileBrowserOperations::outsideMessage);

    item (precious).popupMenuItemChosen (Item::deleteMenuItem);
    answerQuestion (true);
    EXPECT_EQ (takeMessage (), ZTFileBrowserOperations::outsideMessage);
    item (empty).popupMenuItemChosen (Item::deleteMenuItem);
    answerQuestion (true);
    EXPECT_EQ (takeMessage (), ZTFileBrowserOperations::outsideMessage);

    item (empty).popupMenuItemChosen (Item::markAsLibraryMenuItem);
    EXPECT_EQ (takeMessage (), ZTFileBrowserOperations::outsideMessage);
    item (precious).popupMenuItemChosen (Item::turnIntoFolderMenuItem);
    EXPECT_EQ (takeMessage (), ZTFileBrowserOperations::outsideMessage);

    // Nothing moves out through the link, and nothing comes in from beyond it.
    EXPECT_FALSE (ops.moveInto (drums (), 0, link).done);
    EXPECT_FALSE (ops.moveInto (precious, libraryRow (precious).sampleLibraryId, root).done);
    EXPECT_FALSE (ops.createFolder (link, "New").done);

    EXPECT_TRUE (outside.getChildFile ("Precious.ztbundle/Keep.ztpreset").existsAsFile ());
    EXPECT_TRUE (outside.getChildFile ("Precious.ztbundle/ZTLibraryInfo.xml").existsAsFile ());
    EXPECT_TRUE (outside.getChildFile ("Empty").isDirectory ());
    EXPECT_EQ (outside.findChildFiles (juce::File::findFilesAndDirectories, true).size (), 4);
    EXPECT_TRUE (drums ().isDirectory ());
    EXPECT_TRUE (trashedNames ().isEmpty ());

    // A folder moved into itself or one of its own folders is refused, also by the operations.
    EXPECT_EQ (ops.moveInto (synths (), 0, factory ()).message, ZTFileBrowserOperations::intoItselfMessage);
    EXPECT_EQ (ops.moveInto (synths (), 0, synths ()).message, ZTFileBrowserOperations::intoItselfMessage);
    EXPECT_TRUE (factory ().isDirectory ());
}

/** Steps whose chosen one fails the nth time it runs. */
class FailingSteps : public ZTFileBrowserOperations::Steps
{
public:
    enum Step
    {
        move,
        relocate,
        renameRow,
        removeRow,
        registerRow
    };

    FailingSteps (ZTDatabase& db, Step failing, int failOnCall)
        : Steps (db), step (failing), failAt (failOnCall)
    {
    }

    bool moveEntry (const juce::File& from, const juce::File& to) override
    {
        return !fails (move) && Steps::moveEntry (from, to);
    }
    bool relocateRows (const juce::String& oldPath, const juce::String& newPath) override
    {
        // Half the rows moved, then the failure: the rollback must bring them back too.
        if (fails (relocate))
        {
            Steps::relocateRows (oldPath + "/Factory", newPath + "/Factory");
            return false;
        }
        return Steps::relocateRows (oldPath, newPath);
    }
    bool renameLibraryRow (int id, const juce::String& name) override
    {
        return !fails (renameRow) && Steps::renameLibraryRow (id, name);
    }
    bool removeLibraryRow (int id) override { return !fails (removeRow) && Steps::removeLibraryRow (id); }
    int registerLibrary (const juce::File& folder, const juce::String& name,
                         const juce::String& productId) override
    {
        return fails (registerRow) ? -1 : Steps::registerLibrary (folder, name, productId);
    }

private:
    bool fails (Step s) { return s == step && ++calls[s] == failAt; }

    Step step;
    int failAt;
    int calls[5] = {};
};

TEST_F (FileBrowserOperations, ChangesThatFailHalfWayLeaveDiskAndDatabaseAgreeing)
{
    open ({synths (), factory (), pads (), drums ()});
    const auto padsId = libraryRow (pads ()).sampleLibraryId;
    const auto warm = pads ().getChildFile ("Warm Pad.ztpreset");
    database ().togglePresetFavorite (presetRow (warm).presetId);
    database ().toggleSampleLibraryFavorite (padsId);
    auto& ops = browser ().getOperations ();

    /** Everything below the library folder, and every library and preset location stored. */
    auto snapshot = [&]
    {
        juce::StringArray state;
        for (const auto& entry : root.findChildFiles (juce::File::findFilesAndDirectories, true))
            state.add (entry.getFullPathName ());
        for (const auto& library : database ().getAllSampleLibraries ())
            state.add (juce::String (library.sampleLibraryId) + " " + library.name + " " +
                       library.fileUrl.toString (false) + (library.isFavorite ? " *" : ""));
        for (const auto& library : database ().getAllSampleLibraries ())
            for (const auto& preset : database ().getPresetsOfSampleLibrary (library.sampleLibraryId))
                state.add (preset.fileUrl.toString (false) + (preset.isFavorite ? " *" : ""));
        state.sort (false);
        return state;
    };
    const auto before = snapshot ();

    struct Case
    {
        const char* what;
        FailingSteps::Step step;
        int failOnCall;
        std::function<ZTFileBrowserOperations::Outcome ()> change;
    };
    const Case cases[] = {
        {"folder rename, rows fail", FailingSteps::relocate, 1,
         [&] { return ops.renameFolder (synths (), "Other"); }},
        {"folder rename, disk fails", FailingSteps::move, 1,
         [&] { return ops.renameFolder (synths (), "Other"); }},
        {"library rename, name fails", FailingSteps::renameRow, 1,
         [&] { return ops.renameLibrary (pads (), libraryRow (pads ()), "Other"); }},
        {"library rename, rows fail", FailingSteps::relocate, 1,
         [&] { return ops.renameLibrary (pads (), libraryRow (pads ()), "Other"); }},
        {"library move, name fails", FailingSteps::renameRow, 1,
         [&] { return ops.moveInto (pads (), padsId, drums ()); }},
        {"folder move, rows fail", FailingSteps::relocate, 1,
         [&] { return ops.moveInto (synths (), 0, drums ()); }},
        {"library to folder, row removal fails", FailingSteps::removeRow, 1,
         [&] { return ops.turnLibraryIntoFolder (pads ()); }},
        {"folder to library, registration fails", FailingSteps::registerRow, 1,
         [&] { return ops.markFolderAsLibrary (root.getChildFile ("Strings 1.2")); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ops.setSteps (std::make_unique<FailingSteps> (database (), c.step, c.failOnCall));
        EXPECT_FALSE (c.change ().done);
        EXPECT_EQ (snapshot (), before);
    }

    // With the failure gone the same change goes through, rows and favourites following.
    ops.setSteps (nullptr);
    ASSERT_TRUE (ops.moveInto (synths (), 0, drums ()).done);
    const auto movedPads = drums ().getChildFile ("Synths/Factory/Pads.ztbundle");
    EXPECT_EQ (libraryRow (movedPads).sampleLibraryId, padsId);
    EXPECT_TRUE (libraryRow (movedPads).isFavorite);
    EXPECT_TRUE (presetRow (movedPads.getChildFile ("Warm Pad.ztpreset")).isFavorite);
}
} // namespace

TEST_F (FileBrowserOperations, RenamesWaitNeitherForARescanNorForTheFilesBelow)
{
    // The holder's presets are indexed first; the library under it stops answering afterwards.
    const auto holder = root.getChildFile ("Holder");
    juce::StringArray presets;
    for (int i = 0; i < 300; ++i)
        presets.add ("Pad " + juce::String (i));
    writeLibrary (holder.getChildFile ("Shelf.ztbundle"), "Shelf", presets);
    database ().rebuildSearchIndex ();
    ASSERT_TRUE (waitForDatabaseWorker ());
    pump ();

    struct Case
    {
        const char* name;
        juce::File stalledLibrary;
        bool rescanFirst;
        juce::File renamed;
        juce::String newName;
    };
    const Case cases[] = {
        // A rescan holds the index while it waits for a library elsewhere.
        { "rename during a stalled rescan", root.getChildFile ("Deep/Stalled.ztbundle"), true, drums (), "Beats" },
        // The moved folder holds a library that does not answer; its entries follow without a walk.
        { "rename of a folder over a stalled library", holder.getChildFile ("Stalled.ztbundle"), false, holder,
          "Cabinet" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StalledInfoFile stalled (c.stalledLibrary);
        ASSERT_TRUE (stalled.wasMade ());
        if (c.rescanFirst)
        {
            browser ().menuItemChosen (ZTFileBrowser::rescanMenuItem);
            ASSERT_TRUE (stalled.waitForReader ());
        }

        renameThroughPrompt (c.renamed, c.newName);
        EXPECT_FALSE (stalled.wasHung ()) << "the rename waited for the stalled library";
        const auto moved = c.renamed.getSiblingFile (c.newName);
        EXPECT_TRUE (moved.isDirectory ());
        const Ping ping;
        EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return ping.wasHandled (); }, StalledInfoFile::hungMs));

        stalled.release ();
        ASSERT_TRUE (waitForDatabaseWorker ());
        EXPECT_EQ (database ().searchIndex (c.newName, ZTDatabase::folderKind, root.getFullPathName ()).size (), 1);
        EXPECT_TRUE (database ().searchIndex (c.renamed.getFileName (), ZTDatabase::folderKind,
                                              root.getFullPathName ()).isEmpty ());
    }

    // The 300 presets' entries now lie below the folder's new name, and none below the old one.
    EXPECT_EQ (database ().searchIndex ("Pad ", ZTDatabase::presetKind,
                                        root.getChildFile ("Cabinet").getFullPathName () + "/").size (), 300);
    EXPECT_TRUE (database ().searchIndex ("Pad ", ZTDatabase::presetKind, holder.getFullPathName () + "/").isEmpty ());
}
