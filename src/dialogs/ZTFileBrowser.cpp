/*
 * Runs the tree of folders, sample libraries and presets below the sample library folder, beside a
 * detail pane and above a search box and two buttons. A change to the disk goes through
 * operations, report shows its message, and after a success the tree is rebuilt from the disk.
 * Prompts and menus answer later, so they hold a weak reference to the browser and, where an item
 * is concerned, a copy of its data. The search matches are shared with the tree's items. In the
 * layout, selectedLibraryPath alone decides whether the pane takes half the width.
 */
#include "dialogs/ZTFileBrowser.h"

#include "dialogs/ZTFileBrowserIcons.h"
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTSimpleTextboxModal.h"
#include "files/ZTFileManager.h"
#include "files/ZTSystemFileBrowser.h"
#include "foundation/ZTLog.h"
#include "model/ZTLibraryInfoFile.h"

namespace
{
constexpr int promptWidth = 300, promptHeight = 110, questionHeight = 200;
// Bounds the climb from a found library: with more than ten folders above it, only the nearest ten
// are added to the matches.
constexpr int maximumParentsPerLibrary = 10;
} // namespace

// The root item and the operations take the library folder as it reads at construction, while
// refreshTree asks the file manager for it again before each search.
ZTFileBrowser::ZTFileBrowser (ZTModalManager& modals, ZTDatabase& db, ZTFileManager& files)
    : database (db), modalManager (modals), fileManager (files),
      operations (db, files, juce::File (files.getSampleLibraryFolder ())),
      rootItem (*this, db, matches, files.getSampleLibraryFolder ()),
      commandRunner ([] (const juce::StringArray& arguments, bool wait)
                     { return ZTSystemFileBrowser::launch (arguments, wait); })
{
    detail.addListener (this);
    addChildComponent (detail);

    tree.setRootItem (&rootItem);
    tree.setRootItemVisible (false); // this opens the root, which reads the library folder
    tree.setMultiSelectEnabled (true);
    tree.setColour (juce::TreeView::backgroundColourId, juce::Colours::white);
    addAndMakeVisible (tree);

    ZTFileBrowserIcons::applyTo (newFolderButton, ZTFileBrowserIcons::newFolder, barHeight);
    ZTFileBrowserIcons::applyTo (menuButton, ZTFileBrowserIcons::menuLines, barHeight);
    newFolderButton.setTooltip ("New Folder");
    menuButton.setTooltip ("Menu");
    newFolderButton.addListener (this);
    menuButton.addListener (this);
    addAndMakeVisible (newFolderButton);
    addAndMakeVisible (menuButton);

    searchBox.setMultiLine (false);
    searchBox.setJustification (juce::Justification::centredLeft);
    searchBox.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    searchBox.setColour (juce::TextEditor::textColourId, juce::Colour (0xff808080));
    searchBox.setTextToShowWhenEmpty ("Search", juce::Colour (0xffd3d3d3));
    searchBox.addListener (this);
    addAndMakeVisible (searchBox);

    // Registered last, so a removal reported from another thread meets a browser whose tree and
    // controls are already set up.
    database.addListener (this);
}

ZTFileBrowser::~ZTFileBrowser ()
{
    database.removeListener (this);
    newFolderButton.removeListener (this);
    menuButton.removeListener (this);
    searchBox.removeListener (this);
    detail.removeListener (this);
    // A TreeView does not own its root item. It has to let go of rootItem here, before the members
    // are destroyed, or one could reach the other after its end.
    tree.setRootItem (nullptr);
}

//==============================================================================
// Refreshing and searching

void ZTFileBrowser::refreshTree (ZTFileBrowserTreeViewItem& item)
{
    // Drops the former results but has to leave the text, which the next line reads. With an empty
    // text no query runs and the matches stay empty.
    matches.clear ();
    if (matches.text.isNotEmpty ())
    {
        // The folder search comes first because it clears the matches again; in the other order it
        // would wipe the libraries just found and their parents.
        updateFolderMatches (fileManager.getSampleLibraryFolder ());
        updateLibraryMatches (fileManager.getSampleLibraryFolder ());
    }

    // Closing and restoring the openness rebuilds every open item from the disk; items whose
    // paths did not change come back open.
    const auto openness = item.getOpennessState ();
    item.setOpen (false);
    // The state was taken before the item closed, since closing loses it. With no state to
    // restore, the item just opens and so reads its children afresh.
    if (openness != nullptr)
        item.restoreOpennessState (*openness);
    else
        item.setOpen (true);
}

