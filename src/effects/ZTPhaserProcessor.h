#pragma once

#include "effects/ZTModulatableProcessorBase.h"

#include <juce_dsp/juce_dsp.h>

/*  A phaser ("phaser"): the framework's six-stage allpass phaser, whose notches sweep around
    the centre frequency (mapped logarithmically between 20 Hz and 20 kHz) at the rate, as far
    as the depth reaches. Mix, depth, rate, centre frequency and feedback can be modulated.
*/
class ZTPhaserProcessor : public ZTModulatableProcessorBase
{
public:
    explicit ZTPhaserProcessor (std::shared_ptr<ZTEffectSetting> effectSetting);

    const juce::String getName() const override { return "Phaser"; }
    bool canProcessMono() const override { return true; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void settingsChanged() override;
    bool hasModulation (const ZTModulationData& snapshot, const Address& address) const override;
    void applyModulation (const ZTModulationData& snapshot, int row, const Address& address) override;
    void processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    static constexpr float maxRate = 10.0f;
    static constexpr float maxCentreFrequency = 22000.0f;

    /** The framework's phaser rings without end at a feedback of 1, so the loop stops just
        short of it. */
    static constexpr float maxFeedback = 0.99f;

protected:
    void applyBaseParameters() override;

private:
    struct Parameters
    {
        float rate, depth, centreFrequency, feedback, mix;
    };

    void setPhaserParameters (const Parameters& next) noexcept;

    juce::dsp::Phaser<float> phaser;
    Parameters applied { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
    int preparedBlockSize = 0;
    int preparedChannels = 0;

    std::atomic<float> rate { 0.2f };
    std::atomic<float> depth { 0.2f };
    std::atomic<float> centreFrequency { 400.0f };
    std::atomic<float> feedback { 0.7f };
    std::atomic<float> mix { 0.8f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTPhaserProcessor)
};
