// The main screen's main menu, its MIDI-learn menus and its keyboard shortcuts.
#include "app/ZTMainViewScreen.h"

#include "dialogs/ZTEditorHost.h"
#include "dialogs/ZTInformationDialogs.h"
#include "dialogs/ZTLoginModal.h"
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTMyAccountModal.h"
#include "dialogs/ZTPerInstrumentUserSettingsModal.h"
#include "dialogs/ZTPreferencesModal.h"
#include "dialogs/ZTSimpleTextboxModal.h"
#include "engine/TuningError.h"
#include "engine/ZTTuningState.h"
#include "files/ZTAtomicFileWriter.h"
#include "foundation/ZTLog.h"
#include "model/ZTInstrument.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <algorithm>

namespace
{
// What a main menu row does when chosen. A builder stores the kind in menuActions and
// runMainMenuAction switches on it, so a new kind needs both a row and a case; without a case it
// falls to the default and does nothing. These numbers are not menu item ids, which nextItemId
// hands out afresh on each rebuild.
enum ActionKind
{
    openLocation = 1,
    // A second level of choice: the row's value is one of EditorActionValue and runEditorAction
    // decides on it.
    editorAction = 2,
    // The row's value is either a child index in the first tab or one of the two global targets of
    // ZTMidiLearn.
    beginMidiLearn = 4,
    cancelMidiLearn = 5,
    // The row's value is an index into midiMappings, so it holds only until the next rebuild of
    // the menu.
    removeMidiMapping = 6,
    presetEditor = 8,
    instrumentSettings = 9,
    importInstrument = 11,
    about = 17,
    showSamplesFolder = 19,
    selectByScaleTuning = 20,
    revertTuning = 21,
    remapA4 = 22,
    loadKeyboardMapping = 23,
    loadScale = 24,
    browsePresets = 26,
    boundingBoxes = 27,
    myAccount = 28,
    screenshot = 29,
    screenshotWithoutBackground = 30,
    saveSfz = 31,
    showPresetXml = 32,
    saveBundle = 33,
    mtsClient = 34,
    validatePreset = 35,
    openBundleFolder = 37,
    voiceCount = 38
};

// Values for rows of kind editorAction. They mean nothing with other kinds, where the value is an
// index, a global target or 0.
enum EditorActionValue
{
    loadPreset = -3,
    savePreset = -4,
    reloadPreset = -5,
    randomNotes = -6,
    preferences = -9,
    login = -10,
    logout = -12,
    clearRecent = -14,
    logConsole = -15
};

const juce::Identifier groupsType ("groups"), uiType ("ui"), tabType ("tab");
const juce::Identifier labelProperty ("label"), parameterNameProperty ("parameterName");

/** The knobs the "MIDI Learn" submenu lists. Narrower than the preset's control elements
    (foundation's isControlElement, which also counts buttons, images, labels, menus and pads,
    and numbers the host parameters): the menu offers only what turns, and numbers it by its
    position among all the tab's children. */
bool isMidiLearnMenuKnob (const juce::ValueTree& element)
{
    // Both spellings of the labelled knob are accepted, so a preset that uses either one gets its
    // knobs listed.
    const auto type = element.getType ().toString ();
    return type == "labeled-knob" || type == "labeledKnob" || type == "control";
}

// One shape for favourite libraries and favourite presets, so that both can be sorted into a
// single list.
struct FavouriteEntry
{
    juce::String name;
    juce::URL location;
    // Filled for libraries only; presets are added with an empty block.
    juce::MemoryBlock bookmark;
    bool isPreset = false;
};

// The scheme is tested first because only a file URL can be turned into a local file. A location
// on the web therefore counts as not existing here.
bool existsLocally (const juce::URL& location)
{
    return location.isLocalFile () && location.getLocalFile ().exists ();
}
} // namespace

//==============================================================================
ZTMainViewScreen::LaterDialogs ZTMainViewScreen::makeLaterDialogs ()
{
    // Each entry pairs a factory with the size the dialog is shown at. The factories run at each
    // opening, so every opening gets a fresh dialog. They capture this directly and must not be
    // called after the screen is gone.
    LaterDialogs dialogs;
    dialogs.preferences = {[this] { return std::make_shared<ZTPreferencesModal> (processor); },
                           ZTPreferencesModal::defaultWidth, ZTPreferencesModal::defaultHeight};
    dialogs.instrumentSettings = {
        [this] { return std::make_shared<ZTPerInstrumentUserSettingsModal> (processor); },
        ZTPerInstrumentUserSettingsModal::defaultWidth, ZTPerInstrumentUserSettingsModal::defaultHeight};
    // The height of 180 is the usual one; runEditorAction lowers it when the modal area is smaller
    // than that.
    dialogs.login = {
        [this] { return std::make_shared<ZTLoginModal> (processor, processor.getOnlineManager (), false); },
        ZTLoginModal::width, 180};
    dialogs.myAccount = {[this]
                         { return std::make_shared<ZTMyAccountModal> (processor.getOnlineManager ()); },
                         ZTMyAccountModal::width, ZTMyAccountModal::height};
    return dialogs;
}

