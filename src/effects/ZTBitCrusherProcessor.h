#pragma once

#include "effects/ZTModulatableProcessorBase.h"
#include "effects/ZTSilenceSkipper.h"

/*  A bit crusher ("bit_crusher"): each channel is held for `sampleRateReduction` samples (a
    fractional reduction keeps its remainder, so 1.5 takes two values in three samples) and
    rounded to `bitDepth` bits, then mixed with the dry signal. Mix, bit depth and reduction can
    be modulated. Stops working once input and output have been silent for a second.
*/
class ZTBitCrusherProcessor : public ZTModulatableProcessorBase
{
public:
    explicit ZTBitCrusherProcessor (std::shared_ptr<ZTEffectSetting> effectSetting);

    const juce::String getName() const override { return "BitCrusher"; }
    bool canProcessMono() const override { return true; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void settingsChanged() override;
    bool hasModulation (const ZTModulationData& snapshot, const Address& address) const override;
    void applyModulation (const ZTModulationData& snapshot, int row, const Address& address) override;
    void processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    static constexpr float maxBitDepth = 24.0f;
    static constexpr float maxReduction = 32.0f;

protected:
    void applyBaseParameters() override;

private:
    struct Section
    {
        float held = 0.0f;
        float counter = 0.0f;
    };

    void crush (float* samples, int numSamples, Section& section) const noexcept;

    Section sections[2];
    float mix = 1.0f;
    float bitDepth = 24.0f;
    float reduction = 1.0f;
    ZTSilenceSkipper silence;

    std::atomic<float> baseMix { 1.0f };
    std::atomic<float> baseBitDepth { 24.0f };
    std::atomic<float> baseReduction { 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTBitCrusherProcessor)
};
