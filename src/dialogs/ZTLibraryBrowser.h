#pragma once

#include "database/ZTDatabase.h"
#include "dialogs/ZTFileBrowser.h"
#include "dialogs/ZTSampleStoreBrowser.h"
#include "ui/ZTLabel.h"

#include <memory>

class ZTAudioProcessor;
class ZTEditorHost;
class ZTModalManager;

/**
    The window's library view: "SAMPLE LIBRARIES" with a back button and the tabs "SAMPLE
    STORE" (the store browser) and "FILE BROWSER" (the installed libraries). It opens what the
    user picks in the file browser and goes back to the main screen, and redraws a product's
    store tile after the product page installed or deleted it.

    The window creates it when the view is entered and deletes it when the view is left, so
    nothing of a visit (tab, search, sort order, page) is kept. Message thread only.
*/
class ZTLibraryBrowser : public juce::Component, public juce::Button::Listener, public ZTFileBrowser::Listener
{
public:
    ZTLibraryBrowser (ZTAudioProcessor& processor, ZTEditorHost& editor, ZTModalManager& modalManager,
                      ZTOnlineManager& onlineManager);
    ~ZTLibraryBrowser () override;

    static constexpr int tabDepth = 30;

    void buttonClicked (juce::Button*) override;

    /** What the file browser's load requests do: open the record's URL, else the path, and go
        to the main screen; a message when both fail. */
    void sampleLibraryLoadRequested (const juce::String& path,
                                     const ZTDatabase::SampleLibraryRow& record) override;
    void presetLoadRequested (const juce::String& path, const ZTDatabase::PresetRow& record) override;

    void refreshStoreTile (const juce::String& productId) { storeBrowser.refreshTile (productId); }
    /** Run each time the view is shown: the store's login and list, the file browser's tree. */
    void refresh ();

    ZTEditorHost& getEditor () noexcept { return editor; }
    ZTModalManager& getModalManager () noexcept { return modalManager; }
    ZTAudioProcessor& getProcessor () noexcept { return processor; }
    ZTSampleStoreBrowser& getStoreBrowser () noexcept { return storeBrowser; }
    ZTFileBrowser& getFileBrowser () noexcept { return fileBrowser; }
    juce::TabbedComponent& getTabs () noexcept { return tabs; }
    juce::ImageButton& getBackButton () noexcept { return backButton; }

    void paint (juce::Graphics&) override;
    void resized () override;

private:
    ZTAudioProcessor& processor;
    ZTEditorHost& editor;
    ZTModalManager& modalManager;
    ZTOnlineManager& onlineManager;
    juce::ImageButton backButton;
    ZTLabel titleLabel;
    juce::TabbedComponent tabs{juce::TabbedButtonBar::TabsAtTop};
    ZTSampleStoreBrowser storeBrowser;
    ZTFileBrowser fileBrowser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTLibraryBrowser)
};
