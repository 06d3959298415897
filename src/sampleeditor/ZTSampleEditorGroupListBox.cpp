/*
 * Shows the children of the preset's groups tree as table rows and turns menu, key and mouse
 * actions into edits of that tree. The table holds no row data: getNumRows and paintCell read
 * groupsTree on demand, and edits reach the screen through the tree callbacks and reloadRows.
 * Selection travels the other way, from the table through selectedRowsChanged to the listeners and
 * the menu bar. attachToGroupsTree must run again whenever the preset's tree is replaced, or the
 * list stays on the old one. The row painting functions at the top keep no state and take their
 * unselected colours from the list passed in.
 */
#include "ZTSampleEditorGroupListBox.h"

#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTSimpleTextboxModal.h"
#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTValueTreeHelpers.h"
#include "model/ZTInstrument.h"

namespace ids = ZTIdentifiers;

namespace ZTSampleEditorRows
{
void paintBackground (juce::Component& list, juce::Graphics& g, int row, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll (juce::Colour (selectedRowColour));
    else if (row % 2 == 1)
        g.fillAll (list.findColour (juce::ListBox::backgroundColourId)
                       .interpolatedWith (list.findColour (juce::ListBox::textColourId), 0.03f));
}

void paintText (juce::Component& list, juce::Graphics& g, const juce::String& text, int indent, int width,
                int height, bool rowIsSelected)
{
    g.setColour (rowIsSelected ? juce::Colour (selectedTextColour)
                               : list.findColour (juce::ListBox::textColourId));
    // The text scales with the row: a 20 pixel row gets a 14 pixel font. Both sides lose the
    // indent, so a 200 pixel cell with indent 2 leaves 196 for text.
    g.setFont ((float)height * 0.7f);
    g.drawText (text, indent, 0, width - 2 * indent, height, juce::Justification::centredLeft, true);
    // A one pixel strip in the background colour, drawn after the text, separates this cell from
    // the next column, also across a selected row.
    g.setColour (list.findColour (juce::ListBox::backgroundColourId));
    g.fillRect (width - 1, 0, 1, height);
}
} // namespace ZTSampleEditorRows

ZTSampleEditorGroupListBox::ZTSampleEditorGroupListBox (ZTModalManager& modals,
                                                        ZTInstrument& instrumentToEdit,
                                                        juce::UndoManager* undo)
    : modalManager (modals), instrument (instrumentToEdit), table ("Groups", this), undoManager (undo)
{
    auto& header = table.getHeader ();
    header.addColumn ("ID", idColumn, 40, 40, 50);
    header.addColumn ("Group", nameColumn, 200, 50, 400);
    table.setOutlineThickness (1);
    table.setMultipleSelectionEnabled (true);
    addAndMakeVisible (menuBar);
    addAndMakeVisible (table);
    menuBar.addListener (this);
    attachToGroupsTree ();
}

ZTSampleEditorGroupListBox::~ZTSampleEditorGroupListBox ()
{
    groupsTree.removeListener (this);
    menuBar.removeListener (this);
    // The weak reference is cleared only when the members are destroyed, after this body, so
    // callbacks test this flag as well.
    beingDestroyed = true;
    // The table is destroyed after this body has run; detaching the model keeps it from calling
    // back into a half-destroyed object.
    table.setModel (nullptr);
    listeners.clear ();
}

void ZTSampleEditorGroupListBox::attachToGroupsTree ()
{
    // Listeners belong to the ValueTree object, not to the data it points to, so this one is taken
    // off before groupsTree is pointed elsewhere. A preset without a groups child leaves an
    // invalid tree, which getNumRows reports as 0 rows.
    groupsTree.removeListener (this);
    groupsTree = instrument.getPresetTree ().getChildWithName (ids::groups);
    groupsTree.addListener (this);
    table.updateContent ();
    table.repaint ();
}

juce::Array<int> ZTSampleEditorGroupListBox::getSelectedRows () const
{
    // Flattens the table's set of ranges into ascending row numbers: rows 0 to 1 plus row 4 give
    // 0, 1, 4.
    juce::Array<int> rows;
    const auto selected = table.getSelectedRows ();
    for (int i = 0; i < selected.size (); ++i)
        rows.add (selected[i]);
    return rows;
}

