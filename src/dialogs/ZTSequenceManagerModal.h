#pragma once

#include "dialogs/ZTModal.h"
#include "dialogs/ZTNativeChooser.h"
#include "ui/ZTLabel.h"
#include "ui/ZTTextButton.h"

#include <functional>

class ZTAudioProcessor;
class ZTModalManager;

/** The title and EDIT menu over the sequence table. */
class ZTSequenceManagerModalMenuBar : public juce::Component, private juce::Button::Listener
{
public:
    enum ItemIds
    {
        deleteItem = 102,
        selectAllItem = 105,
        importItem = 106
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void menuBarItemSelected (ZTSequenceManagerModalMenuBar* bar, int itemId) = 0;
    };

    ZTSequenceManagerModalMenuBar();
    ~ZTSequenceManagerModalMenuBar() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** The EDIT menu as it stands for the current selection. */
    juce::PopupMenu createEditMenu() const;

    /** How many rows are selected; decides the Delete item's text and whether it is enabled. */
    int selectedCount = 0;

    ZTLabel& getTitleLabel() noexcept { return titleLabel; }
    juce::TextButton& getEditButton() noexcept { return editButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buttonClicked (juce::Button*) override;

    juce::ListenerList<Listener> listeners;
    ZTLabel titleLabel { "title", "SEQUENCES" };
    ZTTextButton editButton { "EDIT" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSequenceManagerModalMenuBar)
};

/**
    Lists the `sequence` elements of the preset's `noteSequences`, deletes them and imports new
    ones from standard MIDI files. Every change goes through the processor's undo manager, one
    undo step each, and the table follows the tree however it changes.

    Row r is the r-th `sequence` element, so the number shown is the index a sequence binding
    plays it by. Message thread only, except for reloads posted from tree changes elsewhere.
*/
class ZTSequenceManagerModal : public ZTModal,
                               public juce::TableListBoxModel,
                               public ZTSequenceManagerModalMenuBar::Listener,
                               private juce::ValueTree::Listener
{
public:
    enum ColumnIds
    {
        idColumn = 1,
        nameColumn = 2
    };

    ZTSequenceManagerModal (ZTAudioProcessor& processor, ZTModalManager& modalManager);
    ~ZTSequenceManagerModal() override;

    /** Imports the file's first note track as a new last sequence, or shows why it cannot. */
    void importMidiFile (const juce::File& file, int quantize);

    juce::TableListBox& getTable() noexcept { return table; }
    ZTSequenceManagerModalMenuBar& getMenuBar() noexcept { return menuBar; }
    /** True while the file chooser of "Import MIDI File..." is open. */
    bool isChoosingFile() const noexcept { return midiFileChooser.isOpen(); }

    void paint (juce::Graphics&) override;
    void resized() override;

    // juce::TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height,
                    bool rowIsSelected) override;
    void backgroundClicked (const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;

    void menuBarItemSelected (ZTSequenceManagerModalMenuBar* bar, int itemId) override;

private:
    juce::ValueTree sequencesTree() const;
    juce::ValueTree sequenceAtRow (int row) const;
    void chooseAndImport();
    void askHowToImport (const juce::File& file);
    void selectAll();
    void reloadTable();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

    ZTAudioProcessor& processor;
    ZTModalManager& modalManager;
    juce::UndoManager* undoManager;
    juce::ValueTree listenedTree;
    ZTSequenceManagerModalMenuBar menuBar;
    juce::TableListBox table;
    ZTNativeChooser midiFileChooser; // "Import MIDI File..."; closed with the dialog
    bool beingDestroyed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSequenceManagerModal)
};
