/*
 * Keeps the header, the preset's page and the keyboard in step with one preset tree, in both
 * directions. A load arrives at presetLoaded, and updateFromPreset points uiTree and groupsTree at
 * the new elements, rebuilds the page and shows the preset's values. Later edits of those two
 * trees arrive in the value-tree callbacks on the thread that made them; runOnMessageThread
 * carries them to the react methods, which refresh just the part concerned. User edits go the
 * other way: valueChanged writes them to the instrument. Layout, painting and key colours read
 * uiTree, so it must be replaced before any of them runs for a new preset.
 */
#include "app/ZTMainViewScreen.h"

#include "dialogs/ZTEditorHost.h"
#include "dialogs/ZTModal.h"
#include "dialogs/ZTModalManager.h"
#include "engine/ZTTuningState.h"
#include "foundation/ZTLog.h"
#include "foundation/ZTTextParsing.h"
#include "model/ZTInstrument.h"
#include "processor/ZTAudioProcessor.h"

#include <cmath>

namespace
{
// Identifiers hold pooled strings and compare by address, so building them once here keeps the
// comparisons in the tree callbacks cheap. The text "color" serves twice, as an element type here
// and as an attribute name below.
const juce::Identifier uiType ("ui"), groupsType ("groups"), colourType ("color"), tabType ("tab");
const juce::Identifier bgImageProperty ("bgImage"), bgColourProperty ("bgColor"), widthProperty ("width");
const juce::Identifier volumeProperty ("volume"), globalTuningProperty ("globalTuning");
const juce::Identifier colourProperty ("color"), enabledProperty ("enabled");
const juce::Identifier loNoteProperty ("loNote"), hiNoteProperty ("hiNote");

// The floor of -100 stands for silence, because the logarithm of 0 has no finite value. A gain of
// 1 gives 0 dB, 0.5 gives about -6.02, and anything at or below 0.00001, negative gains included,
// gives -100. valueChanged holds the inverse and must keep the same floor.
double decibelsFromGain (double gain)
{
    return gain > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (gain)) : -100.0;
}

/** The `volume` attribute as the VOLUME input shows it: "-6dB" is read in decibels (clamped to
    -100..24), a plain number as a linear gain. */
double decibelsFromVolumeText (const juce::String& text)
{
    // The suffix is cut off before parsing, so "-6dB" yields -6 and "30dB" is held at 24. Without
    // a suffix, "0.5" is a gain and comes out near -6.02, while text that starts with no number
    // parses as 0 and lands on -100.
    if (text.contains ("dB"))
        return juce::jlimit (-100.0, 24.0, text.upToFirstOccurrenceOf ("dB", false, false).getDoubleValue ());
    return decibelsFromGain (text.getDoubleValue ());
}

// The margin is given in the order top, right, bottom, left, so the last number is the gap to the
// neighbour before it. The width is either the item's set width or only its lower limit.
juce::FlexItem headerItem (juce::Component& component, float width, bool fixedWidth, float leftMargin)
{
    auto item = fixedWidth ? juce::FlexItem (component).withWidth (width)
                           : juce::FlexItem (component).withMinWidth (width);
    return item.withMargin ({0.0f, 0.0f, 0.0f, leftMargin});
}
} // namespace

