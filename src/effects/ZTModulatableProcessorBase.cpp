/*
 * Provides the frame that concrete effects plug into: the link to a setting, the choice between
 * plain and modulated processing, and recovery from broken output. A change of setting arrives
 * through onSettingsChanged, which reads the enabled flag and then calls the subclass's
 * settingsChanged. On the audio side, processWithModulation applies one snapshot row before each
 * slice, or falls back to processBlock when nothing addresses the effect. Both routes end in
 * processRangeAndRecover. The static helpers fold modulation entries into a base value and clamp
 * the result.
 */
#include "effects/ZTModulatableProcessorBase.h"

#include <cmath>

namespace
{
// As an amplitude this is -100 dB relative to full scale.
constexpr float silenceThreshold = 1.0e-5f;
} // namespace

ZTModulatableProcessorBase::ZTModulatableProcessorBase()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

ZTModulatableProcessorBase::~ZTModulatableProcessorBase()
{
    // The setting is shared and can outlive the processor, so the processor must leave its
    // listener list before it is destroyed.
    if (setting != nullptr)
        setting->listeners.remove (this);
}

void ZTModulatableProcessorBase::attachEffectSetting (std::shared_ptr<ZTEffectSetting> newSetting)
{
    if (newSetting != setting)
    {
        // This has to happen before the move below, which overwrites the only pointer this object
        // has to the old setting.
        if (setting != nullptr)
            setting->listeners.remove (this);

        setting = std::move (newSetting);

        if (setting != nullptr)
            setting->listeners.add (this);
    }

    // The values are read even when the same setting is attached again, so a rebuild also picks up
    // edits made to it. Attaching null keeps the last values read.
    if (setting != nullptr)
        onSettingsChanged (setting.get());
}

void ZTModulatableProcessorBase::onSettingsChanged (ZTEffectSetting* changed)
{
    // Notices from a setting that is no longer attached are ignored. Past this check setting is
    // not null, so settingsChanged may dereference it.
    if (changed == nullptr || changed != setting.get())
        return;

    readEnabledFromSetting();
    settingsChanged();
}

void ZTModulatableProcessorBase::readEnabledFromSetting() noexcept
{
    if (setting != nullptr)
        enabled.store (setting->enabled);
}

void ZTModulatableProcessorBase::setDisableEffectsWhenNotInUse (bool shouldDisable) noexcept
{
    disableEffectsWhenNotInUse.store (shouldDisable);
}

bool ZTModulatableProcessorBase::getDisableEffectsWhenNotInUse() const noexcept
{
    return disableEffectsWhenNotInUse.load();
}

void ZTModulatableProcessorBase::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A disabled effect leaves the audio in the buffer untouched instead of silencing it.
    if (! isEnabled())
        return;

    // Applying the base values in every block brings in setting changes and also undoes modulation
    // left over from an earlier block.
    applyBaseParameters();
    processRangeAndRecover (buffer, 0, buffer.getNumSamples());
}

void ZTModulatableProcessorBase::processWithModulation (juce::AudioBuffer<float>& buffer,
                                                        juce::MidiBuffer& midi,
                                                        const ZTModulationData* snapshot,
                                                        int level, int groupIndex, int effectIndex,
                                                        const int* tags, int numTags)
{
    if (! isEnabled())
        return;

    const Address address { level, groupIndex, effectIndex, tags, numTags };

    if (snapshot == nullptr || ! hasModulation (*snapshot, address))
    {
        processBlock (buffer, midi);
        return;
    }

    const auto numSamples = buffer.getNumSamples();
    const auto rowsInUse = snapshot->getNumRowsInUse();

    // Row n belongs to slice n. If sliceLength were 64, a block of 150 samples would give slices
    // at 0, 64 and 128 with lengths 64, 64 and 22, using rows 0, 1 and 2.
    for (int position = 0; position < numSamples; position += sliceLength)
    {
        const auto length = juce::jmin (sliceLength, numSamples - position);
        const auto row = position / sliceLength;

        // Past the rows in use the slice keeps the values of the last row applied.
        if (row < rowsInUse)
            applyModulation (*snapshot, row, address);

        processRangeAndRecover (buffer, position, length);
    }
}

