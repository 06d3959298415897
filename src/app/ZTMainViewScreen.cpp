#include "app/ZTMainViewScreen.h"

#include "dialogs/ZTEditorHost.h"
#include "dialogs/ZTModalManager.h"
#include "processor/ZTAudioProcessor.h"

ZTMainViewScreen::ZTMainViewScreen (ZTAudioProcessor& processorToUse, ZTInstrument& instrumentToUse,
                                    ZTEditorHost& editorToUse, ZTModalManager& modalManagerToUse)
    : processor (processorToUse), instrument (instrumentToUse), editor (editorToUse),
      modalManager (modalManagerToUse)
{
}

ZTMainViewScreen::~ZTMainViewScreen() = default;

void ZTMainViewScreen::updateFromPreset() {}

void ZTMainViewScreen::showSampleLoadingModal (bool) {}

void ZTMainViewScreen::sampleLibraryLoadingBegins (const juce::String&) {}

void ZTMainViewScreen::rebuildMainMenu() {}
