/*
 * Builds one flat, numbered list of sample elements from the chosen groups and keeps two views and
 * the panels around them on the same selection of it. Adding, pasting and deleting change only the
 * preset tree; its child notifications lead back to refreshRows, which rebuilds the list. A
 * property change takes a shorter route that repaints one row or region. A selection made in the
 * view on screen runs syncSelection, which copies it to the hidden view and the panels. Both views
 * share the numbering, so code that counts samples must walk the groups in the order refreshRows
 * does.
 */
#include "ZTSampleEditorSampleListBox.h"

#include "ZTSampleEditorGroupListBox.h"
#include "ZTSampleEditorIcons.h"
#include "dialogs/ZTModalManager.h"
#include "engine/ZTSamplerSound.h"
#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTLog.h"
#include "foundation/ZTValueTreeHelpers.h"
#include "foundation/ZTWavChunkCheck.h"
#include "model/ZTGroup.h"
#include "model/ZTInstrument.h"

namespace ids = ZTIdentifiers;

namespace
{

// The fallback stands in for a missing property: a sample without hiNote and a fallback of "127"
// gives the name of note 127 followed by "(127)". The number in brackets is the stored text
// itself, while the name comes from its integer value, so text that does not start with a number
// is named as note 0.
juce::String noteCell (const juce::ValueTree& sample, const juce::Identifier& name,
                       const juce::String& fallback)
{
    const auto text = sample.hasProperty (name) ? sample[name].toString () : fallback;
    return ZTSampleEditorText::noteName (text.getIntValue ()) + " (" + text + ")";
}

/** The file name without extension of a stored path, Windows or not, relative or absolute. */
juce::String regionNameOf (const juce::ValueTree& sample)
{
    if (!sample.hasProperty (ids::path))
        return {};
    // Backslashes become slashes first, so one search finds the last separator of either kind; a
    // bare file name has none and is kept whole. Only the last extension goes: "kit\kick.01.wav"
    // becomes "kick.01.wav" and then "kick.01".
    const auto name =
        sample[ids::path].toString ().replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
    return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
}
} // namespace

ZTSampleEditorSampleListBox::ZTSampleEditorSampleListBox (ZTModalManager& modals,
                                                          ZTInstrument& instrumentToEdit,
                                                          juce::UndoManager* undo,
                                                          juce::MidiKeyboardState& keyboardState)
    : modalManager (modals), instrument (instrumentToEdit), undoManager (undo), details (undo),
      table ("Samples", this), mapperBox (undo, keyboardState)
{
    // Readers can be created only for registered formats, so this has to come before
    // isPlayableSampleFile is first used.
    formats.registerBasicFormats ();

    auto& header = table.getHeader ();
    const int flags = juce::TableHeaderComponent::defaultFlags;
    header.addColumn ("Path", pathColumn, 200, 50, 400, flags);
    header.addColumn ("Root Note", rootNoteColumn, 80, 60, 100, flags);
    header.addColumn ("Lo Note", loNoteColumn, 80, 60, 100, flags);
    header.addColumn ("Hi Note", hiNoteColumn, 80, 60, 100, flags);
    header.addColumn ("Lo Vel", loVelColumn, 50, 50, 100, flags);
    header.addColumn ("Hi Vel", hiVelColumn, 50, 50, 100, flags);
    header.setSortColumnId (pathColumn, true);
    table.setMultipleSelectionEnabled (true);
    table.setOutlineThickness (1);
    table.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff808080));
    // Added without being made visible, because viewMode starts as the mapper;
    // menuBarViewModeChanged shows it later.
    addChildComponent (table);

    addAndMakeVisible (mapperBox);
    mapperBox.getStage ().setDataSource (this);

    // Negative sizes are proportions of the space and positive ones are pixels. The view and the
    // details may each take 20 to 80 percent, preferring 60 and 40, with a fixed 8 pixel bar
    // between them. The item numbers must match the order of the array in resized.
    layout.setItemLayout (0, -0.2, -0.8, -0.6);
    layout.setItemLayout (1, 8, 8, 8);
    layout.setItemLayout (2, -0.2, -0.8, -0.4);

    addAndMakeVisible (menuBar);
    addAndMakeVisible (resizerBar);
    addAndMakeVisible (details);
    menuBar.addListener (this);
    setWantsKeyboardFocus (true);
    attachToGroupsTree ();
}

