/*
 * Shifts the pitch of a range in place, sample by sample, through one shifter per channel. Clamped
 * setting values wait in atomics until applyBaseParameters or applyModulation copies them into
 * targetShift and mix; processRange then passes both on to the shifters. prepareToPlay and reset
 * treat the two shifters alike.
 */
#include "effects/ZTStkPitchShiftProcessor.h"

#include "modulation/ZTBindingCodes.h"

namespace
{
constexpr float inaudibleMix = 1.0e-5f;
}

ZTStkPitchShiftProcessor::ZTStkPitchShiftProcessor (std::shared_ptr<ZTEffectSetting> effectSetting)
{
    attachEffectSetting (std::move (effectSetting));
    applyBaseParameters();
}

void ZTStkPitchShiftProcessor::settingsChanged()
{
    baseShift.store (clampParameter (setting->pitchShift, -maxShift, maxShift));
    baseMix.store (clampParameter (setting->mix, 0.0f, 1.0f));
}

void ZTStkPitchShiftProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    if (sampleRate <= 0.0 || maximumBlockSize < 1)
        return;

    for (auto& shifter : shifters)
        shifter.prepare (sampleRate);
}

void ZTStkPitchShiftProcessor::reset()
{
    for (auto& shifter : shifters)
        shifter.reset();
}

void ZTStkPitchShiftProcessor::applyBaseParameters()
{
    targetShift = baseShift.load();
    mix = baseMix.load();
}

bool ZTStkPitchShiftProcessor::hasModulation (const ZTModulationData& snapshot, const Address& address) const
{
    using namespace ZTBindingCodes::Parameter;
    return snapshotAddresses (snapshot, address, { FX_MIX, FX_PITCH_SHIFT });
}

void ZTStkPitchShiftProcessor::applyModulation (const ZTModulationData& snapshot, int row, const Address& address)
{
    using namespace ZTBindingCodes::Parameter;
    mix = foldClamped (snapshot, row, address, FX_MIX, baseMix.load(), 0.0f, 1.0f);
    targetShift = foldClamped (snapshot, row, address, FX_PITCH_SHIFT, baseShift.load(), -maxShift, maxShift);
}

void ZTStkPitchShiftProcessor::processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // At a mix this low the buffer keeps its input, and the shifters do not hear the range.
    if (getDisableEffectsWhenNotInUse() && mix < inaudibleMix)
        return;

    const juce::ScopedNoDenormals noDenormals;

    // The pitch is set only when it changes. appliedShift starts at -999, outside the range of -24
    // to 24, so the first range to get here sets it.
    if (targetShift != appliedShift)
    {
        for (auto& shifter : shifters)
            shifter.setPitch (targetShift);

        appliedShift = targetShift;
    }

    // Further channels pass unchanged; a mono buffer uses the first shifter.
    const auto channels = juce::jmin (2, buffer.getNumChannels());

    for (int channel = 0; channel < channels; ++channel)
    {
        auto& shifter = shifters[channel];
        shifter.setMix (mix);
        auto* samples = buffer.getWritePointer (channel, startSample);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = shifter.process (samples[i]);
    }
}
