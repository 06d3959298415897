// The main menu's settings items in the instrument's real window: "Preferences..." and "MIDI
// Input Settings..." open their dialogs over the main screen, and the keyboard preference reaches
// the open screen's keyboard at once.
#include "app/ZTAudioProcessorEditor.h"
#include "dialogs/ZTPerInstrumentUserSettingsModal.h"
#include "dialogs/ZTPreferencesModal.h"
#include "processor/ZTAudioProcessor.h"
#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "ui/ZTUiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** The id of a top-level item of the main menu, 0 when there is none. */
int itemId (const juce::PopupMenu& menu, const juce::String& text, bool* enabled = nullptr)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
        if (it.getItem ().text == text)
        {
            if (enabled != nullptr)
                *enabled = it.getItem ().isEnabled;
            return it.getItem ().itemID;
        }
    return 0;
}
} // namespace

TEST (ZTSettingsMenuItems, OpenTheSettingsDialogsInTheWindow)
{
    const ZTScopedTemporaryHome home;
    ZTAudioProcessorEditor::registerAsProcessorEditor ();
    auto processor = std::make_unique<ZTAudioProcessor> ();
    // Not a first start and a library folder chosen: the first tick shows no first-run dialog
    // (the welcome, taken down, would lead on to the login dialog over the settings).
    processor->getUserSettings ()->setValue ("welcomeScreenAlreadyShown", true);
    auto& files = processor->getFileManager ();
    files.setSampleLibraryLocation (files.getSampleLibraryFolder (), {});
    std::unique_ptr<ZTAudioProcessorEditor> editor (
        dynamic_cast<ZTAudioProcessorEditor*> (processor->createEditorIfNeeded ()));
    ASSERT_NE (editor, nullptr);
    // Held apart so that the window leaves the desktop before the editor it shows is deleted.
    auto window = std::make_unique<ZTUiTest::DesktopWindow> (*editor, juce::Point<int> {30, 30});
    ZTUiTest::DesktopWindow::pump (100);
    auto& screen = editor->getMainView ();
    auto& overlay = editor->getModalManager ();
    overlay.closeAll (); // whatever the first tick showed

    struct Case
    {
        const char* item;
        int width, height;
        const char* picture;
        bool (*isTheDialog) (ZTModal*);
    };
    const Case cases[] = {
        {"Preferences...", 650, 260, "editor-preferences.png",
         [] (ZTModal* m) { return dynamic_cast<ZTPreferencesModal*> (m) != nullptr; }},
        {"MIDI Input Settings...", 570, 278, "editor-instrument-settings.png",
         [] (ZTModal* m) { return dynamic_cast<ZTPerInstrumentUserSettingsModal*> (m) != nullptr; }},
    };
    for (const auto& c : cases)
    {
        bool enabled = false;
        const auto id = itemId (screen.getMainMenu (), c.item, &enabled);
        ASSERT_NE (id, 0) << c.item;
        EXPECT_TRUE (enabled) << c.item;
        screen.handleMainMenuResult (id);
        ZTUiTest::DesktopWindow::pump (100);
        ASSERT_TRUE (c.isTheDialog (overlay.getTopModal ())) << c.item;
        EXPECT_EQ (overlay.getTopModal ()->getBounds (),
                   editor->getLocalBounds ().withSizeKeepingCentre (c.width, c.height))
            << c.item;
        ZTUiTest::savePng (ZTUiTest::snapshot (*editor), c.picture);
        ZTUiTest::saveScreen (juce::String (c.picture).replace (".png", "-screen.png"));
        overlay.closeAll ();
    }

    // The keyboard preference reaches the screen that is up, without a rebuild.
    ASSERT_TRUE (screen.getKeyboard ().respondsToComputerKeyboard);
    screen.handleMainMenuResult (itemId (screen.getMainMenu (), "Preferences..."));
    ZTUiTest::DesktopWindow::pump (100);
    auto* preferences = dynamic_cast<ZTPreferencesModal*> (overlay.getTopModal ());
    ASSERT_NE (preferences, nullptr);
    auto* general =
        dynamic_cast<ZTGeneralPreferencesScreen*> (preferences->getPreferencesPanel ().getCurrentPage ());
    ASSERT_NE (general, nullptr);
    auto& toggle = general->getKeyboardToggle ();
    window->click (editor->getLocalArea (&toggle, toggle.getLocalBounds ()).getCentre ().toFloat ());
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_FALSE (screen.getKeyboard ().respondsToComputerKeyboard);
    overlay.closeAll ();

    window.reset ();
    editor.reset ();
    processor->getProgramSettings ().setOnscreenKeyboardShouldRespondToComputerKeyboard (
        true); // no screen to hear it
}