juce::Array<juce::ValueTree> ZTSampleEditorGroupListBox::getSelectedGroups () const
{
    juce::Array<juce::ValueTree> groups;
    for (auto row : getSelectedRows ())
    {
        // Rows that no longer resolve to a group are dropped, so the result can be shorter than
        // the selection.
        auto group = getNthChildOfType (groupsTree, ids::group, row);
        if (group.isValid ())
            groups.add (group);
    }
    return groups;
}

void ZTSampleEditorGroupListBox::addGroup ()
{
    if (!groupsTree.isValid ())
        return;
    juce::ValueTree group (ids::group);
    // The name is set without the undo manager because the group is not in the tree yet; the
    // append is then the only recorded action, and undoing it removes the named group whole.
    group.setProperty (ids::name, "Untitled", nullptr);
    groupsTree.appendChild (group, undoManager);
}

void ZTSampleEditorGroupListBox::renameSelectedGroup ()
{
    const auto groups = getSelectedGroups ();
    if (groups.size () != 1)
        return;
    // The modal's callback captures the tree handle and the undo pointer instead of this, so it
    // does not depend on the list still existing. The undo manager must outlive the modal.
    auto group = groups.getFirst ();
    auto* undo = undoManager;
    modalManager.showModal (std::make_shared<ZTSimpleTextboxModal> (
                                "Group name", "Group name", group[ids::name].toString (),
                                [group, undo] (bool ok, juce::String text) mutable
                                {
                                    // A blank name is ignored, and so is a group that lost its
                                    // parent while the box was open, which would otherwise record
                                    // an edit on a detached tree.
                                    text = text.trim ();
                                    if (ok && text.isNotEmpty () && group.getParent ().isValid ())
                                        group.setProperty (ids::name, text, undo);
                                }),
                            300, 110, true);
}

void ZTSampleEditorGroupListBox::resized ()
{
    menuBar.setBounds (0, 0, getWidth (), 33);
    table.setBounds (0, 33, getWidth (), getHeight () - 33);
}

//==============================================================================
int ZTSampleEditorGroupListBox::getNumRows ()
{
    return groupsTree.isValid () ? groupsTree.getNumChildren () : 0;
}

void ZTSampleEditorGroupListBox::paintRowBackground (juce::Graphics& g, int row, int, int, bool rowIsSelected)
{
    ZTSampleEditorRows::paintBackground (*this, g, row, rowIsSelected);
}

void ZTSampleEditorGroupListBox::paintCell (juce::Graphics& g, int row, int columnId, int width, int height,
                                            bool rowIsSelected)
{
    // The tree can shrink before the table has updated its row count, so a row past the end may
    // still be asked for.
    if (!juce::isPositiveAndBelow (row, getNumRows ()))
        return;
    const auto child = groupsTree.getChild (row);
    // The ID is the zero-based position, not a stored value, so it shifts when an earlier group
    // goes. A group with no name property in row 3 shows as "Group 3".
    const auto text = columnId == idColumn
                          ? juce::String (row)
                          : child.getProperty (ids::name, "Group " + juce::String (row)).toString ();
    ZTSampleEditorRows::paintText (*this, g, text, 2, width, height, rowIsSelected);
}

void ZTSampleEditorGroupListBox::backgroundClicked (const juce::MouseEvent&)
{
    table.deselectAllRows ();
}

void ZTSampleEditorGroupListBox::selectedRowsChanged (int lastRowSelected)
{
    if (lastRowSelected == -1)
        listeners.call ([] (Listener& l) { l.groupSelectionCleared (); });
    else
        listeners.call ([&] (Listener& l) { l.groupSelectionChanged (lastRowSelected); });
    // createEditMenu uses this count to enable items and choose singular or plural. It is set
    // after the listeners have run.
    menuBar.selectedCount = table.getNumSelectedRows ();
}

