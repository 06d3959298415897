#pragma once

#include "dialogs/ZTNativeChooser.h"
#include "dialogs/ZTSettingsDialog.h"
#include "ui/ZTTextButton.h"

class ZTAudioProcessor;
class ZTPreferencesModal;

/** The "General" page: the library folder, the on-screen keyboard's computer-keyboard input,
    detailed logging and MIDI output. Each change is stored, saved and applied at once. */
class ZTGeneralPreferencesScreen : public juce::Component,
                                   public juce::Button::Listener,
                                   public juce::TextEditor::Listener
{
public:
    ZTGeneralPreferencesScreen (ZTAudioProcessor& processor, ZTSettingsTabPanel* panel, ZTModal* dialog);
    ~ZTGeneralPreferencesScreen () override;

    static constexpr const char* missingFolderMessage =
        "The directory you entered does not exist. Reverting to previous value.";

    /** Opens a folder in the desktop's file browser ("Open Log Folder"). */
    std::function<void (const juce::File&)> revealFolder;

    juce::TextEditor& getLocationEditor () noexcept { return locationEditor; }
    juce::TextButton& getSetButton () noexcept { return setButton; }
    juce::TextButton& getBrowseButton () noexcept { return browseButton; }
    juce::TextButton& getUseDefaultButton () noexcept { return useDefaultButton; }
    juce::ToggleButton& getKeyboardToggle () noexcept { return keyboardToggle; }
    juce::ToggleButton& getLoggingToggle () noexcept { return loggingToggle; }
    juce::TextButton& getOpenLogFolderButton () noexcept { return openLogFolderButton; }
    juce::ToggleButton& getMidiOutputToggle () noexcept { return midiOutputToggle; }
    /** True while the folder chooser of "Browse" is open. */
    bool isBrowsing () const noexcept { return folderChooser.isOpen (); }

    void buttonClicked (juce::Button*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void resized () override;

private:
    void refreshLocationState ();
    void applyTypedLocation ();
    void browseForLocation ();
    void useDefaultLocation ();
    void takeLocation (const juce::File& folder);
    juce::String readStoredLocation () const;

    ZTAudioProcessor& processor;
    ZTSettingsTabPanel* panel;
    ZTModal* dialog;
    ZTNativeChooser folderChooser; // "Browse"; closed with the page

    ZTLabel title{"General Preferences", "General Preferences"};
    ZTLabel locationLabel{"SampleLibraryLocationLabel", "Instruments Location "};
    juce::TextEditor locationEditor;
    ZTTextButton setButton{"Set"}, browseButton{"Browse"}, useDefaultButton{"Use Default"};
    ZTLabel keyboardLabel{"RespondsToComputerKeyboardInputLabel", "Onscreen keyboard:"};
    juce::ToggleButton keyboardToggle{"Enable input from computer keyboard"};
    ZTLabel loggingLabel{"Detailed Logging:", "Detailed Logging:"};
    juce::ToggleButton loggingToggle{"Enabled"};
    ZTTextButton openLogFolderButton{"Open Log Folder"};
    ZTLabel midiOutputLabel{"midiOutputInputLabel", "MIDI Output"};
    juce::ToggleButton midiOutputToggle{"Enabled"};

    juce::String storedLocation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTGeneralPreferencesScreen)
};

/** The "Engine" page: maximum voices, the engine's mode and buffer sizes and the idle-effects
    switch. Its values reach the engine together, once, when the page goes away (another tab, or
    the dialog closing), and only when something was changed: applying the engine's values
    rebuilds every sample buffer and so cuts the notes that sound, which should happen once, not
    at each step of a slider's drag, and not at all when only the effects switch was touched. */
class ZTEnginePreferencesScreen : public juce::Component,
                                  public juce::Button::Listener,
                                  public juce::Slider::Listener
{
public:
    explicit ZTEnginePreferencesScreen (ZTAudioProcessor& processor);
    ~ZTEnginePreferencesScreen () override;

    juce::Slider& getMaxVoicesSlider () noexcept { return maxVoicesSlider; }
    juce::ToggleButton& getAutoToggle () noexcept { return autoToggle; }
    juce::ToggleButton& getRamToggle () noexcept { return ramToggle; }
    juce::ToggleButton& getDiskStreamingToggle () noexcept { return diskToggle; }
    juce::Slider& getPreloadSlider () noexcept { return preloadSlider; }
    juce::Slider& getReadSlider () noexcept { return readSlider; }
    juce::ToggleButton& getEffectsToggle () noexcept { return effectsToggle; }
    juce::TextEditor& getMemoryUsageText () noexcept { return memoryUsageText; }
    bool hasPendingChanges () const noexcept { return engineValuesChanged || effectsChanged; }

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void resized () override;

private:
    void updateEnabledStates ();
    void applyChanges ();

    ZTAudioProcessor& processor;
    bool engineValuesChanged = false, effectsChanged = false;

    ZTLabel title{"Engine Preferences", "Engine Preferences"};
    ZTLabel maxVoicesLabel{"maxVoicesLabel", "Maximum Voices:"};
    juce::Slider maxVoicesSlider;
    ZTLabel modeLabel{"Sampling Engine Mode:", "Sampling Engine Mode:"};
    juce::ToggleButton autoToggle{"Auto"}, ramToggle{"RAM"}, diskToggle{"Disk Streaming"};
    ZTLabel preloadLabel{"Preload Buffer Size:", "Preload Buffer Size:"};
    juce::Slider preloadSlider;
    ZTLabel readLabel{"Read Buffer Size:", "Read Buffer Size:"};
    juce::Slider readSlider;
    ZTLabel memoryUsageLabel{"Current RAM Usage:", "Current RAM Usage:"};
    juce::TextEditor memoryUsageText;
    ZTLabel effectsLabel{"disableEffectsWhenNotInUseLabel", "Effects:"};
    juce::ToggleButton effectsToggle{"Disable when not in use"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTEnginePreferencesScreen)
};

/** The tabs of the preferences dialog: "General" and "Engine". */
class ZTPreferencesPanel : public ZTSettingsTabPanel
{
public:
    ZTPreferencesPanel (ZTAudioProcessor& processor, ZTPreferencesModal* dialog);
    ~ZTPreferencesPanel () override;

protected:
    std::unique_ptr<juce::Component> createComponentForPage (const juce::String& name) override;

private:
    ZTAudioProcessor& processor;
    ZTPreferencesModal* dialog;
};

/** The program-wide preferences, shown from the main menu's "Preferences..." at 650 x 260. */
class ZTPreferencesModal : public ZTSettingsModal
{
public:
    static constexpr int defaultWidth = 650;
    static constexpr int defaultHeight = 260;

    explicit ZTPreferencesModal (ZTAudioProcessor& processor);
    ~ZTPreferencesModal () override;

    ZTPreferencesPanel& getPreferencesPanel () const
    {
        return *static_cast<ZTPreferencesPanel*> (getPanel ());
    }

private:
    ZTAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTPreferencesModal)
};