ZTMainViewScreen::ZTMainViewScreen (ZTAudioProcessor& processorToUse, ZTInstrument& instrumentToUse,
                                    ZTEditorHost& editorToUse, ZTModalManager& modalManagerToUse)
    : processor (processorToUse), instrument (instrumentToUse),
      tuningState (processorToUse.getTuningState ()), editor (editorToUse), modalManager (modalManagerToUse),
      sampleLoadingModal (std::make_shared<ZTSampleLoadingModal> (
          processorToUse, processorToUse.getFileManager ().getLoadingStatus ())),
      presetNameBox (processorToUse.getFileManager (), &processorToUse.getDatabase ()),
      performanceView (processorToUse, *this),
      keyboard (processorToUse.getKeyboardState (), juce::MidiKeyboardComponent::horizontalKeyboard),
      pitchBendWheel (processorToUse.getPitchBendModWheelState ()),
      modWheel (processorToUse.getPitchBendModWheelState ()),
      volumeMeter (&processorToUse.getEngineStatus ()), voiceCountOverlay (&processorToUse.getEngineStatus ())
{
    addAndMakeVisible (logoBox);
    addAndMakeVisible (presetNameBox);
    configureInputs ();
    configureKeyboard ();
    // The dialog makers and the developer accounts come before the first menu build, because the
    // menu disables an item whose maker is empty and shows some items to those accounts only.
    laterDialogs = makeLaterDialogs ();
    readDeveloperAccounts ();
    rebuildMainMenu ();

    fileButton.addListener (this);
    // Reacts to the press rather than the release, so the menu opens as soon as the mouse goes
    // down.
    fileButton.setTriggeredOnMouseDown (true);
    addAndMakeVisible (fileButton);
    browseButton.addListener (this);
    addAndMakeVisible (browseButton);
    presetNameBox.addButtonListener (this);
    addAndMakeVisible (performanceView);
    // Capturing the bare pointer is enough here: the background is a member and cannot outlive the
    // screen.
    background.onChange = [this] { repaint (); };

    // Registered after the child components are configured, so that no callback from these sources
    // meets inputs or a keyboard still being set up.
    processor.addListener (this);
    processor.getFileManager ().addListener (this);
    processor.getOnlineManager ().addListener (this);
    processor.getFileManager ().getRecentFiles ().addListener (this);
    processor.getDatabase ().addListener (this);
    isConstructed = true;
}

ZTMainViewScreen::~ZTMainViewScreen ()
{
    // This callback holds a bare pointer to the screen, while the settings belong to the
    // processor, which the screen only refers to. Left in place, it would write to a destroyed
    // keyboard at the next change of the preference. The registrations below are undone for the
    // same reason.
    processor.getProgramSettings ().onOnscreenKeyboardFlagChanged = nullptr;
    processor.getDatabase ().removeListener (this);
    processor.getFileManager ().removeListener (this);
    processor.getOnlineManager ().removeListener (this);
    processor.removeListener (this);
    processor.getFileManager ().getRecentFiles ().removeListener (this);
    uiTree.removeListener (this);
    groupsTree.removeListener (this);
    presetNameBox.removeButtonListener (this);
    fileButton.removeListener (this);
    browseButton.removeListener (this);
    volumeInput.removeListener (this);
    tuneInput.removeListener (this);
}

void ZTMainViewScreen::configureInputs ()
{
    const auto configure = [this] (ZTNumericInput& input, const juce::String& caption,
                                   const juce::String& suffix, double minimum, double maximum)
    {
        input.setCaption (caption);
        input.setTextValueSuffix (suffix);
        input.setNormalisableRange ({minimum, maximum});
        input.getSlider ().setNumDecimalPlacesToDisplay (2);
        input.setDoubleClickReturnValue (0.0);
        input.setFontHeight (20);
        // Added last, so nothing raised by setting the range or the default value reaches
        // valueChanged, which writes to the instrument.
        input.addListener (this);
    };
    configure (volumeInput, "VOLUME", " dB", -100.0, 12.0);
    addAndMakeVisible (volumeInput);

    addAndMakeVisible (volumeMeter);
    voiceCountOverlay.setMaxVoices (processor.getProgramSettings ().getMaxVoices ());
    // The overlay lies over the lower left corner of the preset's page, so clicks have to pass
    // through to the controls beneath it.
    voiceCountOverlay.setInterceptsMouseClicks (false, false);
    voiceCountOverlay.setVisible (false);
    // Unlike addAndMakeVisible, this keeps the hidden state set above.
    addChildComponent (voiceCountOverlay);

    configure (tuneInput, "TUNE", " st", -36.0, 36.0);
    tuneInput.setSnapMode (ZTSlider::wholeNumbers);
    tuneInput.setDefeatSnapWithShift (true);
    addAndMakeVisible (tuneInput);
}

