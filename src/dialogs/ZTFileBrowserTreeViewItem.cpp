/*
 * Builds the rows of the library browser tree lazily: opening an item reads its folder, or the
 * presets of its library, from disk and pairs each entry with its database row, registering
 * entries that have none. Folders are filled at once on the message thread, while unknown presets
 * inside a library are registered in a database task and inserted once their rows arrive. Children
 * are given the listener, database and search matches of their parent, so one search filters the
 * whole tree. Items change no files themselves: renames, deletions, loads and drops go to the
 * listener, which also returns the fresh row after a favourite is toggled.
 */
#include "dialogs/ZTFileBrowserTreeViewItem.h"

#include "dialogs/ZTFileBrowserIcons.h"
#include "dialogs/ZTFileBrowserListing.h"
#include "model/ZTLibraryInfoFile.h"

#include <optional>

namespace
{
// The key that pairs a file on disk with its row. The row maps below use the same `toString
// (false)`, which leaves out URL parameters, on the stored URL; were the two sides written
// differently, a known entry would look unregistered.
juce::String urlKey (const juce::File& file)
{
    return juce::URL (file).toString (false);
}

// These strings travel with a drag and are compared again in `isInterestedInDragSource`, so both
// places must use the same constants.
const char* const folderDescription = "Folder";
const char* const libraryDescription = "SampleLibrary";
const char* const presetDescription = "Preset";
} // namespace

// Empties the paths and their lower-case keys together, since a key left behind would keep
// `addFolder` from listing that folder again. The search text is not touched.
void ZTFileBrowserTreeViewItem::SearchMatches::clear ()
{
    libraries.clear ();
    folders.clear ();
    libraryKeys.clear ();
    folderKeys.clear ();
}

// The list keeps the path as written, repeats included, while the key is lower-cased so that
// spellings differing only in case count as one.
void ZTFileBrowserTreeViewItem::SearchMatches::addLibrary (const juce::String& path)
{
    libraries.add (path);
    libraryKeys.insert (path.toLowerCase ());
}

// The insertion tells whether the key is new, so a folder reached through several matches is
// listed once, in its first spelling: after "/Lib/Strings", adding "/lib/strings" changes nothing.
void ZTFileBrowserTreeViewItem::SearchMatches::addFolder (const juce::String& path)
{
    if (folderKeys.insert (path.toLowerCase ()).second)
        folders.add (path);
}

// The root has id 0 and no name of its own; its path is the library folder, which
// `rebuildChildren` reads like any other folder.
ZTFileBrowserTreeViewItem::ZTFileBrowserTreeViewItem (Listener& l, ZTDatabase& db, const SearchMatches& m,
                                                      const juce::String& libraryFolder)
    : ZTFileBrowserTreeViewItem (l, db, m, root, 0, {}, libraryFolder)
{
}

// Root and folder items are made with id 0, entries with the id of their row. `toggleFavourite`
// relies on this to ignore items without a row.
ZTFileBrowserTreeViewItem::ZTFileBrowserTreeViewItem (Listener& l, ZTDatabase& db, const SearchMatches& m,
                                                      Type t, int itemId, const juce::String& name,
                                                      const juce::String& p)
    : listener (l), database (db), matches (m), type (t), id (itemId), displayName (name), path (p)
{
    setDrawsInLeftMargin (false);
}

// Only the record that fits the type is read; the root and folders give false.
bool ZTFileBrowserTreeViewItem::isFavourite () const noexcept
{
    return type == sampleLibrary ? libraryRecord.isFavorite : type == preset && presetRecord.isFavorite;
}

// The tree view identifies items by this name when it saves and restores which ones are open. The
// full path keeps folders of the same name in different places apart; after a rename or move the
// item counts as a new one.
juce::String ZTFileBrowserTreeViewItem::getUniqueName () const
{
    switch (type)
    {
    case root:
        return "Root";
    case folder:
        return "Folder_" + path;
    case sampleLibrary:
        return "SampleLibrary_" + path;
    case preset:
        return "Preset_" + path;
    }
    return {};
}

// Searches depth first, ignoring case, and only among items that exist: the contents of a folder
// that has not been opened yet are not found. The cast holds because the children added here are
// all of this class.
ZTFileBrowserTreeViewItem* ZTFileBrowserTreeViewItem::findItemWithPath (const juce::String& itemPath)
{
    if (path.equalsIgnoreCase (itemPath))
        return this;
    for (int i = 0; i < getNumSubItems (); ++i)
        if (auto* found =
                static_cast<ZTFileBrowserTreeViewItem*> (getSubItem (i))->findItemWithPath (itemPath))
            return found;
    return nullptr;
}