// Replaces the whole set of dialog factories. The rebuild is needed because a row's enabled state
// is taken from its factory when the row is made: an empty factory leaves the row greyed out.
void ZTMainViewScreen::setLaterDialogs (LaterDialogs dialogs)
{
    laterDialogs = std::move (dialogs);
    rebuildMainMenu ();
}

// Reads the list of accounts that get the extra save commands. It does not rebuild the menu, so a
// changed list reaches the "Developer Tools" rows at the next rebuild, while the keyboard shortcut
// asks isDeveloperAccount at each press.
void ZTMainViewScreen::readDeveloperAccounts ()
{
    // Emptied before the settings are looked up, so a repeated call replaces the list instead of
    // adding to it, and missing settings leave no accounts.
    developerAccounts.clear ();
    // Commas and semicolons both separate entries, with no quoting. For example "one, two;;"
    // splits into "one", " two" and two empty strings, and the two steps below reduce that to
    // "one" and "two".
    if (auto* settings = processor.getUserSettings ())
        developerAccounts.addTokens (settings->getValue (developerAccountsSetting), ",;", {});
    developerAccounts.trim ();
    developerAccounts.removeEmptyStrings ();
}

// Needs a login as well as a listed address, so an empty list makes this false for everyone.
bool ZTMainViewScreen::isDeveloperAccount () const
{
    auto& online = processor.getOnlineManager ();
    // The false asks for a case-sensitive comparison: the address has to be listed exactly as the
    // online manager reports it.
    return online.isLoggedIn () && developerAccounts.contains (online.getLoginEmail (), false);
}

// Gives null for an id that no row carries. The pointer leads into menuActions and dies with the
// next rebuildMainMenu, so a caller that may trigger a rebuild has to copy the action first.
const ZTMainViewScreen::MenuAction* ZTMainViewScreen::findMenuAction (int itemId) const
{
    const auto found = menuActions.find (itemId);
    return found == menuActions.end () ? nullptr : &found->second;
}

// Adds a row and records its action under the same id. Submenus draw from the same counter, which
// keeps ids unique across the whole menu tree, so one lookup is enough whichever submenu the row
// was in.
void ZTMainViewScreen::addMainMenuItem (juce::PopupMenu& menu, const juce::String& text, int kind, int value,
                                        const juce::URL& location, const juce::MemoryBlock& bookmark,
                                        const juce::String& shortcutText, bool ticked, bool enabled)
{
    juce::PopupMenu::Item item (text);
    item.itemID = nextItemId;
    item.isTicked = ticked;
    item.isEnabled = enabled;
    item.shortcutKeyDescription = shortcutText;
    menu.addItem (std::move (item));
    // The counter moves on only here, after the item above has taken the same number; advancing it
    // earlier would tie the row to the wrong action.
    menuActions[nextItemId++] = {kind, value, location, bookmark};
}

// Adds a row that is enabled only if its dialog can be made. The test happens once, while the menu
// is built, which is why setLaterDialogs rebuilds.
void ZTMainViewScreen::addLaterDialogItem (juce::PopupMenu& menu, const juce::String& text, int kind,
                                           int value, const DialogMaker& maker)
{
    addMainMenuItem (menu, text, kind, value, {}, {}, {}, false, (bool)maker);
}