void ZTMainViewScreen::configureKeyboard ()
{
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, juce::Colour (blackKeyColour));
    auto& settings = processor.getProgramSettings ();
    keyboard.respondsToComputerKeyboard = settings.getOnscreenKeyboardShouldRespondToComputerKeyboard ();
    // The preferences change it while the screen is up.
    settings.onOnscreenKeyboardFlagChanged = [this] (bool follows) { keyboard.respondsToComputerKeyboard = follows; };
    addAndMakeVisible (keyboard);
    addAndMakeVisible (modWheel);
    addAndMakeVisible (pitchBendWheel);
}

//==============================================================================
juce::ValueTree ZTMainViewScreen::getGroupsTree () const
{
    return processor.getPresetTree ().getChildWithName (groupsType);
}

// A preset without a `ui` element is no special case: looking up a child of an invalid tree gives
// another invalid tree, so callers test the result for validity.
juce::ValueTree ZTMainViewScreen::getFirstTab () const
{
    return processor.getPresetTree ().getChildWithName (uiType).getChildWithName (tabType);
}

void ZTMainViewScreen::updateFromPreset ()
{
    performanceView.clear ();
    // JUCE keeps tree listeners on the ValueTree object, not on the data it shares. The
    // registration therefore lives on this member, never on a temporary, and is taken off before
    // the member is pointed at the next preset.
    uiTree.removeListener (this);
    uiTree = processor.getPresetTree ().getChildWithName (uiType);
    uiTree.addListener (this);

    // Both this flag and uiTree must be current before the rebuild: the page asks its host for the
    // flag, and its layout request runs resized, which reads the page width from uiTree.
    forceBarebonesLayout = processor.getProgramSettings ().getForceBarebonesLayout ();
    performanceView.rebuild ();
    listenToGroups ();

    // Echoes of the loaded values: never written back, so a value beyond an input's range (the
    // instrument takes up to +24 dB) is neither clamped into the preset nor given an undo step.
    volumeInput.showValue (decibelsFromGain (instrument.getVolume ()));
    tuneInput.showValue (instrument.getGlobalTuning ());
    updateKeyboardColours ();

    // Finds the lowest and highest mapped notes; gaps between them stay in the range. Notes 36, 40
    // and 60 give 36 to 60. With nothing mapped, lowNote is still -1 and is raised to 0, so the
    // range passed on is 0 to 0.
    int lowNote = -1, highNote = 0;
    for (int note = 0; note < 128; ++note)
        if (instrument.isNoteMapped (note))
        {
            lowNote = lowNote < 0 ? note : lowNote;
            highNote = note;
        }
    keyboard.showNoteRange (juce::jmax (0, lowNote), highNote);

    updateBackgroundImage ();
    resized ();
    repaint ();
    showNameBoxButtons ();
    instrument.reapplyControlValues ();
}

// Called after each load because the new preset has its own `groups` element; a handle kept from
// the previous one would go on reporting changes to the old tree.
void ZTMainViewScreen::listenToGroups ()
{
    groupsTree.removeListener (this);
    groupsTree = getGroupsTree ();
    groupsTree.addListener (this);
}


void ZTMainViewScreen::showNameBoxButtons ()
{
    auto& files = processor.getFileManager ();
    presetNameBox.setNameButtonEnabled (!files.getLibraryPresetList ().isEmpty ());
    presetNameBox.setLeftArrowVisible (files.hasPreviousPreset ());
    presetNameBox.setRightArrowVisible (files.hasNextPreset ());
}