// Cuts the links that point back here while the members are still alive, so that no tree, stage or
// table callback reaches a half-destroyed object.
ZTSampleEditorSampleListBox::~ZTSampleEditorSampleListBox ()
{
    menuBar.removeListener (this);
    groupsTree.removeListener (this);
    mapperBox.getStage ().setDataSource (nullptr);
    table.setModel (nullptr);
}

// Moves the tree listener to the groups element of the current preset; on the first call there is
// nothing to remove. The rows are not rebuilt here, so samples goes on holding elements of the
// previous preset until setGroupIndexes or a tree change refreshes them.
void ZTSampleEditorSampleListBox::attachToGroupsTree ()
{
    groupsTree.removeListener (this);
    groupsTree = instrument.getPresetTree ().getChildWithName (ids::groups);
    groupsTree.addListener (this);
}

// Callers must test the result with isValid. The log flag is for callers that expect the group to
// exist. A ValueTree is a shared handle, so the group returned can be edited although this method
// is const.
juce::ValueTree ZTSampleEditorSampleListBox::findGroup (int groupIndex, bool logWhenMissing) const
{
    auto group = getNthChildOfType (groupsTree, ids::group, groupIndex);
    if (!group.isValid () && logWhenMissing)
        ZTLog::getInstance ()->logError ("Unable to find group with index " + juce::String (groupIndex) +
                                         ". This should never happen.");
    return group;
}

//==============================================================================
void ZTSampleEditorSampleListBox::setGroupIndexes (const juce::Array<int>& indexes)
{
    // The selection is a set of positions in the old list and would mean other samples under new
    // groups, so it goes before the indexes change. With the same indexes it is kept, and the rows
    // are still rebuilt.
    if (indexes != groupIndexes)
        clearSelection ();
    groupIndexes = indexes;
    refreshRows ();
    repaint ();
}

void ZTSampleEditorSampleListBox::clearSelection ()
{
    // One of these two steps reports the change, depending on the view. In the table view the
    // deselection runs syncSelection, which empties the mapper too, so the test below finds
    // nothing left to do. In the mapper view the row callback is ignored and the stage has to send
    // the notification.
    table.deselectAllRows ();
    if (!mapperBox.getStage ().getSelectedRegions ().isEmpty ())
        mapperBox.getStage ().setSelectedRegions ({}, juce::sendNotification);
}

void ZTSampleEditorSampleListBox::refreshRows ()
{
    // The list is rebuilt from nothing, group by group in the order of groupIndexes. With groups 0
    // and 2 holding three and two samples, rows 0 to 2 belong to group 0 and rows 3 and 4 to group
    // 2. A missing group is logged and adds no rows.
    samples.clearQuick ();
    for (auto g : groupIndexes)
    {
        auto group = findGroup (g, true);
        if (!group.isValid ())
            continue;
        for (auto child : group)
            if (child.hasType (ids::sample))
            {
                // Run-time only: the undo history never holds it.
                if (!child.hasProperty (ids::_groupIndex) || (int)child[ids::_groupIndex] != g)
                    child.setProperty (ids::_groupIndex, g, nullptr);
                samples.add (child);
            }
    }
    // The views ask getNumRows and getNumRegions for their size, so they are told only once the
    // list is complete, and the listeners after them.
    table.updateContent ();
    table.repaint ();
    mapperBox.getStage ().rebuildRegions ();
    listeners.call ([] (Listener& l) { l.sampleListContentChanged (); });
}

void ZTSampleEditorSampleListBox::refreshRowsSafely ()
{
    if (juce::MessageManager::existsAndIsCurrentThread ())
        return refreshRows ();
    // The component may be deleted before the posted call runs, so the call holds a weak reference
    // and does nothing if its target is gone.
    juce::WeakReference<ZTSampleEditorSampleListBox> weakThis (this);
    juce::MessageManager::callAsync (
        [weakThis]
        {
            if (weakThis != nullptr)
                weakThis->refreshRows ();
        });
}

// The view on screen owns the selection, and the hidden one is only a copy kept by syncSelection.
// The positions index samples in either view.
juce::Array<int> ZTSampleEditorSampleListBox::getSelectedIndexes () const
{
    if (viewMode == ZTSampleEditorMenuBar::tableView)
    {
        juce::Array<int> rows;
        const auto selected = table.getSelectedRows ();
        for (int i = 0; i < selected.size (); ++i)
            rows.add (selected[i]);
        return rows;
    }
    return mapperBox.getStage ().getSelectedRegions ();
}

