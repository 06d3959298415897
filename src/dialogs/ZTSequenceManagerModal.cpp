/*
 * Lists the note sequences held in the preset's value tree and lets the user select, delete and
 * import them. No copy of the rows is kept: row counts and cell texts are looked up in the tree on
 * demand. Edits go into the tree through the undo manager, and the tree's callbacks lead to
 * reloadTable, which brings the table and the menu's selection count back in line. Menu choices
 * travel from the bar to the dialog's menuBarItemSelected, where Delete takes the same path as the
 * delete key. Questions and menus answer later, so their callbacks check that their owner still
 * exists.
 */
#include "dialogs/ZTSequenceManagerModal.h"

#include "dialogs/ZTEditorMenuBarLook.h"
#include "dialogs/ZTMidiFileImport.h"
#include "dialogs/ZTMidiImportSettingsModal.h"
#include "dialogs/ZTModalManager.h"
#include "foundation/ZTIdentifiers.h"
#include "processor/ZTAudioProcessor.h"

namespace ids = ZTIdentifiers;

//==============================================================================
ZTSequenceManagerModalMenuBar::ZTSequenceManagerModalMenuBar()
{
    ZTEditorMenuBarLook::setUpTitleAndEditButton (*this, titleLabel, editButton, *this);
}

ZTSequenceManagerModalMenuBar::~ZTSequenceManagerModalMenuBar()
{
    // The button is a member and outlives this body, so the bar leaves its listener list first.
    editButton.removeListener (this);
}

// Built afresh for each click, so the Delete entry follows selectedCount at that moment. A count
// of 1 gives "Delete Sequence...", 3 gives "Delete Sequences...", and 0 gives the plural too, but
// greyed out.
juce::PopupMenu ZTSequenceManagerModalMenuBar::createEditMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (importItem, "Import MIDI File...");

    const juce::String noun = selectedCount == 1 ? "Sequence" : "Sequences";
    juce::PopupMenu::Item deleteEntry ("Delete " + noun + "...");
    deleteEntry.itemID = deleteItem;
    deleteEntry.isEnabled = selectedCount > 0;
    // This is display text only; it binds no key. The table reports the real key press through
    // deleteKeyPressed.
    deleteEntry.shortcutKeyDescription
        = juce::KeyPress (juce::KeyPress::backspaceKey).getTextDescriptionWithIcons();
    menu.addItem (deleteEntry);

    menu.addSeparator();

    juce::PopupMenu::Item selectAllEntry ("Select All");
    selectAllEntry.itemID = selectAllItem;
    selectAllEntry.shortcutKeyDescription
        = juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0).getTextDescriptionWithIcons();
    menu.addItem (selectAllEntry);
    return menu;
}

void ZTSequenceManagerModalMenuBar::buttonClicked (juce::Button* button)
{
    if (button != &editButton)
        return;

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&editButton)
                             .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::upwards);

    // The bar may be gone by the time the menu answers.
    juce::Component::SafePointer<ZTSequenceManagerModalMenuBar> safeThis (this);
    createEditMenu().showMenuAsync (options, [safeThis] (int itemId)
    {
        // An id of 0 means the menu was dismissed without a choice.
        if (safeThis == nullptr || itemId == 0)
            return;
        auto* bar = safeThis.getComponent();
        bar->listeners.call ([&] (Listener& l) { l.menuBarItemSelected (bar, itemId); });
    });
}

void ZTSequenceManagerModalMenuBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (ZTEditorMenuBarLook::barColour));
}

void ZTSequenceManagerModalMenuBar::resized()
{
    ZTEditorMenuBarLook::layOutTitleAndEditButton (titleLabel, editButton, getWidth(), getHeight());
}

//==============================================================================
ZTSequenceManagerModal::ZTSequenceManagerModal (ZTAudioProcessor& processorToUse,
                                                ZTModalManager& modalManagerToUse)
    : processor (processorToUse),
      modalManager (modalManagerToUse),
      undoManager (&processorToUse.getUndoManager()),
      table ("sequences", this)
{
    menuBar.addListener (this);
    addAndMakeVisible (menuBar);

    auto& header = table.getHeader();
    header.addColumn ("ID", idColumn, 40, 40, 50);
    header.addColumn ("Sequence", nameColumn, 100, 50, 400);
    table.setOutlineThickness (1);
    table.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff808080));
    // Plain clicks select one row; Select All and modified clicks may hold several.
    table.setMultipleSelectionEnabled (true);
    addAndMakeVisible (table);

    // JUCE ties a listener to the ValueTree object it was added to, not to the data behind it. The
    // tree is therefore kept as a member; listening on the temporary that sequencesTree returns
    // would end with that temporary.
    listenedTree = sequencesTree();
    listenedTree.addListener (this);
}

