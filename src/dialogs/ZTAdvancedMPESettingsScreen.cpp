/*
 * Shows and edits the MPE curve values of the processor. An edit travels from an input through
 * valueChanged into the processor, and the graph concerned, which reads the live settings, is
 * repainted. A preset load or factory reset goes the other way: the settings change first, then
 * setInputsFromRecord copies them into the inputs without notification. The preset button's text
 * doubles as the name of the current preset, which rename and delete act on. Menus and questions
 * answer later, so their callbacks hold a weak reference to the screen.
 */
#include "ZTAdvancedMPESettingsScreen.h"

#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTPerInstrumentUserSettingsModal.h"
#include "dialogs/ZTSimpleTextboxModal.h"
#include "dialogs/ZTYesNoModal.h"
#include "foundation/ZTSafePath.h"
#include "processor/ZTAudioProcessor.h"

using Field = ZTMPECurveSettings::Field;

namespace
{
constexpr int questionWidth = 300;
constexpr int questionHeight = 110;
const char* const emptyNameMessage = "Preset name cannot be empty.";

struct InputSetUp
{
    Field field;
    const char* caption;
    int fontHeight;
    int decimals;
};

// A field needs a row here to get its caption, range and listener. The destructor walks the same
// table to unregister, so the two stay matched.
constexpr InputSetUp inputSetUps[] = {
    {Field::timbreSensitivity, "TIMBRE CURVE", 20, 0},
    {Field::pressureSensitivity, "PRESSURE CURVE", 20, 0},
    {Field::timbreMin, "MIN", 16, 2},
    {Field::timbreMax, "MAX", 16, 2},
    {Field::pressureMin, "MIN", 16, 2},
    {Field::pressureMax, "MAX", 16, 2},
};
} // namespace

ZTAdvancedMPESettingsScreen::ZTAdvancedMPESettingsScreen (ZTAudioProcessor& p,
                                                          ZTPerInstrumentUserSettingsModal* d)
    : processor (p), dialog (d), presets (ZTMPECurvePresets::getDefaultFolder ())
{
    ZTSettingsLook::styleTitle (title);
    addAndMakeVisible (title);

    for (const auto& setUp : inputSetUps)
    {
        auto& input = getInput (setUp.field);
        const auto limits = ZTMPECurveSettings::limitsOf (setUp.field);
        input.setCaption (setUp.caption);
        input.setFontHeight (setUp.fontHeight);
        input.setNormalisableRange ({limits.getStart (), limits.getEnd ()});
        input.getSlider ().setNumDecimalPlacesToDisplay (setUp.decimals);
        input.setDoubleClickReturnValue (ZTMPECurveSettings::factoryValueOf (setUp.field));
        input.addListener (this);
        addAndMakeVisible (input);
    }
    // The listeners are attached by now, so the values go in without notification; otherwise
    // merely opening the page would write them back to the processor.
    setInputsFromRecord ();

    // The graph functions keep a reference to the processor's settings instead of a copy. That is
    // why later changes only need a repaint, and why the processor must outlive the graphs.
    auto& curves = processor.getMpeCurveSettings ();
    for (auto* graph : {&timbreGraph, &pressureGraph})
    {
        graph->drawAsLine = true;
        addAndMakeVisible (graph);
    }
    timbreGraph.title = "TIMBRE";
    timbreGraph.setFunction ([&curves] (float x) { return curves.applyTimbreCurve (x); });
    pressureGraph.title = "PRESSURE";
    pressureGraph.setFunction ([&curves] (float x) { return curves.applyPressureCurve (x); });

    saveButton.setTooltip ("Saves the current MPE settings\nso that they are used as default settings when "
                           "the plugin is started up.");
    saveButton.onClick = [this] { processor.getProgramSettings ().saveMpeSensitivitySettings (); };
    resetButton.setTooltip ("Resets the MPE settings to their factory defaults.");
    resetButton.onClick = [this] { restoreFactorySettings (); };
    presetsButton.setTooltip ("Load, save, or manage MPE curve presets");
    presetsButton.onClick = [this] { showPresetMenu (); };
    for (auto* button : {&saveButton, &resetButton, &presetsButton})
        addAndMakeVisible (button);

    refreshPresetList ();
}

ZTAdvancedMPESettingsScreen::~ZTAdvancedMPESettingsScreen ()
{
    for (const auto& setUp : inputSetUps)
        getInput (setUp.field).removeListener (this);
}