//==============================================================================
void ZTMainViewScreen::rebuildMainMenu ()
{
    // The menu, the action table and the counter are reset together. Ids start over on each
    // rebuild, so an entry left from the previous menu could otherwise answer for a different row.
    mainMenu.clear ();
    menuActions.clear ();
    // Only sets room aside; a longer menu still works and the table grows.
    menuActions.reserve (101);
    // Ids begin at 1 because a popup menu reports 0 when it is dismissed without a choice.
    nextItemId = 1;

    // These submenus are filled before the first top-level row and so take the lowest ids. With
    // two recent files, those get 1 and 2 and "Clear Menu" gets 3. addSubMenu takes the submenu by
    // value, so each has to be complete before it is added.
    auto recent = buildRecentFilesMenu ();
    auto favourites = buildFavouritesMenu ();
    auto midiLearn = buildMidiLearnSubmenu ();
    auto developer = buildDeveloperMenu ();

    addMainMenuItem (mainMenu, "Load...", editorAction, loadPreset);
    addMainMenuItem (mainMenu, "Open .ztbundle Folder...", openBundleFolder);
    mainMenu.addSubMenu ("Load Recent", recent);
    mainMenu.addSubMenu ("Favorites", favourites);
    addMainMenuItem (mainMenu, "Reload", editorAction, reloadPreset, {}, {}, "F5");
    addMainMenuItem (mainMenu, "Browse Presets...", browsePresets);
    addMainMenuItem (mainMenu, "Show Samples Folder...", showSamplesFolder);
    mainMenu.addSeparator ();
    // Decided while building, so the rows follow a login or logout only after the next rebuild.
    if (processor.getOnlineManager ().isLoggedIn ())
    {
        addLaterDialogItem (mainMenu, "My Account...", myAccount, 0, laterDialogs.myAccount);
        addMainMenuItem (mainMenu, "Logout...", editorAction, logout);
    }
    else
    {
        // Goes through editorAction rather than a kind of its own, because runEditorAction adapts
        // the dialog's height before showing it.
        addLaterDialogItem (mainMenu, "Login...", editorAction, login, laterDialogs.login);
    }
    mainMenu.addSeparator ();
    mainMenu.addSubMenu ("MIDI Learn", midiLearn);
    addLaterDialogItem (mainMenu, "MIDI Input Settings...", instrumentSettings, 0,
                        laterDialogs.instrumentSettings);
    mainMenu.addSubMenu ("Tuning Settings", buildTuningMenu ());
    addLaterDialogItem (mainMenu, "Preferences...", editorAction, preferences, laterDialogs.preferences);
    addMainMenuItem (mainMenu, "About...", about);
    mainMenu.addSeparator ();
    mainMenu.addSubMenu ("Developer Tools", developer);
}

// Lists the recent files in the order the file manager keeps them. Unlike the favourites, they are
// not checked for existence, so a file that has since been moved still has a row.
juce::PopupMenu ZTMainViewScreen::buildRecentFilesMenu ()
{
    juce::PopupMenu menu;
    for (const auto& entry : processor.getFileManager ().getRecentFiles ().getEntries ())
        addMainMenuItem (menu, entry.friendlyName, openLocation, 0, entry.url, entry.bookmark);
    menu.addSeparator ();
    addMainMenuItem (menu, "Clear Menu", editorAction, clearRecent);
    return menu;
}

// Builds the submenu and, as a side effect, refills the file manager's list of menu files with the
// same favourites in the same order.
juce::PopupMenu ZTMainViewScreen::buildFavouritesMenu ()
{
    auto& files = processor.getFileManager ();
    // Cleared before anything else, so repeated rebuilds do not pile up duplicates and the list
    // stays empty when there are no favourites.
    files.clearMenuFileEntries ();

    std::vector<FavouriteEntry> entries;
    auto& database = processor.getDatabase ();
    for (const auto& library : database.getFavoriteSampleLibraries ())
        entries.push_back ({library.name, library.fileUrl, library.appleBookmark, false});
    // A preset stored without a file location could not be opened from the menu, so it is left
    // out.
    for (const auto& preset : database.getFavoritePresets ())
        if (!preset.fileUrl.isEmpty ())
            entries.push_back ({preset.name, preset.fileUrl, {}, true});

    juce::PopupMenu menu;
    // Tests what the database lists, not what is on disk: favourites whose files are all missing
    // do not bring up this hint.
    if (entries.empty ())
    {
        // Added directly and not through addMainMenuItem, so these lines use up no id and have no
        // action.
        for (const auto* line :
             {"There are no favorites yet. Press BROWSE,", "then go to the FILE BROWSER tab. From",
              "there you can mark some libraries as favorites."})
            menu.addItem (juce::PopupMenu::Item (line).setEnabled (false));
        return menu;
    }

    // The comparison is case sensitive, so "Zither" comes before "alto". The sort is stable: a
    // library and a preset of the same name keep the order they were added in, the library first.
    std::stable_sort (entries.begin (), entries.end (),
                      [] (const FavouriteEntry& a, const FavouriteEntry& b)
                      { return a.name.compare (b.name) < 0; });
    // The disk is checked at each rebuild. A favourite on a drive that is not connected drops out
    // of both the menu and the file manager's list, but stays in the database.
    for (const auto& entry : entries)
        if (existsLocally (entry.location))
        {
            addMainMenuItem (menu, entry.name, openLocation, 0, entry.location, entry.bookmark);
            files.addMenuFileEntry ({entry.name, entry.location, entry.bookmark});
        }
    return menu;
}