//==============================================================================
// Children

void ZTFileBrowserTreeViewItem::itemOpennessChanged (bool isNowOpen)
{
    // Each opening reads the disk again, so changes made meanwhile show up. Closing keeps the
    // children, which `findItemWithPath` can then still reach.
    if (isNowOpen)
        rebuildChildren ();
}

void ZTFileBrowserTreeViewItem::rebuildChildren ()
{
    if (type == preset)
        return;

    // This deletes the child items, so pointers to them must not be kept across a rebuild. It
    // comes before the checks on the folder, so one that has vanished ends up empty instead of
    // showing old children.
    clearSubItems ();
    // Marks answers still on their way from the database task as belonging to the previous
    // children; `registerLibraryPresetsInBackground` compares this number before inserting
    // anything.
    ++childrenGeneration;
    if (type == sampleLibrary)
    {
        addPresetsOfLibrary ();
        return;
    }
    const juce::File folderFile (path);
    if (!juce::File::isAbsolutePath (path) || !folderFile.isDirectory ())
        return;
    const auto listing = ZTFileBrowserListing::read (folderFile);
    addSubfolders (listing.subfolders);
    addLibrariesAndPresets (folderFile, listing.entries);
}

// A folder stays visible during a search when it was recorded as a match or when its own name
// contains the text; without a search text every folder shows.
bool ZTFileBrowserTreeViewItem::searchShowsFolder (const juce::File& subfolder) const
{
    return matches.text.isEmpty () || matches.hasFolder (subfolder.getFullPathName ()) ||
           subfolder.getFileNameWithoutExtension ().containsIgnoreCase (matches.text);
}

void ZTFileBrowserTreeViewItem::addSubfolders (const juce::Array<juce::File>& subfolders)
{
    for (const auto& subfolder : subfolders)
        if (searchShowsFolder (subfolder))
            addSubItem (new ZTFileBrowserTreeViewItem (listener, database, matches, folder, 0,
                                                       subfolder.getFileNameWithoutExtension (),
                                                       subfolder.getFullPathName ()));
}

void ZTFileBrowserTreeViewItem::addLibrariesAndPresets (const juce::File& folderFile,
                                                        const juce::Array<juce::File>& entries)
{
    // One read of the known rows instead of one query per entry: a folder of hundreds of
    // libraries opens in a few milliseconds.
    std::map<juce::String, ZTDatabase::SampleLibraryRow> libraryRows;
    // Deliberately empty: it makes `addPresetItem` look up each loose preset with its own query.
    std::map<juce::String, ZTDatabase::PresetRow> noPresetRows;
    bool rowsRead = false;
    // Opened at the first library without a row and kept until the method returns, so later
    // registrations in the same folder join it. A folder whose libraries are all known never
    // starts one.
    std::optional<ZTDatabase::ScanBatch> batch;

    // A folder whose own name matches shows all its entries. Searching "piano", "Grand Pianos"
    // lists everything in it, while "Keys" lists only the entries recorded in the matches.
    const bool folderNameMatches = folderFile.getFileName ().containsIgnoreCase (matches.text);
    for (const auto& entry : entries)
    {
        if (matches.text.isNotEmpty () && !folderNameMatches &&
            !matches.hasLibrary (entry.getFullPathName ()))
            continue;

        if (entry.hasFileExtension (".ztpreset"))
        {
            // A preset lying directly in a folder belongs to no library, hence the id -1 and the
            // empty library name and product id. The filter above has already let it through, so
            // it is not filtered again.
            addPresetItem (entry, {}, -1, {}, entry.getFileNameWithoutExtension (), true, noPresetRows);
        }
        else
        {
            // The flag, not the emptiness of the map, tells whether the rows were read; with no
            // libraries in the database the query would otherwise run again for each entry. A
            // folder holding only presets skips it altogether.
            if (!rowsRead)
            {
                for (const auto& row : database.getAllSampleLibraries ())
                    libraryRows.emplace (row.fileUrl.toString (false), row);
                rowsRead = true;
            }
            // A first visit registers the libraries: their writes share transactions.
            if (!batch.has_value () && libraryRows.count (urlKey (entry)) == 0)
                batch.emplace (database);
            addSampleLibraryItem (entry, entry.getFileNameWithoutExtension (), libraryRows);
        }
    }
}

