#pragma once

#include "dialogs/ZTEditorHost.h"

/** A window for screens under test: every operation does nothing, so a test overrides only the
    overlay and what it watches (the view switches, mostly). */
class ZTEditorHostStub : public ZTEditorHost
{
public:
    void setCurrentView (int, bool) override {}
    int getCurrentView () const override { return 1; }
    void togglePresetEditor () override {}
    void refreshForCurrentPreset () override {}
    void applyPresetEditorSize () override {}
    void updateAspectRules () override {}
    void fitHeightToAspect () override {}
    void showPresetXml () override {}
    void openPresetFile () override {}
    void openBundleFolder () override {}
    void savePresetAs () override {}
    void saveBundleAs () override {}
    void saveSfzAs () override {}
};