// Builds the "Developer Tools" submenu. Most rows are there for every user; the ticks show the
// state at the time of building, so the actions that change a ticked state rebuild the menu
// afterwards.
juce::PopupMenu ZTMainViewScreen::buildDeveloperMenu ()
{
    juce::PopupMenu menu;
    addMainMenuItem (menu, "Save Preset...", editorAction, savePreset);
    // These two rows are left out altogether for other accounts, not greyed out.
    if (isDeveloperAccount ())
    {
        addMainMenuItem (menu, "Save as .ztbundle...", saveBundle);
        addMainMenuItem (menu, "Save as SFZ...", saveSfz);
    }
    addMainMenuItem (menu, "Import EXS or SFZ File...", importInstrument);
    menu.addSeparator ();
    // The shortcut text is only displayed; keyPressed handles the key. The key toggles the preset
    // editor, while this row always switches to it.
    addMainMenuItem (menu, "Preset Editor (beta)...", presetEditor, 0, {}, {}, "F12");
    addMainMenuItem (menu, "Show Preset XML...", showPresetXml, 0, {}, {}, "F11");
    addMainMenuItem (menu, "Validate Preset...", validatePreset);
    menu.addSeparator ();
    addMainMenuItem (menu, "Show Voice Count", voiceCount, 0, {}, {}, {}, voiceCountOverlay.isVisible ());
    addMainMenuItem (menu, "Show Bounding Boxes", boundingBoxes, 0, {}, {}, {},
                     performanceView.isShowingBoundingBoxes ());
    addMainMenuItem (menu, "Save Screenshot...", screenshot);
    addMainMenuItem (menu, "Save Screenshot without BG...", screenshotWithoutBackground);
    addMainMenuItem (menu, "Log Console...", editorAction, logConsole);
    addMainMenuItem (menu, "Random Notes Test...", editorAction, randomNotes);
    return menu;
}

// Builds the tuning submenu. The two ticks come from different places: the sample selection from
// the program settings, the MTS-ESP one from the tuning state.
juce::PopupMenu ZTMainViewScreen::buildTuningMenu ()
{
    juce::PopupMenu menu;
    addMainMenuItem (menu, "Revert to Default Tuning", revertTuning);
    addMainMenuItem (menu, "Remap A4 (Midi Note 69) to frequency...", remapA4);
    addMainMenuItem (menu, "Load .kbm Keyboard Mapping...", loadKeyboardMapping);
    addMainMenuItem (menu, "Load .scl Scale...", loadScale);
    addMainMenuItem (menu, "Select samples based on scale tuning", selectByScaleTuning, 0, {}, {}, {},
                     processor.getProgramSettings ().getSelectSamplesBasedOnAdjustedTuning ());
    menu.addSeparator ();
    addMainMenuItem (menu, "Act as MTS-ESP Client", mtsClient, 0, {}, {}, {},
                     tuningState.isMTSClientEnabled ());
    return menu;
}

//==============================================================================
juce::PopupMenu ZTMainViewScreen::buildMidiLearnSubmenu ()
{
    // Emptied with every rebuild because the removal rows hold indices into it, which
    // addMidiLearnMenuEntry hands out again from 0.
    midiMappings.clear ();
    juce::PopupMenu menu;
    const auto groups = getGroupsTree ();
    // Global volume and global tuning have no knob of their own in the tab; both use the groups
    // tree as target and differ only in the index passed.
    addMidiLearnMenuEntry (menu, groups, ZTMidiLearn::globalVolumeTarget);
    addMidiLearnMenuEntry (menu, groups, ZTMidiLearn::globalTuningTarget);
    const auto tab = getFirstTab ();
    // The raw child index is passed on, not a count of knobs, since beginMidiLearnFromMenu looks
    // the child up by it. With a knob, a label and a knob, the rows read "Control #1" and "Control
    // #3". A missing tab has no children and adds nothing.
    for (int i = 0; i < tab.getNumChildren (); ++i)
        if (isMidiLearnMenuKnob (tab.getChild (i)))
            addMidiLearnMenuEntry (menu, tab.getChild (i), i);
    if (processor.isMidiLearnActive ())
    {
        menu.addSeparator ();
        addMainMenuItem (menu, "Cancel MIDI Learn", cancelMidiLearn);
    }
    return menu;
}

