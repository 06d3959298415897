#pragma once

#include "app/ZTCommandLineOpener.h"
#include "app/ZTSingleInstance.h"
#include "foundation/ZTSettingsFiles.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

/** The standalone program: one main window around the framework's standalone plug-in holder,
    which creates the processor through the same factory as the plug-in formats.

    One instance runs per user. A later launch hands its parameter text to the running instance
    over a per-user local channel and exits; the running instance offers the text, as one path,
    to the command-line opener. Everything here runs on the message thread. */
class ZTApplication : public juce::JUCEApplication
{
public:
    ZTApplication();
    ~ZTApplication() override;

    const juce::String getApplicationName() override { return "Zentaro"; }
    const juce::String getApplicationVersion() override { return "1.22.0"; }

    /** The framework's own single-instance lock is shared by every user of the machine and its
        hand-over does nothing on this platform; the per-user channel keeps the rule instead. */
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** Builds the main window: the holder opens no MIDI device by itself and plays only the
        main output. */
    virtual juce::StandaloneFilterWindow* createWindow();

    /** Hands the file named by the text to the file opener; true when it named one. */
    bool openFileFromCommandLine (const juce::String& text);

private:
    /** Opens the file as a command-line load; false when nothing opened. */
    bool openFile (const juce::File& file);

    ZTSettingsFiles standaloneSettings { "ZentaroStandalone.xml" };
    std::unique_ptr<ZTSingleInstance> singleInstance;
    ZTCommandLineOpener commandLineOpener { [this] (const juce::File& file) { return openFile (file); } };
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTApplication)
};
