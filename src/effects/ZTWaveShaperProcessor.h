#pragma once

#include "effects/ZTModulatableProcessorBase.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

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

    void advanceGlides (int numSamples) noexcept;
    void shapeRange (juce::dsp::AudioBlock<float> block, bool oversampled) noexcept;
    template <int samplesPerStep>
    void shapeChannel (float* samples, int numSteps) noexcept;
    float tableShape (float v) const noexcept;
    bool isTransparent() const noexcept;

    std::array<float, tableSize> table {};
    juce::dsp::Oversampling<float> oversampler { 2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                 false, false };
    double sampleRate = 44100.0;
    int preparedBlockSize = 0;

    // The glides' values for each input sample of a piece (drive, its boost factor, output
    // level) and the driven values of one channel, sized at prepare.
    std::vector<float> pieceDrive, pieceOutputLevel, pieceFactor, drivenScratch;

    Stage drive { 1.0f, 1.0f, {} };
    Stage outputLevel { 1.0f, 1.0f, {} };
    Stage driveBoost { 0.0f, 0.0f, {} };

    std::atomic<float> settingDrive { 1.0f };
    std::atomic<float> settingOutputLevel { 1.0f };
    std::atomic<float> settingDriveBoost { 0.0f };
    std::atomic<bool> highQuality { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTWaveShaperProcessor)
};