// Combines the colours found under uiTree with the instrument's mapped notes, so it has to run
// again after either changes, and after updateMappedNotes when the key ranges have moved.
void ZTMainViewScreen::updateKeyboardColours ()
{
    keyboard.keyColours = ZTMidiKeyboardComponent::keyColoursFor (uiTree, [this] (int note)
                                                                  { return instrument.isNoteMapped (note); });
    keyboard.repaint ();
}

void ZTMainViewScreen::updateBackgroundImage ()
{
    background.update (uiTree[bgImageProperty].toString (), instrument.getPresetFolders (), getHeight ());
}

// The position matters only to the background drawn in paint, so a repaint is enough and no layout
// is needed.
void ZTMainViewScreen::setPerformanceViewPosition (juce::Point<int> position)
{
    performanceViewPosition = position;
    repaint ();
}

//==============================================================================
void ZTMainViewScreen::paint (juce::Graphics& g)
{
    // Only the screen's own drawing is skipped; child components still paint themselves, which is
    // what leaves the controls in a screenshot without background.
    if (hideBackground || !performanceView.isBuilt ())
        return;
    // Filled before the image is painted, so it shows wherever the image does not cover the
    // screen. It also remains when the page has no size and the method returns early below.
    if (const auto colourText = uiTree[bgColourProperty].toString (); colourText.isNotEmpty ())
        g.fillAll (colourFromHexDigits (colourText));

    const auto scale = performanceView.getScale ();
    const auto uiWidth = performanceView.getUiWidth (), uiHeight = performanceView.getUiHeight ();
    if (uiWidth <= 0 || uiHeight <= 0)
        return;
    // The page starts at the screen's top edge, not below the header, so the background runs
    // behind the header too. A page of 812 by 400 at scale 1.5 gives a rectangle of 1218 by 600 at
    // the view's left edge.
    const juce::Rectangle<int> page (performanceView.getX (), 0, juce::roundToInt ((float)uiWidth * scale),
                                     juce::roundToInt ((float)uiHeight * scale));
    background.paint (g, getLocalBounds (), page, performanceViewPosition);
}