// The table and the menu bar are members and outlive this body, so they are cut off from the
// dialog here. The flag makes any reloadTable call from then on return at once.
ZTSequenceManagerModal::~ZTSequenceManagerModal()
{
    table.setModel (nullptr);
    listenedTree.removeListener (this);
    beingDestroyed = true;
    menuBar.removeListener (this);
}

juce::ValueTree ZTSequenceManagerModal::sequencesTree() const
{
    return processor.getInstrument().getPresetTree().getChildWithName (ids::noteSequences);
}

// Counts only children of type sequence, so other children don't shift the rows. With children
// sequence A, another type, sequence B, row 1 gives B: the type test comes first and index++ is
// skipped for the middle child. A row out of range gives an invalid tree, which callers must test
// for.
juce::ValueTree ZTSequenceManagerModal::sequenceAtRow (int row) const
{
    int index = 0;
    for (const auto& child : sequencesTree())
        if (child.hasType (ids::sequence) && index++ == row)
            return child;
    return {};
}

void ZTSequenceManagerModal::paint (juce::Graphics& g)
{
    fillDialogFace (g, getLocalBounds().toFloat(), juce::Colours::white.withAlpha ((juce::uint8) 0xf2));
}

// In a 300 x 400 dialog the bar gets 280 x 30 at (10, 10) and the table 280 x 350 below it.
void ZTSequenceManagerModal::resized()
{
    auto area = getLocalBounds().reduced (10);
    menuBar.setBounds (area.removeFromTop (30));
    table.setBounds (area);
}

//==============================================================================
int ZTSequenceManagerModal::getNumRows()
{
    // Must count by the same type test as sequenceAtRow, or rows would appear with no sequence
    // behind them.
    int count = 0;
    for (const auto& child : sequencesTree())
        count += child.hasType (ids::sequence) ? 1 : 0;
    return count;
}

void ZTSequenceManagerModal::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll (juce::Colour (0xffadd8e6));
    else if (rowNumber % 2 == 1)
        // A tint over the list's own background, which is already drawn beneath (and may be
        // translucent, so filling a mixed colour again would darken the row twice).
        g.fillAll (table.findColour (juce::ListBox::textColourId).withMultipliedAlpha (0.03f));
}

// The ID column shows the row number, counted from 0. A sequence without a name property is shown
// by its row, such as "Sequence 3" for row 3, and that text is not stored; a name that is present
// but empty stays blank.
void ZTSequenceManagerModal::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height,
                                        bool rowIsSelected)
{
    juce::String text;
    if (columnId == idColumn)
        text = juce::String (rowNumber);
    else if (const auto sequence = sequenceAtRow (rowNumber); sequence.isValid())
        text = sequence.hasProperty (ids::name) ? sequence[ids::name].toString()
                                                : "Sequence " + juce::String (rowNumber);

    g.setColour (rowIsSelected ? juce::Colour (0xff00008b) : table.findColour (juce::ListBox::textColourId));
    g.setFont ((float) height * 0.7f);
    g.drawText (text, 2, 0, width - 4, height, juce::Justification::centredLeft, true);

    // A one-pixel line in the background colour at the right edge separates the columns.
    g.setColour (table.findColour (juce::ListBox::backgroundColourId));
    g.fillRect (width - 1, 0, 1, height);
}

void ZTSequenceManagerModal::backgroundClicked (const juce::MouseEvent&)
{
    table.deselectAllRows();
}

void ZTSequenceManagerModal::selectedRowsChanged (int)
{
    menuBar.selectedCount = table.getNumSelectedRows();
}

// Works on the whole selection and ignores the row passed in. The trees themselves are collected,
// not their row numbers, because rows can shift while the question is open and with each removal.
void ZTSequenceManagerModal::deleteKeyPressed (int)
{
    juce::Array<juce::ValueTree> doomed;
    const auto selected = table.getSelectedRows();
    for (int i = 0; i < selected.size(); ++i)
        if (auto sequence = sequenceAtRow (selected[i]); sequence.isValid())
            doomed.add (sequence);

    if (doomed.isEmpty())
        return;

    juce::Component::SafePointer<ZTSequenceManagerModal> safeThis (this);
    modalManager.showYesNoModal (
        "Are you sure you want to delete\n this sequence?", "Yes", "No",
        [safeThis, doomed] (bool yes)
        {
            if (! yes || safeThis == nullptr)
                return;

            auto* undo = safeThis->undoManager;
            // One transaction around the loop makes the whole selection come back with a single
            // undo.
            undo->beginNewTransaction();
            for (auto sequence : doomed)
            {
                // Another edit may have taken it away meanwhile.
                auto parent = sequence.getParent();
                if (parent.isValid())
                    parent.removeChild (sequence, undo);
            }
            safeThis->table.deselectAllRows();
        },
        300, 110, true);
}

