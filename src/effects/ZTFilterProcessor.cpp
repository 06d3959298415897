/*
 * Filters each channel sample by sample with a state-variable filter whose cutoff and resonance
 * come from three layers. The setting supplies the lowest layer, a note may replace it in the base
 * values, and modulation is folded on top of the base for each slice. settingsChanged only stores
 * atomics; the filter object itself is updated by applyBaseParameters or applyModulation just
 * before a range is processed. Resetting or changing the setting discards the note's values.
 */
#include "effects/ZTFilterProcessor.h"

#include "modulation/ZTBindingCodes.h"

namespace
{
// The lower limit must stay above zero, because the filter divides by the resonance when it
// computes its coefficients.
constexpr float minResonance = 0.01f;
constexpr float maxResonance = 5.0f;

juce::dsp::StateVariableTPTFilterType modeForType (int typeCode) noexcept
{
    switch (typeCode)
    {
        case ZTEffectSetting::bandpassType: return juce::dsp::StateVariableTPTFilterType::bandpass;
        case ZTEffectSetting::highpassType: return juce::dsp::StateVariableTPTFilterType::highpass;
        default: return juce::dsp::StateVariableTPTFilterType::lowpass;
    }
}
} // namespace

ZTFilterProcessor::ZTFilterProcessor (std::shared_ptr<ZTEffectSetting> effectSetting)
{
    // The filter needs its per-channel state before anything can run through it.
    filter.prepare ({ 44100.0, 512, 2 });
    // Attaching reads the setting through the virtual settingsChanged. That reaches this class
    // only from its own constructor, not from the base class constructor. With a null setting the
    // member defaults stay in force.
    attachEffectSetting (std::move (effectSetting));
    applyBaseParameters();
}

void ZTFilterProcessor::settingsChanged()
{
    mode.store ((int) modeForType (setting->type));
    settingFrequency.store (clampFrequency (setting->frequency, maxFrequency.load()));
    settingResonance.store (clampParameter (setting->resonance, minResonance, maxResonance));
    // Overwriting the base values here ends any override made by a note.
    baseFrequency.store (settingFrequency.load());
    baseResonance.store (settingResonance.load());
}

void ZTFilterProcessor::setNoteCutoff (float cutoff) noexcept
{
    baseFrequency.store (clampFrequency (cutoff, maxFrequency.load()));
    applyBaseParameters();
}

void ZTFilterProcessor::setNoteResonance (float resonance) noexcept
{
    baseResonance.store (clampParameter (resonance, minResonance, maxResonance));
    applyBaseParameters();
}

void ZTFilterProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Unusable values leave the previous preparation in place.
    if (sampleRate <= 0.0 || maximumBlockSize <= 0)
        return;

    filter.prepare ({ sampleRate, (juce::uint32) maximumBlockSize,
                      (juce::uint32) juce::jmax (1, getNumChannels()) });
    // The new limit has to be stored before applyBaseParameters, which clamps against it. At 48000
    // Hz it is 23990, at 44100 Hz 22040.
    maxFrequency.store (maxFrequencyFor (sampleRate));
    applyBaseParameters();
}

void ZTFilterProcessor::reset()
{
    // A note's own cutoff and resonance last until the player lets the chain go.
    baseFrequency.store (settingFrequency.load());
    baseResonance.store (settingResonance.load());
    applyBaseParameters();
    filter.reset();
}

void ZTFilterProcessor::applyMode() noexcept
{
    const auto newMode = (juce::dsp::StateVariableTPTFilterType) mode.load();

    if (filter.getType() != newMode)
        filter.setType (newMode);
}

void ZTFilterProcessor::applyBaseParameters()
{
    applyMode();

    // Clamped again because a setting read at one sample rate may be played at a lower one.
    setCutoffAndResonance (clampFrequency (baseFrequency.load(), maxFrequency.load()),
                           baseResonance.load());
}

void ZTFilterProcessor::setCutoffAndResonance (float cutoff, float resonance) noexcept
{
    // Each setter recomputes the coefficients, including a tangent, so values that have not
    // changed since the last slice are skipped.
    if (cutoff != filter.getCutoffFrequency())
        filter.setCutoffFrequency (cutoff);

    if (resonance != filter.getResonance())
        filter.setResonance (resonance);
}

bool ZTFilterProcessor::hasModulation (const ZTModulationData& snapshot, const Address& address) const
{
    // One addressed parameter is enough to have the block processed in slices; the other then
    // folds to its plain base value.
    return snapshotAddresses (snapshot, address,
                              { ZTBindingCodes::Parameter::FX_FILTER_FREQUENCY,
                                ZTBindingCodes::Parameter::FX_FILTER_RESONANCE });
}

void ZTFilterProcessor::applyModulation (const ZTModulationData& snapshot, int row,
                                         const Address& address)
{
    // The fold starts from the base value, not from the filter's current cutoff, so modulation
    // does not build up. With a base of 1000 Hz, an entry that doubled it would give 2000 in every
    // slice, not 2000 and then 4000.
    const auto frequency = foldParameter (snapshot, row, address,
                                          ZTBindingCodes::Parameter::FX_FILTER_FREQUENCY,
                                          baseFrequency.load());
    const auto resonance = foldParameter (snapshot, row, address,
                                          ZTBindingCodes::Parameter::FX_FILTER_RESONANCE,
                                          baseResonance.load());

    // A type chosen while a modulator addresses the filter takes effect in the next slice.
    applyMode();
    setCutoffAndResonance (clampFrequency (frequency, maxFrequency.load()),
                           clampParameter (resonance, minResonance, maxResonance));
}

void ZTFilterProcessor::processRange (juce::AudioBuffer<float>& buffer, int startSample,
                                      int numSamples)
{
    const auto channels = juce::jmin (getNumChannels(), buffer.getNumChannels());

    // The filter keeps separate state for each channel, so channels can run one after the other.
    // Channels beyond the count pass through unfiltered.
    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel, startSample);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = filter.processSample (channel, samples[i]);
    }
}
