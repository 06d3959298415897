/*
 * Multiplies each sample by a drive, reflects it once at a symmetric threshold and divides the
 * drive out again. Settings land in atomic base values, which applyBaseParameters copies into the
 * plain working pair. applyModulation computes that same pair afresh from the base values, and
 * processRange reads only the pair.
 */
#include "effects/ZTWaveFolderProcessor.h"

#include "modulation/ZTBindingCodes.h"

ZTWaveFolderProcessor::ZTWaveFolderProcessor (std::shared_ptr<ZTEffectSetting> effectSetting)
{
    attachEffectSetting (std::move (effectSetting));
    applyBaseParameters();
}

void ZTWaveFolderProcessor::settingsChanged()
{
    baseDrive.store (clampParameter (setting->drive, 1.0f, maxDrive));
    baseThreshold.store (clampParameter (setting->threshold, 0.0f, 1.0f));
}

void ZTWaveFolderProcessor::applyBaseParameters()
{
    drive = baseDrive.load();
    threshold = baseThreshold.load();
}

// With input 0.5, drive 2 and threshold 0.25, the driven 1.0 reflects to 0.5 - 1.0 = -0.5 and
// leaves as -0.25. There is no second reflection, so a result may land beyond the opposite
// threshold. At a drive of 1 or less both the gain and the division are skipped.
float ZTWaveFolderProcessor::fold (float input, float driveFactor, float t) noexcept
{
    const auto driven = driveFactor > 1.0f;
    double x = driven ? input * driveFactor : input;

    if (x > t)
        x = 2.0 * t - x;
    else if (x < -t)
        x = -2.0 * t - x;

    return driven ? (float) (x / driveFactor) : (float) x;
}

bool ZTWaveFolderProcessor::hasModulation (const ZTModulationData& snapshot, const Address& address) const
{
    using namespace ZTBindingCodes::Parameter;
    return snapshotAddresses (snapshot, address, { FX_DRIVE, FX_THRESHOLD });
}

void ZTWaveFolderProcessor::applyModulation (const ZTModulationData& snapshot, int row, const Address& address)
{
    using namespace ZTBindingCodes::Parameter;
    // Held to the setting's limits, so a modulator can neither divide by zero nor pass NaN on.
    drive = foldClamped (snapshot, row, address, FX_DRIVE, baseDrive.load(), 1.0f, maxDrive);
    threshold = foldClamped (snapshot, row, address, FX_THRESHOLD, baseThreshold.load(), 0.0f, 1.0f);
}

void ZTWaveFolderProcessor::processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // The smaller count wins, because getWritePointer must not be asked for a channel the buffer
    // lacks.
    const auto channels = juce::jmin (getNumChannels(), buffer.getNumChannels());

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel, startSample);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = fold (samples[i], drive, threshold);
    }
}