void ZTFileBrowserTreeViewItem::addPresetsOfLibrary ()
{
    const juce::File library (path);
    if (!juce::File::isAbsolutePath (path) || !library.isDirectory ())
        return; // an archive lists nothing

    std::map<juce::String, ZTDatabase::PresetRow> presetRows;
    // Without a valid library id there are no rows to ask for, and all the files found below count
    // as unregistered.
    if (libraryRecord.sampleLibraryId > 0)
        for (const auto& row : database.getPresetsOfSampleLibrary (libraryRecord.sampleLibraryId))
            presetRows.emplace (row.fileUrl.toString (false), row);

    // The presets known already show at once; a first visit registers the others on the
    // database's worker, and they show when their rows arrive.
    const auto files = ZTFileBrowserListing::readLibraryPresets (library);
    juce::Array<juce::File> unregistered;
    for (const auto& file : files)
    {
        if (const auto known = presetRows.find (urlKey (file)); known != presetRows.end ())
            addPresetItemForRow (file, known->second, libraryRecord.name, false);
        else
            unregistered.add (file);
    }
    // Both lists are needed: `unregistered` says which files lack a row, and `files` gives the
    // full order in which the new rows are later placed.
    if (!unregistered.isEmpty ())
        registerLibraryPresetsInBackground (files, unregistered);
}

// The task works on copies of the record, the file lists and the generation, and leaves the item
// alone while it runs: the tree may delete or rebuild it at any time on the message thread. The
// database is captured by reference and must outlive the task.
void ZTFileBrowserTreeViewItem::registerLibraryPresetsInBackground (const juce::Array<juce::File>& files,
                                                                    const juce::Array<juce::File>& unregistered)
{
    juce::WeakReference<ZTFileBrowserTreeViewItem> self (this);
    auto& db = database;
    const auto record = libraryRecord;
    const auto generation = childrenGeneration;
    database.addTask ([&db, self, record, generation, files, unregistered] {
        std::map<juce::String, ZTDatabase::PresetRow> rows;
        {
            // Their writes share transactions.
            ZTDatabase::ScanBatch batch (db);
            for (const auto& file : unregistered)
            {
                // Asks again by location, because the rows read earlier were only those of this
                // library: the file may be stored under another one, or may have been registered
                // since.
                auto row = db.getPresetByFileUrl (juce::URL (file));
                if (row.presetId == -1)
                {
                    // Fresh variables for each file, so that a value changed by the call cannot
                    // carry over to the next preset.
                    auto libraryName = record.name;
                    auto libraryId = record.sampleLibraryId;
                    auto productId = record.productId;
                    const auto newId = db.addOrUpdatePresetFile (file, file.getFileNameWithoutExtension (),
                                                                 libraryName, libraryId, productId);
                    if (newId != -1)
                        row = db.getPresetById (newId);
                }
                if (row.presetId != -1)
                    rows.emplace (urlKey (file), row);
            }
        }
        // Posted after the batch has gone out of scope. The weak reference is resolved on the
        // message thread, where items are deleted, and the generation must still match: if the
        // library was rebuilt from generation 1 to 2 meanwhile, the answer for 1 is dropped, as
        // the second rebuild made its own request.
        juce::MessageManager::callAsync ([self, generation, files, rows] {
            if (auto* item = self.get (); item != nullptr && item->childrenGeneration == generation)
                item->insertRegisteredPresets (files, rows);
        });
    });
}

// Walks the files and the shown children side by side, `index` being the place of the next child.
// With files A, B, C, D, of which A and C are shown, and rows for B and D: A moves the index to 1,
// B goes in at 1, C moves it to 3 and D goes in at 3. A file with neither a row nor a child leaves
// the index where it is.
void ZTFileBrowserTreeViewItem::insertRegisteredPresets (const juce::Array<juce::File>& files,
                                                         const std::map<juce::String, ZTDatabase::PresetRow>& rows)
{
    // The children shown so far follow the order of the files: each new row goes in its place.
    int index = 0;
    for (const auto& file : files)
    {
        if (const auto row = rows.find (urlKey (file)); row != rows.end ())
        {
            // The search may leave the preset out, so the index advances by what was really added,
            // 0 or 1.
            const auto before = getNumSubItems ();
            addPresetItemForRow (file, row->second, libraryRecord.name, false, index);
            index += getNumSubItems () - before;
        }
        else if (index < getNumSubItems () &&
                 static_cast<ZTFileBrowserTreeViewItem*> (getSubItem (index))->path == file.getFullPathName ())
        {
            ++index;
        }
    }
}

