#pragma once

#include "dialogs/ZTGenericGraph.h"
#include "dialogs/ZTMPECurvePresets.h"
#include "dialogs/ZTModal.h"
#include "ui/ZTLabel.h"
#include "ui/ZTNumericInput.h"
#include "ui/ZTTextButton.h"

class ZTAudioProcessor;
class ZTPerInstrumentUserSettingsModal;

/** The "MPE" page: the curves through which timbre (slide) and pressure reach the voices, with
    a graph of each, and named curve presets kept as files. Edits act on the running processor
    at once; "Save as User Default" and "Restore Factory Settings" write the settings file. */
class ZTAdvancedMPESettingsScreen : public juce::Component, public ZTNumericInput::Listener
{
public:
    enum MenuItem
    {
        saveItem = 1000,
        renameItem = 1001,
        deleteItem = 1002
    };

    ZTAdvancedMPESettingsScreen (ZTAudioProcessor& processor, ZTPerInstrumentUserSettingsModal* dialog);
    ~ZTAdvancedMPESettingsScreen () override;

    juce::File getPresetFolder () const { return presets.getFolder (); }
    void refreshPresetList ();
    const juce::StringArray& getPresetNames () const noexcept { return presetNames; }

    /** The presets menu: one item per preset (1..N), then save, rename and delete. */
    juce::PopupMenu createPresetMenu () const;
    void showPresetMenu ();
    void handlePresetMenuResult (int result);

    void loadPreset (const juce::String& name);
    void savePreset (const juce::String& name);
    void deletePreset (const juce::String& name);
    void renamePreset (bool ok, const juce::String& oldName, const juce::String& newName);

    ZTNumericInput& getInput (ZTMPECurveSettings::Field field);
    ZTGenericGraph& getTimbreGraph () noexcept { return timbreGraph; }
    ZTGenericGraph& getPressureGraph () noexcept { return pressureGraph; }
    juce::TextButton& getPresetsButton () noexcept { return presetsButton; }
    juce::TextButton& getSaveButton () noexcept { return saveButton; }
    juce::TextButton& getResetButton () noexcept { return resetButton; }

    void valueChanged (ZTNumericInput*, double value) override;
    void paint (juce::Graphics&) override;
    void resized () override;

private:
    void setInputsFromRecord ();
    void restoreFactorySettings ();
    void askForSaveName ();
    void askForRename ();
    void askBeforeDeleting ();
    /** The typed name as it will be stored; a message and an empty text when nothing is left. */
    juce::String acceptName (const juce::String& typed);
    void showModal (std::shared_ptr<ZTModal> modal);
    void showMessage (const juce::String& text);

    ZTAudioProcessor& processor;
    ZTPerInstrumentUserSettingsModal* dialog;
    ZTMPECurvePresets presets;
    juce::StringArray presetNames;

    ZTLabel title{"MPE Sensitivity Settings", "MPE Settings"};
    ZTNumericInput timbreCurve, pressureCurve, timbreMin, timbreMax, pressureMin, pressureMax;
    ZTGenericGraph timbreGraph, pressureGraph;
    ZTTextButton saveButton{"Save as User Default"}, resetButton{"Restore Factory Settings"};
    ZTTextButton presetsButton{"Default"};

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZTAdvancedMPESettingsScreen)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTAdvancedMPESettingsScreen)
};