void ZTModulatableProcessorBase::processRangeAndRecover (juce::AudioBuffer<float>& buffer, int startSample,
                                                         int numSamples)
{
    processRange (buffer, startSample, numSamples);

    if (isBufferRangeFinite (buffer, startSample, numSamples))
        return;

    // A filter or delay that has taken in a NaN feeds it back into later output, so clearing the
    // samples alone would not end the fault.
    clearSignalState();

    // The range is silenced in every channel, even if one sample was bad. That costs one slice
    // with modulation and the whole block without it.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, startSample, numSamples);
}

// Processors without modulated parameters, such as the limiter, keep this answer and so go through
// processBlock.
bool ZTModulatableProcessorBase::hasModulation (const ZTModulationData&, const Address&) const
{
    return false;
}

bool ZTModulatableProcessorBase::snapshotAddresses (const ZTModulationData& snapshot,
                                                    const Address& address,
                                                    std::initializer_list<int> parameterCodes) noexcept
{
    for (auto code : parameterCodes)
        if (snapshot.hasTarget (effectBindingType, address.level, code, address.groupIndex,
                                address.effectIndex, address.tags, address.numTags))
            return true;

    return false;
}

float ZTModulatableProcessorBase::foldParameter (const ZTModulationData& snapshot, int row,
                                                 const Address& address, int parameterCode,
                                                 float baseValue) noexcept
{
    auto running = baseValue;

    // Matching entries act in row order, each on the result of the one before, so order matters.
    // From 100, adding 50 and then doubling would give 300, while the reverse would give 250.
    // Without a match the base value comes back unchanged, and the result is not clamped here.
    for (const auto& entry : snapshot.getRow (row))
        if (entry.matches (effectBindingType, address.level, parameterCode, address.groupIndex,
                           address.effectIndex, address.tags, address.numTags))
            running = (float) entry.applyTo (running);

    return running;
}

float ZTModulatableProcessorBase::foldClamped (const ZTModulationData& snapshot, int row,
                                               const Address& address, int parameterCode,
                                               float baseValue, float lo, float hi) noexcept
{
    // Clamping happens once, after the last entry, so intermediate values may leave the range.
    return clampParameter (foldParameter (snapshot, row, address, parameterCode, baseValue), lo, hi);
}

float ZTModulatableProcessorBase::clampParameter (float value, float lo, float hi) noexcept
{
    // The negated comparison also catches NaN, which therefore becomes the lower limit.
    if (! (value >= lo))
        return lo;

    return value > hi ? hi : value;
}

float ZTModulatableProcessorBase::clampFrequency (float frequency, float maxFrequency) noexcept
{
    constexpr float minFrequency = 60.0f;
    // At very low sample rates the upper limit can fall below 60: a rate of 100 gives 40. Raising
    // it to the minimum keeps the limits in order, and the result is then 60.
    return clampParameter (frequency, minFrequency, juce::jmax (minFrequency, maxFrequency));
}

float ZTModulatableProcessorBase::maxFrequencyFor (double sampleRate) noexcept
{
    return (float) (sampleRate * 0.5 - 10.0);
}

bool ZTModulatableProcessorBase::isBufferRangeSilent (const juce::AudioBuffer<float>& buffer,
                                                      int startSample, int numSamples) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel, startSample);

        // The negated test makes NaN count as sound, not silence. A range without channels or
        // samples is reported as silent.
        for (int i = 0; i < numSamples; ++i)
            if (! (std::abs (samples[i]) <= silenceThreshold))
                return false;
    }

    return true;
}

bool ZTModulatableProcessorBase::isBufferRangeFinite (const juce::AudioBuffer<float>& buffer,
                                                      int startSample, int numSamples) noexcept
{
    // x * 0 is 0 for every finite x and NaN for NaN and the infinities, and the sum keeps a NaN:
    // one pass without a branch per sample.
    float sum = 0.0f;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel, startSample);

        // This depends on strict floating-point rules. Under fast-math options the product may be
        // treated as a constant 0, and the check would then accept NaN.
        for (int i = 0; i < numSamples; ++i)
            sum += samples[i] * 0.0f;
    }

    // Negative samples contribute -0, which still compares equal to 0, while a NaN sum compares
    // equal to nothing. An empty range counts as finite.
    return sum == 0.0f;
}
