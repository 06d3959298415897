#pragma once

#include "effects/ZTModulatableProcessorBase.h"
#include "effects/ZTPitchShifter.h"

/*  A pitch shift ("pitch_shift") of up to two octaves either way, one two-tap shifter per
    channel (the first two channels). Shift and mix can be modulated.
*/
class ZTStkPitchShiftProcessor : public ZTModulatableProcessorBase
{
public:
    explicit ZTStkPitchShiftProcessor (std::shared_ptr<ZTEffectSetting> effectSetting);

    const juce::String getName() const override { return "PitchShift"; }
    bool canProcessMono() const override { return true; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void settingsChanged() override;
    bool hasModulation (const ZTModulationData& snapshot, const Address& address) const override;
    void applyModulation (const ZTModulationData& snapshot, int row, const Address& address) override;
    void processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    static constexpr float maxShift = 24.0f;

protected:
    void applyBaseParameters() override;

private:
    ZTPitchShifter shifters[2];
    float targetShift = 0.0f;
    float mix = 1.0f;
    float appliedShift = -999.0f;

    std::atomic<float> baseShift { 0.0f };
    std::atomic<float> baseMix { 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTStkPitchShiftProcessor)
};