void ZTMainViewScreen::resized ()
{
    // The limit itself counts as wide: at 812 the TUNE input and both wheels are shown, at 811
    // they are gone.
    const bool wide = getWidth () >= narrowLayoutWidth;

    juce::FlexBox header;
    header.flexDirection = juce::FlexBox::Direction::row;
    header.alignItems = juce::FlexBox::AlignItems::stretch;
    header.items.add (headerItem (logoBox, 46.0f, true, 0.0f));
    header.items.add (headerItem (browseButton, 160.0f, false, 1.0f));
    // The one header item with a flex factor, so spare width goes to it. In a wide layout the
    // widths and margins add up to 587, which leaves 225 more for the name box at a screen width
    // of 812.
    header.items.add (headerItem (presetNameBox, 100.0f, false, 1.0f).withFlex (1.0f));
    header.items.add (headerItem (volumeInput, 80.0f, true, 1.0f));
    header.items.add (headerItem (volumeMeter, 15.0f, true, 1.0f));
    tuneInput.setVisible (wide);
    if (wide)
        header.items.add (headerItem (tuneInput, 80.0f, true, 1.0f));
    header.items.add (headerItem (fileButton, 100.0f, false, 1.0f));

    juce::FlexBox middle;
    middle.flexDirection = juce::FlexBox::Direction::row;
    // Without a `width` attribute, or before any preset tree is set, the page is taken to be as
    // wide as the screen.
    const int uiWidth = uiTree.hasProperty (widthProperty) ? (int)uiTree[widthProperty] : getWidth ();
    if (performanceView.keepsUiSize ())
    {
        // Equal empty items on both sides centre a page that keeps its size: 812 in a screen of
        // 1000 leaves 94 on each side.
        middle.items.add (juce::FlexItem ().withFlex (1.0f));
        middle.items.add (juce::FlexItem (performanceView).withWidth ((float)uiWidth));
        middle.items.add (juce::FlexItem ().withFlex (1.0f));
    }
    else
    {
        middle.items.add (juce::FlexItem (performanceView).withMinWidth ((float)uiWidth).withFlex (1.0f));
    }

    juce::FlexBox bottom;
    bottom.flexDirection = juce::FlexBox::Direction::row;
    bottom.flexWrap = juce::FlexBox::Wrap::wrap;
    bottom.alignContent = juce::FlexBox::AlignContent::center;
    bottom.alignItems = juce::FlexBox::AlignItems::center;
    bottom.justifyContent = juce::FlexBox::JustifyContent::center;
    const auto minimumHeight = (float)bottomRowMinimumHeight;
    // Left out of a narrow row, the wheels are hidden too, or they would linger over the keyboard
    // at the bounds of the last wide layout.
    pitchBendWheel.setVisible (wide);
    modWheel.setVisible (wide);
    if (wide)
    {
        const auto wheelWidth = juce::jmax (keyboard.getKeyWidth (), 20.0f);
        // The casts give both pointers one type; a braced list of two different pointer types
        // could not be deduced for the loop.
        for (auto* wheel : {(juce::Component*)&pitchBendWheel, (juce::Component*)&modWheel})
            bottom.items.add (juce::FlexItem (*wheel)
                                  .withWidth (wheelWidth)
                                  .withHeight (minimumHeight)
                                  .withMargin ({0.0f, 5.0f, 0.0f, 0.0f}));
    }
    // Grows with the row between 300 and 1200; beyond that the row's centring keeps the keys and
    // wheels together in the middle.
    bottom.items.add (juce::FlexItem (keyboard)
                          .withHeight (minimumHeight)
                          .withMinWidth (300.0f)
                          .withMaxWidth (1200.0f)
                          .withFlex (1.0f));

    juce::FlexBox outer;
    outer.flexDirection = juce::FlexBox::Direction::column;
    // These items store pointers to the nested boxes, so header, middle and bottom must still be
    // in scope when performLayout runs.
    outer.items.add (juce::FlexItem (header).withHeight ((float)headerHeight));
    // Takes whatever height is left: 600 in all, less 50 for the header and 110 for the bottom row
    // with its margin, gives 440.
    outer.items.add (juce::FlexItem (middle).withFlex (1.0f));
    outer.items.add (juce::FlexItem (bottom)
                         .withMinHeight (minimumHeight)
                         .withHeight (minimumHeight)
                         .withMargin ({0.0f, 10.0f, 10.0f, 10.0f}));
    outer.performLayout (getLocalBounds ());

    // Placed after performLayout because it is derived from the page's new bounds. At 20 high and
    // 24 above the bottom edge, it leaves a gap of 4.
    voiceCountOverlay.setBounds (performanceView.getX () + 10, performanceView.getBottom () - 24, 120, 20);
}

//==============================================================================
void ZTMainViewScreen::buttonClicked (juce::Button* button)
{
    if (button == &fileButton)
        return showMainMenu ();
    if (button == &browseButton)
        return editor.setCurrentView (2, false);

    // The name box's buttons are told apart by component name, since they belong to the box and
    // not to this screen. The strings must match the names the box gives them exactly; a click
    // under another name does nothing.
    const auto name = button->getName ();
    if (name == "ZTFileNameBox.LeftArrowButton")
        openPresetNeighbour (false);
    else if (name == "ZTFileNameBox.RightArrowButton")
        openPresetNeighbour (true);
    else if (name == "ZTFileNameBox.FileNameButton")
        showPresetListMenu ();
}

// Searches for a neighbour only when none is known yet, then reads its location again. If the
// search finds nothing, the location is empty and the current preset stays.
void ZTMainViewScreen::openPresetNeighbour (bool next)
{
    auto& files = processor.getFileManager ();
    if (next ? !files.hasNextPreset () : !files.hasPreviousPreset ())
        next ? files.findNextPreset () : files.findPreviousPreset ();
    const auto location = next ? files.getNextPresetUrl () : files.getPreviousPresetUrl ();
    if (!location.isEmpty ())
        files.openFile (location, false, false, ZTSampleLoadingStatus::contextUserAction);
}

