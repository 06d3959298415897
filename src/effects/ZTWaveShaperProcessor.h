#pragma once

#include "effects/ZTModulatableProcessorBase.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/*  A wave shaper ("wave_shaper"): the signal, driven and boosted, saturates through a tanh
    curve and is scaled by the output level; with `highQuality` (the default) it runs 4x
    oversampled, so the harmonics it adds above half the sample rate are filtered away instead of
    folding back. Drive, boost and output level glide over 100 ms and can be modulated.
*/
class ZTWaveShaperProcessor : public ZTModulatableProcessorBase
{
public:
    explicit ZTWaveShaperProcessor (std::shared_ptr<ZTEffectSetting> effectSetting);

    const juce::String getName() const override { return "WaveShaper"; }
    bool canProcessMono() const override { return true; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void settingsChanged() override;
    bool hasModulation (const ZTModulationData& snapshot, const Address& address) const override;
    void applyModulation (const ZTModulationData& snapshot, int row, const Address& address) override;
    void processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** The saturation curve: a rational tanh inside -5 .. 5, a table of tanh outside. */
    float shape (float v) const noexcept;

    /** One sample through the curve with the given drive, boost and output level. */
    float shapeSample (float x, float drive, float boost, float outputLevel) const noexcept;

    static constexpr float maxDrive = 1000.0f;
    static constexpr float maxOutputLevel = 10.0f;
    static constexpr float maxDriveBoost = 1.0f;
    static constexpr int tableSize = 1024;

protected:
    void applyBaseParameters() override;

private:
    struct Stage
    {
        float base;
        float current;
        juce::LinearSmoothedValue<float> smoothed;

        void moveTo (float value) noexcept;
    };

    void shapeRange (juce::dsp::AudioBlock<float> block, int samplesPerStep) noexcept;
    bool isTransparent() const noexcept;

    std::array<float, tableSize> table {};
    juce::dsp::Oversampling<float> oversampler { 2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false };
    double sampleRate = 44100.0;
    int preparedBlockSize = 0;

    Stage drive { 1.0f, 1.0f, {} };
    Stage outputLevel { 1.0f, 1.0f, {} };
    Stage driveBoost { 0.0f, 0.0f, {} };

    std::atomic<float> settingDrive { 1.0f };
    std::atomic<float> settingOutputLevel { 1.0f };
    std::atomic<float> settingDriveBoost { 0.0f };
    std::atomic<bool> highQuality { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTWaveShaperProcessor)
};
