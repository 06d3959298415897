/*
 * Builds the pages of the preferences dialog and carries values between their controls and the
 * processor's settings. The modal makes the panel, and the panel makes a page by its tab name.
 * Both pages fill their controls without notification, because their listeners are attached by
 * then. The General page writes a toggle on its click, while a typed library path waits for Set or
 * Return. The Engine page only raises flags as its controls change, and its destructor writes the
 * values. Destruction is therefore part of the data path: the modal drops the panel, the panel
 * drops the page, and the page applies what is pending.
 */
#include "ZTPreferencesModal.h"

#include "dialogs/ZTModalManager.h"
#include "files/ZTLibraryLocation.h"
#include "files/ZTSystemFileBrowser.h"
#include "foundation/ZTFolders.h"
#include "foundation/ZTLog.h"
#include "processor/ZTAudioProcessor.h"

namespace
{
// Both pages stack rows of these heights from the top. The General page needs 25 + 4 * 30 = 145
// pixels, the Engine page 25 + 6 * 30 = 205.
constexpr int titleRowHeight = 25;
constexpr int rowHeight = 30;

// The page does not take ownership, so the toggle must be a member of the page. The listener is
// attached here, which is why later code must set the initial state with dontSendNotification.
void addToggle (juce::Component& page, juce::ToggleButton& toggle, juce::Button::Listener* listener)
{
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    toggle.setColour (juce::ToggleButton::tickColourId, juce::Colours::white);
    toggle.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::grey);
    toggle.addListener (listener);
    page.addAndMakeVisible (toggle);
}

void addLabel (juce::Component& page, ZTLabel& label)
{
    ZTSettingsLook::styleLabel (label);
    page.addAndMakeVisible (label);
}

void addTitle (juce::Component& page, ZTLabel& title)
{
    ZTSettingsLook::styleTitle (title);
    page.addAndMakeVisible (title);
}
} // namespace

//==============================================================================
ZTGeneralPreferencesScreen::ZTGeneralPreferencesScreen (ZTAudioProcessor& p, ZTSettingsTabPanel* owner,
                                                        ZTModal* d)
    : processor (p), panel (owner), dialog (d)
{
    addTitle (*this, title);
    addLabel (*this, locationLabel);
    locationEditor.setJustification (juce::Justification::centredLeft);
    locationEditor.addListener (this);
    addAndMakeVisible (locationEditor);
    for (auto* button : {&setButton, &browseButton, &useDefaultButton})
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }
    addLabel (*this, keyboardLabel);
    addToggle (*this, keyboardToggle, this);
    addLabel (*this, loggingLabel);
    addToggle (*this, loggingToggle, this);
    openLogFolderButton.addListener (this);
    addAndMakeVisible (openLogFolderButton);
    addLabel (*this, midiOutputLabel);
    addToggle (*this, midiOutputToggle, this);

    // This default can be replaced from outside, even by an empty function, so buttonClicked tests
    // it before calling.
    revealFolder = [] (const juce::File& folder) { ZTSystemFileBrowser::reveal (folder); };

    auto& settings = processor.getProgramSettings ();
    // The listeners are already attached. A notification here would come back as a change by the
    // user and write the values just read.
    locationEditor.setText (readStoredLocation (), juce::dontSendNotification);
    keyboardToggle.setToggleState (settings.getOnscreenKeyboardShouldRespondToComputerKeyboard (),
                                   juce::dontSendNotification);
    loggingToggle.setToggleState (settings.isDetailedLoggingEnabled (), juce::dontSendNotification);
    midiOutputToggle.setToggleState (settings.isMidiOutputEnabled (), juce::dontSendNotification);
    // addAndMakeVisible left Set visible. The editor now holds the stored text, so this call hides
    // the button and fills storedLocation.
    refreshLocationState ();
}

ZTGeneralPreferencesScreen::~ZTGeneralPreferencesScreen ()
{
    locationEditor.removeListener (this);
}

// The presence of the key decides, not its value: a key stored with an empty path gives that empty
// path. Without the key, or without user settings, the folder comes from the file manager.
juce::String ZTGeneralPreferencesScreen::readStoredLocation () const
{
    const auto stored = ZTLibraryLocation::readStoredDirectory (processor.getSettingsFiles ());
    if (auto* user = processor.getUserSettings ();
        user != nullptr && user->containsKey (ZTLibraryLocation::directoryKey))
        return stored;
    return processor.getFileManager ().getSampleLibraryFolder ();
}