// Adds one target's entry: a plain row when nothing is mapped to it, otherwise a submenu that
// starts a new learn or removes single mappings. The index is stored as the row's value and also
// tells the global targets from the knobs.
void ZTMainViewScreen::addMidiLearnMenuEntry (juce::PopupMenu& menu, const juce::ValueTree& target, int index)
{
    juce::String text;
    int kind = ZTMidiLearn::controlTarget;
    if (target.getType () == groupsType &&
        (index == ZTMidiLearn::globalTuningTarget || index == ZTMidiLearn::globalVolumeTarget))
    {
        text = index == ZTMidiLearn::globalTuningTarget ? "Global Tuning" : "Global Volume";
        // For the global targets the same constant serves as index and as kind.
        kind = index;
    }
    else if (isMidiLearnMenuKnob (target) && index >= 0)
    {
        // A label that is present wins even if it is empty, and the parameter name is used only
        // without one. Index 2 with the label "Cutoff" gives "Control #3: Cutoff"; with an empty
        // name it stays "Control #3".
        const auto name = target.hasProperty (labelProperty) ? target[labelProperty].toString ()
                                                             : target[parameterNameProperty].toString ();
        text = "Control #" + juce::String (index + 1) + (name.isNotEmpty () ? ": " + name : juce::String ());
    }
    else
    {
        // Reached for a target that is neither, such as an invalid groups tree when no preset
        // offers one; the menu then gets no row for it.
        return;
    }

    const auto& learn = processor.getMidiLearn ();
    // The kind has to be compared too, because volume and tuning share the groups tree and would
    // otherwise both be marked. Comparing trees asks whether they are the same node, not whether
    // their contents match.
    if (learn.isActive () && learn.getTarget () == target && learn.getTargetKind () == kind)
        text << " (learn in progress)";

    const auto mappings = processor.findMidiMappingsForControl (kind, target);
    if (mappings.isEmpty ())
        return addMainMenuItem (menu, text, beginMidiLearn, index);

    juce::PopupMenu submenu;
    addMainMenuItem (submenu, "Begin MIDI Learn", beginMidiLearn, index);
    for (const auto& mapping : mappings)
    {
        // Indices run on across all targets: if the first has two mappings they are 0 and 1, and
        // the next target's first mapping is 2. The mapping must be added before the row, which
        // takes the last index.
        midiMappings.add (mapping);
        addMainMenuItem (submenu, "Remove MIDI Mapping: CC# " + juce::String (mapping.controllerNumber),
                         removeMidiMapping, midiMappings.size () - 1);
    }
    menu.addSubMenu (text, submenu);
}

// Starts learning for the value stored by addMidiLearnMenuEntry. Values from 0 up are child
// indices, so the global targets are reached only because their constants are negative.
void ZTMainViewScreen::beginMidiLearnFromMenu (int value)
{
    if (value >= 0)
    {
        // The tab is read afresh, so the index is checked again: an index past the end yields an
        // invalid tree, and a child that is no longer a knob is ignored.
        const auto child = getFirstTab ().getChild (value);
        if (child.isValid () && isMidiLearnMenuKnob (child))
            processor.startMidiLearn (child, ZTMidiLearn::controlTarget);
    }
    else if (value == ZTMidiLearn::globalTuningTarget || value == ZTMidiLearn::globalVolumeTarget)
    {
        processor.startMidiLearn (getGroupsTree (), value);
    }
    // Brings the "learn in progress" mark and the "Cancel MIDI Learn" row into the menu.
    rebuildMainMenu ();
}

// Removes the mapping that a row's index stands for. The index is valid only against the
// midiMappings filled by the same rebuild as the row.
void ZTMainViewScreen::removeMidiMappingFromMenu (int value)
{
    if (!juce::isPositiveAndBelow (value, midiMappings.size ()))
    {
        ZTLog::getInstance ()->log (ZTLog::levelError,
                                    "midiLearnRemoveMapping menu handler received an index that was "
                                    "out of bounds. This should never happen.");
        return;
    }
    // The rebuild that follows refills midiMappings and renumbers the rows, so the remaining
    // indices fit the list again.
    processor.removeMidiMapping (midiMappings[value]);
    rebuildMainMenu ();
}

juce::PopupMenu
ZTMainViewScreen::buildMidiLearnMenu (int kind, const juce::ValueTree& target,
                                      juce::Array<ZTAudioProcessor::MidiMappingLocation>& mappings) const
{
    // Builds the menu for a single control. Its ids are fixed and separate from the main menu's: 1
    // starts, 2 cancels, and 10 upwards remove mappings. The mappings are handed back to the
    // caller because handleMidiLearnMenuResult needs the very list the ids were counted from.
    const auto& learn = processor.getMidiLearn ();
    const bool learning = learn.isActive () && learn.getTarget () == target && learn.getTargetKind () == kind;
    juce::PopupMenu menu;
    menu.addItem (1, learning ? "MIDI Learn in progress" : "MIDI Learn", !learning);
    if (learning)
        menu.addItem (2, "Cancel MIDI Learn");
    mappings = processor.findMidiMappingsForControl (kind, target);
    // The third mapping, at index 2, gets id 12.
    for (int k = 0; k < mappings.size (); ++k)
        menu.addItem (10 + k, "Remove MIDI Automation: CC# " + juce::String (mappings[k].controllerNumber));
    return menu;
}

// Shows the menu without waiting. The target and the mappings are captured by value, since the
// locals here are gone when the user chooses, and the screen is looked up again in case it was
// closed meanwhile.
void ZTMainViewScreen::showMidiLearnMenu (int kind, juce::ValueTree target)
{
    juce::Array<ZTAudioProcessor::MidiMappingLocation> mappings;
    auto menu = buildMidiLearnMenu (kind, target, mappings);
    menu.showMenuAsync (juce::PopupMenu::Options ().withMousePosition ().withParentComponent (this),
                        [safeThis = selfReference, kind, target, mappings] (int result)
                        {
                            if (auto* screen = safeThis.getComponent ())
                                screen->handleMidiLearnMenuResult (result, kind, target, mappings);
                        });
}

