/*
 * Counts consecutive silent samples going into and coming out of an effect; shouldSkip and
 * countOutput share the counters, so the effect calls them in that order around its processing.
 */
#include "effects/ZTSilenceSkipper.h"

#include "effects/ZTModulatableProcessorBase.h"

void ZTSilenceSkipper::prepare (double sampleRate) noexcept
{
    threshold = (juce::int64) sampleRate;
    reset();
}

void ZTSilenceSkipper::reset() noexcept
{
    silentInputSamples = 0;
    silentOutputSamples = 0;
    tailFinished = false;
}

bool ZTSilenceSkipper::shouldSkip (const juce::AudioBuffer<float>& buffer, int startSample,
                                   int numSamples) noexcept
{
    const auto inputSilent = ZTModulatableProcessorBase::isBufferRangeSilent (buffer, startSample, numSamples);

    if (inputSilent)
    {
        silentInputSamples += numSamples;
    }
    else
    {
        silentInputSamples = 0;
        tailFinished = false;
    }

    return tailFinished && inputSilent;
}

void ZTSilenceSkipper::countOutput (const juce::AudioBuffer<float>& buffer, int startSample,
                                    int numSamples) noexcept
{
    if (ZTModulatableProcessorBase::isBufferRangeSilent (buffer, startSample, numSamples))
        silentOutputSamples += numSamples;
    else
        silentOutputSamples = 0;

    // At 44100 Hz with silent ranges of 512 samples, 86 ranges give 44032 and the 87th gives
    // 44544, so the 88th is the first one skipped.
    if (silentInputSamples >= threshold && silentOutputSamples >= threshold)
        tailFinished = true;
}
