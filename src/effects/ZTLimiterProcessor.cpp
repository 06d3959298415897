/*
 * Runs a range through three passes in a fixed order: non-finite samples become 0, the limiter
 * works in place, and a hard clip bounds the result. The first pass is also offered on its own for
 * channels the limiter does not cover.
 */
#include "effects/ZTLimiterProcessor.h"

#include <cmath>

namespace
{
void silenceNonFiniteSamples (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
}

// Written so that NaN, for which every comparison is false, lands on 0.
void clipToUnit (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];

        // Samples already in range are not written. Otherwise 1.5 becomes 1, -3 becomes -1 and NaN
        // fails both inner tests and becomes 0.
        if (! (x >= -1.0f && x <= 1.0f))
            samples[i] = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : 0.0f);
    }
}
} // namespace

ZTLimiterProcessor::ZTLimiterProcessor()
{
    // The limiter's sample rate stays 44100 until the first prepare.
    limiter.prepare ({ 44100.0, 512, 2 });
    limiter.setThreshold (0.0f);
    limiter.setRelease (0.0f);
}

void ZTLimiterProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (sampleRate <= 0.0 || maximumBlockSize <= 0)
        return;

    // At least one channel is requested, even if the processor currently reports none.
    limiter.prepare ({ sampleRate, (juce::uint32) maximumBlockSize,
                       (juce::uint32) juce::jmax (1, getNumChannels()) });
}

void ZTLimiterProcessor::silenceNonFinite (juce::AudioBuffer<float>& buffer, int firstChannel) noexcept
{
    // A negative first channel counts as 0, and one at or past the channel count leaves the buffer
    // alone.
    for (int channel = juce::jmax (0, firstChannel); channel < buffer.getNumChannels(); ++channel)
        silenceNonFiniteSamples (buffer.getWritePointer (channel), buffer.getNumSamples());
}

void ZTLimiterProcessor::reset()
{
    limiter.reset();
}

void ZTLimiterProcessor::processRange (juce::AudioBuffer<float>& buffer, int startSample,
                                       int numSamples)
{
    const auto channels = juce::jmin (getNumChannels(), buffer.getNumChannels());

    if (channels <= 0 || numSamples <= 0)
        return;

    for (int channel = 0; channel < channels; ++channel)
        silenceNonFiniteSamples (buffer.getWritePointer (channel, startSample), numSamples);

    // The block is a view of the buffer's own memory, so the limiter's output replaces the input.
    // It is cut down to the processor's channels and the requested range.
    auto block = juce::dsp::AudioBlock<float> (buffer)
                     .getSubsetChannelBlock (0, (size_t) channels)
                     .getSubBlock ((size_t) startSample, (size_t) numSamples);
    limiter.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (int channel = 0; channel < channels; ++channel)
        clipToUnit (buffer.getWritePointer (channel, startSample), numSamples);
}