// Stores the text where the tree's items can see it and rebuilds from the root. An unchanged text
// does nothing unless force is set, which repeats the search, for instance after the index has
// changed.
void ZTFileBrowser::setSearchText (const juce::String& text, bool force)
{
    if (!force && text == matches.text)
        return;
    matches.text = text;
    refreshTree (rootItem);
}

void ZTFileBrowser::updateFolderMatches (const juce::String& rootFolder)
{
    // The matches start again here: the folders found, then the libraries and their parents.
    matches.clear ();
    for (const auto& row : database.searchIndex (matches.text, ZTDatabase::folderKind, rootFolder))
        matches.addFolder (juce::String::fromUTF8 (row.path.c_str ()));
}

// Adds to what updateFolderMatches left, without clearing. With the root at /S, a library at
// /S/A/B/Lib adds itself, then /S/A/B and /S/A, and the climb stops at /S. Without those folders
// in the matches, the found library would lie under parents that did not match.
void ZTFileBrowser::updateLibraryMatches (const juce::String& rootFolder)
{
    const juce::File rootFile (rootFolder);
    for (const auto& row : database.searchIndex (matches.text, ZTDatabase::libraryKind, rootFolder))
    {
        const auto path = juce::String::fromUTF8 (row.path.c_str ());
        matches.addLibrary (path);

        // The folders on the way down to a found library are shown too.
        auto parent = juce::File (path).getParentDirectory ();
        for (int added = 0; added < maximumParentsPerLibrary; ++added)
        {
            const auto parentPath = parent.getFullPathName ();
            // Besides the library folder itself, a path that is no longer a directory ends the
            // climb, as does the file system's root, which is its own parent.
            if (parentPath.isEmpty () || parentPath.equalsIgnoreCase (rootFolder) || !parent.isDirectory () ||
                parent == parent.getParentDirectory ())
                break;
            matches.addFolder (parentPath);
            parent = parent.getParentDirectory ();
        }
    }
}

// Looks the item up by the path the tree still knows, so after a rename or a deletion it takes the
// old path. When no item has that path, or the item's parent is not one of the browser's own, the
// whole tree is refreshed from the root.
void ZTFileBrowser::refreshAtParentOf (const juce::String& path)
{
    auto* item = findItem (path);
    auto* parent =
        item != nullptr ? dynamic_cast<ZTFileBrowserTreeViewItem*> (item->getParentItem ()) : nullptr;
    refreshTree (parent != nullptr ? *parent : rootItem);
}

void ZTFileBrowser::sampleLibraryRemoved (int)
{
    if (juce::MessageManager::getInstance ()->isThisTheMessageThread ())
    {
        refreshTree (rootItem);
        return;
    }
    // Tree items may only be rebuilt on the message thread, so the refresh is posted there. The
    // browser can be gone by the time it runs, hence the check of the weak reference.
    juce::WeakReference<ZTFileBrowser> self (this);
    juce::MessageManager::callAsync (
        [self]
        {
            if (auto* browser = self.get ())
                browser->refreshTree (browser->rootItem);
        });
}

// A search starts with the Return key; typing alone leaves the tree as it is. Pressing Return
// twice on the same text searches once, because force is false.
void ZTFileBrowser::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &searchBox)
        setSearchText (searchBox.getText (), false);
}

//==============================================================================
// Selection, loading and favourites

void ZTFileBrowser::folderSelected (const juce::String&)
{
    resized ();
}

void ZTFileBrowser::folderDeselected (const juce::String&)
{
    resized ();
}

// The path is set before resized, which reads it to decide whether the pane is shown and how wide
// the tree may be.
void ZTFileBrowser::sampleLibrarySelected (const juce::String& path, const ZTDatabase::SampleLibraryRow& row)
{
    detail.setVisible (true);
    selectedLibraryPath = path;
    detail.setSampleLibrary (path, row);
    resized ();
}

// Clears the path only if it is that of the library being deselected. If another library was
// selected first, its path stays and the pane keeps showing it.
void ZTFileBrowser::sampleLibraryDeselected (const juce::String& path)
{
    if (selectedLibraryPath.equalsIgnoreCase (path))
        selectedLibraryPath.clear ();
    updateDetailFromSelection ();
}