// Finds the row in the given map, then by query, and as a last resort registers the file. Unlike
// the presets of a library, this happens at once on the calling thread. When registration fails,
// the preset is left out of the tree.
void ZTFileBrowserTreeViewItem::addPresetItem (const juce::File& file, const juce::String& libraryName,
                                               int libraryId, const juce::String& productId,
                                               const juce::String& name, bool alreadyFiltered,
                                               const std::map<juce::String, ZTDatabase::PresetRow>& knownRows)
{
    ZTDatabase::PresetRow row;
    if (const auto known = knownRows.find (urlKey (file)); known != knownRows.end ())
        row = known->second;
    else
        row = database.getPresetByFileUrl (juce::URL (file));

    if (row.presetId == -1)
    {
        auto registeredLibraryName = libraryName;
        auto registeredLibraryId = libraryId;
        auto registeredProductId = productId;
        const auto newId = database.addOrUpdatePresetFile (file, name, registeredLibraryName,
                                                           registeredLibraryId, registeredProductId);
        if (newId != -1)
            row = database.getPresetById (newId);
        if (row.presetId == -1)
            return;
    }

    addPresetItemForRow (file, row, libraryName, alreadyFiltered);
}

// During a search a preset shows when its path was recorded, its library's name contains the text
// or its file name does. The filter looks at the file name, whereas the item displays the name
// stored in the row.
void ZTFileBrowserTreeViewItem::addPresetItemForRow (const juce::File& file, const ZTDatabase::PresetRow& row,
                                                     const juce::String& libraryName, bool alreadyFiltered,
                                                     int insertIndex)
{
    // A preset left out by the search stays registered.
    const auto name = file.getFileNameWithoutExtension ();
    if (!alreadyFiltered && matches.text.isNotEmpty () && !matches.hasLibrary (file.getFullPathName ()) &&
        !libraryName.containsIgnoreCase (matches.text) && !name.containsIgnoreCase (matches.text))
        return;

    auto* item = new ZTFileBrowserTreeViewItem (listener, database, matches, preset, row.presetId,
                                                row.name + " [Preset]", file.getFullPathName ());
    item->presetRecord = row;
    // The parent takes ownership of the item. A negative index appends it; otherwise it goes in
    // front of the child now at that place.
    addSubItem (item, insertIndex);
}

// Takes the row from the map, then by query, then by registering the library with an empty product
// id; if that fails too, no item is added. There is no search filter here, so callers must apply
// it first, as `addLibrariesAndPresets` does.
void ZTFileBrowserTreeViewItem::addSampleLibraryItem (
    const juce::File& file, const juce::String& name,
    const std::map<juce::String, ZTDatabase::SampleLibraryRow>& knownRows)
{
    ZTDatabase::SampleLibraryRow row;
    if (const auto known = knownRows.find (urlKey (file)); known != knownRows.end ())
        row = known->second;
    else
        row = database.getSampleLibraryByFileUrl (juce::URL (file));

    if (row.sampleLibraryId == -1)
    {
        auto registeredName = name;
        juce::String productId;
        const auto newId = database.addOrUpdateSampleLibrary (file, registeredName, productId, {});
        if (newId != -1)
            row = database.getSampleLibraryById (newId);
        if (row.sampleLibraryId == -1)
            return;
    }

    auto* item =
        new ZTFileBrowserTreeViewItem (listener, database, matches, sampleLibrary, row.sampleLibraryId,
                                       row.name + " [Sample Library]", file.getFullPathName ());
    item->libraryRecord = row;
    addSubItem (item);
}

//==============================================================================
// Drawing and the mouse

std::unique_ptr<juce::Component> ZTFileBrowserTreeViewItem::createItemComponent ()
{
    return std::make_unique<ZTFileBrowserTreeViewItemComponent> (*this);
}

