#pragma once

#include "files/ZTFileManagerPluginDelegate.h"

class ZTAudioProcessor;
class ZTModalManager;

/**
    The window's builder of the dialogs the file manager asks for while it loads: the minimum-
    version and missing-library dialogs and the preset and library choosers. (The sample-loading
    dialog belongs to the main screen, which the window's EditorHooks reach.)

    The window holds one, returns it from its EditorHooks::getLoadDialogs, and lets it go with
    itself: the file manager's delegate finds it anew on every call. Message thread only.
*/
class ZTLoadDialogs : public ZTFileManagerPluginDelegate::LoadDialogs
{
public:
    ZTLoadDialogs (ZTAudioProcessor& processor, ZTModalManager& manager);

    void showMinVersionModal (int width, int height, bool keepOthers) override;
    void showMissingLibraryModal (int width, int height, bool keepOthers) override;
    void chooseLibraryPreset (juce::Array<juce::URL> presets, juce::URL library) override;
    void chooseProductLibrary (juce::Array<ZTDatabase::SampleLibraryRow> libraries) override;

private:
    ZTAudioProcessor& processor;
    ZTModalManager& manager;
};
