/*
 * Declares a pane that is at once the model of its table, the data source of its mapper and a
 * listener on the preset's groups element. Both views read the same samples array by index, so a
 * row number and a region number mean the same sample. An owner chooses what is shown with
 * setGroupIndexes, and calls attachToGroupsTree first when a new preset has been loaded. Changes
 * then come back to the owner through the nested Listener.
 */
#pragma once

#include "ZTSampleEditorMenuBar.h"
#include "ZTSampleEditorSampleDetails.h"
#include "ZTSampleEditorSampleMapper.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZTInstrument;
class ZTModalManager;

/**
    The right pane of the sample editor: the samples of the selected groups as a table or as
    regions on the key-by-velocity mapper, with the region edit bar and the details panel kept
    on the same selection. Samples are added, dropped in as files, copied, pasted and deleted
    here, always through the undo manager into the preset tree, which the model follows.

    Message thread only; tree notifications from another thread are posted to it.
*/
class ZTSampleEditorSampleListBox : public juce::Component,
                                    public juce::TableListBoxModel,
                                    private juce::ValueTree::Listener,
                                    private ZTSampleEditorMenuBar::Listener,
                                    public juce::FileDragAndDropTarget,
                                    public ZTSampleEditorSampleMapperStage::DataSource
{
public:
    // Starts at 1 because a JUCE table header does not accept 0 as a column id. paintCell switches
    // on these values.
    enum ColumnId
    {
        pathColumn = 1,
        rootNoteColumn,
        loNoteColumn,
        hiNoteColumn,
        loVelColumn,
        hiVelColumn
    };

    // Both callbacks have empty bodies, so a listener overrides just what it needs. The content
    // call comes at the end of refreshRows and the selection call at the end of syncSelection,
    // when the views and panels are already up to date.
    class Listener
    {
    public:
        virtual ~Listener () = default;
        virtual void sampleListSelectionChanged () {}
        virtual void sampleListContentChanged () {}
    };

    ZTSampleEditorSampleListBox (ZTModalManager& modalManager, ZTInstrument& instrument,
                                 juce::UndoManager* undoManager, juce::MidiKeyboardState& keyboardState);
    ~ZTSampleEditorSampleListBox () override;

    // The pointer is not owned; a listener must remove itself before it is destroyed.
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Follows the `groups` element of the preset now loaded (a load replaces it). */
    void attachToGroupsTree ();

    void setGroupIndexes (const juce::Array<int>& indexes);
    const juce::Array<int>& getGroupIndexes () const noexcept { return groupIndexes; }
    // Positions in getShownSamples, valid until the next rebuild. Use getSelectedSamples to hold
    // on to samples for longer, since its handles stay with their elements.
    juce::Array<int> getSelectedIndexes () const;
    juce::Array<juce::ValueTree> getSelectedSamples () const;
    const juce::Array<juce::ValueTree>& getShownSamples () const noexcept { return samples; }
    int getViewMode () const noexcept { return viewMode; }

    void addSample ();
    void copySamples ();
    void pasteSamples ();
    void selectAll ();
    int getClipboardSize () const noexcept { return clipboard.size (); }

    ZTSampleEditorMenuBar& getMenuBar () noexcept { return menuBar; }
    juce::TableListBox& getTable () noexcept { return table; }
    ZTSampleEditorSampleMapperBox& getMapperBox () noexcept { return mapperBox; }
    ZTSampleEditorSampleDetails& getDetails () noexcept { return details; }

    void resized () override;
    bool keyPressed (const juce::KeyPress&) override;

    // juce::TableListBoxModel
    int getNumRows () override { return samples.size (); }
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height,
                    bool rowIsSelected) override;
    void backgroundClicked (const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;

    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // ZTSampleEditorSampleMapperStage::DataSource
    int getNumRegions () override { return samples.size (); }
    ZTSampleEditorSampleMapperStage::RegionInfo getRegion (int index) override;
    void setRegion (int index, ZTSampleEditorSampleMapperStage::RegionInfo info) override;
    void regionSelectionChanged (int primaryIndex) override;

    /** Whether a file can be added as a sample: a readable WAV, AIFF or FLAC file. */
    bool isPlayableSampleFile (const juce::File& file);

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    // Fires for a child at any depth below the groups element, on undo and redo as well, which is
    // how the rows follow those too.
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { refreshRowsSafely (); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { refreshRowsSafely (); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

    void menuBarItemSelected (ZTSampleEditorMenuBar* bar, int barType, int itemId) override;
    void menuBarViewModeChanged (ZTSampleEditorMenuBar* bar, int viewMode) override;

    void refreshRows ();
    void refreshRowsSafely ();
    void syncSelection ();
    void clearSelection ();
    void deleteSamples (const juce::Array<juce::ValueTree>& victims);
    juce::ValueTree findGroup (int groupIndex, bool logWhenMissing) const;
    int firstSelectedIndex () const;
    void samplePropertyChanged (const juce::ValueTree& tree, const juce::Identifier& property);

    juce::ListenerList<Listener> listeners;
    juce::Array<int> groupIndexes;
    // The flat list behind both views, refilled by refreshRows alone. Its entries are handles to
    // the elements in the preset tree, so writing to one edits the preset.
    juce::Array<juce::ValueTree> samples;
    ZTModalManager& modalManager;
    ZTInstrument& instrument;
    // Must stay a member: a JUCE tree listener is tied to the ValueTree object it was added to,
    // and a temporary handle would take the registration with it.
    juce::ValueTree groupsTree;
    juce::UndoManager* undoManager;
    juce::Array<juce::ValueTree> clipboard;
    // Also decides which view's selection counts, not just which one is visible.
    int viewMode = ZTSampleEditorMenuBar::mapperView;
    ZTSampleEditorSampleDetails details;
    juce::TableListBox table;
    ZTSampleEditorSampleMapperBox mapperBox;
    juce::StretchableLayoutManager layout;
    // Declared after layout, whose address it takes, so it is destroyed first. The 1 is its own
    // item number in that layout.
    juce::StretchableLayoutResizerBar resizerBar{&layout, 1, false};
    ZTSampleEditorMenuBar menuBar{ZTSampleEditorMenuBar::samplesBar};
    juce::AudioFormatManager formats;
    // True while syncSelection runs, to stop the two views from answering each other.
    bool syncing = false;

    // Lets posted tree notifications and the delete dialog's answer find out that the pane has
    // gone.
    JUCE_DECLARE_WEAK_REFERENCEABLE (ZTSampleEditorSampleListBox)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSampleEditorSampleListBox)
};
