#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZTModalManager;

/**
    What the screens inside the instrument's window ask of the window itself: switching between
    its three views, its size rules, its file dialogs and its dialog overlay. The window
    implements it; the screens hold it by reference, and tests give them a fake window.

    Views: 1 the main screen, 2 the library browser, 3 the preset editor. Message thread only.
*/
class ZTEditorHost
{
public:
    virtual ~ZTEditorHost() = default;

    virtual ZTModalManager& getModalManager() = 0;

    virtual void setCurrentView (int view, bool force) = 0;
    virtual int getCurrentView() const = 0;
    virtual void togglePresetEditor() = 0;
    virtual void refreshForCurrentPreset() = 0;

    virtual void applyPresetEditorSize() = 0;
    virtual void updateAspectRules() = 0;
    virtual void fitHeightToAspect() = 0;

    virtual void showPresetXml() = 0;
    virtual void openPresetFile() = 0;
    virtual void openBundleFolder() = 0;
    virtual void savePresetAs() = 0;
    virtual void saveBundleAs() = 0;
    virtual void saveSfzAs() = 0;
};
