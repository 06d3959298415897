#pragma once

#include "database/ZTDatabase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <set>

/**
    One row of the file browser's tree: the root (the library folder), a folder, a sample
    library or a preset. Children are built from the disk each time an item opens, and every
    library or preset found without a database row is registered on the way.

    While a search text is in force, an item keeps only the children the search lets through:
    folders the index found or on the way to a library it found, the libraries it found, and
    presets whose names hold the text (see `ZTFileBrowser::refreshTree`).

    Message thread.
*/
class ZTFileBrowserTreeViewItem : public juce::TreeViewItem
{
public:
    enum Type
    {
        root = 0,
        folder = 1,
        sampleLibrary = 2,
        preset = 3
    };

    /** Everything an item asks of the browser. */
    class Listener
    {
    public:
        virtual ~Listener () = default;
        virtual void folderSelected (const juce::String& path) = 0;
        virtual void folderDeselected (const juce::String& path) = 0;
        virtual void sampleLibrarySelected (const juce::String& path,
                                            const ZTDatabase::SampleLibraryRow& row) = 0;
        virtual void sampleLibraryDeselected (const juce::String& path) = 0;
        virtual void loadSampleLibrary (const juce::String& path,
                                        const ZTDatabase::SampleLibraryRow& row) = 0;
        virtual void loadPreset (const juce::String& path, const ZTDatabase::PresetRow& row) = 0;
        /** A drop that the tree gave to this item (a folder or the root) at a position in the
            tree: the selected items move into it, or into the folder whose row is under the
            position. */
        virtual void itemsDropped (ZTFileBrowserTreeViewItem& target, juce::Point<int> positionInTree) = 0;
        /** Whether the selected items may be dropped onto the target. */
        virtual bool canDropSelectionOnto (const ZTFileBrowserTreeViewItem& target) = 0;
        virtual void renameItem (ZTFileBrowserTreeViewItem& item) = 0;
        virtual void deleteItem (ZTFileBrowserTreeViewItem& item) = 0;
        virtual void turnSampleLibraryIntoFolder (ZTFileBrowserTreeViewItem& item) = 0;
        virtual void markFolderAsSampleLibrary (ZTFileBrowserTreeViewItem& item) = 0;
        virtual ZTDatabase::SampleLibraryRow toggleFavoriteSampleLibrary (int id) = 0;
        virtual ZTDatabase::PresetRow toggleFavoritePreset (int id) = 0;
        virtual void revealItem (ZTFileBrowserTreeViewItem& item) = 0;
    };

    /** What the search lets through, shared by every item of one tree. Paths are looked up
        ignoring case. */
    struct SearchMatches
    {
        juce::String text;
        juce::StringArray libraries, folders; // full paths, in the index's name order

        void clear ();
        void addLibrary (const juce::String& path);
        void addFolder (const juce::String& path);
        bool hasLibrary (const juce::String& path) const
        {
            return libraryKeys.count (path.toLowerCase ()) != 0;
        }
        bool hasFolder (const juce::String& path) const
        {
            return folderKeys.count (path.toLowerCase ()) != 0;
        }

    private:
        std::set<juce::String> libraryKeys, folderKeys;
    };

    static constexpr int rowHeight = 20;
    static constexpr int starWidth = 20;

    /** Context-menu item ids. */
    enum MenuItem
    {
        renameMenuItem = 1,
        deleteMenuItem = 2,
        markAsLibraryMenuItem = 3,
        turnIntoFolderMenuItem = 4,
        loadMenuItem = 5,
        favoriteMenuItem = 6,
        revealMenuItem = 7
    };

    /** The root item over the library folder. */
    ZTFileBrowserTreeViewItem (Listener& listener, ZTDatabase& database, const SearchMatches& matches,
                               const juce::String& libraryFolder);
    ZTFileBrowserTreeViewItem (Listener& listener, ZTDatabase& database, const SearchMatches& matches,
                               Type type, int id, const juce::String& displayName, const juce::String& path);

