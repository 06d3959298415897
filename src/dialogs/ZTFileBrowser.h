#pragma once

#include "database/ZTDatabase.h"
#include "dialogs/ZTFileBrowserDetail.h"
#include "dialogs/ZTFileBrowserOperations.h"
#include "dialogs/ZTFileBrowserTreeViewItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ZTFileManager;
class ZTModalManager;

/**
    The library folder as a tree of folders, sample libraries and presets, read from the disk
    and backed by the database: search through the database's index, favourites, loading by
    double-click or LOAD, drag-and-drop moves, context menus for renaming, deleting, new
    folders, turning libraries into folders and back, and revealing items in the desktop's
    file manager. A detail pane shows the selected library.

    The browser only reports load requests; its listener opens the file. Every change to the
    disk goes through `ZTFileBrowserOperations`, which keeps it inside the library folder and
    keeps the database in step. Prompts and refusals are shown through the modal manager.

    The root folder is the file manager's library folder when the browser is built. Message
    thread only (a database removal heard on another thread refreshes on the message thread).
*/
class ZTFileBrowser : public juce::Component,
                      public juce::DragAndDropContainer,
                      private ZTFileBrowserDetail::Listener,
                      private ZTFileBrowserTreeViewItem::Listener,
                      private juce::Button::Listener,
                      private juce::TextEditor::Listener,
                      private ZTDatabase::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener () = default;
        virtual void sampleLibraryLoadRequested (const juce::String& path,
                                                 const ZTDatabase::SampleLibraryRow& row) = 0;
        virtual void presetLoadRequested (const juce::String& path, const ZTDatabase::PresetRow& row) = 0;
    };

    /** Starts a program from an argument vector, without a shell; with wait it answers whether
        the program exited with 0, else whether it started. */
    using CommandRunner = std::function<bool (const juce::StringArray& arguments, bool wait)>;

    enum MenuItem
    {
        rescanMenuItem = 1,
        showFolderMenuItem = 2
    };

    static constexpr juce::uint32 separatorColour = 0xffd3d3d3;
    static constexpr int barHeight = 30;

    ZTFileBrowser (ZTModalManager& modalManager, ZTDatabase& database, ZTFileManager& fileManager);
    ~ZTFileBrowser () override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Builds the item's children again from the disk, keeping which folders are open; first
        finds again what the search text lets through. */
    void refreshTree (ZTFileBrowserTreeViewItem& item);
    void refreshTree () { refreshTree (rootItem); }

    /** Searches for the text (Return in the search box); the same text again does nothing
        unless forced. */
    void setSearchText (const juce::String& text, bool force);
    const juce::String& getSearchText () const noexcept { return matches.text; }

    /** The menu of the menu button, and what its entries do. */
    juce::PopupMenu createMenu () const;
    void menuItemChosen (int itemId);

    /** Replaces the starting of the desktop's file manager (tests record the command). */
    void setCommandRunner (CommandRunner runner) { commandRunner = std::move (runner); }

    juce::TreeView& getTree () noexcept { return tree; }
    juce::TextEditor& getSearchBox () noexcept { return searchBox; }
    juce::ImageButton& getNewFolderButton () noexcept { return newFolderButton; }
    juce::ImageButton& getMenuButton () noexcept { return menuButton; }
    ZTFileBrowserDetail& getDetail () noexcept { return detail; }
    ZTFileBrowserTreeViewItem& getRootItem () noexcept { return rootItem; }
    ZTFileBrowserOperations& getOperations () noexcept { return operations; }
    const juce::String& getSelectedLibraryPath () const noexcept { return selectedLibraryPath; }

    /** The open item of that path, or nullptr. */
    ZTFileBrowserTreeViewItem* findItem (const juce::String& path)
    {
        return rootItem.findItemWithPath (path);
    }

    void paint (juce::Graphics&) override;
    void resized () override;

    // The item's requests (public so the library browser and tests can make them too).
    void renameItem (ZTFileBrowserTreeViewItem& item) override;
    void deleteItem (ZTFileBrowserTreeViewItem& item) override;
    void turnSampleLibraryIntoFolder (ZTFileBrowserTreeViewItem& item) override;
    void markFolderAsSampleLibrary (ZTFileBrowserTreeViewItem& item) override;
    void revealItem (ZTFileBrowserTreeViewItem& item) override;
    void itemsDropped (ZTFileBrowserTreeViewItem& target, juce::Point<int> positionInTree) override;
    /** Moves the selected items into the folder (or the root). */
    void dropSelectionInto (ZTFileBrowserTreeViewItem& target);
    bool canDropSelectionOnto (const ZTFileBrowserTreeViewItem& target) override;
    void askForNewFolder ();

private:
    /** What an operation needs of an item, copied: a refresh may delete the item meanwhile. */
    struct ItemInfo
    {
        ZTFileBrowserTreeViewItem::Type type;
        int id;
        juce::String path;
        ZTDatabase::SampleLibraryRow libraryRecord;
    };
    static ItemInfo infoOf (const ZTFileBrowserTreeViewItem& item);

    void folderSelected (const juce::String& path) override;
    void folderDeselected (const juce::String& path) override;
    void sampleLibrarySelected (const juce::String& path, const ZTDatabase::SampleLibraryRow& row) override;
    void sampleLibraryDeselected (const juce::String& path) override;
    void loadSampleLibrary (const juce::String& path, const ZTDatabase::SampleLibraryRow& row) override;
    void loadPreset (const juce::String& path, const ZTDatabase::PresetRow& row) override;
    ZTDatabase::SampleLibraryRow toggleFavoriteSampleLibrary (int id) override;
    ZTDatabase::PresetRow toggleFavoritePreset (int id) override;
    void loadButtonClicked (const juce::String& path, const ZTDatabase::SampleLibraryRow& row) override;
    void buttonClicked (juce::Button*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void sampleLibraryRemoved (int sampleLibraryId) override;

    void updateFolderMatches (const juce::String& rootFolder);
    void updateLibraryMatches (const juce::String& rootFolder);
    void updateDetailFromSelection ();
    /** Refreshes at the parent of the open item of that path, or at the root. */
    void refreshAtParentOf (const juce::String& path);
    /** Shows the outcome's message, if any; true when the change was made. */
    bool report (const ZTFileBrowserOperations::Outcome& outcome);
    void finishRename (const ItemInfo& info, const juce::String& newName);
    void finishDelete (const ItemInfo& info);
    /** Keeps the detail pane on its library when it, or a folder holding it, moved. */
    void followMove (const juce::String& oldPath, const juce::String& newPath);
    void createFolderNamed (const juce::String& name);
    void revealFolderItself (const juce::File& folder);
    void revealInParent (const juce::File& entry);

    juce::ListenerList<Listener> listeners;
    ZTDatabase& database;
    ZTModalManager& modalManager;
    ZTFileManager& fileManager;
    ZTFileBrowserOperations operations;
    juce::String selectedLibraryPath;
    ZTFileBrowserDetail detail;
    juce::TreeView tree{"Sample List"};
    ZTFileBrowserTreeViewItem::SearchMatches matches;
    ZTFileBrowserTreeViewItem rootItem;
    juce::ImageButton newFolderButton{"New Folder"}, menuButton{"Menu"};
    juce::TextEditor searchBox{"Search Box"};
    CommandRunner commandRunner;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZTFileBrowser)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTFileBrowser)
};
