/*
 * Keeps the engine's block apart from the host's buffer: prepare sizes it, beginPiece silences the
 * part about to be rendered and lends it out, and copyToOutputs then moves each enabled output to
 * the host's channels. All three share one buffer, so prepare comes first and a piece must fit the
 * capacity it set.
 */
#include "processor/ZTEngineOutput.h"

void ZTEngineOutput::prepare (int maximumBlockSize)
{
    buffer.setSize (numChannels, juce::jmax (1, maximumBlockSize));
    buffer.clear();
}

juce::AudioBuffer<float>& ZTEngineOutput::beginPiece (int numSamples) noexcept
{
    buffer.clear (0, juce::jmin (numSamples, buffer.getNumSamples()));
    return buffer;
}

void ZTEngineOutput::copyToOutputs (juce::AudioProcessor& processor, juce::AudioBuffer<float>& hostBuffer,
                                    int startSample, int numSamples) const noexcept
{
    const auto numBuses = juce::jmin (numOutputs, processor.getBusCount (false));
    for (int output = 0; output < numBuses; ++output)
    {
        const auto* bus = processor.getBus (false, output);
        if (bus == nullptr || ! bus->isEnabled())
            continue;

        const auto first = bus->getChannelIndexInProcessBlockBuffer (0);
        // Output 3 reads channels 6 and 7 here, while first depends on the host's enabled buses.
        // If first lies at or past the end of the host's buffer, the count is zero or negative and
        // nothing is copied.
        const auto channels = juce::jmin (2, bus->getNumberOfChannels(), hostBuffer.getNumChannels() - first);
        for (int channel = 0; channel < channels; ++channel)
            hostBuffer.copyFrom (first + channel, startSample, buffer, 2 * output + channel, 0, numSamples);
    }
}

void ZTEngineOutput::recordPeaks (const juce::AudioBuffer<float>& block, ZTEngineStatus& status) noexcept
{
    const auto numSamples = block.getNumSamples();
    auto peak = [&] (int channel) {
        return channel < block.getNumChannels() && numSamples > 0 ? block.getMagnitude (channel, 0, numSamples) : 0.0f;
    };
    status.outputPeakLeft.store (peak (0), std::memory_order_relaxed);
    status.outputPeakRight.store (peak (1), std::memory_order_relaxed);
}