//==============================================================================
void ZTSequenceManagerModal::menuBarItemSelected (ZTSequenceManagerModalMenuBar*, int itemId)
{
    switch (itemId)
    {
        case ZTSequenceManagerModalMenuBar::importItem: chooseAndImport(); break;
        // The argument only satisfies the signature, as deleteKeyPressed reads the selection
        // itself.
        case ZTSequenceManagerModalMenuBar::deleteItem: deleteKeyPressed (table.getSelectedRow (0)); break;
        case ZTSequenceManagerModalMenuBar::selectAllItem: selectAll(); break;
        default: break;
    }
}

void ZTSequenceManagerModal::selectAll()
{
    const int rows = getNumRows();
    // The range includes both ends, so 5 rows select 0 to 4. The last argument keeps the table
    // from scrolling.
    if (rows > 0)
        table.selectRangeOfRows (0, rows - 1, true);
}

void ZTSequenceManagerModal::chooseAndImport()
{
    ZTNativeChooser::Request request;
    request.title = "Select a MIDI (.mid) file...";
    request.patterns = "*.mid";
    request.parent = this;
    // The callback holds a plain this and relies on the chooser, a member, being closed with the
    // dialog.
    midiFileChooser.show (request, [this] (const juce::File& file) { askHowToImport (file); });
}

void ZTSequenceManagerModal::askHowToImport (const juce::File& file)
{
    // An empty file or another extension ends the import without a message. "song.MID" passes,
    // "song.midi" does not.
    if (file == juce::File() || ! file.getFileExtension().equalsIgnoreCase (".mid"))
        return;

    juce::Component::SafePointer<ZTSequenceManagerModal> safeThis (this);
    auto settings = std::make_shared<ZTMidiImportSettingsModal> (
        [safeThis, file] (bool accepted, int quantize)
        {
            if (accepted && safeThis != nullptr)
                safeThis->importMidiFile (file, quantize);
        });
    modalManager.showModal (settings, 300, 190, true);
}

void ZTSequenceManagerModal::importMidiFile (const juce::File& file, int quantize)
{
    // The file is read before the tree is touched, so a failed import leaves neither an undo step
    // nor an empty noteSequences element behind.
    const auto result = ZTMidiFileImport::importFile (file, quantize);
    if (! result.wasOk())
    {
        modalManager.showMessage (result.errorMessage);
        return;
    }

    undoManager->beginNewTransaction();
    auto preset = processor.getInstrument().getPresetTree();
    // A preset without a noteSequences element gets one here, within the same transaction, so one
    // undo removes both it and the new sequence.
    auto sequences = preset.getOrCreateChildWithName (ids::noteSequences, undoManager);
    sequences.appendChild (result.sequence, undoManager);
    // Called directly because listenedTree does not refer to a noteSequences element that was
    // created just above.
    reloadTable();
}

//==============================================================================
void ZTSequenceManagerModal::reloadTable()
{
    if (beingDestroyed)
        return;

    // Tree callbacks run on the thread that made the change, while the table may only be touched
    // on the message thread. The reload is then posted, and it checks again on arrival that the
    // dialog still stands.
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        juce::Component::SafePointer<ZTSequenceManagerModal> safeThis (this);
        juce::MessageManager::callAsync (
            [safeThis]
            {
                if (safeThis != nullptr && ! safeThis->beingDestroyed)
                    safeThis->reloadTable();
            });
        return;
    }

    // The content is updated first, since that drops selected rows past the new end, and only then
    // is the selection counted. The repaint is needed for a rename, which leaves the number of
    // rows unchanged.
    table.updateContent();
    menuBar.selectedCount = table.getNumSelectedRows();
    table.repaint();
}

void ZTSequenceManagerModal::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Changes anywhere below the listened tree arrive here, but only a sequence's name appears in
    // the table.
    if (tree.hasType (ids::sequence) && property == ids::name)
        reloadTable();
}

void ZTSequenceManagerModal::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    reloadTable();
}

void ZTSequenceManagerModal::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    reloadTable();
}