void ZTMainViewScreen::handleMidiLearnMenuResult (
    int itemId, int kind, const juce::ValueTree& target,
    const juce::Array<ZTAudioProcessor::MidiMappingLocation>& mappings)
{
    // A dismissed menu gives 0, which becomes index -10 below and is rejected, so nothing happens.
    if (itemId == 1)
        processor.startMidiLearn (target, kind);
    else if (itemId == 2)
        processor.cancelMidiLearn ();
    else if (juce::isPositiveAndBelow (itemId - 10, mappings.size ()))
        processor.removeMidiMapping (mappings[itemId - 10]);
}

//==============================================================================
void ZTMainViewScreen::showMainMenu ()
{
    // Shows the menu as the last rebuild left it. The callback may come after the screen was
    // closed, hence the check before the result is used.
    mainMenu.showMenuAsync (juce::PopupMenu::Options ().withTargetComponent (&fileButton),
                            [safeThis = selfReference] (int result)
                            {
                                if (auto* screen = safeThis.getComponent ())
                                    screen->handleMainMenuResult (result);
                            });
}

void ZTMainViewScreen::handleMainMenuResult (int itemId)
{
    if (itemId == 0)
        return;
    // The action is copied because running it may call rebuildMainMenu, which clears menuActions;
    // a reference into the table would then dangle while the action is still being carried out.
    if (const auto* action = findMenuAction (itemId))
        runMainMenuAction (MenuAction (*action));
}

// Carries out one menu action. Cases that change a tick or the MIDI learn rows end with a rebuild,
// since the menu does not follow the state by itself.
void ZTMainViewScreen::runMainMenuAction (const MenuAction& action)
{
    auto& files = processor.getFileManager ();
    switch (action.kind)
    {
    case openLocation:
        if (!action.location.isEmpty ())
            files.openFile (action.location, false, false, ZTSampleLoadingStatus::contextUserAction);
        break;
    case editorAction:
        runEditorAction (action.value);
        break;
    case beginMidiLearn:
        beginMidiLearnFromMenu (action.value);
        break;
    case cancelMidiLearn:
        processor.cancelMidiLearn ();
        rebuildMainMenu ();
        break;
    case removeMidiMapping:
        removeMidiMappingFromMenu (action.value);
        break;
    case presetEditor:
        editor.setCurrentView (3, false);
        break;
    case instrumentSettings:
        showLaterDialog (laterDialogs.instrumentSettings);
        break;
    case importInstrument:
        importInstrumentFile ();
        break;
    case about:
        modalManager.showModal (std::make_shared<ZTAboutBoxModal> (), 300, 190, true);
        break;
    case showSamplesFolder:
        files.revealSampleLibraryFolder ();
        break;
    case selectByScaleTuning:
    {
        auto& settings = processor.getProgramSettings ();
        // Reverses the setting as it is now, not the tick shown, so a change made elsewhere since
        // the last rebuild is respected.
        settings.setSelectSamplesBasedOnAdjustedTuning (!settings.getSelectSamplesBasedOnAdjustedTuning ());
        rebuildMainMenu ();
        break;
    }
    case revertTuning:
        tuningState.revertToDefaultTuning ();
        break;
    case remapA4:
        askForA4Frequency ();
        break;
    case loadKeyboardMapping:
        loadTuningFile (false);
        break;
    case loadScale:
        loadTuningFile (true);
        break;
    case browsePresets:
        editor.setCurrentView (2, false);
        break;
    case boundingBoxes:
        performanceView.setShowBoundingBoxes (!performanceView.isShowingBoundingBoxes ());
        rebuildMainMenu ();
        break;
    case myAccount:
        showLaterDialog (laterDialogs.myAccount);
        break;
    case screenshot:
        saveScreenshot (false);
        break;
    case screenshotWithoutBackground:
        saveScreenshot (true);
        break;
    case saveSfz:
        editor.saveSfzAs ();
        break;
    case showPresetXml:
        editor.showPresetXml ();
        break;
    case saveBundle:
        editor.saveBundleAs ();
        break;
    case mtsClient:
        // The present state is read from the tuning state, but the change goes to the program
        // settings. The new tick is again read from the tuning state, so it shows the change once
        // that state has taken it over.
        processor.getProgramSettings ().setMtsClientEnabled (!tuningState.isMTSClientEnabled ());
        rebuildMainMenu ();
        break;
    case validatePreset:
        showValidationReport ();
        break;
    case openBundleFolder:
        editor.openBundleFolder ();
        break;
    case voiceCount:
        // The overlay's own visibility is the state; both this toggle and the row's tick read it
        // from there.
        voiceCountOverlay.setVisible (!voiceCountOverlay.isVisible ());
        rebuildMainMenu ();
        break;
    default:
        break;
    }
}