// Brings the pane in line with the tree's selection, taking the first selected library and passing
// over folders and presets. With no library selected, the path is cleared and the pane goes.
void ZTFileBrowser::updateDetailFromSelection ()
{
    ZTFileBrowserTreeViewItem* selectedLibrary = nullptr;
    for (int i = 0; i < tree.getNumSelectedItems () && selectedLibrary == nullptr; ++i)
        if (auto* item = dynamic_cast<ZTFileBrowserTreeViewItem*> (tree.getSelectedItem (i)))
            if (item->getType () == ZTFileBrowserTreeViewItem::sampleLibrary)
                selectedLibrary = item;

    // The pane is filled only when no path is held, so a library already shown is not replaced by
    // another one from a multiple selection.
    if (selectedLibrary != nullptr && selectedLibraryPath.isEmpty ())
    {
        selectedLibraryPath = selectedLibrary->getPath ();
        detail.setSampleLibrary (selectedLibraryPath, selectedLibrary->getLibraryRecord ());
    }
    if (selectedLibrary == nullptr)
        selectedLibraryPath.clear ();
    detail.setVisible (selectedLibrary != nullptr);
    resized ();
}

void ZTFileBrowser::loadSampleLibrary (const juce::String& path, const ZTDatabase::SampleLibraryRow& row)
{
    listeners.call ([&] (Listener& l) { l.sampleLibraryLoadRequested (path, row); });
}

void ZTFileBrowser::loadPreset (const juce::String& path, const ZTDatabase::PresetRow& row)
{
    listeners.call ([&] (Listener& l) { l.presetLoadRequested (path, row); });
}

void ZTFileBrowser::loadButtonClicked (const juce::String& path, const ZTDatabase::SampleLibraryRow& row)
{
    loadSampleLibrary (path, row);
}

ZTDatabase::SampleLibraryRow ZTFileBrowser::toggleFavoriteSampleLibrary (int id)
{
    return database.toggleSampleLibraryFavorite (id);
}

ZTDatabase::PresetRow ZTFileBrowser::toggleFavoritePreset (int id)
{
    return database.togglePresetFavorite (id);
}

//==============================================================================
// Operations

ZTFileBrowser::ItemInfo ZTFileBrowser::infoOf (const ZTFileBrowserTreeViewItem& item)
{
    return {item.getType (), item.getId (), item.getPath (), item.getLibraryRecord ()};
}

// The message and the result are independent: a message is shown whether or not the operation
// succeeded, and only done tells the caller to go on. A failure with an empty message ends
// quietly.
bool ZTFileBrowser::report (const ZTFileBrowserOperations::Outcome& outcome)
{
    if (outcome.message.isNotEmpty ())
        modalManager.showMessage (outcome.message);
    return outcome.done;
}

// Only asks for the name; finishRename does the work once the prompt is confirmed. The item's data
// is copied now, because a refresh while the prompt is open can delete the item. Presets and the
// root are left alone.
void ZTFileBrowser::renameItem (ZTFileBrowserTreeViewItem& item)
{
    const auto info = infoOf (item);
    const bool isLibrary = info.type == ZTFileBrowserTreeViewItem::sampleLibrary;
    if (!isLibrary && info.type != ZTFileBrowserTreeViewItem::folder)
        return;

    juce::WeakReference<ZTFileBrowser> self (this);
    auto prompt =
        std::make_shared<ZTSimpleTextboxModal> (isLibrary ? "Rename Sample Library:" : "Rename Folder:",
                                                isLibrary ? "Sample Library name" : "Folder name",
                                                juce::File (info.path).getFileNameWithoutExtension (),
                                                [self, info] (bool ok, juce::String text)
                                                {
                                                    if (auto* browser = self.get (); browser != nullptr && ok)
                                                        browser->finishRename (info, text);
                                                });
    modalManager.showModal (prompt, promptWidth, promptHeight, true);
}

// A failed rename leaves the pane and the tree untouched. After a success the pane follows first,
// then the tree is refreshed through the old path, the one its items still carry.
void ZTFileBrowser::finishRename (const ItemInfo& info, const juce::String& newName)
{
    const juce::File entry (info.path);
    const auto outcome = info.type == ZTFileBrowserTreeViewItem::sampleLibrary
                             ? operations.renameLibrary (entry, info.libraryRecord, newName)
                             : operations.renameFolder (entry, newName);
    if (!report (outcome))
        return;
    followMove (info.path, outcome.entry.getFullPathName ());
    refreshAtParentOf (info.path);
}