void ZTMainViewScreen::showPresetListMenu ()
{
    auto& files = processor.getFileManager ();
    const auto& list = files.getLibraryPresetList ();
    if (list.isEmpty ())
        return;
    juce::PopupMenu menu;
    const auto current = files.getCurrentUrl ();
    for (int k = 0; k < list.size (); ++k)
    {
        const bool isCurrent = list.getReference (k) == current;
        // Item ids are the list index plus one, because a popup menu reports 0 when it is
        // dismissed. The current preset is ticked but disabled, so it cannot be chosen again.
        menu.addItem (k + 1, list.getReference (k).getLocalFile ().getFileNameWithoutExtension (), !isCurrent,
                      isCurrent);
    }
    auto& nameButton = presetNameBox.getNameButton ();
    nameButton.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xCC000000));
    menu.setLookAndFeel (&nameButton.getLookAndFeel ());
    // The menu returns at once and answers later, when the screen may already be gone; the safe
    // pointer is then null and the choice is dropped.
    juce::Component::SafePointer<ZTMainViewScreen> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options ()
                            .withTargetComponent (&nameButton)
                            .withMinimumWidth (nameButton.getWidth ()),
                        [safeThis] (int result)
                        {
                            if (safeThis != nullptr && result > 0)
                                safeThis->processor.getFileManager ().loadLibraryPresetByIndex (result - 1);
                        });
}

void ZTMainViewScreen::presetUnloadedForLowMemory ()
{
    modalManager.showMessage (
        "ERROR: The operating system has notified us that we are using too much RAM. We are "
        "going to unload the current preset.");
}

void ZTMainViewScreen::midiLearnStateChanged ()
{
    rebuildMainMenu ();
}
void ZTMainViewScreen::libraryDownloadFinished (const juce::String&)
{
    rebuildMainMenu ();
}
void ZTMainViewScreen::sampleLibraryLocationChanged (const juce::String&)
{
    rebuildMainMenu ();
}
void ZTMainViewScreen::loggedIn ()
{
    rebuildMainMenu ();
}
void ZTMainViewScreen::loggedOut ()
{
    rebuildMainMenu ();
}
void ZTMainViewScreen::recentFilesChanged ()
{
    rebuildMainMenu ();
}
void ZTMainViewScreen::favoritesChanged ()
{
    presetNameBox.followFavourites ();
    rebuildMainMenu ();
}

void ZTMainViewScreen::presetLoaded ()
{
    updateFromPreset ();
    rebuildMainMenu ();
}

void ZTMainViewScreen::sampleLibraryLoadingBegins (const juce::String& name)
{
    ZTSampleLoadingModal::showForLoadBegin (sampleLoadingModal, modalManager, name);
}

void ZTMainViewScreen::showSampleLoadingModal (bool reset)
{
    ZTSampleLoadingModal::showAgain (sampleLoadingModal, modalManager, reset);
}

// Turns decibels back into gain: -6 writes about 0.501 and 0 writes 1. The bottom of the range
// writes exactly 0 instead of 0.00001, so the lowest setting is true silence.
void ZTMainViewScreen::valueChanged (ZTNumericInput* input, double newValue)
{
    // The inputs echo the values a preset load shows them; an unchanged value is not written
    // back, so a load leaves neither a rewritten attribute nor an undo step behind.
    if (input == &volumeInput && newValue != decibelsFromGain (instrument.getVolume ()))
        instrument.setVolume (newValue > -100.0 ? (float)std::pow (10.0, newValue * 0.05) : 0.0f, true);
    else if (input == &tuneInput && newValue != (double)instrument.getGlobalTuning ())
        instrument.setGlobalTuning ((float)newValue, true);
}