// Second level of the dispatch, for rows of kind editorAction. A value without a case is ignored.
void ZTMainViewScreen::runEditorAction (int value)
{
    switch (value)
    {
    case loadPreset:
        editor.openPresetFile ();
        break;
    case savePreset:
        editor.savePresetAs ();
        break;
    case reloadPreset:
        processor.getFileManager ().reloadCurrentPreset ();
        break;
    case randomNotes:
        processor.setRandomNoteTestEnabled (!processor.isRandomNoteTestEnabled ());
        break;
    case preferences:
        showLaterDialog (laterDialogs.preferences);
        break;
    case login:
    {
        // Works on a copy, so the lower height applies to this opening only. In a modal area 170
        // high the dialog gets 150; at 180 or more it keeps its stored height.
        auto maker = laterDialogs.login;
        maker.height = modalManager.getHeight () < 180 ? 150 : maker.height;
        showLaterDialog (maker);
        break;
    }
    case logout:
        processor.getOnlineManager ().logout ();
        break;
    case clearRecent:
        processor.getFileManager ().getRecentFiles ().clear ();
        break;
    case logConsole:
        modalManager.showModal (std::make_shared<ZTConsoleLogModal> (), getWidth () - 20, getHeight () - 20,
                                true);
        break;
    default:
        break;
    }
}

// Does nothing for an empty factory or one that returns no dialog, so callers need not check
// first.
void ZTMainViewScreen::showLaterDialog (const DialogMaker& maker)
{
    if (maker)
        if (auto dialog = maker.make ())
            modalManager.showModal (dialog, maker.width, maker.height, true);
}

void ZTMainViewScreen::showValidationReport ()
{
    const auto found = processor.getFileManager ().validatePreset ();
    // The findings are copied into the dialog's own report type and then moved into the dialog,
    // which does not depend on the file manager's result afterwards.
    ZTValidatePresetModal::Report report;
    report.presetFile = found.presetFile;
    report.isPresetFile = found.isPresetFile;
    report.xmlParsed = found.xmlParsed;
    for (const auto& issue : found.issues)
        report.issues.push_back ({issue.severity, issue.message});
    modalManager.showModal (std::make_shared<ZTValidatePresetModal> (std::move (report)), getWidth () - 40,
                            getHeight () - 40, true);
}

//==============================================================================
void ZTMainViewScreen::chooseFile (const juce::String& title, const juce::String& pattern, bool forSaving,
                                   std::function<void (const juce::File&)> then)
{
    // Shared by all file commands of this menu. The given function is called only for a real
    // choice: a cancelled chooser reports an empty file, which is filtered out here.
    ZTNativeChooser::Request request;
    request.title = title;
    request.patterns = pattern;
    request.kind = forSaving ? ZTNativeChooser::Kind::saveFile : ZTNativeChooser::Kind::openFile;
    // Only saving starts at the desktop; for opening, the request keeps its default starting
    // point.
    if (forSaving)
        request.startingPoint = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    request.parent = this;
    fileChooser.show (request,
                      [then = std::move (then)] (const juce::File& chosen)
                      {
                          if (chosen != juce::File ())
                              then (chosen);
                      });
}

void ZTMainViewScreen::importInstrumentFile ()
{
    chooseFile ("Select an EXS or SFZ file to import...", "*.exs,*.sfz", false,
                [this] (const juce::File& file)
                {
                    const auto extension = file.getFileExtension ();
                    // The extension includes its dot. A file that matches neither ending is
                    // ignored without a message.
                    if (extension == ".exs")
                        processor.getFileManager ().importExsFile (juce::URL (file));
                    else if (extension == ".sfz")
                        processor.getFileManager ().importSfzFile (juce::URL (file));
                });
}

// Runs a tuning change and turns a TuningError into a message with the given prefix. Other
// exceptions pass through to the caller.
void ZTMainViewScreen::showTuningError (const juce::String& prefix, const std::function<void ()>& change)
{
    try
    {
        change ();
    }
    catch (const Tunings::TuningError& error)
    {
        modalManager.showMessage (prefix + error.getMessage ());
    }
}

// Asks for a frequency and remaps note 69 to it. The answer arrives later, so the screen is looked
// up again before use.
void ZTMainViewScreen::askForA4Frequency ()
{
    auto dialog = std::make_shared<ZTSimpleTextboxModal> (
        "Frequency for A 69", "Frequency for A", "440.0",
        [safeThis = selfReference] (bool confirmed, juce::String text)
        {
            auto* screen = safeThis.getComponent ();
            if (screen == nullptr || !confirmed)
                return;
            // Text that does not start with a number reads as 0 and so fails the range check
            // below, while "442 Hz" reads as 442.
            const auto frequency = text.getDoubleValue ();
            // Both limits are included. A value outside them leaves the tuning unchanged and shows
            // no message.
            if (frequency >= 50.0 && frequency <= 12000.0)
                screen->showTuningError ("Keyboard Mapping error: ", [screen, frequency]
                                         { screen->tuningState.remapA4 ((float)frequency); });
        });
    modalManager.showModal (dialog, 300, 110, true);
}

