/*
 * Turns the file manager's requests to a user into log lines, most through one helper at info
 * level, the two dialogs about versions and missing libraries as a warning and an error. Control
 * goes straight back to the caller: a question is answered inside the call, while the two choosers
 * list what was on offer and return without loading anything.
 */
#include "ZTFileManagerHeadlessDelegate.h"

#include "foundation/ZTLog.h"

namespace
{
void logInfo (const juce::String& line)
{
    ZTLog::getInstance()->logInfo (line);
}
} // namespace

void ZTFileManagerHeadlessDelegate::showMessage (juce::String message, int, int)
{
    logInfo ("[Message] " + message);
}

void ZTFileManagerHeadlessDelegate::askYesNo (juce::String question, juce::String yesText, juce::String noText,
                                              AnswerCallback onAnswer, int, int, bool)
{
    logInfo ("[Yes/No Question] " + question);
    logInfo ("  Options: " + yesText + " / " + noText);
    logInfo ("  Headless mode: defaulting to NO");

    // The answer arrives before askYesNo returns, so the caller's continuation runs ahead of the
    // code after its call. Calling an empty std::function would throw, hence the test.
    if (onAnswer)
        onAnswer (false);
}

void ZTFileManagerHeadlessDelegate::chooseLibraryPreset (juce::Array<juce::URL> presets, juce::URL library)
{
    logInfo ("[Choose Preset Dialog] Library: " + library.toString (false));
    logInfo ("  Available presets:");
    // A URL holds its file name escaped: "My%20Piano.ztpreset" is logged as "My Piano.ztpreset".
    for (const auto& preset : presets)
        logInfo ("    - " + juce::URL::removeEscapeChars (preset.getFileName()));
    logInfo ("  Headless mode: no selection made");
}

void ZTFileManagerHeadlessDelegate::showMinVersionModal (std::shared_ptr<ZTModal>, int, int, bool)
{
    // The modal itself is never read, so the empty pointer that verifyPreset passes is enough.
    ZTLog::getInstance()->logWarning ("[Version Check] Modal displayed");
}

void ZTFileManagerHeadlessDelegate::showMissingLibraryModal (std::shared_ptr<ZTModal>, int, int, bool)
{
    ZTLog::getInstance()->logError ("[Missing Library] Modal displayed");
}

void ZTFileManagerHeadlessDelegate::showSampleLoadingModal (bool refresh)
{
    logInfo (refresh ? "[Sample Loading] Modal shown" : "[Sample Loading] Modal hidden");
}

void ZTFileManagerHeadlessDelegate::chooseProductLibrary (juce::Array<ZTDatabase::SampleLibraryRow> libraries)
{
    logInfo ("[Choose Product Library]");
    logInfo ("  Available libraries: " + juce::String (libraries.size()));
    for (const auto& row : libraries)
        logInfo ("    - " + row.name);
    logInfo ("  Headless mode: no selection made");
}

void ZTFileManagerHeadlessDelegate::presetChanged()
{
    logInfo ("[UI] Preset loaded, would update UI in plugin mode");
}

void ZTFileManagerHeadlessDelegate::loadingStarted (juce::String name)
{
    logInfo ("[Loading] Starting: " + name);
}

void ZTFileManagerHeadlessDelegate::loadingFinished()
{
    logInfo ("[Loading] Finished");
}
