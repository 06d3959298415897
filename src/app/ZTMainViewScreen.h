#pragma once

#include "app/ZTMainViewBackground.h"
#include "database/ZTDatabase.h"
#include "dialogs/ZTLogoBox.h"
#include "dialogs/ZTNativeChooser.h"
#include "dialogs/ZTSampleLoadingModal.h"
#include "files/ZTFileManager.h"
#include "files/ZTRecentFiles.h"
#include "online/ZTOnlineManager.h"
#include "processor/ZTAudioProcessor.h"
#include "ui/ZTEngineMeters.h"
#include "ui/ZTFilenameBox.h"
#include "ui/ZTMidiKeyboardComponent.h"
#include "ui/ZTNumericInput.h"
#include "ui/ZTPerformanceView.h"
#include "ui/ZTWheels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <unordered_map>

class ZTInstrument;
class ZTEditorHost;
class ZTModal;
class ZTModalManager;
class ZTTuningState;

/**
    The instrument's main screen: the header (logo, BROWSE, the preset name box, VOLUME, the
    meter, TUNE, FILE...), the preset's own page and the keyboard with its wheels, over the
    preset's background. The window shows it as its first view.

    It is the hub of the window's listeners: it follows preset loads, the login, the recent files,
    the favourites and MIDI learn, and rebuilds the main menu whenever something the menu shows
    changes. Message thread only; tree changes made elsewhere are posted to it.
*/
class ZTMainViewScreen : public juce::Component,
                         public juce::Button::Listener,
                         public ZTAudioProcessor::Listener,
                         public ZTFileManager::Listener,
                         public ZTNumericInput::Listener,
                         public ZTOnlineManager::Listener,
                         public ZTRecentFiles::Listener,
                         public juce::ValueTree::Listener,
                         public ZTDatabase::Listener,
                         public ZTPerformanceViewTab::Host
{
public:
    static constexpr int narrowLayoutWidth = 812;
    static constexpr int headerHeight = 50;
    static constexpr int bottomRowMinimumHeight = 100;
    static constexpr juce::uint32 blackKeyColour = 0xFF555555;

    /** What a main-menu item does when chosen; the bookmark travels with files, unused here. */
    struct MenuAction
    {
        int kind = 0;
        int value = 0;
        juce::URL location;
        juce::MemoryBlock bookmark;
    };

    /** The menu's dialogs that live in other parts of the window. An item whose maker is empty
        is shown disabled; the maker returns the dialog shown at the given size. */
    struct DialogMaker
    {
        std::function<std::shared_ptr<ZTModal> ()> make;
        int width = 0, height = 0;
        explicit operator bool () const { return make != nullptr; }
    };
    struct LaterDialogs
    {
        DialogMaker preferences, instrumentSettings, login, myAccount;
    };

    ZTMainViewScreen (ZTAudioProcessor& processor, ZTInstrument& instrument, ZTEditorHost& editor,
                      ZTModalManager& modalManager);
    ~ZTMainViewScreen () override;

    /** Applies the loaded preset: its page, keyboard colours, background and the header's values. */
    void updateFromPreset ();
    /** Shows the sample-loading dialog over the other dialogs; `reset` starts it afresh. */
    void showSampleLoadingModal (bool reset);
    void sampleLibraryLoadingBegins (const juce::String& name) override;
    void rebuildMainMenu ();

    /** The context menu of one MIDI-learn target: a preset control (kind 0, its element), the
        global tuning (-1) or the global volume (-2), both on the preset's `groups` element. */
    void showMidiLearnMenu (int kind, juce::ValueTree target) override;
    /** Runs the action recorded under a main-menu item id; 0 and unknown ids do nothing. */
    void handleMainMenuResult (int itemId);
    /** Runs the chosen item of a MIDI-learn context menu built for `kind` and `target`. */
    void handleMidiLearnMenuResult (int itemId, int kind, const juce::ValueTree& target,
                                    const juce::Array<ZTAudioProcessor::MidiMappingLocation>& mappings);
    /** The context menu of one target as showMidiLearnMenu builds it, with its mappings. */
    juce::PopupMenu buildMidiLearnMenu (int kind, const juce::ValueTree& target,
                                        juce::Array<ZTAudioProcessor::MidiMappingLocation>& mappings) const;

    juce::PopupMenu& getMainMenu () noexcept { return mainMenu; }
    const MenuAction* findMenuAction (int itemId) const;
    void setLaterDialogs (LaterDialogs dialogs);
    /** The user setting that lists the accounts (e-mail addresses, separated by commas) that
        see the developer export items; read when the screen is built. */
    static constexpr const char* developerAccountsSetting = "developerAccounts";
    /** The accounts that see the developer export items. */
    void setDeveloperAccounts (const juce::StringArray& emails) { developerAccounts = emails; }
    bool isDeveloperAccount () const;
    /** True while its own drawing is left out of a screenshot. */
    bool isHidingBackground () const noexcept { return hideBackground; }

    ZTNumericInput& getVolumeInput () noexcept { return volumeInput; }
    ZTNumericInput& getTuneInput () noexcept { return tuneInput; }
    ZTFilenameBox& getPresetNameBox () noexcept { return presetNameBox; }
    ZTPerformanceView& getPerformanceView () noexcept { return performanceView; }
    ZTMidiKeyboardComponent& getKeyboard () noexcept { return keyboard; }
    ZTPitchBendSlider& getPitchBendWheel () noexcept { return pitchBendWheel; }
    ZTModWheelSlider& getModWheel () noexcept { return modWheel; }
    ZTVoiceCountOverlay& getVoiceCountOverlay () noexcept { return voiceCountOverlay; }
    juce::TextButton& getFileButton () noexcept { return fileButton; }
    juce::TextButton& getBrowseButton () noexcept { return browseButton; }
    ZTLogoBox& getLogoBox () noexcept { return logoBox; }
    const ZTMainViewBackground& getBackground () const noexcept { return background; }

    /** The screen drawn at twice its size, without its own background when `withoutBackground`. */
    juce::Image renderScreenshot (bool withoutBackground);

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized () override;

private:
    // juce::Button::Listener
    void buttonClicked (juce::Button*) override;
    // ZTAudioProcessor::Listener
    void presetUnloadedForLowMemory () override;
    void midiLearnStateChanged () override;
    // ZTFileManager::Listener
    void libraryDownloadFinished (const juce::String& name) override;
    void sampleLibraryLocationChanged (const juce::String& folder) override;
    void presetLoaded () override;
    // ZTNumericInput::Listener
    void valueChanged (ZTNumericInput*, double newValue) override;
    void rightClicked (ZTNumericInput*, const juce::MouseEvent&) override;
    // ZTOnlineManager::Listener
    void loggedIn () override;
    void loggedOut () override;
    // ZTRecentFiles::Listener
    void recentFilesChanged () override;
    // juce::ValueTree::Listener
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    // ZTDatabase::Listener
    void favoritesChanged () override;
    // ZTPerformanceViewTab::Host
    bool forcesBarebonesLayout () const override { return forceBarebonesLayout; }
    juce::Point<int> getPerformanceViewPosition () const override { return performanceViewPosition; }
    void setPerformanceViewPosition (juce::Point<int> position) override;
    void layOutPerformanceView () override
    {
        if (isConstructed)
            resized ();
    }

    void configureInputs ();
    void configureKeyboard ();
    void showMainMenu ();
    void showPresetListMenu ();
    void openPresetNeighbour (bool next);
    void reactToPropertyChange (juce::ValueTree tree, const juce::Identifier& property);
    void reactToChildChange ();
    void runOnMessageThread (std::function<void (ZTMainViewScreen&)> reaction,
                             bool afterOtherListeners = false);
    void updateKeyboardColours ();
    void updateBackgroundImage ();
    void showNameBoxButtons ();
    void listenToGroups ();

    // The main menu, its MIDI-learn entries and the actions behind them.
    void addMainMenuItem (juce::PopupMenu& menu, const juce::String& text, int kind, int value = 0,
                          const juce::URL& location = {}, const juce::MemoryBlock& bookmark = {},
                          const juce::String& shortcutText = {}, bool ticked = false, bool enabled = true);
    void addLaterDialogItem (juce::PopupMenu& menu, const juce::String& text, int kind, int value,
                             const DialogMaker& maker);
    juce::PopupMenu buildRecentFilesMenu ();
    juce::PopupMenu buildFavouritesMenu ();
    juce::PopupMenu buildMidiLearnSubmenu ();
    juce::PopupMenu buildDeveloperMenu ();
    juce::PopupMenu buildTuningMenu ();
    void addMidiLearnMenuEntry (juce::PopupMenu& menu, const juce::ValueTree& target, int index);
    void runMainMenuAction (const MenuAction& action);
    void runEditorAction (int value);
    void beginMidiLearnFromMenu (int value);
    void removeMidiMappingFromMenu (int value);
    void showLaterDialog (const DialogMaker& maker);
    void importInstrumentFile ();
    void showValidationReport ();
    LaterDialogs makeLaterDialogs ();
    void readDeveloperAccounts ();
    void askForA4Frequency ();
    void loadTuningFile (bool scale);
    void saveScreenshot (bool withoutBackground);
    void showTuningError (const juce::String& prefix, const std::function<void ()>& change);
    /** Asks the desktop's chooser for one file matching `pattern` (to save: proposed on the
        desktop, asking before one is replaced); `then` runs with it unless the user cancelled or
        the screen has gone meanwhile. */
    void chooseFile (const juce::String& title, const juce::String& pattern, bool forSaving,
                     std::function<void (const juce::File&)> then);
    juce::ValueTree getFirstTab () const;
    juce::ValueTree getGroupsTree () const;

    bool forceBarebonesLayout = false;
    // The performance view builds the loaded preset's page while the screen is being built, and
    // asks for a layout before the members declared after it exist.
    bool isConstructed = false;
    ZTAudioProcessor& processor;
    ZTInstrument& instrument;
    ZTTuningState& tuningState;
    ZTEditorHost& editor;
    ZTModalManager& modalManager;
    std::shared_ptr<ZTSampleLoadingModal> sampleLoadingModal; // kept for every load of the screen's life

    ZTLogoBox logoBox;
    ZTFilenameBox presetNameBox;
    juce::TextButton browseButton{"BROWSE"};
    ZTPerformanceView performanceView;
    ZTMidiKeyboardComponent keyboard;
    ZTPitchBendSlider pitchBendWheel;
    ZTModWheelSlider modWheel;
    juce::TextButton fileButton{"FILE..."};
    juce::PopupMenu mainMenu;
    ZTNumericInput volumeInput;
    ZTVolumeMeter volumeMeter;
    ZTNumericInput tuneInput;
    ZTVoiceCountOverlay voiceCountOverlay;

    std::unordered_map<int, MenuAction> menuActions;
    int nextItemId = 1;
    juce::Array<ZTAudioProcessor::MidiMappingLocation> midiMappings;
    juce::ValueTree uiTree, groupsTree;
    ZTMainViewBackground background;
    bool hideBackground = false;

    juce::Point<int> performanceViewPosition;
    LaterDialogs laterDialogs;
    ZTNativeChooser fileChooser;
    juce::StringArray developerAccounts;
    // Made here, so that threads posting tree changes only copy it.
    juce::Component::SafePointer<ZTMainViewScreen> selfReference{this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTMainViewScreen)
};
