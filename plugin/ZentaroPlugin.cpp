// Entry point shared by every deliverable: each format wrapper asks for the processor here,
// after the framework has recorded which wrapper is running.
#include "processor/ZTAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZTAudioProcessor();
}
