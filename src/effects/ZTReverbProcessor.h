#pragma once

#include "effects/ZTModulatableProcessorBase.h"
#include "effects/ZTSilenceSkipper.h"

#include <juce_dsp/juce_dsp.h>

/*  The framework's algorithmic reverb followed by a fixed 6 dB attenuation of dry and wet
    together. Room size, damping and wet level can be modulated. Stops working once input and
    output have been silent for a second.
*/
class ZTReverbProcessor : public ZTModulatableProcessorBase
{
public:
    explicit ZTReverbProcessor (std::shared_ptr<ZTEffectSetting> effectSetting);

    const juce::String getName() const override { return "Reverb"; }
    bool canProcessMono() const override { return false; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void settingsChanged() override;
    bool hasModulation (const ZTModulationData& snapshot, const Address& address) const override;
    void applyModulation (const ZTModulationData& snapshot, int row, const Address& address) override;
    void processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** The output stage's factor, 10 ^ -0.3. */
    static float getOutputGain() noexcept;

protected:
    void applyBaseParameters() override;

private:
    void setReverbParameters (float roomSize, float damping, float wetLevel) noexcept;
    void reverberate (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    juce::dsp::Reverb reverb;
    juce::dsp::Gain<float> outputStage;
    juce::dsp::Reverb::Parameters applied;
    ZTSilenceSkipper silence;

    std::atomic<float> roomSize { 0.7f };
    std::atomic<float> damping { 0.3f };
    std::atomic<float> wetLevel { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTReverbProcessor)
};