ZTNumericInput& ZTAdvancedMPESettingsScreen::getInput (Field field)
{
    switch (field)
    {
    case Field::timbreSensitivity:
        return timbreCurve;
    case Field::pressureSensitivity:
        return pressureCurve;
    case Field::timbreMin:
        return timbreMin;
    case Field::timbreMax:
        return timbreMax;
    case Field::pressureMin:
        return pressureMin;
    // This case shares the return after the switch, so every path through the method returns an
    // input.
    case Field::pressureMax:
        break;
    }
    return pressureMax;
}

void ZTAdvancedMPESettingsScreen::setInputsFromRecord ()
{
    for (auto field : ZTMPECurveSettings::allFields)
        getInput (field).setValue (processor.getMpeCurveValue (field), juce::dontSendNotification);
}

void ZTAdvancedMPESettingsScreen::restoreFactorySettings ()
{
    processor.getMpeCurveSettings ().restoreFactoryValues ();
    setInputsFromRecord ();
    timbreGraph.repaint ();
    pressureGraph.repaint ();
    // The reset is written to the user's settings at once, without the save button. loadPreset
    // makes no such call, so a loaded preset becomes the default only when the user saves it.
    processor.getProgramSettings ().saveMpeSensitivitySettings ();
}

// The listener is given only a pointer, so the field is found by comparing it with the address of
// each field's input. An input that matches no field changes nothing.
void ZTAdvancedMPESettingsScreen::valueChanged (ZTNumericInput* input, double value)
{
    for (auto field : ZTMPECurveSettings::allFields)
        if (input == &getInput (field))
        {
            processor.setMpeCurveValue (field, (float)value); // clamped there
            // Only the graph whose curve uses the field is redrawn: timbreMin repaints the timbre
            // graph, pressureMax the pressure graph.
            const bool timbre =
                field == Field::timbreSensitivity || field == Field::timbreMin || field == Field::timbreMax;
            (timbre ? timbreGraph : pressureGraph).repaint ();
            return;
        }
}

//==============================================================================
void ZTAdvancedMPESettingsScreen::refreshPresetList ()
{
    // The menu is built from this copy and its result is looked up in the same copy, so a change
    // in the preset folder reaches the menu only after another call.
    presetNames = presets.listNames ();
}

juce::PopupMenu ZTAdvancedMPESettingsScreen::createPresetMenu () const
{
    juce::PopupMenu menu;
    // Item ids start at 1 because a result of 0 means that the menu was dismissed: presetNames[0]
    // gets id 1.
    for (int i = 0; i < presetNames.size (); ++i)
        menu.addItem (i + 1, presetNames[i]);
    if (!presetNames.isEmpty ())
        menu.addSeparator ();
    menu.addItem (saveItem, "Save as Preset...");
    menu.addItem (renameItem, "Rename Preset...");
    menu.addItem (deleteItem, "Delete Preset...");
    return menu;
}

void ZTAdvancedMPESettingsScreen::showPresetMenu ()
{
    // showMenuAsync returns at once, and the page may be gone by the time the user picks an item.
    juce::WeakReference<ZTAdvancedMPESettingsScreen> safeThis (this);
    createPresetMenu ().showMenuAsync (juce::PopupMenu::Options ().withTargetComponent (&presetsButton),
                                       [safeThis] (int result)
                                       {
                                           if (safeThis != nullptr)
                                               safeThis->handlePresetMenuResult (result);
                                       });
}

void ZTAdvancedMPESettingsScreen::handlePresetMenuResult (int result)
{
    // Undoes the offset of createPresetMenu: a result of 3 loads presetNames[2]. A dismissed menu
    // gives 0, which matches no branch, so nothing happens.
    if (result >= 1 && result <= presetNames.size ())
        loadPreset (presetNames[result - 1]);
    else if (result == saveItem)
        askForSaveName ();
    else if (result == renameItem)
        askForRename ();
    else if (result == deleteItem)
        askBeforeDeleting ();
}

void ZTAdvancedMPESettingsScreen::loadPreset (const juce::String& name)
{
    const auto values = presets.load (name);
    // When the preset yields no values, the settings, inputs, graphs and button text all stay as
    // they were.
    if (!values.has_value ())
        return;
    ZTMPECurvePresets::apply (*values, processor.getMpeCurveSettings ());
    setInputsFromRecord ();
    timbreGraph.repaint ();
    pressureGraph.repaint ();
    presetsButton.setButtonText (name);
}