void ZTSampleEditorGroupListBox::deleteKeyPressed (int)
{
    // The row argument is ignored: the key and the menu's delete item both act on the whole
    // selection. The groups are captured as trees because row numbers could shift while the
    // question is open.
    const auto victims = getSelectedGroups ();
    if (victims.isEmpty ())
        return;

    const auto message =
        "Are you sure you want to delete\n " +
        (victims.size () == 1
             ? juce::String ("this group? Any samples under\nthis groups will be deleted as well.")
             : "these " + juce::String (victims.size ()) +
                   " groups? Any samples under\nthese groups will be deleted as well.");
    juce::WeakReference<ZTSampleEditorGroupListBox> weakThis (this);
    modalManager.showYesNoModal (
        message, "Yes", "No",
        [weakThis, victims] (bool yes)
        {
            if (yes && weakThis != nullptr && !weakThis->beingDestroyed)
                weakThis->deleteGroups (victims);
        },
        300, 110, true);
}

void ZTSampleEditorGroupListBox::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    if (juce::isPositiveAndBelow (row, getNumRows ()))
    {
        // selectRow drops any other selection, which gives renameSelectedGroup the single group it
        // insists on.
        table.selectRow (row);
        renameSelectedGroup ();
    }
}

void ZTSampleEditorGroupListBox::deleteGroups (const juce::Array<juce::ValueTree>& victims)
{
    // The model takes each group's zones out of the engine and keeps the group alive until no
    // block can see it; a group removed meanwhile (undo, another view) is skipped.
    for (auto victim : victims)
    {
        // The index is looked up afresh for each victim, since every removal shifts the later
        // ones: deleting rows 1 and 2 removes index 1 twice.
        auto parent = victim.getParent ();
        const int index = parent.indexOf (victim);
        if (parent.isValid () && index >= 0)
            parent.removeChild (index, undoManager);
    }
    // The same row numbers now belong to surviving groups, so the old selection must not stay.
    table.deselectAllRows ();
}

//==============================================================================
void ZTSampleEditorGroupListBox::reloadRows ()
{
    // Table calls need the message thread, so a notification from elsewhere posts a new call to
    // this method and returns.
    if (!juce::MessageManager::existsAndIsCurrentThread ())
    {
        juce::WeakReference<ZTSampleEditorGroupListBox> weakThis (this);
        juce::MessageManager::callAsync (
            [weakThis]
            {
                if (weakThis != nullptr && !weakThis->beingDestroyed)
                    weakThis->reloadRows ();
            });
        return;
    }
    // updateContent picks up a changed row count; a rename leaves the count alone, so the repaint
    // is what shows the new text.
    table.updateContent ();
    table.repaint ();
}

void ZTSampleEditorGroupListBox::valueTreePropertyChanged (juce::ValueTree& tree,
                                                           const juce::Identifier& property)
{
    // The listener hears changes anywhere below the groups element, so other properties and deeper
    // nodes are filtered out here.
    if (tree.hasType (ids::group) && property == ids::name)
        reloadRows ();
}

void ZTSampleEditorGroupListBox::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    reloadRows ();
}

void ZTSampleEditorGroupListBox::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    reloadRows ();
}

void ZTSampleEditorGroupListBox::menuBarItemSelected (ZTSampleEditorMenuBar*, int, int itemId)
{
    // The groups bar sends its ids shifted by groupsItemOffset; subtracting it gives back the
    // plain item values.
    switch (itemId - ZTSampleEditorMenuBar::groupsItemOffset)
    {
    case ZTSampleEditorMenuBar::addItem:
        addGroup ();
        break;
    case ZTSampleEditorMenuBar::deleteItem:
        deleteKeyPressed (table.getSelectedRow ());
        break;
    case ZTSampleEditorMenuBar::renameItem:
        renameSelectedGroup ();
        break;
    case ZTSampleEditorMenuBar::selectAllItem:
        if (getNumRows () > 0)
            table.selectRangeOfRows (0, getNumRows () - 1);
        break;
    default:
        break; // copying and pasting whole groups is not offered
    }
}
