#pragma once

#include "effects/ZTModulatableProcessorBase.h"

#include <juce_dsp/juce_dsp.h>

/*  The resonant state-variable lowpass, bandpass and highpass ("lowpass", "lowpass_4pl",
    "bandpass", "highpass"). Frequency 60 Hz .. half the sample rate less 10 Hz, resonance (Q)
    0.01 .. 5; both can be modulated.
*/
class ZTFilterProcessor : public ZTModulatableProcessorBase
{
public:
    explicit ZTFilterProcessor (std::shared_ptr<ZTEffectSetting> effectSetting);

    const juce::String getName() const override { return "Filter"; }
    bool canProcessMono() const override { return true; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void settingsChanged() override;
    bool hasModulation (const ZTModulationData& snapshot, const Address& address) const override;
    void applyModulation (const ZTModulationData& snapshot, int row, const Address& address) override;
    void processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** The cutoff and resonance the filter runs with now (audio thread, or tests). */
    float getCurrentCutoff() const noexcept { return filter.getCutoffFrequency(); }
    float getCurrentResonance() const noexcept { return filter.getResonance(); }

    /** The cutoff and resonance the effect setting gives, before any note changed them. */
    float getSettingCutoff() const noexcept { return settingFrequency.load(); }
    float getSettingResonance() const noexcept { return settingResonance.load(); }

    /** A player's note sets the filter of its own chain from the note's velocity: the value
        (clamped to the filter's range) replaces the base value until the setting changes or the
        processor is reset (the player resets its chain when the note ends). Audio thread. */
    void setNoteCutoff (float cutoff) noexcept;
    void setNoteResonance (float resonance) noexcept;

protected:
    void applyBaseParameters() override;

private:
    void applyMode() noexcept;
    void setCutoffAndResonance (float cutoff, float resonance) noexcept;

    using Filter = juce::dsp::StateVariableTPTFilter<float>;
    Filter filter;

    std::atomic<int> mode { (int) juce::dsp::StateVariableTPTFilterType::lowpass };
    std::atomic<float> baseFrequency { 22000.0f };
    std::atomic<float> baseResonance { 0.70710677f };
    std::atomic<float> settingFrequency { 22000.0f };
    std::atomic<float> settingResonance { 0.70710677f };
    std::atomic<float> maxFrequency { 22040.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTFilterProcessor)
};