// The font follows the row height, so a row of 20 pixels gets 14-pixel text. Libraries and presets
// are bold, while folders, having id 0, are not.
void ZTFileBrowserTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.fillAll (isSelected () ? juce::Colour (0xffadd8e6)
                             : juce::Colours::white.withAlpha ((juce::uint8)0xb2));

    const bool isEntry = type == sampleLibrary || type == preset;
    auto font = g.getCurrentFont ().withHeight ((float)height * 0.7f);
    font.setBold (isEntry || id > 0);
    g.setFont (font);

    int textX = 5;
    if (isEntry)
    {
        // The star lies at the left edge, in the strip that `itemClicked` tests against
        // `starWidth`; drawing and hit test must move together.
        ZTFileBrowserIcons::drawStar (g, {0.0f, 2.0f, 15.0f, 15.0f}, isFavourite ());
        textX = starWidth;
    }
    g.setColour (juce::Colours::black);
    // Leaves room for the menu button at the right, with the width kept from going negative in a
    // very narrow view. Names that are too long end in an ellipsis.
    g.drawText (displayName, textX, 0,
                juce::jmax (0, width - textX - ZTFileBrowserTreeViewItemComponent::buttonWidth), height,
                juce::Justification::centredLeft, true);
}

void ZTFileBrowserTreeViewItem::itemClicked (const juce::MouseEvent& e)
{
    // A press that became a drag neither opens the menu nor changes a favourite.
    if (e.mouseWasDraggedSinceMouseDown ())
        return;
    if (e.mods.isPopupMenu () || e.mods.isCtrlDown ())
        showPopupMenu (e.eventComponent);
    // A left click with Ctrl held has just opened the menu above, so it must not toggle the star
    // as well.
    if (e.mods.isLeftButtonDown () && !e.mods.isCtrlDown () && (type == sampleLibrary || type == preset) &&
        e.x < starWidth)
        toggleFavourite ();
}

void ZTFileBrowserTreeViewItem::itemDoubleClicked (const juce::MouseEvent&)
{
    // A folder neither opens nor closes on a double-click: the click that makes one is for loading.
    requestLoad ();
}

// Shared by the double-click and the menu. The listener gets the path together with the row as
// this item last received it; for the root and folders nothing happens.
void ZTFileBrowserTreeViewItem::requestLoad ()
{
    if (type == sampleLibrary)
        listener.loadSampleLibrary (path, libraryRecord);
    else if (type == preset)
        listener.loadPreset (path, presetRecord);
}

// Only libraries and folders report their selection; presets and the root stay silent.
void ZTFileBrowserTreeViewItem::itemSelectionChanged (bool isNowSelected)
{
    if (type == sampleLibrary)
    {
        if (isNowSelected)
            listener.sampleLibrarySelected (path, libraryRecord);
        else
            listener.sampleLibraryDeselected (path);
    }
    else if (type == folder)
    {
        if (isNowSelected)
            listener.folderSelected (path);
        else
            listener.folderDeselected (path);
    }
}

// The listener makes the change and returns the row as it is afterwards. Storing that row, instead
// of flipping a flag here, keeps the star and the menu text in step with what the listener
// reports. Items without a row are ignored.
void ZTFileBrowserTreeViewItem::toggleFavourite ()
{
    if (id <= 0)
        return;
    if (type == sampleLibrary)
        libraryRecord = listener.toggleFavoriteSampleLibrary (id);
    else if (type == preset)
        presetRecord = listener.toggleFavoritePreset (id);
    repaintItem ();
}

// An empty description tells the tree view that the item cannot be dragged, which keeps the root
// in place. Presets can be dragged, but no item of this tree accepts them.
juce::var ZTFileBrowserTreeViewItem::getDragSourceDescription ()
{
    if (type == root)
        return {};
    return type == preset          ? presetDescription
           : type == sampleLibrary ? libraryDescription
                                   : folderDescription;
}

// Only the root and folders take drops, and only of libraries and folders. The description gives
// just the kind of the dragged item, so the listener decides whether the whole selection may go to
// this particular target.
bool ZTFileBrowserTreeViewItem::isInterestedInDragSource (
    const juce::DragAndDropTarget::SourceDetails& details)
{
    if (type != root && type != folder)
        return false;
    const auto description = details.description.toString ();
    if (description != libraryDescription && description != folderDescription)
        return false;
    return listener.canDropSelectionOnto (*this);
}

// The insertion index is ignored because the order of the children comes from the folder listing,
// not from where something was dropped.
void ZTFileBrowserTreeViewItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int)
{
    listener.itemsDropped (*this, details.localPosition);
}

//==============================================================================
// The context menu

