#pragma once

#include "ZTSampleEditorMenuBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZTInstrument;
class ZTModalManager;

/**
    The left pane of the sample editor: the groups of the loaded preset as a table under a
    groups menu bar, where groups are added, renamed, deleted and selected. Every edit goes
    through the processor's undo manager into the preset tree; the model follows the tree.

    Message thread only; tree notifications arriving on another thread are posted to it.
*/
class ZTSampleEditorGroupListBox : public juce::Component,
                                   public juce::TableListBoxModel,
                                   private juce::ValueTree::Listener,
                                   private ZTSampleEditorMenuBar::Listener
{
public:
    enum ColumnId
    {
        idColumn = 1,
        nameColumn = 2
    };

    class Listener
    {
    public:
        virtual ~Listener () = default;
        virtual void groupSelectionCleared () = 0;
        virtual void groupSelectionChanged (int lastRowSelected) = 0;
    };

    ZTSampleEditorGroupListBox (ZTModalManager& modalManager, ZTInstrument& instrument,
                                juce::UndoManager* undoManager);
    ~ZTSampleEditorGroupListBox () override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Follows the `groups` element of the preset now loaded (a load replaces it) and reloads. */
    void attachToGroupsTree ();

    juce::Array<int> getSelectedRows () const;
    juce::Array<juce::ValueTree> getSelectedGroups () const;

    juce::TableListBox& getTable () noexcept { return table; }
    ZTSampleEditorMenuBar& getMenuBar () noexcept { return menuBar; }

    void addGroup ();
    void renameSelectedGroup ();

    void resized () override;

    // juce::TableListBoxModel
    int getNumRows () override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height,
                    bool rowIsSelected) override;
    void backgroundClicked (const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent&) override;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

    void menuBarItemSelected (ZTSampleEditorMenuBar* bar, int barType, int itemId) override;
    void menuBarViewModeChanged (ZTSampleEditorMenuBar*, int) override {}

    void reloadRows ();
    void deleteGroups (const juce::Array<juce::ValueTree>& victims);

    juce::ListenerList<Listener> listeners;
    ZTModalManager& modalManager;
    ZTInstrument& instrument;
    juce::ValueTree groupsTree;
    juce::TableListBox table;
    ZTSampleEditorMenuBar menuBar{ZTSampleEditorMenuBar::groupsBar};
    juce::UndoManager* undoManager;
    bool beingDestroyed = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZTSampleEditorGroupListBox)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSampleEditorGroupListBox)
};

/** The table's row painting shared by the editor's two lists: selected rows light blue, odd
    rows a touch darker than the list's background. */
namespace ZTSampleEditorRows
{
constexpr juce::uint32 selectedRowColour = 0xffadd8e6;
constexpr juce::uint32 selectedTextColour = 0xff00008b;

void paintBackground (juce::Component& list, juce::Graphics& g, int row, bool rowIsSelected);
void paintText (juce::Component& list, juce::Graphics& g, const juce::String& text, int indent, int width,
                int height, bool rowIsSelected);
} // namespace ZTSampleEditorRows
