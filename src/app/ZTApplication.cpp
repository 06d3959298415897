/*
 * Starts the standalone program, routes files into it and shuts it down. A launch first tries to
 * become the running instance; if another one answers, it hands its arguments over and quits
 * before settings or a window exist. Otherwise it opens the settings, builds the window and then
 * opens its first file, an order openFile relies on because it reaches the processor through the
 * window. Text from later launches takes the same route through commandLineOpener.
 */
#include "ZTApplication.h"

#include "foundation/ZTFolders.h"
#include "processor/ZTAudioProcessor.h"
#include "foundation/ZTLog.h"

ZTApplication::ZTApplication()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
}

ZTApplication::~ZTApplication() = default;

void ZTApplication::initialise (const juce::String&)
{
    const auto arguments = getCommandLineParameterArray();
    const auto startFolder = juce::File::getCurrentWorkingDirectory();

    singleInstance = std::make_unique<ZTSingleInstance> (ZTSingleInstance::chooseFolder (getAppDataFolder()));
    const bool running = singleInstance->becomeRunningInstance ([this] (const juce::String& text)
                                                                { anotherInstanceStarted (text); });
    if (! running)
    {
        // The start folder travels with the arguments because the receiver resolves its text
        // against its own working directory, not this one's.
        if (singleInstance->sendToRunningInstance (ZTCommandLineOpener::makeHandOverText (arguments, startFolder)))
        {
            singleInstance.reset();
            quit();
            return;
        }
        // The running instance does not answer: start as an instance of its own.
        singleInstance.reset();
    }

    // The wrapper's saved plug-in state is never restored: every run starts without a preset.
    standaloneSettings.openFiles();
    // Cleared before createWindow, since the plug-in holder built there restores its state from
    // this key.
    standaloneSettings.getUserSettings()->setValue ("filterState", juce::String());

    mainWindow.reset (createWindow());
    mainWindow->setVisible (true);

    commandLineOpener.openFirstFile (arguments, startFolder);
}

juce::StandaloneFilterWindow* ZTApplication::createWindow()
{
    standaloneSettings.openFiles();
    // The false after the settings leaves their ownership here, so they must outlive the window.
    return new juce::StandaloneFilterWindow (getApplicationName(),
                                             juce::LookAndFeel::getDefaultLookAndFeel()
                                                 .findColour (juce::ResizableWindow::backgroundColourId),
                                             standaloneSettings.getUserSettings(), false,
                                             {}, nullptr, {}, false);
}

void ZTApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    ZTLog::getInstance()->logInfo ("anotherInstanceStarted(): " + commandLine);
    openFileFromCommandLine (commandLine);
}

bool ZTApplication::openFileFromCommandLine (const juce::String& text)
{
    return commandLineOpener.openFileFromCommandLine (text, juce::File::getCurrentWorkingDirectory());
}

bool ZTApplication::openFile (const juce::File& file)
{
    // The window is still null if another launch's text arrives during start-up.
    auto* holder = mainWindow != nullptr ? mainWindow->pluginHolder.get() : nullptr;
    auto* processor = holder != nullptr ? dynamic_cast<ZTAudioProcessor*> (holder->processor.get()) : nullptr;
    if (processor == nullptr)
    {
        ZTLog::getInstance()->logWarning ("openFileFromCommandLine(): no instrument to open " + file.getFullPathName());
        return false;
    }
    return processor->getFileManager()
        .openFile (juce::URL (file), false, false, ZTSampleLoadingStatus::contextCommandLine)
        .success;
}

void ZTApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    // Each attempt that cancels a dialog schedules another, until none is left and quit runs. The
    // callback looks the application up again instead of holding a pointer to it.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        // A dialog that closes asynchronously gets time to go before the next attempt.
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }
    quit();
}

void ZTApplication::shutdown()
{
    // The window goes first because it uses the settings, which are then saved with whatever it
    // last wrote.
    mainWindow = nullptr;
    standaloneSettings.saveIfNeeded();
    singleInstance.reset();
}