juce::Array<juce::ValueTree> ZTSampleEditorSampleListBox::getSelectedSamples () const
{
    const auto indexes = getSelectedIndexes ();
    juce::Array<juce::ValueTree> selected;
    // Counts the samples as refreshRows numbers them, with the increment made for each sample
    // whether or not it is selected. For indexes 1 and 3 over groups of three and two samples, it
    // picks the second sample of the first group and the first of the second. The result is in
    // tree order, not in the order of selection.
    int running = 0;
    for (auto g : groupIndexes)
    {
        const auto group = findGroup (g, false);
        for (const auto& child : group)
            if (child.hasType (ids::sample))
                if (indexes.contains (running++))
                    selected.add (child);
    }
    return selected;
}

int ZTSampleEditorSampleListBox::firstSelectedIndex () const
{
    if (viewMode == ZTSampleEditorMenuBar::tableView)
        return table.getSelectedRow (0);
    const auto& regions = mapperBox.getStage ().getSelectedRegions ();
    return regions.isEmpty () ? -1 : regions.getFirst ();
}

void ZTSampleEditorSampleListBox::syncSelection ()
{
    // Setting the selection of the other view must not start a second pass, so a nested call
    // returns at once. The guard resets the flag on every way out.
    if (syncing)
        return;
    const juce::ScopedValueSetter<bool> guard (syncing, true);

    // A copy, so changing the other view below cannot alter the indexes being read.
    const auto indexes = getSelectedIndexes ();
    if (viewMode == ZTSampleEditorMenuBar::tableView)
        mapperBox.getStage ().setSelectedRegions (indexes, juce::dontSendNotification);
    else
    {
        juce::SparseSet<int> rows;
        for (auto index : indexes)
            rows.addRange ({index, index + 1});
        table.setSelectedRows (rows, juce::dontSendNotification);
    }

    // Positions past the end of the list are dropped, as a selection can outlive rows that have
    // gone. The first sample left decides which sound the details panel gets.
    juce::Array<juce::ValueTree> selected;
    for (auto index : indexes)
        if (juce::isPositiveAndBelow (index, samples.size ()))
            selected.add (samples.getReference (index));

    if (selected.isEmpty ())
    {
        details.clearSamples ();
        mapperBox.getRegionEditBar ().setSamples ({});
        mapperBox.shownSamples.clear ();
        mapperBox.clearRootNoteHighlights ();
    }
    else
    {
        // Asks the groups in turn for the zone made from the first selected element and stops at
        // the first that has one. The sound stays null when none has it or when the zone is not a
        // ZTSamplerSound, and the panel is given that null.
        ZTSamplerSound::Ptr sound;
        for (const auto& group : instrument.getGroups ())
            if (group != nullptr)
                if (auto zone = group->getSoundForTree (selected.getFirst ()))
                {
                    sound = dynamic_cast<ZTSamplerSound*> (zone.get ());
                    break;
                }
        details.setSamples (selected, sound);
        mapperBox.shownSamples = selected;
        mapperBox.getRegionEditBar ().setSamples (selected);
        mapperBox.updateRootNoteHighlights ();
    }
    menuBar.selectedCount = selected.size ();
    listeners.call ([] (Listener& l) { l.sampleListSelectionChanged (); });
}

//==============================================================================
void ZTSampleEditorSampleListBox::addSample ()
{
    if (groupIndexes.isEmpty ())
        return;
    auto group = findGroup (groupIndexes.getFirst (), false);
    if (!group.isValid ())
        return;
    // The name is set without undo while the element is still detached. The append is then the one
    // recorded change, and undoing it removes the whole sample. The new row appears through
    // valueTreeChildAdded.
    juce::ValueTree sample (ids::sample);
    sample.setProperty (ids::name, "New Sample", nullptr);
    group.appendChild (sample, undoManager);
}

void ZTSampleEditorSampleListBox::copySamples ()
{
    // The clipboard holds handles to the live elements, not copies. An edit made after copying is
    // therefore part of what is pasted, and a sample deleted meanwhile can still be pasted because
    // the handle keeps its data.
    clipboard = getSelectedSamples ();
    menuBar.clipboardCount = clipboard.size ();
}