// Set is shown only while the editor differs from the stored location. Typing one character after
// the stored path brings it up, and deleting that character hides it again.
void ZTGeneralPreferencesScreen::refreshLocationState ()
{
    // Kept in a member because applyTypedLocation puts this text back when it refuses a folder.
    storedLocation = readStoredLocation ();
    const bool showSet = locationEditor.getText () != storedLocation;
    // Set takes its width from the editor's row, so a change of visibility needs a new layout.
    // Other keystrokes skip it.
    if (showSet != setButton.isVisible ())
    {
        setButton.setVisible (showSet);
        resized ();
    }
}

// Both Set and the Return key end here. The expanded path serves only to test that the folder
// exists.
void ZTGeneralPreferencesScreen::applyTypedLocation ()
{
    const auto typed = locationEditor.getText ();
    const auto expanded = ZTLibraryLocation::expandProfileToken (typed);
    if (expanded.isNotEmpty () && juce::File (expanded).isDirectory ())
    {
        // Stored as typed, so that a "%USERPROFILE%" in it keeps following the profile.
        processor.getFileManager ().setSampleLibraryLocation (typed, {});
    }
    else
    {
        // Without a dialog or its manager the message is left out, but the text is still reverted.
        if (dialog != nullptr && dialog->getManager () != nullptr)
            dialog->getManager ()->showMessage (missingFolderMessage);
        locationEditor.setText (storedLocation, juce::dontSendNotification);
    }
    // The revert above sends no notification, so textEditorTextChanged does not run and Set has to
    // be updated here. After a successful store this reads the new value back.
    refreshLocationState ();
}

// Shared end of Browse and Use Default. The location must be stored before refreshLocationState
// compares the editor with it, or Set would appear for a folder already taken.
void ZTGeneralPreferencesScreen::takeLocation (const juce::File& folder)
{
    processor.getFileManager ().setSampleLibraryLocation (folder.getFullPathName (),
                                                          juce::URL (folder).toString (false));
    locationEditor.setText (folder.getFullPathName (), juce::dontSendNotification);
    refreshLocationState ();
}

void ZTGeneralPreferencesScreen::browseForLocation ()
{
    ZTNativeChooser::Request request;
    request.title = "Select your sample library location...";
    request.kind = ZTNativeChooser::Kind::openFolder;
    request.parent = this;
    // The callback uses this page, so the chooser must not outlive it; folderChooser is a member
    // for that reason.
    folderChooser.show (request,
                        [this] (const juce::File& chosen)
                        {
                            // An empty File is ignored, which leaves the stored location and the
                            // editor as they were.
                            if (chosen != juce::File () && chosen.getFullPathName ().isNotEmpty ())
                                takeLocation (chosen);
                        });
}

void ZTGeneralPreferencesScreen::useDefaultLocation ()
{
    // The default is stored as an explicit path, just like a folder picked with Browse.
    takeLocation (getAppDataFolder ().getChildFile ("Sample Libraries"));
}

// JUCE flips a toggle before it calls the listeners, so getToggleState already gives the new value
// to store.
void ZTGeneralPreferencesScreen::buttonClicked (juce::Button* button)
{
    auto& settings = processor.getProgramSettings ();
    if (button == &setButton)
        applyTypedLocation ();
    else if (button == &browseButton)
        browseForLocation ();
    else if (button == &useDefaultButton)
        useDefaultLocation ();
    else if (button == &keyboardToggle)
        settings.setOnscreenKeyboardShouldRespondToComputerKeyboard (keyboardToggle.getToggleState ());
    else if (button == &loggingToggle)
        settings.setDetailedLoggingEnabled (loggingToggle.getToggleState ());
    else if (button == &midiOutputToggle)
        settings.setMidiOutputEnabled (midiOutputToggle.getToggleState ());
    else if (button == &openLogFolderButton && revealFolder != nullptr)
        revealFolder (ZTLog::getInstance ()->getLogFolder ());
}

void ZTGeneralPreferencesScreen::textEditorTextChanged (juce::TextEditor&)
{
    refreshLocationState ();
}

// Return works even while Set is hidden; unchanged text is then checked and stored once more.
void ZTGeneralPreferencesScreen::textEditorReturnKeyPressed (juce::TextEditor&)
{
    applyTypedLocation ();
}

