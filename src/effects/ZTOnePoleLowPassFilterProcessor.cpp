/*
 * Smooths up to two channels, each with its own one-pole recursion. A setting change, a note or
 * reset writes baseFrequency, and applyBaseParameters clamps that value and hands it to both
 * sections, which derive their coefficients from it. A modulated slice folds its row onto
 * baseFrequency and sets the sections directly, so the base outlives the slice. The filter memory
 * z1 runs on across slices and blocks, which keeps the output continuous when the cutoff moves.
 */
#include "effects/ZTOnePoleLowPassFilterProcessor.h"

#include "modulation/ZTBindingCodes.h"

#include <cmath>

void ZTOnePoleLowPassFilterProcessor::Section::setCutoff (double frequency) noexcept
{
    // The cutoff is handed over again for each block or slice, so an unchanged value skips the
    // exponential.
    if (frequency == cutoff)
        return;

    cutoff = juce::jmin ((double) nyquist, juce::jmax (1.0, frequency));
    updateCoefficients();
}

void ZTOnePoleLowPassFilterProcessor::Section::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    nyquist = rate * 0.5f;
    // The cutoff may be the same after a change of rate, and setCutoff would then return early, so
    // the coefficients are renewed here.
    updateCoefficients();
}

void ZTOnePoleLowPassFilterProcessor::Section::updateCoefficients() noexcept
{
    // a0 + b1 = 1 holds a constant input at its level. For 1000 Hz at 44100 Hz, b1 = exp
    // (-0.1425), about 0.867, and a0 is about 0.133.
    b1 = std::exp (-juce::MathConstants<double>::twoPi * cutoff / sampleRate);
    a0 = 1.0 - b1;
}

float ZTOnePoleLowPassFilterProcessor::Section::process (float x) noexcept
{
    z1 = x * a0 + z1 * b1;
    return (float) z1;
}

ZTOnePoleLowPassFilterProcessor::ZTOnePoleLowPassFilterProcessor (
    std::shared_ptr<ZTEffectSetting> effectSetting)
{
    attachEffectSetting (std::move (effectSetting));
    applyBaseParameters();
}

void ZTOnePoleLowPassFilterProcessor::settingsChanged()
{
    // A missing frequency is held as -1, which the clamp turns into 60 Hz.
    settingFrequency.store (clampFrequency (setting->frequency, maxFrequency.load()));
    baseFrequency.store (settingFrequency.load());
}

void ZTOnePoleLowPassFilterProcessor::reset()
{
    // The sections keep their state; a note's own cutoff lasts until the player lets the chain go.
    baseFrequency.store (settingFrequency.load());
    applyBaseParameters();
}

void ZTOnePoleLowPassFilterProcessor::clearSignalState()
{
    // A NaN in z1 would come back through z1 * b1 in every later sample.
    for (auto& section : sections)
        section.z1 = 0.0;
}

void ZTOnePoleLowPassFilterProcessor::setNoteCutoff (float cutoff) noexcept
{
    baseFrequency.store (clampFrequency (cutoff, maxFrequency.load()));
    applyBaseParameters();
}

void ZTOnePoleLowPassFilterProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (sampleRate <= 0.0 || maximumBlockSize <= 0)
        return;

    for (auto& section : sections)
        section.setSampleRate ((float) sampleRate);

    // Stored before applyBaseParameters, which clamps with it: a base of 30000 Hz runs at 22040 Hz
    // once the rate is 44100.
    maxFrequency.store (maxFrequencyFor (sampleRate));
    applyBaseParameters();
}

void ZTOnePoleLowPassFilterProcessor::applyBaseParameters()
{
    setCutoff (clampFrequency (baseFrequency.load(), maxFrequency.load()));
}

void ZTOnePoleLowPassFilterProcessor::setCutoff (double frequency) noexcept
{
    for (auto& section : sections)
        section.setCutoff (frequency);
}

bool ZTOnePoleLowPassFilterProcessor::hasModulation (const ZTModulationData& snapshot,
                                                     const Address& address) const
{
    return snapshotAddresses (snapshot, address, { ZTBindingCodes::Parameter::FX_FILTER_FREQUENCY });
}

void ZTOnePoleLowPassFilterProcessor::applyModulation (const ZTModulationData& snapshot, int row,
                                                       const Address& address)
{
    // The fold starts from baseFrequency, which may hold a note's cutoff, so an add or multiply
    // entry works on that note's value.
    const auto frequency = foldParameter (snapshot, row, address,
                                          ZTBindingCodes::Parameter::FX_FILTER_FREQUENCY,
                                          baseFrequency.load());
    setCutoff (clampFrequency (frequency, maxFrequency.load()));
}

void ZTOnePoleLowPassFilterProcessor::processRange (juce::AudioBuffer<float>& buffer,
                                                    int startSample, int numSamples)
{
    // There are two sections, so channels past the second pass through unchanged.
    const auto channels = juce::jmin (2, buffer.getNumChannels());

    for (int channel = 0; channel < channels; ++channel)
    {
        auto& section = sections[channel];
        auto* samples = buffer.getWritePointer (channel, startSample);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = section.process (samples[i]);
    }
}
