#pragma once

#include "effects/ZTModulatableProcessorBase.h"

/*  A stereo simulator ("stereo_simulator"): the left channel becomes a stereo pair by one of
    three short-delay methods. "lauridsen" sends the difference and the sum of the signal and a
    delayed copy to the two sides; "schroeder" sends complementary comb filters of one and three
    delays; "adt" mixes a copy whose delay a sine sweeps in phase to one side and out of phase to
    the other. Delay, width, sweep rate and sweep depth can be modulated.
*/
class ZTStereoSimulatorProcessor : public ZTModulatableProcessorBase
{
public:
    enum Algorithm
    {
        lauridsen = 0,
        schroeder = 1,
        adt = 2
    };

    explicit ZTStereoSimulatorProcessor (std::shared_ptr<ZTEffectSetting> effectSetting);

    const juce::String getName() const override { return "StereoSimulator"; }
    bool canProcessMono() const override { return false; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void settingsChanged() override;
    bool hasModulation (const ZTModulationData& snapshot, const Address& address) const override;
    void applyModulation (const ZTModulationData& snapshot, int row, const Address& address) override;
    void processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** Far beyond the history (whose length limits every delay), but finite. */
    static constexpr float maxDelayMs = 10000.0f;
    static constexpr float maxRate = 100.0f;

protected:
    void applyBaseParameters() override;

private:
    void runLauridsen (const float* in, float* left, float* right, int numSamples) noexcept;
    void runSchroeder (const float* in, float* left, float* right, int numSamples) noexcept;
    void runAdt (const float* in, float* left, float* right, int numSamples) noexcept;
    int wrap (int position) const noexcept;
    void advance() noexcept;

    /** The history sample written `age` samples ago, or silence when it predates the reset. */
    float readBack (const float* channel, int age) const noexcept;
    void moveTargets (float delay, float newRate, float newDepth) noexcept;

    juce::AudioBuffer<float> history;
    int length = 0;
    int writePosition = 0;
    int samplesSinceReset = 0; // up to the history's length
    float phase = 0.0f;
    float sampleRate = 44100.0f;
    float width = 0.5f;
    juce::LinearSmoothedValue<float> delaySmoother, rateSmoother, depthSmoother;

    std::atomic<int> algorithm { adt };
    std::atomic<float> baseDelayMs { 5.0f };
    std::atomic<float> baseWidth { 0.5f };
    std::atomic<float> baseRate { 0.5f };
    std::atomic<float> baseDepth { 0.3f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTStereoSimulatorProcessor)
};
