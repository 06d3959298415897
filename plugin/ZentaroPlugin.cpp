// Entry point shared by every deliverable: each format wrapper asks for the processor here.
#include "processor/ZTAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZTAudioProcessor();
}