void ZTAdvancedMPESettingsScreen::savePreset (const juce::String& name)
{
    const auto safeName = ZTMPECurvePresets::makeSafeName (name);
    // askForSaveName has already shown its message for an empty name; a direct caller with such a
    // name just gets no preset.
    if (safeName.isEmpty ())
        return;
    // The values come from the live settings, not from the inputs, so what is saved is what the
    // processor holds after its clamping.
    presets.save (safeName, ZTMPECurvePresets::valuesOf (processor.getMpeCurveSettings ()));
    refreshPresetList ();
    presetsButton.setButtonText (safeName);
}

void ZTAdvancedMPESettingsScreen::deletePreset (const juce::String& name)
{
    // A removal that reports failure leaves both the list and the button text alone.
    if (!presets.remove (name))
        return;
    refreshPresetList ();
    // Deleting a preset other than the one on the button keeps the button's text. Otherwise it
    // returns to "Default", the text it starts with.
    if (name == presetsButton.getButtonText ())
        presetsButton.setButtonText ("Default");
}

// Checks both names first, then either moves the file straight away or, when another file is in
// the way, leaves the move to the answer of a question. A cancelled entry (ok false) or an empty
// name ends it before any file is looked up.
void ZTAdvancedMPESettingsScreen::renamePreset (bool ok, const juce::String& oldName,
                                                const juce::String& newName)
{
    if (!ok)
        return;
    const auto safeName = acceptName (newName);
    if (safeName.isEmpty ())
        return;

    const auto oldFile = presets.fileFor (oldName);
    // The new name's last dot starts what is taken for its extension, as the file chooser
    // would take it; the button keeps the name as typed.
    // The new name's last dot starts what is taken for its extension and replaced, as the
    // file's own name would be; the button keeps the name as typed. The name is joined to the
    // folder here: the framework's own extension change reads a leading "~" as a home folder.
    const auto stem =
        safeName.containsChar ('.') ? safeName.upToLastOccurrenceOf (".", false, false) : safeName;
    const auto newFile = presets.fileFor (stem);
    // Both files must be known before the move is set up; an empty File for either name ends the
    // rename with a message.
    if (oldFile == juce::File () || newFile == juce::File ())
    {
        showMessage ("Failed to rename preset.");
        return;
    }

    juce::WeakReference<ZTAdvancedMPESettingsScreen> safeThis (this);
    // Holds copies of the files and the name, since it may run from the question's callback long
    // after renamePreset has returned. The flag decides whether a failed move shows a message: the
    // direct call asks for one, the call after a confirmed overwrite does not.
    const auto move = [safeThis, oldFile, newFile, safeName] (bool reportFailure)
    {
        if (safeThis == nullptr)
            return;
        // Checked when the move runs, because the old file may have gone while the question was
        // open. moveFileTo deletes an existing target first, so the consent to overwrite has to
        // come before this point.
        if (oldFile.existsAsFile () && oldFile.moveFileTo (newFile))
        {
            safeThis->refreshPresetList ();
            safeThis->presetsButton.setButtonText (safeName);
        }
        else if (reportFailure)
        {
            safeThis->showMessage ("Failed to rename preset.");
        }
    };

    // A target that is the old file itself needs no question. Renaming "Soft" to "Soft.v2" gives
    // the stem "Soft" and so the same file: the move goes ahead directly and only the button's
    // text changes.
    if (newFile.exists () && newFile != oldFile)
    {
        showModal (std::make_shared<ZTYesNoModal> (
            "A preset with that name already exists.\nDo you want to overwrite it?", "Yes", "No",
            [move] (bool yes)
            {
                if (yes)
                    move (false);
            }));
        return;
    }
    move (true);
}

juce::String ZTAdvancedMPESettingsScreen::acceptName (const juce::String& typed)
{
    const auto safeName = ZTMPECurvePresets::makeSafeName (typed);
    if (safeName.isEmpty ())
        showMessage (emptyNameMessage);
    return safeName;
}

void ZTAdvancedMPESettingsScreen::askForSaveName ()
{
    juce::WeakReference<ZTAdvancedMPESettingsScreen> safeThis (this);
    showModal (std::make_shared<ZTSimpleTextboxModal> ("Save MPE Preset:", "Preset name", juce::String (),
                                                       [safeThis] (bool ok, juce::String text)
                                                       {
                                                           if (!ok || safeThis == nullptr)
                                                               return;
                                                           // acceptName has already shown the message when it
                                                           // returns an empty name, so there is nothing left to
                                                           // report here.
                                                           const auto name = safeThis->acceptName (text);
                                                           if (name.isNotEmpty ())
                                                               safeThis->savePreset (name);
                                                       }));
}

