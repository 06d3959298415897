#pragma once

#include "effects/ZTModulatableProcessorBase.h"
#include "effects/ZTSilenceSkipper.h"

#include <memory>

class ZTStkChorus;

/*  A chorus ("chorus"): one STK chorus per channel, each two delay lines around a base delay
    of 20 ms swept by two sines (the second at 1.1111 times the rate). Channel 0 plays the first
    line of its chorus, channel 1 the second, so a mono source comes out wide. Mix, depth and
    rate can be modulated. Stops working once input and output have been silent for a second.
*/
class ZTChorusProcessor : public ZTModulatableProcessorBase
{
public:
    explicit ZTChorusProcessor (std::shared_ptr<ZTEffectSetting> effectSetting);
    ~ZTChorusProcessor() override;

    const juce::String getName() const override { return "Chorus"; }
    bool canProcessMono() const override { return false; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void settingsChanged() override;
    bool hasModulation (const ZTModulationData& snapshot, const Address& address) const override;
    void applyModulation (const ZTModulationData& snapshot, int row, const Address& address) override;
    void processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    static constexpr double baseDelaySeconds = 0.02;
    static constexpr float maxRate = 10.0f;

protected:
    void applyBaseParameters() override;

private:
    void buildChorusesFor (double sampleRate);
    void setChorusParameters (float mix, float depth, float rate) noexcept;

    std::unique_ptr<ZTStkChorus> choruses[2];
    double builtForRate = 0.0;

    // What the choruses run with now (audio thread).
    float appliedMix = -1.0f;
    float appliedDepth = -1.0f;
    float appliedRate = -1.0f;

    std::atomic<float> mix { 0.5f };
    std::atomic<float> modDepth { 0.2f };
    std::atomic<float> modRate { 0.2f };
    ZTSilenceSkipper silence;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTChorusProcessor)
};