void ZTSampleEditorSampleListBox::pasteSamples ()
{
    if (groupIndexes.isEmpty ())
        return;
    auto target = findGroup (groupIndexes.getLast (), true);
    if (!target.isValid ())
        return;

    // Read once before the first insertion, since each added child rebuilds the rows on the
    // message thread.
    const int anchor = firstSelectedIndex ();
    const auto toPaste = clipboard; // a paste into the copied samples' own group changes nothing it reads
    for (int i = 0; i < toPaste.size (); ++i)
    {
        juce::ValueTree copy (ids::sample);
        copy.copyPropertiesFrom (toPaste.getReference (i), nullptr);
        // A tree element can have only one parent, so the children have to be duplicated as well.
        // The copied _groupIndex may name the source group; refreshRows corrects it once the copy
        // is in the target.
        for (const auto& child : toPaste.getReference (i))
            copy.appendChild (child.createCopy (), nullptr);
        // With one group shown and a sample selected, the copies go in at the selected position:
        // with five rows and row 1 selected, two copies take positions 1 and 2 and the selected
        // sample moves to 3. With several groups a row number is not a position within the target,
        // so -1 appends instead.
        const int position =
            (groupIndexes.size () == 1 && anchor != -1) ? juce::jmin (getNumRows () - 1, anchor + i) : -1;
        target.addChild (copy, position, undoManager);
    }
}

void ZTSampleEditorSampleListBox::selectAll ()
{
    juce::Array<int> all;
    for (int i = 0; i < getNumRegions (); ++i)
        all.add (i);
    // In the table view this notification is ignored by regionSelectionChanged, and the row
    // selection below is what runs syncSelection.
    mapperBox.getStage ().setSelectedRegions (all, juce::sendNotification);
    if (viewMode == ZTSampleEditorMenuBar::tableView)
    {
        // In the table the rows follow too, so the bar and the details show the same samples.
        table.selectRangeOfRows (0, getNumRows () - 1, true);
    }
}

void ZTSampleEditorSampleListBox::deleteKeyPressed (int)
{
    // The row passed in is ignored and the whole selection is taken. The question is answered
    // later, so the samples are captured now: changing the selection while the dialog is open does
    // not change what gets deleted.
    const auto victims = getSelectedSamples ();
    if (victims.isEmpty ())
        return;
    const auto phrase = victims.size () == 1 ? juce::String ("this sample")
                                             : "these " + juce::String (victims.size ()) + " samples";
    juce::WeakReference<ZTSampleEditorSampleListBox> weakThis (this);
    modalManager.showYesNoModal (
        "Are you sure you want to delete\n " + phrase + "?", "Yes", "No",
        [weakThis, victims] (bool yes)
        {
            if (yes && weakThis != nullptr)
                weakThis->deleteSamples (victims);
        },
        300, 110, true);
}

void ZTSampleEditorSampleListBox::deleteSamples (const juce::Array<juce::ValueTree>& victims)
{
    // The group takes each zone out of the engine (its players stopped first) before the element
    // goes; a sample removed meanwhile is skipped.
    for (auto victim : victims)
    {
        auto parent = victim.getParent ();
        if (parent.isValid ())
            parent.removeChild (victim, undoManager);
    }
    // Removing elements shifts the rows after them, so the old positions could now select samples
    // the user never chose.
    clearSelection ();
}

//==============================================================================
bool ZTSampleEditorSampleListBox::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One suitable name among the files is enough to accept the drag. No file is opened here;
    // filesDropped checks each one and skips the rest.
    return std::any_of (
        files.begin (), files.end (),
        [] (const juce::String& path) { return ZTSampleEditorSampleDetails::isSampleFileName (path); });
}

bool ZTSampleEditorSampleListBox::isPlayableSampleFile (const juce::File& file)
{
    // The cheap tests on existence and name come first, so a reader is opened only for likely
    // files. A folder fails existsAsFile and is refused here.
    if (!file.existsAsFile () || !ZTSampleEditorSampleDetails::isSampleFileName (file.getFullPathName ()))
        return false;
    // A file that only carries the name of a sample file is left out rather than listed as a
    // zone that never sounds.
    auto reader = createCheckedReader (formats, file);
    return reader != nullptr && reader->numChannels > 0 && reader->lengthInSamples > 0;
}

