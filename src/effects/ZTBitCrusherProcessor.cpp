/*
 * Lowers the sample rate by holding values and the resolution by rounding them, then blends the
 * result with the dry signal. settingsChanged clamps the setting into atomic base values;
 * applyBaseParameters or applyModulation turns these into the plain values crush reads, so one of
 * them must run before a change is heard. At most two channels are processed, each with its own
 * counter and held value.
 */
#include "effects/ZTBitCrusherProcessor.h"

#include "modulation/ZTBindingCodes.h"

#include <cmath>

namespace
{
constexpr float inaudibleMix = 1.0e-5f;
}

ZTBitCrusherProcessor::ZTBitCrusherProcessor (std::shared_ptr<ZTEffectSetting> effectSetting)
{
    prepareToPlay (44100.0, 512);
    attachEffectSetting (std::move (effectSetting));
    applyBaseParameters();
}

void ZTBitCrusherProcessor::settingsChanged()
{
    baseMix.store (clampParameter (setting->mix, 0.0f, 1.0f));
    baseBitDepth.store (clampParameter (setting->bitDepth, 1.0f, maxBitDepth));
    baseReduction.store (clampParameter (setting->sampleRateReduction, 1.0f, maxReduction));
}

void ZTBitCrusherProcessor::prepareToPlay (double sampleRate, int)
{
    if (sampleRate > 0.0)
        silence.prepare (sampleRate);
}

void ZTBitCrusherProcessor::reset()
{
    // The counters keep their phase: only the held values and the silence watch start again.
    for (auto& section : sections)
        section.held = 0.0f;

    silence.reset();
}

void ZTBitCrusherProcessor::applyBaseParameters()
{
    mix = baseMix.load();
    bitDepth = baseBitDepth.load();
    reduction = baseReduction.load();
}

bool ZTBitCrusherProcessor::hasModulation (const ZTModulationData& snapshot, const Address& address) const
{
    using namespace ZTBindingCodes::Parameter;
    return snapshotAddresses (snapshot, address, { FX_MIX, FX_BIT_DEPTH, FX_SAMPLE_RATE_REDUCTION });
}

void ZTBitCrusherProcessor::applyModulation (const ZTModulationData& snapshot, int row, const Address& address)
{
    using namespace ZTBindingCodes::Parameter;
    // Every slice starts from the setting's values, so an added amount does not pile up.
    mix = foldClamped (snapshot, row, address, FX_MIX, baseMix.load(), 0.0f, 1.0f);
    bitDepth = foldClamped (snapshot, row, address, FX_BIT_DEPTH, baseBitDepth.load(), 1.0f, maxBitDepth);
    reduction = foldClamped (snapshot, row, address, FX_SAMPLE_RATE_REDUCTION, baseReduction.load(), 1.0f,
                             maxReduction);
}

void ZTBitCrusherProcessor::crush (float* samples, int numSamples, Section& section) const noexcept
{
    // Steps per unit of amplitude: a depth of 3 gives 2^2 = 4, so 0.3 becomes round (1.2) / 4 =
    // 0.25. Fractional depths give fractional step counts.
    const auto steps = std::exp2 (bitDepth - 1.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        section.counter += 1.0f;

        if (reduction <= section.counter)
        {
            // Subtracting instead of zeroing keeps the remainder. At a reduction of 1.5 the
            // counter reaches 1 (hold), 2 (take, 0.5 left) and 1.5 (take, 0 left), then repeats.
            section.counter -= reduction;
            section.held = std::round (steps * samples[i]) / steps;
        }

        samples[i] = section.held * mix + samples[i] * (1.0f - mix);
    }
}

void ZTBitCrusherProcessor::processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (getDisableEffectsWhenNotInUse() && mix < inaudibleMix)
        return;

    if (silence.shouldSkip (buffer, startSample, numSamples))
        return;

    const auto channels = juce::jmin (2, buffer.getNumChannels());

    for (int channel = 0; channel < channels; ++channel)
        crush (buffer.getWritePointer (channel, startSample), numSamples, sections[channel]);

    // Counted after crushing, so the silence watch judges the mixed output.
    silence.countOutput (buffer, startSample, numSamples);
}
