#pragma once

#include "files/ZTFileManagerPluginDelegate.h"

#include <functional>

class ZTAudioProcessor;
class ZTModalManager;

/**
    The window's builder of the dialogs the file manager asks for while it loads: the minimum-
    version and missing-library dialogs, the preset and library choosers, and the sample-loading
    dialog (which the main screen keeps; it is reached through `showLoading`).

    The window holds one, returns it from its EditorHooks::getLoadDialogs, and lets it go with
    itself: the file manager's delegate finds it anew on every call. Message thread only.
*/
class ZTLoadDialogs : public ZTFileManagerPluginDelegate::LoadDialogs
{
public:
    /** `showLoading` shows the main screen's loading dialog (its `reset` says start afresh). */
    ZTLoadDialogs (ZTAudioProcessor& processor, ZTModalManager& manager,
                   std::function<void (bool reset)> showLoading);

    void showMinVersionModal (int width, int height, bool keepOthers) override;
    void showMissingLibraryModal (int width, int height, bool keepOthers) override;
    void showSampleLoadingModal (bool reset) override;
    void chooseLibraryPreset (juce::Array<juce::URL> presets, juce::URL library) override;
    void chooseProductLibrary (juce::Array<ZTDatabase::SampleLibraryRow> libraries) override;

private:
    ZTAudioProcessor& processor;
    ZTModalManager& manager;
    std::function<void (bool)> showLoading;
};