void ZTSampleEditorSampleListBox::filesDropped (const juce::StringArray& files, int, int)
{
    // Dropped files go into the first of the selected groups, wherever the pointer was; without a
    // selected group the drop does nothing.
    if (groupIndexes.isEmpty ())
        return;
    auto group = findGroup (groupIndexes.getFirst (), false);
    if (!group.isValid ())
        return;

    // Each new element makes its zone, which opens its file and joins the engine.
    for (const auto& path : files)
    {
        const juce::File file (path);
        if (!isPlayableSampleFile (file))
            continue;
        juce::ValueTree sample (ids::sample);
        sample.setProperty (ids::path, file.getFullPathName (), nullptr);
        group.appendChild (sample, undoManager);
    }
}

//==============================================================================
ZTSampleEditorSampleMapperStage::RegionInfo ZTSampleEditorSampleListBox::getRegion (int index)
{
    ZTSampleEditorSampleMapperStage::RegionInfo info;
    if (!juce::isPositiveAndBelow (index, samples.size ()))
        return info;
    const auto& sample = samples.getReference (index);
    info.name = regionNameOf (sample);
    info.loNote = sample.hasProperty (ids::loNote) ? (int)sample[ids::loNote] : 0;
    // Missing limits mean the full range of 0 to 127. A high limit below the low one is raised to
    // it, so a stored 60 to 40 is reported as 60 to 60 and the region never has a negative extent.
    info.hiNote = juce::jmax (info.loNote, sample.hasProperty (ids::hiNote) ? (int)sample[ids::hiNote] : 127);
    info.loVel = sample.hasProperty (ids::loVel) ? (int)sample[ids::loVel] : 0;
    info.hiVel = juce::jmax (info.loVel, sample.hasProperty (ids::hiVel) ? (int)sample[ids::hiVel] : 127);
    return info;
}

void ZTSampleEditorSampleListBox::setRegion (int index, ZTSampleEditorSampleMapperStage::RegionInfo info)
{
    if (!juce::isPositiveAndBelow (index, samples.size ()) || undoManager == nullptr)
        return;
    // Starts a new transaction so that the four writes undo as one step. Each write notifies at
    // once, so a range moving from 40-50 to 60-70 passes through 60-50, which getRegion reports as
    // 60 to 60.
    undoManager->beginNewTransaction ("Resize sample");
    auto sample = samples.getReference (index);
    sample.setProperty (ids::loNote, info.loNote, undoManager);
    sample.setProperty (ids::hiNote, info.hiNote, undoManager);
    sample.setProperty (ids::loVel, info.loVel, undoManager);
    sample.setProperty (ids::hiVel, info.hiVel, undoManager);
}

void ZTSampleEditorSampleListBox::regionSelectionChanged (int)
{
    // Only the view on screen may drive the selection; changes in the hidden mapper are echoes or
    // preparation. selectedRowsChanged applies the same rule to the table.
    if (viewMode == ZTSampleEditorMenuBar::mapperView)
        syncSelection ();
}

void ZTSampleEditorSampleListBox::selectedRowsChanged (int)
{
    if (viewMode == ZTSampleEditorMenuBar::tableView)
        syncSelection ();
}

void ZTSampleEditorSampleListBox::backgroundClicked (const juce::MouseEvent&)
{
    clearSelection ();
}

//==============================================================================
void ZTSampleEditorSampleListBox::valueTreePropertyChanged (juce::ValueTree& tree,
                                                            const juce::Identifier& property)
{
    // The listener sits on the groups element and also hears changes to groups and to other
    // descendants, which do not concern the sample rows.
    if (!tree.hasType (ids::sample))
        return;
    if (juce::MessageManager::existsAndIsCurrentThread ())
        return samplePropertyChanged (tree, property);

    juce::WeakReference<ZTSampleEditorSampleListBox> weakThis (this);
    juce::MessageManager::callAsync (
        [weakThis, tree, property]
        {
            if (weakThis != nullptr)
                weakThis->samplePropertyChanged (tree, property);
        });
}

void ZTSampleEditorSampleListBox::samplePropertyChanged (const juce::ValueTree& tree,
                                                         const juce::Identifier& property)
{
    details.propertyChanged (tree, property);
    if (property == ids::rootNote)
        mapperBox.updateRootNoteHighlights ();

    // The index is -1 for a sample in a group that is not shown, and neither view is then updated.
    // The same holds for the _groupIndex write in refreshRows, which arrives here before the
    // sample joins the list.
    const int index = samples.indexOf (tree);
    if (viewMode == ZTSampleEditorMenuBar::tableView)
    {
        if (juce::isPositiveAndBelow (index, getNumRows ()))
            table.repaintRow (index);
    }
    else if (juce::isPositiveAndBelow (index, getNumRegions ()))
        mapperBox.updateRegion (index);
}

