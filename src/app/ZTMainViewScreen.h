#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZTAudioProcessor;
class ZTInstrument;
class ZTEditorHost;
class ZTModalManager;

/**
    The instrument's main screen: the header (logo, BROWSE, the preset name box, VOLUME, the
    meter, TUNE, FILE...), the preset's own page and the keyboard with its wheels, over the
    preset's background. The window shows it as its first view. Message thread only.
*/
class ZTMainViewScreen : public juce::Component
{
public:
    ZTMainViewScreen (ZTAudioProcessor& processor, ZTInstrument& instrument, ZTEditorHost& editor,
                      ZTModalManager& modalManager);
    ~ZTMainViewScreen() override;

    /** Applies the loaded preset: its page, keyboard colours, background and the header's values. */
    void updateFromPreset();
    /** Shows the sample-loading dialog over the other dialogs; `reset` starts it afresh. */
    void showSampleLoadingModal (bool reset);
    void sampleLibraryLoadingBegins (const juce::String& name);
    void rebuildMainMenu();

private:
    ZTAudioProcessor& processor;
    ZTInstrument& instrument;
    ZTEditorHost& editor;
    ZTModalManager& modalManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTMainViewScreen)
};