void ZTGeneralPreferencesScreen::resized ()
{
    constexpr int labelWidth = 150;
    auto area = getLocalBounds ();
    title.setBounds (area.removeFromTop (titleRowHeight));

    auto row = area.removeFromTop (rowHeight);
    locationLabel.setBounds (row.removeFromLeft (labelWidth));
    // The fixed widths go first and the editor gets what is left. In a row 500 wide it has 500 -
    // 150 - 160 = 190 pixels before its inset, or 150 while Set is shown.
    useDefaultButton.setBounds (row.removeFromRight (80).reduced (1, 3));
    browseButton.setBounds (row.removeFromRight (80).reduced (1, 3));
    if (setButton.isVisible ())
        setButton.setBounds (row.removeFromRight (40).reduced (1, 3));
    locationEditor.setBounds (row.reduced (2, 3));

    row = area.removeFromTop (rowHeight);
    keyboardLabel.setBounds (row.removeFromLeft (labelWidth));
    keyboardToggle.setBounds (row);

    row = area.removeFromTop (rowHeight);
    loggingLabel.setBounds (row.removeFromLeft (labelWidth));
    loggingToggle.setBounds (row.removeFromLeft (80));
    openLogFolderButton.setBounds (row.removeFromLeft (120).reduced (1, 3));

    row = area.removeFromTop (rowHeight);
    midiOutputLabel.setBounds (row.removeFromLeft (labelWidth));
    midiOutputToggle.setBounds (row);
}

//==============================================================================
namespace
{
// The range has to be set before the constructor calls setValue, since a slider clips its value to
// the range it has at that moment.
void setUpSlider (juce::Component& page, juce::Slider& slider, double minimum, double maximum, double step,
                  juce::Slider::Listener* listener)
{
    ZTSettingsLook::styleHorizontalSlider (slider);
    slider.setRange (minimum, maximum, step);
    slider.setNumDecimalPlacesToDisplay (0);
    slider.addListener (listener);
    page.addAndMakeVisible (slider);
}
} // namespace

ZTEnginePreferencesScreen::ZTEnginePreferencesScreen (ZTAudioProcessor& p) : processor (p)
{
    addTitle (*this, title);
    addLabel (*this, maxVoicesLabel);
    setUpSlider (*this, maxVoicesSlider, 1, 500, 1, this);
    addLabel (*this, modeLabel);
    for (auto* toggle : {&autoToggle, &ramToggle, &diskToggle})
        addToggle (*this, *toggle, this);
    // RAM and Disk Streaming share a group, so switching one on switches the other off. Auto stays
    // outside it, which lets the manual choice persist while Auto is on.
    ramToggle.setRadioGroupId (1001);
    diskToggle.setRadioGroupId (1001);
    addLabel (*this, preloadLabel);
    setUpSlider (*this, preloadSlider, 4096, 262144, 1024, this);
    addLabel (*this, readLabel);
    setUpSlider (*this, readSlider, 4096, 262144, 1024, this);
    addLabel (*this, memoryUsageLabel);
    memoryUsageText.setReadOnly (true);
    memoryUsageText.setCaretVisible (false);
    addAndMakeVisible (memoryUsageText);
    addLabel (*this, effectsLabel);
    addToggle (*this, effectsToggle, this);

    const auto& engine = processor.getEngineSettings ();
    maxVoicesSlider.setValue (processor.getProgramSettings ().getMaxVoices (), juce::dontSendNotification);
    autoToggle.setToggleState (engine.isAutoMode (), juce::dontSendNotification);
    ramToggle.setToggleState (engine.getEngineMode () == ZTProgramSettings::engineModeInMemory,
                              juce::dontSendNotification);
    diskToggle.setToggleState (engine.getEngineMode () == ZTProgramSettings::engineModeDiskStreaming,
                               juce::dontSendNotification);
    // A slider snaps to its steps, counted from the minimum. A stored 5000 lies 904 above 4096,
    // nearest to one step of 1024, and shows as 5120; that is also what applyChanges would then
    // write.
    preloadSlider.setValue (engine.getPreloadBufferSize (), juce::dontSendNotification);
    readSlider.setValue (engine.getReadBufferSize (), juce::dontSendNotification);
    effectsToggle.setToggleState (processor.getProgramSettings ().getDisableEffectsWhenNotInUse (),
                                  juce::dontSendNotification);
    // The estimate is read once, when the page is built, and does not follow later changes on it.
    memoryUsageText.setText (juce::String (processor.getEstimatedMemoryUsage (), 2) + " MB", false);
    // Reads the Auto and Disk Streaming toggles, so it has to come after they are filled.
    updateEnabledStates ();
}

ZTEnginePreferencesScreen::~ZTEnginePreferencesScreen ()
{
    // The controls are members and still exist in the destructor's body, so their values can be
    // read here.
    applyChanges ();
}