void ZTMainViewScreen::rightClicked (ZTNumericInput* input, const juce::MouseEvent&)
{
    if (input == &volumeInput)
        showMidiLearnMenu (ZTMidiLearn::globalVolumeTarget, getGroupsTree ());
    else if (input == &tuneInput)
        showMidiLearnMenu (ZTMidiLearn::globalTuningTarget, getGroupsTree ());
}

//==============================================================================
void ZTMainViewScreen::runOnMessageThread (std::function<void (ZTMainViewScreen&)> reaction,
                                           bool afterOtherListeners)
{
    // Runs at once when already on the message thread, so a change made there shows without delay.
    // A reaction that must follow the other listeners is posted even then, since those listeners
    // may be called later in the same round.
    if (!afterOtherListeners && juce::MessageManager::getInstance ()->isThisTheMessageThread ())
        return reaction (*this);
    // The prepared safe pointer is copied and only looked at on the message thread, so a screen
    // closed before the message arrives is skipped.
    juce::MessageManager::callAsync (
        [weakThis = selfReference, reaction = std::move (reaction)]
        {
            if (auto* screen = weakThis.getComponent ())
                reaction (*screen);
        });
}

// Hears changes anywhere below the `ui` and `groups` elements. Those two types and `color` pass
// with any attribute, while other elements, such as single zones, pass only for their key range,
// so most edits inside groups post nothing.
void ZTMainViewScreen::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto type = tree.getType ();
    if (type != groupsType && type != colourType && type != uiType && property != loNoteProperty &&
        property != hiNoteProperty)
        return;
    // The zones hear their key ranges on the same trees; the mapped notes are read once they have.
    const bool afterZones = property == loNoteProperty || property == hiNoteProperty;
    // The tree is captured as a handle to shared data, not as a snapshot. A posted reaction
    // therefore reads the value current when it runs, and several quick edits all end on the
    // latest one.
    runOnMessageThread ([tree, property] (ZTMainViewScreen& screen)
                        { screen.reactToPropertyChange (tree, property); },
                        afterZones);
}

// Values are only shown here, never written to the tree, so a change cannot circle back into
// another one.
void ZTMainViewScreen::reactToPropertyChange (juce::ValueTree tree, const juce::Identifier& property)
{
    if (tree.getType () == uiType && property == bgImageProperty)
    {
        updateBackgroundImage ();
        repaint ();
    }
    else if (property == volumeProperty)
        volumeInput.showValue (decibelsFromVolumeText (tree[property].toString ()));
    else if (property == globalTuningProperty)
        tuneInput.showValue ((double)tree[property]);
    else if (property == colourProperty || property == enabledProperty)
        updateKeyboardColours ();
    else if (property == loNoteProperty || property == hiNoteProperty)
        reactToChildChange ();
}

// The order matters: the key colours ask the instrument which notes are mapped, so its note map
// has to be refreshed first.
void ZTMainViewScreen::reactToChildChange ()
{
    instrument.updateMappedNotes ();
    updateKeyboardColours ();
}

// Not filtered by element type, since an added group, zone or colour can alter the mapped notes or
// the key colours. Posted even on the message thread, so the other listeners see the new child
// first.
void ZTMainViewScreen::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    runOnMessageThread ([] (ZTMainViewScreen& screen) { screen.reactToChildChange (); }, true);
}

void ZTMainViewScreen::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    runOnMessageThread ([] (ZTMainViewScreen& screen) { screen.reactToChildChange (); }, true);
}

//==============================================================================
juce::Image ZTMainViewScreen::renderScreenshot (bool withoutBackground)
{
    // Restores the flag on every way out. The snapshot below paints within the call, so paint sees
    // the flag while it is set and later repaints draw the background as usual.
    const juce::ScopedValueSetter<bool> hiding (hideBackground, withoutBackground);
    return createComponentSnapshot (getLocalBounds (), false, 2.0f);
}
