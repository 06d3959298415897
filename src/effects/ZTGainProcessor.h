#pragma once

#include "effects/ZTModulatableProcessorBase.h"

/*  A volume stage ("gain"): a linear factor 0 .. 8 that reaches each new value over 20 ms.
    The level can be modulated. Until a setting gives a level it plays at factor 1.
*/
class ZTGainProcessor : public ZTModulatableProcessorBase
{
public:
    explicit ZTGainProcessor (std::shared_ptr<ZTEffectSetting> effectSetting);

    const juce::String getName() const override { return "Gain"; }
    bool canProcessMono() const override { return true; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void settingsChanged() override;
    bool hasModulation (const ZTModulationData& snapshot, const Address& address) const override;
    void applyModulation (const ZTModulationData& snapshot, int row, const Address& address) override;
    void processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    static constexpr float maxLevel = 8.0f;
    static constexpr double rampSeconds = 0.02;

protected:
    void applyBaseParameters() override;

private:
    float getBaseOrUnity() const noexcept;
    void moveTo (float level) noexcept;

    juce::LinearSmoothedValue<float> smoothedGain { 1.0f };
    double sampleRate = 44100.0;
    std::atomic<float> baseLevel { -1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTGainProcessor)
};
