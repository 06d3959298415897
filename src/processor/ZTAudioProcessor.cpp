#include "ZTAudioProcessor.h"

ZTAudioProcessor::ZTAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Main Output", juce::AudioChannelSet::stereo(), true))
{
}

void ZTAudioProcessor::prepareToPlay (double, int) {}

bool ZTAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

void ZTAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}
