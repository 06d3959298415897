/*
 * Multiplies an output block by one gain, either in a single pass or along a ramp that runs sample
 * by sample. apply picks the target from the plain volume or the snapshot's entries, and the
 * smoother carries an unfinished ramp over to the next block. Blocks therefore have to arrive in
 * playing order, silent ones included.
 */
#include "engine/ZTInstrumentVolume.h"

#include "modulation/ZTBindingCodes.h"

namespace
{
bool addressesInstrumentVolume (const ZTModulationTarget& target) noexcept
{
    return target.matches (ZTBindingCodes::ampType, ZTBindingCodes::instrumentLevel, ZTBindingCodes::Parameter::AMP_VOLUME,
                           -1, -1, nullptr, 0);
}
} // namespace

ZTInstrumentVolume::ZTInstrumentVolume()
{
    smoother.reset (rampSteps);
    smoother.setCurrentAndTargetValue (1.0f);
}

void ZTInstrumentVolume::apply (juce::AudioBuffer<float>& output, int numSamples, float volume,
                                const ZTModulationData* snapshot) noexcept
{
    const auto modulated = isModulated (snapshot);

    // The comparison is exact: a finished ramp rests on its target itself, and a volume changed
    // since the last block fails here and goes on to the ramp.
    if (! modulated && ! smoother.isSmoothing() && smoother.getCurrentValue() == volume)
    {
        if (volume != 1.0f)
            for (int channel = 0; channel < output.getNumChannels(); ++channel)
                output.applyGain (channel, 0, numSamples, volume);
        return;
    }

    // The target is the same for every sample of the block (it follows the first slice only), so
    // it is folded once; the ramp itself runs per sample.
    const auto target = modulated ? modulatedTarget (volume, snapshot) : volume;
    if (! juce::approximatelyEqual (target, smoother.getTargetValue()))
        smoother.setTargetValue (target);

    if (output.hasBeenCleared())
    {
        // A silent block still uses up its share of the ramp: 32 samples take a fresh ramp half
        // way. Returning before the write pointers are fetched also leaves the buffer marked as
        // cleared.
        smoother.skip (numSamples);
        return;
    }

    const auto numChannels = output.getNumChannels();
    auto* const* channels = output.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = smoother.getNextValue();
        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][i] *= gain;
    }
}

float ZTInstrumentVolume::modulatedTarget (float volume, const ZTModulationData* snapshot) noexcept
{
    auto target = (double) volume;

    // Each matching entry works on the result of the one before it, so row order matters.
    if (snapshot != nullptr && snapshot->getNumRowsInUse() > 0 && snapshot->getNumRows() > 0)
        for (const auto& entry : snapshot->getRow (0))
            if (addressesInstrumentVolume (entry))
                target = entry.applyTo (target);

    return (float) target;
}

bool ZTInstrumentVolume::isModulated (const ZTModulationData* snapshot) noexcept
{
    return snapshot != nullptr
           && snapshot->hasTarget (ZTBindingCodes::ampType, ZTBindingCodes::instrumentLevel,
                                   ZTBindingCodes::Parameter::AMP_VOLUME, -1, -1, nullptr, 0);
}