void ZTFileBrowser::followMove (const juce::String& oldPath, const juce::String& newPath)
{
    // The pane shows the library where it lies now, with its row as it reads now.
    const juce::File shown (selectedLibraryPath);
    const juce::File moved (oldPath);
    // Goes on only if the library shown is the moved entry itself or lies somewhere below it. File
    // comparison keeps a sibling out: /S/Pads2 is no child of /S/Pads, though the text begins the
    // same.
    if (selectedLibraryPath.isEmpty () || (shown != moved && !shown.isAChildOf (moved)))
        return;
    // Swaps the leading part of the path and keeps the rest. With /S/Pads renamed to /S/Warm, a
    // shown /S/Pads/Soft loses its first 7 characters, and /Soft is put behind the new path. For
    // the moved library itself the rest is empty.
    selectedLibraryPath = newPath + selectedLibraryPath.substring (oldPath.length ());
    detail.setSampleLibrary (selectedLibraryPath, database.getSampleLibraryByFileUrl (
                                                      juce::URL (juce::File (selectedLibraryPath))));
}

// Asks first and deletes nothing itself; finishDelete runs only after a yes. The question for a
// folder warns that libraries inside it go too. Any other type of item returns without a question.
void ZTFileBrowser::deleteItem (ZTFileBrowserTreeViewItem& item)
{
    const auto info = infoOf (item);
    const juce::File entry (info.path);
    juce::String question;
    if (info.type == ZTFileBrowserTreeViewItem::folder)
        question = "Are you sure you want to delete\nthe \"" + entry.getFileName () +
                   "\" folder? This will also delete any sample libraries inside this folder.";
    else if (info.type == ZTFileBrowserTreeViewItem::sampleLibrary)
        question = "Are you sure you want to delete\nthe \"" + entry.getFileNameWithoutExtension () +
                   "\" sample library?";
    else
        return;

    juce::WeakReference<ZTFileBrowser> self (this);
    modalManager.showYesNoModal (
        question, "Yes", "No",
        [self, info] (bool yes)
        {
            if (auto* browser = self.get (); browser != nullptr && yes)
                browser->finishDelete (info);
        },
        promptWidth, questionHeight, true);
}

// On failure the selection stays as it was. On success the path and the selection are dropped
// before the refresh, so the pane does not go on showing a library that may have been deleted,
// either directly or with its folder.
void ZTFileBrowser::finishDelete (const ItemInfo& info)
{
    const juce::File entry (info.path);
    const auto outcome = info.type == ZTFileBrowserTreeViewItem::sampleLibrary
                             ? operations.deleteLibrary (entry, info.libraryRecord)
                             : operations.deleteFolder (entry);
    if (!report (outcome))
        return;

    selectedLibraryPath.clear ();
    tree.clearSelectedItems ();
    detail.setVisible (false);
    resized ();
    refreshAtParentOf (info.path);
    // Laid out once more, since the rebuild may have changed the selection and with it the path
    // that the layout depends on.
    resized ();
}

// Works on sample libraries only, as markFolderAsSampleLibrary works on folders only. Both refresh
// from the parent, because the item itself has to be rebuilt as another type.
void ZTFileBrowser::turnSampleLibraryIntoFolder (ZTFileBrowserTreeViewItem& item)
{
    const auto info = infoOf (item);
    if (info.type != ZTFileBrowserTreeViewItem::sampleLibrary)
        return;
    if (report (operations.turnLibraryIntoFolder (juce::File (info.path))))
        refreshAtParentOf (info.path);
}

void ZTFileBrowser::markFolderAsSampleLibrary (ZTFileBrowserTreeViewItem& item)
{
    const auto info = infoOf (item);
    if (info.type != ZTFileBrowserTreeViewItem::folder)
        return;
    if (report (operations.markFolderAsLibrary (juce::File (info.path))))
        refreshAtParentOf (info.path);
}

// Does not wait for the command, so a failure to open goes unreported.
void ZTFileBrowser::revealFolderItself (const juce::File& folder)
{
    commandRunner (ZTSystemFileBrowser::makeOpenCommand (folder), false);
}

// Waits for the first command, because its result decides whether the containing folder is opened
// as a fallback. A missing entry skips straight to that folder, and if that is missing too,
// nothing happens.
void ZTFileBrowser::revealInParent (const juce::File& entry)
{
    // Where no file manager answers the request to show an item, its folder opens instead.
    if (entry.exists () && commandRunner (ZTSystemFileBrowser::makeShowItemCommand (entry), true))
        return;
    const auto parent = entry.getParentDirectory ();
    if (parent.isDirectory ())
        revealFolderItself (parent);
}

