/*
 * Multiplies the audio by a gain that moves in a straight line towards its target. Settings and
 * modulation only choose the target, and processRange advances the ramp. A reset jumps straight to
 * the base level instead.
 */
#include "effects/ZTGainProcessor.h"

#include "modulation/ZTBindingCodes.h"

#include <cmath>

ZTGainProcessor::ZTGainProcessor (std::shared_ptr<ZTEffectSetting> effectSetting)
{
    // This sets the ramp length and starts at factor 1, since no level has been read yet. The
    // setting's level is then approached by a ramp unless prepareToPlay jumps to it first.
    reset();
    attachEffectSetting (std::move (effectSetting));
}

void ZTGainProcessor::settingsChanged()
{
    // The clamp keeps stored levels at 0 or above, so a negative baseLevel can only mean that no
    // setting has been read.
    baseLevel.store (clampParameter (setting->level, 0.0f, maxLevel));
}

void ZTGainProcessor::prepareToPlay (double newSampleRate, int)
{
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    reset();
}

void ZTGainProcessor::reset()
{
    // The ramp is counted in samples: 882 at 44100 Hz, 960 at 48000 Hz.
    smoothedGain.reset ((int) std::floor (sampleRate * rampSeconds));
    smoothedGain.setCurrentAndTargetValue (getBaseOrUnity());
}

float ZTGainProcessor::getBaseOrUnity() const noexcept
{
    const auto base = baseLevel.load();
    return base < 0.0f ? 1.0f : base;
}

void ZTGainProcessor::moveTo (float level) noexcept
{
    // An unchanged target lets a running ramp finish. A new one starts from the gain reached so
    // far and takes the full ramp time.
    if (level != smoothedGain.getTargetValue())
        smoothedGain.setTargetValue (level);
}

void ZTGainProcessor::applyBaseParameters()
{
    moveTo (getBaseOrUnity());
}

bool ZTGainProcessor::hasModulation (const ZTModulationData& snapshot, const Address& address) const
{
    return snapshotAddresses (snapshot, address, { ZTBindingCodes::Parameter::LEVEL });
}

void ZTGainProcessor::applyModulation (const ZTModulationData& snapshot, int row,
                                       const Address& address)
{
    const auto level = foldParameter (snapshot, row, address, ZTBindingCodes::Parameter::LEVEL,
                                      getBaseOrUnity());
    moveTo (clampParameter (level, 0.0f, maxLevel));
}

void ZTGainProcessor::processRange (juce::AudioBuffer<float>& buffer, int startSample,
                                    int numSamples)
{
    const auto channels = juce::jmin (getNumChannels(), buffer.getNumChannels());
    auto* const* data = buffer.getArrayOfWritePointers();

    // Samples form the outer loop because getNextValue advances the ramp: it must be called once
    // per sample, with all channels sharing the result.
    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        const auto gain = smoothedGain.getNextValue();

        for (int channel = 0; channel < channels; ++channel)
            data[channel][i] *= gain;
    }
}