// Disabled controls are read too: with Auto on, the chosen mode and both buffer sizes are still
// passed along.
void ZTEnginePreferencesScreen::applyChanges ()
{
    auto& settings = processor.getProgramSettings ();
    // The read size goes before the preload size, the reverse of their order on the page. Both are
    // ints, so a swap would compile without complaint.
    if (engineValuesChanged)
        settings.setEngineSettings ((int)maxVoicesSlider.getValue (), autoToggle.getToggleState (),
                                    ramToggle.getToggleState () ? ZTProgramSettings::engineModeInMemory
                                                                : ZTProgramSettings::engineModeDiskStreaming,
                                    (int)readSlider.getValue (), (int)preloadSlider.getValue ());
    // Runs for either kind of change, and after setEngineSettings, so that the saving it does
    // follows the new engine values.
    if (engineValuesChanged || effectsChanged)
        settings.setDisableEffectsWhenNotInUse (effectsToggle.getToggleState ()); // stores, saves, applies
    // With the flags cleared, a second call does nothing and hasPendingChanges returns false.
    engineValuesChanged = effectsChanged = false;
}

// With Auto on, the mode toggles and both sliders are disabled. With Auto off, the toggles are
// enabled, and the sliders only if Disk Streaming is chosen.
void ZTEnginePreferencesScreen::updateEnabledStates ()
{
    const bool manual = !autoToggle.getToggleState ();
    ramToggle.setEnabled (manual);
    diskToggle.setEnabled (manual);
    preloadSlider.setEnabled (manual && diskToggle.getToggleState ());
    readSlider.setEnabled (manual && diskToggle.getToggleState ());
}

void ZTEnginePreferencesScreen::buttonClicked (juce::Button* button)
{
    // Kept apart from the engine flag, so that this switch alone never leads to setEngineSettings.
    if (button == &effectsToggle)
    {
        effectsChanged = true;
        return;
    }
    // Marks a touch, not a difference: switching Auto off and on again still has the engine values
    // applied.
    engineValuesChanged = true;
    updateEnabledStates ();
}

void ZTEnginePreferencesScreen::sliderValueChanged (juce::Slider*)
{
    engineValuesChanged = true;
}

void ZTEnginePreferencesScreen::resized ()
{
    constexpr int labelWidth = 200;
    auto area = getLocalBounds ();
    title.setBounds (area.removeFromTop (titleRowHeight));

    // Captures area by reference, so each call uses up one row and the order of the calls is the
    // order on screen. The first row starts at y = 25, the next at 55.
    const auto labelledRow = [&area] (ZTLabel& label)
    {
        auto row = area.removeFromTop (rowHeight);
        label.setBounds (row.removeFromLeft (labelWidth));
        return row;
    };

    maxVoicesSlider.setBounds (labelledRow (maxVoicesLabel));
    auto row = labelledRow (modeLabel);
    autoToggle.setBounds (row.removeFromLeft (70));
    ramToggle.setBounds (row.removeFromLeft (70));
    diskToggle.setBounds (row.removeFromLeft (140));
    preloadSlider.setBounds (labelledRow (preloadLabel));
    readSlider.setBounds (labelledRow (readLabel));
    effectsToggle.setBounds (labelledRow (effectsLabel));
    // The estimate sits in the space the five rows leave free.
    memoryUsageText.setBounds (labelledRow (memoryUsageLabel).removeFromLeft (120).reduced (2, 4));
}

//==============================================================================
ZTPreferencesPanel::ZTPreferencesPanel (ZTAudioProcessor& p, ZTPreferencesModal* d)
    : ZTSettingsTabPanel (Geometry{0, 0, 72}), processor (p), dialog (d)
{
    // The name is also the key that createComponentForPage compares, so a renamed tab must be
    // changed in both places.
    addSettingsPage ("General", *ZTSettingsIcons::createDrawable (ZTSettingsIcons::Icon::clipboard));
    addSettingsPage ("Engine", *ZTSettingsIcons::createDrawable (ZTSettingsIcons::Icon::cogWheels));
}

ZTPreferencesPanel::~ZTPreferencesPanel ()
{
    // The page holds a raw pointer to this panel, and an Engine page applies its changes as it
    // goes. Both need the panel still whole.
    destroyCurrentPage ();
}

std::unique_ptr<juce::Component> ZTPreferencesPanel::createComponentForPage (const juce::String& name)
{
    if (name == "General")
        return std::make_unique<ZTGeneralPreferencesScreen> (processor, this, dialog);
    if (name == "Engine")
        return std::make_unique<ZTEnginePreferencesScreen> (processor);
    // A name that matches no page gives no component.
    return nullptr;
}

//==============================================================================
ZTPreferencesModal::ZTPreferencesModal (ZTAudioProcessor& p) : processor (p)
{
    setPanel (std::make_unique<ZTPreferencesPanel> (processor, this));
}

ZTPreferencesModal::~ZTPreferencesModal ()
{
    // The panel and its General page keep raw pointers to this modal, so they are destroyed before
    // any part of it.
    destroyPanel ();
}
