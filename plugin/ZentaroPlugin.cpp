// Entry points shared by every deliverable. Each format wrapper asks for the processor here,
// after the framework has recorded which wrapper is running; the standalone wrapper also asks
// for its application object. Both live in one file so that a static link finds them together.
#include "app/ZTApplication.h"
#include "app/ZTAudioProcessorEditor.h"
#include "processor/ZTAudioProcessor.h"
#include "foundation/ZTLog.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    ZTLog::getInstance()->setMinimumLevel (ZTLog::levelInfo);
    ZTAudioProcessorEditor::registerAsProcessorEditor();
    return new ZTAudioProcessor();
}

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ZTApplication();
}
