#pragma once

#include "effects/ZTModulatableProcessorBase.h"

/*  One equaliser band ("peak" or "notch"): a second-order peak whose gain is a linear factor
    0 .. 10, or a notch. Frequency 60 Hz .. half the sample rate less 10 Hz, q 0.01 .. 18; all
    three can be modulated. The left filter runs on channel 0, the right one on channel 1.
*/
class ZTEQProcessor : public ZTModulatableProcessorBase
{
public:
    explicit ZTEQProcessor (std::shared_ptr<ZTEffectSetting> effectSetting);

    const juce::String getName() const override { return "EQ"; }
    bool canProcessMono() const override { return true; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void settingsChanged() override;
    bool hasModulation (const ZTModulationData& snapshot, const Address& address) const override;
    void applyModulation (const ZTModulationData& snapshot, int row, const Address& address) override;
    void processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    enum Mode
    {
        notch = 0,
        peak = 1
    };

    /** Whether the setting's element asks for the notch. */
    static bool isNotch (const ZTEffectSetting& effectSetting);

protected:
    void applyBaseParameters() override;

private:
    struct Coefficients
    {
        int mode = peak;
        double sampleRate = 0.0;
        float frequency = 22040.0f;
        float q = 0.70710677f;
        float gain = 0.0f;

        bool operator== (const Coefficients& other) const noexcept;
    };

    void updateCoefficients (const Coefficients& wanted) noexcept;
    Coefficients clamped (int mode, float frequency, float q, float gain) const noexcept;

    juce::IIRFilter left, right;
    Coefficients applied;

    std::atomic<int> mode { peak };
    std::atomic<float> baseFrequency { 22040.0f };
    std::atomic<float> baseQ { 0.70710677f };
    std::atomic<float> baseGain { 0.0f };
    std::atomic<float> maxFrequency { 22040.0f };
    std::atomic<double> preparedSampleRate { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTEQProcessor)
};