void ZTAdvancedMPESettingsScreen::askForRename ()
{
    juce::WeakReference<ZTAdvancedMPESettingsScreen> safeThis (this);
    // Taken now and captured by value, so the rename applies to the preset shown when the question
    // was asked, even if the button's text changes before the answer.
    const auto oldName = presetsButton.getButtonText ();
    showModal (std::make_shared<ZTSimpleTextboxModal> ("Rename Preset:", "Preset name", oldName,
                                                       [safeThis, oldName] (bool ok, juce::String text)
                                                       {
                                                           // A cancelled question is passed on too;
                                                           // renamePreset returns at once when ok is false.
                                                           if (safeThis != nullptr)
                                                               safeThis->renamePreset (ok, oldName, text);
                                                       }));
}

void ZTAdvancedMPESettingsScreen::askBeforeDeleting ()
{
    juce::WeakReference<ZTAdvancedMPESettingsScreen> safeThis (this);
    // The name is fixed before the question appears, so a later change of the button's text cannot
    // redirect the deletion.
    const auto name = presetsButton.getButtonText ();
    showModal (std::make_shared<ZTYesNoModal> ("Are you sure you want to delete\n this preset?", "Yes", "No",
                                               [safeThis, name] (bool yes)
                                               {
                                                   if (!yes || safeThis == nullptr)
                                                       return;
                                                   safeThis->deletePreset (name);
                                                   // deletePreset refreshes the list only after a
                                                   // successful removal; this call brings it up to date
                                                   // after a failed one as well.
                                                   safeThis->refreshPresetList ();
                                               }));
}

// Without a dialog or its manager the question is not shown, so its callback does not run and the
// action behind it does not take place.
void ZTAdvancedMPESettingsScreen::showModal (std::shared_ptr<ZTModal> modal)
{
    if (dialog != nullptr && dialog->getManager () != nullptr)
        dialog->getManager ()->showModal (std::move (modal), questionWidth, questionHeight, true);
}

void ZTAdvancedMPESettingsScreen::showMessage (const juce::String& text)
{
    if (dialog != nullptr)
        dialog->showMessage (text);
}

//==============================================================================
void ZTAdvancedMPESettingsScreen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (ZTSettingsLook::pageColour));
}

void ZTAdvancedMPESettingsScreen::resized ()
{
    // Each removeFrom call cuts a strip off the area and leaves the rest for the calls below, so
    // the order of the calls is the layout.
    auto area = getLocalBounds ();
    title.setBounds (area.removeFromTop (25));
    presetsButton.setBounds (area.removeFromTop (35).reduced (2, 3));

    auto blocks = area.removeFromTop (120);
    // Puts the graph on the left, the curve input at the upper right and the two limits side by
    // side below it. A block 196 wide and 120 high keeps 196 - 120 - 4 = 72 beside the graph: the
    // curve gets 72 by 60, each limit 36 by 60, all before the inset of 2.
    const auto placeBlock = [] (juce::Rectangle<int> block, ZTGenericGraph& graph, ZTNumericInput& curve,
                                ZTNumericInput& minimum, ZTNumericInput& maximum)
    {
        graph.setBounds (block.removeFromLeft (120));
        block.removeFromLeft (4);
        curve.setBounds (block.removeFromTop (block.getHeight () / 2).reduced (2));
        minimum.setBounds (block.removeFromLeft (block.getWidth () / 2).reduced (2));
        maximum.setBounds (block.reduced (2));
    };
    // This call cuts the left half off blocks and the next one uses what remains, so the two
    // cannot change places. The trims of 4 on either side leave a gap of 8 between the halves.
    placeBlock (blocks.removeFromLeft (blocks.getWidth () / 2).withTrimmedRight (4), timbreGraph, timbreCurve,
                timbreMin, timbreMax);
    placeBlock (blocks.withTrimmedLeft (4), pressureGraph, pressureCurve, pressureMin, pressureMax);

    // Cut from the bottom, so that spare height falls between the curve blocks and the buttons.
    auto buttons = area.removeFromBottom (40).reduced (0, 4);
    saveButton.setBounds (buttons.removeFromLeft (buttons.getWidth () / 2).reduced (3, 0));
    resetButton.setBounds (buttons.reduced (3, 0));
}