juce::PopupMenu ZTFileBrowserTreeViewItem::createPopupMenu () const
{
    juce::PopupMenu menu;
    const auto favouriteText = isFavourite () ? "Unmark as Favorite" : "Mark as Favorite";
    const juce::File file (path);

    switch (type)
    {
    case sampleLibrary:
        menu.addItem (loadMenuItem, "Load Sample Library...");
        menu.addItem (favoriteMenuItem, favouriteText);
        menu.addSeparator ();
        menu.addItem (renameMenuItem, "Rename Sample Library...");
        menu.addItem (deleteMenuItem, "Delete Sample Library...");
        // Offered only for a library that is a folder on disk and has no product id; an archive
        // has no folder to turn back into.
        if (file.isDirectory () && libraryRecord.productId.isEmpty ())
            menu.addItem (turnIntoFolderMenuItem, "Turn this sample library into a folder");
        menu.addItem (revealMenuItem, "Reveal in Explorer");
        break;

    case preset:
        menu.addItem (loadMenuItem, "Load Preset...");
        menu.addItem (favoriteMenuItem, favouriteText);
        menu.addItem (revealMenuItem, "Reveal in Explorer");
        break;

    case folder:
        // A folder that has vanished from disk gets an empty menu, which `showPopupMenu` then does
        // not open.
        if (!file.isDirectory ())
            break;
        menu.addItem (renameMenuItem, "Rename Folder...");
        // The entry is always listed but enabled only while the folder is empty; a single file or
        // subfolder in it, even a hidden one, greys it out.
        menu.addItem (deleteMenuItem, "Delete Folder...",
                      file.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0);
        menu.addItem (markAsLibraryMenuItem, "Mark this folder as a sample library");
        menu.addItem (revealMenuItem, "Reveal in Explorer");
        break;

    case root:
        break;
    }
    return menu;
}

void ZTFileBrowserTreeViewItem::showPopupMenu (juce::Component* target)
{
    auto menu = createPopupMenu ();
    if (menu.getNumItems () == 0)
        return;

    // A refresh while the menu is open may delete the item: the answer then goes nowhere.
    juce::WeakReference<ZTFileBrowserTreeViewItem> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options ().withTargetComponent (target).withMousePosition (),
                        [self] (int chosen)
                        {
                            // A result of 0 means the menu was dismissed without a choice, so no
                            // menu item may use 0 as its id.
                            if (auto* item = self.get (); item != nullptr && chosen != 0)
                                item->popupMenuItemChosen (chosen);
                        });
}

// Should a listener call refresh the tree, this item may be deleted during it. The cases that only
// forward to the listener therefore touch no member afterwards.
void ZTFileBrowserTreeViewItem::popupMenuItemChosen (int itemId)
{
    switch (itemId)
    {
    case renameMenuItem:
        listener.renameItem (*this);
        break;
    case deleteMenuItem:
        listener.deleteItem (*this);
        break;
    case markAsLibraryMenuItem:
        listener.markFolderAsSampleLibrary (*this);
        break;
    case turnIntoFolderMenuItem:
        listener.turnSampleLibraryIntoFolder (*this);
        break;
    case loadMenuItem:
        requestLoad ();
        break;
    case favoriteMenuItem:
        toggleFavourite ();
        break;
    case revealMenuItem:
        listener.revealItem (*this);
        break;
    default:
        break;
    }
}

//==============================================================================
ZTFileBrowserTreeViewItemComponent::ZTFileBrowserTreeViewItemComponent (ZTFileBrowserTreeViewItem& owner)
    : item (owner)
{
    // The component lies over the painted row but lets clicks through to the tree, which keeps
    // selection, dragging and the star working; only its child button receives the mouse.
    setInterceptsMouseClicks (false, true);
    ZTFileBrowserIcons::applyTo (menuButton, ZTFileBrowserIcons::threeDots, 20);
    menuButton.setName ("Item Menu");
    // The button is a member, so this callback cannot outlive the component, but the item is held
    // by reference and must live as long as the component does.
    menuButton.onClick = [this] { item.showPopupMenu (&menuButton); };
    addAndMakeVisible (menuButton);
}

void ZTFileBrowserTreeViewItemComponent::resized ()
{
    // Takes the same `buttonWidth` that `paintItem` keeps free of text.
    menuButton.setBounds (getLocalBounds ().removeFromRight (buttonWidth));
}