void ZTSampleEditorSampleListBox::menuBarItemSelected (ZTSampleEditorMenuBar*, int, int itemId)
{
    switch (itemId)
    {
    case ZTSampleEditorMenuBar::addItem:
        addSample ();
        break;
    case ZTSampleEditorMenuBar::deleteItem:
        deleteKeyPressed (firstSelectedIndex ());
        break;
    case ZTSampleEditorMenuBar::copyItem:
        copySamples ();
        break;
    case ZTSampleEditorMenuBar::pasteItem:
        pasteSamples ();
        break;
    case ZTSampleEditorMenuBar::selectAllItem:
        selectAll ();
        break;
    default:
        break;
    }
}

void ZTSampleEditorSampleListBox::menuBarViewModeChanged (ZTSampleEditorMenuBar*, int mode)
{
    if (mode == viewMode)
        return;
    // The mode is switched before resized, which uses it to choose the view to lay out. The
    // selection carries over because syncSelection has kept the hidden view in step.
    viewMode = mode;
    table.setVisible (mode == ZTSampleEditorMenuBar::tableView);
    mapperBox.setVisible (mode == ZTSampleEditorMenuBar::mapperView);
    resized ();
}

//==============================================================================
void ZTSampleEditorSampleListBox::resized ()
{
    menuBar.setBounds (0, 0, getWidth (), 33);
    juce::Component* view = viewMode == ZTSampleEditorMenuBar::tableView
                                ? static_cast<juce::Component*> (&table)
                                : static_cast<juce::Component*> (&mapperBox);
    // Only the visible view takes part, so the other gets its bounds when it is next shown. At a
    // height of 633 the menu bar takes 33, and each large item may then take between 120 and 480
    // of the remaining 600 pixels.
    juce::Component* items[] = {view, &resizerBar, &details};
    layout.layOutComponents (items, 3, 0, 33, getWidth (), juce::jmax (0, getHeight () - 33), true, true);
}

bool ZTSampleEditorSampleListBox::keyPressed (const juce::KeyPress& key)
{
    // isKeyCode ignores modifiers, so Delete works with Shift held too, whereas copy and paste
    // need exactly the command modifier, which is Ctrl outside macOS. A handled key returns true
    // even if there was nothing to act on.
    if (key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey))
    {
        deleteKeyPressed (firstSelectedIndex ());
        return true;
    }
    if (key == juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0))
    {
        copySamples ();
        return true;
    }
    if (key == juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0))
    {
        pasteSamples ();
        return true;
    }
    return false;
}

void ZTSampleEditorSampleListBox::paintRowBackground (juce::Graphics& g, int row, int, int,
                                                      bool rowIsSelected)
{
    ZTSampleEditorRows::paintBackground (*this, g, row, rowIsSelected);
}

void ZTSampleEditorSampleListBox::paintCell (juce::Graphics& g, int row, int columnId, int width, int height,
                                             bool rowIsSelected)
{
    // The table may paint a row the list no longer has; its text is then left out.
    if (!juce::isPositiveAndBelow (row, samples.size ()))
        return;
    const auto& sample = samples.getReference (row);
    juce::String text;
    switch (columnId)
    {
    case pathColumn:
        text = sample.getProperty (ids::path, "Sample " + juce::String (row)).toString ();
        break;
    case rootNoteColumn:
        // A missing root note shows as "--" rather than as a default, unlike the limits below,
        // which show the 0 and 127 that getRegion also assumes.
        text = sample.hasProperty (ids::rootNote) ? noteCell (sample, ids::rootNote, {}) : "--";
        break;
    case loNoteColumn:
        text = noteCell (sample, ids::loNote, "0");
        break;
    case hiNoteColumn:
        text = noteCell (sample, ids::hiNote, "127");
        break;
    case loVelColumn:
        text = sample.getProperty (ids::loVel, 0).toString ();
        break;
    case hiVelColumn:
        text = sample.getProperty (ids::hiVel, 127).toString ();
        break;
    default:
        break;
    }
    ZTSampleEditorRows::paintText (*this, g, text, 5, width, height, rowIsSelected);
}
