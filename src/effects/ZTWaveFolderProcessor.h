#pragma once

#include "effects/ZTModulatableProcessorBase.h"

/*  A wave folder ("wave_folder"): the driven signal is reflected once at plus and minus the
    threshold and scaled back by the drive. Drive (1 .. 100) and threshold (0 .. 1) can be
    modulated.
*/
class ZTWaveFolderProcessor : public ZTModulatableProcessorBase
{
public:
    explicit ZTWaveFolderProcessor (std::shared_ptr<ZTEffectSetting> effectSetting);

    const juce::String getName() const override { return "WaveFolder"; }
    bool canProcessMono() const override { return true; }

    void prepareToPlay (double, int) override {}
    void reset() override {}
    void settingsChanged() override;
    bool hasModulation (const ZTModulationData& snapshot, const Address& address) const override;
    void applyModulation (const ZTModulationData& snapshot, int row, const Address& address) override;
    void processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** One sample through the folder. */
    static float fold (float x, float drive, float threshold) noexcept;

    static constexpr float maxDrive = 100.0f;

protected:
    void applyBaseParameters() override;

private:
    float drive = 1.0f;
    float threshold = 0.25f;
    std::atomic<float> baseDrive { 1.0f };
    std::atomic<float> baseThreshold { 0.25f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTWaveFolderProcessor)
};
