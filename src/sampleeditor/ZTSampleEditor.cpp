/*
 * Shows the sample editing view: a title bar with buttons above a group list and a sample list,
 * split by a draggable bar. The group list leads: its selection callbacks hand the selected rows
 * to the sample list, which works on those groups. Edits and the undo buttons share the
 * processor's UndoManager, and a timer divides the edits into undo steps and disables both lists
 * while a preset loads. refresh() has to run after a load, because the lists would otherwise stay
 * attached to the replaced tree.
 */
#include "ZTSampleEditor.h"

#include "ZTSampleEditorIcons.h"
#include "dialogs/ZTEditorHost.h"
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTSequenceManagerModal.h"
#include "processor/ZTAudioProcessor.h"

namespace
{
constexpr int titleBarHeight = 46;
// Sets how finely edits are split for undo, and how soon the lists notice that a load has begun or
// ended.
constexpr int transactionTickMs = 500;
} // namespace

ZTSampleEditor::ZTSampleEditor (ZTAudioProcessor& processorToEdit, ZTEditorHost& hostEditor,
                                ZTModalManager& modals)
    : processor (processorToEdit), editor (hostEditor), modalManager (modals),
      groupList (modals, processorToEdit.getInstrument (), &processorToEdit.getUndoManager ()),
      sampleList (modals, processorToEdit.getInstrument (), &processorToEdit.getUndoManager (),
                  processorToEdit.getKeyboardState ())
{
    addAndMakeVisible (resizerBar);

    ZTSampleEditorIcons::applyTo (backButton, ZTSampleEditorIcons::backArrow ());
    addAndMakeVisible (backButton);

    fileButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffffff));
    fileButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd3d3d3));
    fileButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff808080));
    fileButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff555555));
    fileButton.setColour (ZTOutlineButton::outlineColourId, juce::Colour (0xff808080));
    addAndMakeVisible (fileButton);

    ZTSampleEditorIcons::applyTo (undoButton, ZTSampleEditorIcons::undoArrow (), juce::Colour (0xff555555));
    ZTSampleEditorIcons::applyTo (redoButton, ZTSampleEditorIcons::redoArrow (), juce::Colour (0xff555555));
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);

    titleLabel.setStyle (ZTLabel::styleBold);
    titleLabel.setFontHeightOverride (25.0f);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xe61a1a1a));
    addAndMakeVisible (titleLabel);

    addAndMakeVisible (groupList);
    addAndMakeVisible (sampleList);
    // The casts give the braced list one element type; the four buttons are not all of the same
    // class.
    for (auto* button : {static_cast<juce::Button*> (&backButton), static_cast<juce::Button*> (&fileButton),
                         static_cast<juce::Button*> (&undoButton), static_cast<juce::Button*> (&redoButton)})
        button->addListener (this);
    groupList.addListener (this);
    sampleList.addListener (this);

    // In JUCE's layout manager negative sizes are fractions of the total and positive ones are
    // pixels, given as minimum, maximum and preferred. At a width of 1000 the group list starts
    // near 200 and can be dragged up to 400, while the bar stays 8 wide.
    layout.setItemLayout (0, -0.2, -0.4, -0.2);
    layout.setItemLayout (1, 8, 8, 8);
    layout.setItemLayout (2, -0.2, -0.8, -0.8);
    startTimer (transactionTickMs);
}

ZTSampleEditor::~ZTSampleEditor ()
{
    // Stops the ticks and the callbacks before any member is destroyed, as both reach into the
    // lists.
    stopTimer ();
    for (auto* button : {static_cast<juce::Button*> (&backButton), static_cast<juce::Button*> (&fileButton),
                         static_cast<juce::Button*> (&undoButton), static_cast<juce::Button*> (&redoButton)})
        button->removeListener (this);
    groupList.removeListener (this);
    sampleList.removeListener (this);
}

void ZTSampleEditor::refresh ()
{
    // The selection is dropped, with notification, before the lists move to the new tree, so
    // listeners do not keep regions of the old one.
    auto& stage = sampleList.getMapperBox ().getStage ();
    if (!stage.getSelectedRegions ().isEmpty ())
        stage.setSelectedRegions ({}, juce::sendNotification);

    // A load replaces the whole preset tree: both lists follow the new `groups` element.
    groupList.attachToGroupsTree ();
    sampleList.attachToGroupsTree ();
    auto& table = groupList.getTable ();
    table.updateContent ();
    if (groupList.getNumRows () > 0)
    {
        table.selectRow (0, true, true);
        groupList.selectedRowsChanged (0); // rebuilds the samples even when row 0 was selected before
    }
    else
    {
        // With no groups, no row change can be relied on to empty the sample list, so it is
        // cleared directly.
        table.deselectAllRows ();
        sampleList.setGroupIndexes ({});
    }
}

//==============================================================================
juce::PopupMenu ZTSampleEditor::createFileMenu () const
{
    juce::PopupMenu menu;
    menu.addItem (newItem, "New");
    menu.addItem (loadItem, "Load...");
    menu.addItem (saveItem, "Save...");
    menu.addItem (showPresetXmlItem, "Show Preset XML...");
    menu.addSeparator ();
    menu.addItem (sequenceManagerItem, "Sequence Manager...");
    menu.addSeparator ();
    menu.addItem (resetWindowSizeItem, "Reset Window Size");
    return menu;
}