    Type getType () const noexcept { return type; }
    int getId () const noexcept { return id; }
    const juce::String& getPath () const noexcept { return path; }
    juce::File getFile () const { return juce::File (path); }
    const juce::String& getDisplayName () const noexcept { return displayName; }
    const ZTDatabase::SampleLibraryRow& getLibraryRecord () const noexcept { return libraryRecord; }
    const ZTDatabase::PresetRow& getPresetRecord () const noexcept { return presetRecord; }
    bool isFavourite () const noexcept;

    /** The first child whose path is this one (ignoring case), searching the open items below. */
    ZTFileBrowserTreeViewItem* findItemWithPath (const juce::String& itemPath);

    /** The item's context menu, as it stands now. */
    juce::PopupMenu createPopupMenu () const;
    void showPopupMenu (juce::Component* target);
    void popupMenuItemChosen (int itemId);

    /** Builds the children again from the disk (what opening does). */
    void rebuildChildren ();

    bool mightContainSubItems () override { return type != preset; }
    juce::String getUniqueName () const override;
    void itemOpennessChanged (bool isNowOpen) override;
    bool canBeSelected () const override { return type != root; }
    int getItemHeight () const override { return rowHeight; }
    std::unique_ptr<juce::Component> createItemComponent () override;
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemClicked (const juce::MouseEvent&) override;
    void itemDoubleClicked (const juce::MouseEvent&) override;
    void itemSelectionChanged (bool isNowSelected) override;
    juce::var getDragSourceDescription () override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;
    bool customComponentUsesTreeViewMouseHandler () const override { return true; }

    void toggleFavourite ();
    /** What a double-click and the menu's load entry ask for. */
    void requestLoad ();

private:
    void addSubfolders (const juce::Array<juce::File>& subfolders);
    void addLibrariesAndPresets (const juce::File& folder, const juce::Array<juce::File>& entries);
    void addPresetsOfLibrary ();
    void addPresetItem (const juce::File& file, const juce::String& libraryName, int libraryId,
                        const juce::String& productId, const juce::String& name, bool alreadyFiltered,
                        const std::map<juce::String, ZTDatabase::PresetRow>& knownRows);
    void addPresetItemForRow (const juce::File& file, const ZTDatabase::PresetRow& row, const juce::String& libraryName,
                              bool alreadyFiltered, int insertIndex = -1);
    void registerLibraryPresetsInBackground (const juce::Array<juce::File>& files,
                                             const juce::Array<juce::File>& unregistered);
    void insertRegisteredPresets (const juce::Array<juce::File>& files,
                                  const std::map<juce::String, ZTDatabase::PresetRow>& rows);
    void addSampleLibraryItem (const juce::File& file, const juce::String& name,
                               const std::map<juce::String, ZTDatabase::SampleLibraryRow>& knownRows);
    bool searchShowsFolder (const juce::File& folder) const;

    Listener& listener;
    ZTDatabase& database;
    const SearchMatches& matches;
    Type type;
    int id;
    juce::String displayName, path;
    ZTDatabase::SampleLibraryRow libraryRecord;
    ZTDatabase::PresetRow presetRecord;
    int childrenGeneration = 0; // rows registered for an older filling of the children are not shown

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZTFileBrowserTreeViewItem)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTFileBrowserTreeViewItem)
};

/** The component over each row: it leaves clicks to the tree, except on its three-dot button
    at the right edge, which opens the item's menu. */
class ZTFileBrowserTreeViewItemComponent : public juce::Component
{
public:
    explicit ZTFileBrowserTreeViewItemComponent (ZTFileBrowserTreeViewItem& item);

    juce::ImageButton& getMenuButton () noexcept { return menuButton; }
    void resized () override;

    static constexpr int buttonWidth = 30;

private:
    ZTFileBrowserTreeViewItem& item;
    juce::ImageButton menuButton;
};