// Loads a scale when the flag is true, otherwise a keyboard mapping; the flag also picks the
// title, the pattern, the expected extension and the error prefix.
void ZTMainViewScreen::loadTuningFile (bool scale)
{
    const auto title = scale ? "Select a Scala (.scl) file..." : "Select a Keyboard Mapping (.kbm) file...";
    chooseFile (title, scale ? "*.scl" : "*.kbm", false,
                [this, scale] (const juce::File& file)
                {
                    // The chosen file is checked again and not only filtered by the chooser. This
                    // comparison ignores case, so "SCALE.SCL" is accepted.
                    if (!file.hasFileExtension (scale ? "scl" : "kbm"))
                        return;
                    showTuningError (scale ? "Scale error: " : "Keyboard Mapping error: ",
                                     [this, scale, file]
                                     {
                                         scale ? tuningState.loadScaleFile (juce::URL (file))
                                               : tuningState.loadKeyboardMappingFile (juce::URL (file));
                                     });
                });
}

// Saves a picture of the screen: PNG without the background, JPEG with it. The flag decides the
// encoder, not the name the user enters.
void ZTMainViewScreen::saveScreenshot (bool withoutBackground)
{
    const auto title = withoutBackground ? "Save Screenshot (without Background Image)..." : "Save Screenshot...";
    chooseFile (title, withoutBackground ? "*.png" : "*.jpg", true,
                [this, withoutBackground] (const juce::File& file)
                {
                    // Drawn only after a file was chosen, so it shows the screen as it is then,
                    // and a cancelled chooser costs no rendering.
                    const auto image = renderScreenshot (withoutBackground);
                    // Encoded in memory first, so a failed encoding never touches the chosen file.
                    juce::MemoryOutputStream encoded;
                    const auto encodedOk = withoutBackground ? juce::PNGImageFormat ().writeImageToStream (image, encoded)
                                                             : juce::JPEGImageFormat ().writeImageToStream (image, encoded);
                    // Written beside the chosen file and moved over it whole: a failed write keeps what was there.
                    const auto written = encodedOk ? ZTAtomicFileWriter::replaceWithData (file, encoded.getData (), encoded.getDataSize ())
                                                   : juce::Result::fail ("the picture could not be encoded");
                    // Failed encoding and failed writing arrive here as the same kind of result,
                    // so both are logged and shown in one place.
                    if (written.failed ())
                    {
                        ZTLog::getInstance ()->logError ("Unable to save the screenshot: " + written.getErrorMessage ());
                        modalManager.showMessage ("The screenshot could not be saved.\n" + written.getErrorMessage ());
                    }
                });
}

//==============================================================================
bool ZTMainViewScreen::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode ();
    const auto modifiers = key.getModifiers ();
    // Either modifier counts, so the shortcuts work with Ctrl as well as with the Command key.
    const bool control = modifiers.isCtrlDown () || modifiers.isCommandDown ();
    // Makes the letter tests independent of whether the key code arrives in upper or lower case.
    const auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar)code);

    // The comma expressions here and below run the command and then return true, which marks the
    // key as used and keeps it from the keyboard component.
    if (code == juce::KeyPress::F5Key)
        return processor.getFileManager ().reloadCurrentPreset (), true;
    if (control && letter == 'O')
        return editor.openPresetFile (), true;
    if (control && letter == 'S' && !modifiers.isShiftDown ())
        return editor.savePresetAs (), true;
    // Only the combination with Shift gets this far, as the test above has already taken the plain
    // one.
    if (control && letter == 'S')
    {
        // The key counts as used for other accounts too; it just does nothing for them.
        if (isDeveloperAccount ())
            editor.saveSfzAs ();
        return true;
    }
    // Inside a plugin host this test fails and the key goes on to the keyboard component like any
    // other.
    if (control && code == ',' && processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        if (auto* holder = juce::StandalonePluginHolder::getInstance ())
            holder->showAudioSettingsDialog ();
        return true;
    }
    if (code == juce::KeyPress::F11Key)
        return editor.showPresetXml (), true;
    if (code == juce::KeyPress::F12Key)
        return editor.togglePresetEditor (), true;
    // Comes last, so the shortcuts have priority over the keys the keyboard component reacts to.
    // Its answer tells whether the key was used.
    return keyboard.keyPressed (key);
}

// Called for releases as well as presses. Passing it on lets the keyboard component notice when a
// key it took in keyPressed is let go.
bool ZTMainViewScreen::keyStateChanged (bool isKeyDown)
{
    return keyboard.keyStateChanged (isKeyDown);
}