void ZTFileBrowser::revealItem (ZTFileBrowserTreeViewItem& item)
{
    const auto file = item.getFile ();
    // A sample library can be a directory as well. It is shown as one entry in its parent rather
    // than opened, so the user does not land among its contents.
    if (file.isDirectory () && !isSampleLibraryPath (file))
        revealFolderItself (file);
    else
        revealInParent (file);
}

void ZTFileBrowser::askForNewFolder ()
{
    juce::WeakReference<ZTFileBrowser> self (this);
    auto prompt =
        std::make_shared<ZTSimpleTextboxModal> ("New Folder:", "Folder name", juce::String (),
                                                [self] (bool ok, juce::String text)
                                                {
                                                    if (auto* browser = self.get (); browser != nullptr && ok)
                                                        browser->createFolderNamed (text);
                                                });
    modalManager.showModal (prompt, promptWidth, promptHeight, true);
}

// The new folder goes into the first selected item, or into the root when nothing is selected. A
// selected preset stands for the item that holds it. If that leads to a sample library, nothing is
// created and no message appears.
void ZTFileBrowser::createFolderNamed (const juce::String& name)
{
    ZTFileBrowserTreeViewItem* taken = &rootItem;
    if (tree.getNumSelectedItems () > 0)
    {
        taken = dynamic_cast<ZTFileBrowserTreeViewItem*> (tree.getSelectedItem (0));
        if (taken != nullptr && taken->getType () == ZTFileBrowserTreeViewItem::preset)
            taken = dynamic_cast<ZTFileBrowserTreeViewItem*> (taken->getParentItem ());
        if (taken == nullptr || taken->getType () == ZTFileBrowserTreeViewItem::sampleLibrary)
            return;
    }

    const auto parent = taken->getFile ();
    if (!parent.isDirectory ())
        return;
    if (!report (operations.createFolder (parent, name)))
        return;
    // Refreshing replaces the children of the item but not the item itself, so the pointer can
    // still be used to open it. Opening makes the new folder visible even if its parent was
    // closed.
    refreshTree (*taken);
    taken->setOpen (true);
}

// Refuses an empty selection and a target that is, or lies below, a selected item: with /S/A
// selected, neither /S/A nor /S/A/B accepts the drop. One such item refuses the whole selection. A
// selected root is passed over, as everything lies below it.
bool ZTFileBrowser::canDropSelectionOnto (const ZTFileBrowserTreeViewItem& target)
{
    if (tree.getNumSelectedItems () == 0)
        return false;
    const auto targetFile = target.getFile ();
    for (int i = 0; i < tree.getNumSelectedItems (); ++i)
        if (auto* item = dynamic_cast<ZTFileBrowserTreeViewItem*> (tree.getSelectedItem (i)))
            if (item->getType () != ZTFileBrowserTreeViewItem::root &&
                (targetFile == item->getFile () || targetFile.isAChildOf (item->getFile ())))
                return false;
    return true;
}

void ZTFileBrowser::itemsDropped (ZTFileBrowserTreeViewItem& target, juce::Point<int> positionInTree)
{
    // The tree gives a drop on an open folder's row to the folder's parent, as an insertion
    // beside it; the user meant the folder under the mouse.
    auto* hovered = dynamic_cast<ZTFileBrowserTreeViewItem*> (tree.getItemAt (positionInTree.y));
    if (hovered != nullptr && hovered->getType () == ZTFileBrowserTreeViewItem::folder &&
        canDropSelectionOnto (*hovered))
        dropSelectionInto (*hovered);
    else
        dropSelectionInto (target);
}