void ZTSampleEditor::chooseFileMenuItem (int itemId)
{
    switch (itemId)
    {
    case newItem:
        processor.getFileManager ().createNewPreset ();
        break;
    case loadItem:
        editor.openPresetFile ();
        break;
    case saveItem:
        editor.savePresetAs ();
        break;
    case showPresetXmlItem:
        editor.showPresetXml ();
        break;
    case sequenceManagerItem:
        modalManager.showModal (std::make_shared<ZTSequenceManagerModal> (processor, modalManager), 400, 210,
                                true);
        break;
    case resetWindowSizeItem:
        if (auto* window = getParentComponent ())
            window->setBounds (0, 0, 1024, 668);
        break;
    default:
        break;
    }
}

void ZTSampleEditor::undo ()
{
    processor.getUndoManager ().undo ();
    reloadSamplesAfterHistoryStep ();
}

void ZTSampleEditor::redo ()
{
    processor.getUndoManager ().redo ();
    reloadSamplesAfterHistoryStep ();
}

void ZTSampleEditor::reloadSamplesAfterHistoryStep ()
{
    // The zones of restored elements (a group brought back whole, say) open their files here,
    // so they sound at once; the lists follow the tree by their own listeners.
    processor.loadSamplesAddedByEdits ();
    // updateContent drops selected rows beyond the new row count, so it comes before the selection
    // is read. The indexes are then passed on directly, because an undo can change the groups
    // without changing which rows are selected.
    groupList.getTable ().updateContent ();
    sampleList.setGroupIndexes (groupList.getSelectedRows ());
}

void ZTSampleEditor::buttonClicked (juce::Button* button)
{
    if (button == &backButton)
    {
        // Hidden before the view changes, so that a resize caused by the change is not stored as
        // this editor's size; resized() saves only while visible.
        setVisible (false);
        editor.setCurrentView (1, false);
    }
    else if (button == &fileButton)
    {
        fileButton.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xbf000000));
        // The menu returns at once and answers later, when this editor may already be deleted; the
        // SafePointer is null by then. A dismissed menu answers 0, which chooseFileMenuItem
        // ignores.
        juce::Component::SafePointer<ZTSampleEditor> safeThis (this);
        createFileMenu ().showMenuAsync (juce::PopupMenu::Options ().withTargetComponent (&fileButton),
                                         [safeThis] (int result)
                                         {
                                             if (safeThis != nullptr)
                                                 safeThis->chooseFileMenuItem (result);
                                         });
    }
    else if (button == &undoButton)
        undo ();
    else if (button == &redoButton)
        redo ();
}

void ZTSampleEditor::groupSelectionCleared ()
{
    sampleList.setGroupIndexes ({});
}

void ZTSampleEditor::groupSelectionChanged (int)
{
    // The row passed in is ignored, since several groups may be selected and the sample list needs
    // them all.
    sampleList.setGroupIndexes (groupList.getSelectedRows ());
}

void ZTSampleEditor::timerCallback ()
{
    // Only marks that the next edit starts a new step, so idle ticks add no empty ones. Two edits
    // with no tick between them are undone together.
    processor.getUndoManager ().beginNewTransaction ();
    followLoading ();
}

void ZTSampleEditor::followLoading ()
{
    // While a load replaces the preset, the panes would edit the tree on its way out.
    const bool loading = processor.getFileManager ().isLoadInProgress ();
    // wasLoading holds the previous tick's answer, so the lists are switched once at the start of
    // a load and once at its end.
    if (loading != wasLoading)
    {
        wasLoading = loading;
        groupList.setEnabled (!loading);
        sampleList.setEnabled (!loading);
    }
}

//==============================================================================
void ZTSampleEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

void ZTSampleEditor::resized ()
{
    const int w = getWidth (), h = getHeight ();
    backButton.setBounds (10, 10, 46, 36);
    fileButton.setBounds (66, 10, 100, 30);
    undoButton.setBounds (176, 10, 30, 30);
    redoButton.setBounds (216, 10, 30, 30);
    titleLabel.setBounds ((w - 200) / 2, 0, 200, titleBarHeight);

    juce::Component* panes[] = {&groupList, &resizerBar, &sampleList};
    // The jmax keeps the height from going negative when the editor is shorter than the title bar.
    // The last two arguments ask for a side-by-side layout with each pane filling the height.
    layout.layOutComponents (panes, 3, 0, titleBarHeight, w, juce::jmax (0, h - titleBarHeight), false, true);

    if (!isVisible ())
        return;
    auto* settings = processor.getUserSettings ();
    if (settings == nullptr)
        return;
    // Each dimension is written only when it differs from the last one saved, so layout passes at
    // an unchanged size set nothing.
    if (w != lastSavedWidth)
    {
        lastSavedWidth = w;
        settings->setValue ("sampleEditorWidth", w);
    }
    if (h != lastSavedHeight)
    {
        lastSavedHeight = h;
        settings->setValue ("sampleEditorHeight", h);
    }
    settings->saveIfNeeded ();
}
