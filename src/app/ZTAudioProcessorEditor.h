#pragma once

#include "app/ZTMainViewScreen.h"
#include "app/ZTWindowConstrainer.h"
#include "dialogs/ZTEditorHost.h"
#include "dialogs/ZTLoadDialogs.h"
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTNativeChooser.h"
#include "files/ZTFileManager.h"
#include "files/ZTFileManagerPluginDelegate.h"
#include "foundation/TaskRunner.h"
#include "ui/ZTLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class ZTAudioProcessor;
class ZTInstrument;

/**
    The instrument's window: the editor a host opens and the content of the standalone program's
    main window. It shows one of three views over its whole area (1 the main screen, 2 the library
    browser, 3 the preset editor) with the dialog overlay above them all, keeps the window's size
    rules, opens dropped files and offers the open and save dialogs.

    What must outlive a closed window (its size, the size it had on the main screen, the view
    shown) lives in the processor, so a window opened again comes back as it was left.

    Message thread only, except the version lookup, which runs on the window's own worker thread
    and hands its result back as a message that is dropped once the window is gone.
*/
class ZTAudioProcessorEditor : public juce::AudioProcessorEditor,
                               public ZTEditorHost,
                               public ZTFileManagerPluginDelegate::EditorHooks,
                               public juce::FileDragAndDropTarget,
                               private juce::Timer,
                               private ZTFileManager::Listener
{
public:
    static constexpr int minimumWidth = 812, minimumHeight = 375;
    static constexpr int maximumWidth = 1920, maximumHeight = 1080;
    static constexpr int presetEditorMinimumWidth = 800, presetEditorMinimumHeight = 600;
    static constexpr int presetEditorDefaultWidth = 1024, presetEditorDefaultHeight = 768;
    static constexpr int libraryBrowserLowestHeight = 400, libraryBrowserGrownHeight = 627;
    static constexpr int timerPeriodMs = 100;
    static constexpr int workerStopTimeoutMs = 5000;
    static constexpr int tooltipDelayMs = 700;

    ZTAudioProcessorEditor (ZTAudioProcessor& processor, ZTInstrument& instrument);
    ~ZTAudioProcessorEditor () override;

    /** Makes every processor create this window when a host or the standalone program asks for
        one. The deliverables call it once before they create their first processor. */
    static void registerAsProcessorEditor ();

    //==============================================================================
    // ZTEditorHost
    ZTModalManager& getModalManager () override { return modalManager; }
    void setCurrentView (int view, bool force) override;
    int getCurrentView () const override;
    void togglePresetEditor () override;
    void refreshForCurrentPreset () override;
    void applyPresetEditorSize () override;
    void updateAspectRules () override;
    void fitHeightToAspect () override;
    void showPresetXml () override;
    void openPresetFile () override;
    void openBundleFolder () override;
    void savePresetAs () override;
    void saveBundleAs () override;
    void saveSfzAs () override;

    // ZTFileManagerPluginDelegate::EditorHooks
    void sampleLibraryLoadingBegins (const juce::String& name) override;
    void sampleLibraryLoadingEnds () override {}
    void showSampleLoadingModal (bool reset) override { mainView.showSampleLoadingModal (reset); }
    ZTFileManagerPluginDelegate::LoadDialogs* getLoadDialogs () override { return &loadDialogs; }

    //==============================================================================
    /** Where a save dialog starts: the current preset's file with the dialog's extension, or a
        free name after the preset on the desktop when the preset has no folder on disk. */
    juce::File chooseInitialFile (const juce::String& extension) const;

    //==============================================================================
    ZTMainViewScreen& getMainView () noexcept { return mainView; }
    /** The library browser while view 2 is shown, else null. */
    juce::Component* getLibraryBrowser () const noexcept { return libraryBrowser.get (); }
    juce::Component& getPresetEditor () noexcept { return *presetEditor; }
    bool isAspectLocked () const noexcept { return aspectLock; }
    /** The preset's page size that the ratio follows (812 x 375 by default). */
    juce::Point<int> getUiSize () const;
    /** True once the first timer tick's work has run. */
    bool hasRunFirstTick () const noexcept { return firstTickDone; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized () override;
    void setScaleFactor (float newScale) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** One process-wide look and feel, installed as the framework's default while any window of
        the program is open, and reset before it goes. */
    struct DefaultLookAndFeel
    {
        DefaultLookAndFeel ();
        ~DefaultLookAndFeel ();
        ZTLookAndFeel lookAndFeel;
    };

private:
    /** The size asked for, made no larger than the display's user area leaves for the editor. */
    void setSizeWithinDisplay (int width, int height);
    void keepStandaloneWindowOnDisplay ();
    void fitTheHostWrapperAroundTheEditor ();

    void timerCallback () override;
    void runFirstTick ();
    void startVersionCheck ();
    void showFirstRunDialogs ();
    void presetLoaded () override { refreshForCurrentPreset (); }

    void leaveView (int oldView);
    void showLibraryBrowser ();
    void showPresetEditor ();
    void freeAspectRatio ();
    float getUiAspectRatio () const;

    /** Shows the desktop's chooser; `then` runs with the chosen file, unless the user cancelled
        or the window has gone meanwhile. */
    void chooseFile (ZTNativeChooser::Request request, std::function<void (const juce::File&)> then);
    void chooseAndSave (const juce::String& title, const juce::String& extension,
                        std::function<void (const juce::File&)> save);
    void openChosenBundleFolder (const juce::File& folder);
    void openDroppedFile (const juce::File& file);

    ZTAudioProcessor& processor;
    ZTInstrument& instrument;
    ZTWindowConstrainer windowConstrainer{*this};
    ZTModalManager modalManager;
    juce::SharedResourcePointer<DefaultLookAndFeel> lookAndFeel;
    juce::TooltipWindow tooltipWindow{this, tooltipDelayMs};
    ZTMainViewScreen mainView;
    ZTLoadDialogs loadDialogs{processor, modalManager};
    std::unique_ptr<juce::Component> libraryBrowser;
    std::unique_ptr<juce::Component> presetEditor;
    ZTNativeChooser fileChooser;
    // Its one task, the version lookup, owns what it uses: a close never waits for the server.
    TaskRunner taskRunner{{}, TaskRunner::WhenStalled::letGo};
    juce::ValueTree uiTree;
    juce::Image scaledBackground;
    bool aspectLock = true;
    bool firstTickDone = false;
    // Tells a late answer of the version lookup whether this window still exists.
    std::shared_ptr<ZTAudioProcessorEditor*> lifeToken = std::make_shared<ZTAudioProcessorEditor*> (this);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTAudioProcessorEditor)
};