void ZTFileBrowser::dropSelectionInto (ZTFileBrowserTreeViewItem& target)
{
    const auto targetFile = target.getFile ();
    if (!targetFile.isDirectory ())
    {
        ZTLog::getInstance ()->logError ("For some reason, a folder TreeViewItem exists for the folder \"" +
                                         target.getPath () + "\", but that doesn't seem to be a directory.");
        return;
    }

    // Copied first: every move is followed by a refresh that rebuilds the items.
    std::vector<ItemInfo> selected;
    for (int i = 0; i < tree.getNumSelectedItems (); ++i)
        if (auto* item = dynamic_cast<ZTFileBrowserTreeViewItem*> (tree.getSelectedItem (i)))
            if (item->getType () != ZTFileBrowserTreeViewItem::root)
                selected.push_back (infoOf (*item));
    if (selected.empty ())
        return;

    for (const auto& info : selected)
    {
        const juce::File entry (info.path);
        // Skips an entry that already lies in the target, and one that directly holds the target,
        // which would otherwise move into its own child. The remaining entries are still moved.
        if (entry.getParentDirectory () == targetFile || targetFile.getParentDirectory () == entry)
            continue;
        // Only a library passes its database id; a folder or preset passes 0.
        const auto libraryId = info.type == ZTFileBrowserTreeViewItem::sampleLibrary ? info.id : 0;
        const auto outcome = operations.moveInto (entry, libraryId, targetFile);
        // A move that fails stops the drop; what moved before it stays moved, rows included.
        if (!report (outcome))
            break;
        // Run after each successful move, so the pane is right even if a later entry fails and
        // ends the loop.
        followMove (info.path, outcome.entry.getFullPathName ());
    }
    // The tree is refreshed once for the whole drop, from the root, since both the old and the new
    // parents changed. This happens after a failed move too, so that earlier moves show. The pane
    // is then matched to whatever selection is left.
    tree.clearSelectedItems ();
    refreshTree (rootItem);
    updateDetailFromSelection ();
}

//==============================================================================
// The buttons

juce::PopupMenu ZTFileBrowser::createMenu () const
{
    juce::PopupMenu menu;
    menu.addItem (rescanMenuItem, "Rescan Samples Folder");
    menu.addItem (showFolderMenuItem, "Show Samples Folder...");
    return menu;
}

void ZTFileBrowser::menuItemChosen (int itemId)
{
    if (itemId == rescanMenuItem)
    {
        // The rebuild runs on the database's thread: the tree shows the disk at once and the
        // new index's matches from the next refresh on.
        database.rebuildSearchIndex ();
        refreshTree (rootItem);
    }
    else if (itemId == showFolderMenuItem)
    {
        const juce::File folder (fileManager.getSampleLibraryFolder ());
        // If the samples folder does not exist, revealInParent opens the folder that would contain
        // it, provided that one exists.
        if (folder.isDirectory ())
            revealFolderItself (folder);
        else
            revealInParent (folder);
    }
}

void ZTFileBrowser::buttonClicked (juce::Button* button)
{
    if (button == &newFolderButton)
    {
        askForNewFolder ();
    }
    else if (button == &menuButton)
    {
        juce::WeakReference<ZTFileBrowser> self (this);
        createMenu ().showMenuAsync (juce::PopupMenu::Options ().withTargetComponent (&menuButton),
                                     [self] (int chosen)
                                     {
                                         // A menu closed without a choice answers 0, which is not
                                         // passed on.
                                         if (auto* browser = self.get (); browser != nullptr && chosen != 0)
                                             browser->menuItemChosen (chosen);
                                     });
    }
}

//==============================================================================
// Layout

void ZTFileBrowser::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    // The line stops where the pane begins: at a width of 600 it runs to 300 with a library shown,
    // and across all 600 without one.
    const auto leftWidth = selectedLibraryPath.isNotEmpty () ? getWidth () / 2 : getWidth ();
    g.setColour (juce::Colour (separatorColour));
    g.drawHorizontalLine (getHeight () - barHeight - 1, 0.0f, (float)leftWidth);
}

// Hands out the area from the outside in: the pane takes the right half first, so the bar and the
// tree share only what is left. Callers run this after changing selectedLibraryPath, since the
// pane's visibility is set here as well.
void ZTFileBrowser::resized ()
{
    auto area = getLocalBounds ();
    const bool showsDetail = selectedLibraryPath.isNotEmpty ();
    detail.setVisible (showsDetail);
    if (showsDetail)
        detail.setBounds (area.removeFromRight (area.getWidth () / 2));

    auto bar = area.removeFromBottom (barHeight);
    // Leaves two rows free between the tree and the bar; paint draws its separator in the lower
    // one, where no child component covers it.
    area.removeFromBottom (2);
    tree.setBounds (area);
    newFolderButton.setBounds (bar.removeFromLeft (barHeight));
    menuButton.setBounds (bar.removeFromRight (barHeight));
    searchBox.setBounds (bar.reduced (0, 2));
    // The separator's length depends on the selected path, which can change while the window's
    // size does not, so a repaint is asked for explicitly.
    repaint ();
}
