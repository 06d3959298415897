#pragma once

#include "effects/ZTModulatableProcessorBase.h"

/*  A gentle one-pole lowpass ("lowpass_1pl"): y = x a0 + y' b1 per channel, in double. Its
    frequency (60 Hz .. half the sample rate less 10 Hz) can be modulated. The sections keep
    their state across reset.
*/
class ZTOnePoleLowPassFilterProcessor : public ZTModulatableProcessorBase
{
public:
    explicit ZTOnePoleLowPassFilterProcessor (std::shared_ptr<ZTEffectSetting> effectSetting);

    const juce::String getName() const override { return "OnePoleLowPass"; }
    bool canProcessMono() const override { return true; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void settingsChanged() override;
    bool hasModulation (const ZTModulationData& snapshot, const Address& address) const override;
    void applyModulation (const ZTModulationData& snapshot, int row, const Address& address) override;
    void processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    double getCurrentCutoff() const noexcept { return sections[0].cutoff; }

    /** The cutoff the effect setting gives, before any note changed it. */
    float getSettingCutoff() const noexcept { return settingFrequency.load(); }

    /** A player's note sets the filter of its own chain from the note's velocity: the cutoff
        (clamped to the filter's range) replaces the base value until the setting changes or the
        processor is reset (the player resets its chain when the note ends). Both channels
        follow. Audio thread. */
    void setNoteCutoff (float cutoff) noexcept;

    /** One channel's filter. */
    struct Section
    {
        float sampleRate = 44100.0f;
        float nyquist = 22050.0f;
        double cutoff = 22050.0;
        double a0 = 1.0;
        double b1 = 0.0;
        double z1 = 0.0;

        void setCutoff (double frequency) noexcept;
        void setSampleRate (float rate) noexcept;
        float process (float x) noexcept;

    private:
        void updateCoefficients() noexcept;
    };

protected:
    void applyBaseParameters() override;
    void clearSignalState() override;

private:
    void setCutoff (double frequency) noexcept;

    Section sections[2];
    std::atomic<float> baseFrequency { 22000.0f };
    std::atomic<float> settingFrequency { 22000.0f };
    std::atomic<float> maxFrequency { 22040.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTOnePoleLowPassFilterProcessor)
};
