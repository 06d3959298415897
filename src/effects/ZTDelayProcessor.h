#pragma once

#include "effects/ZTModulatableProcessorBase.h"
#include "effects/ZTTempoSource.h"

#include <juce_dsp/juce_dsp.h>

/*  A stereo feedback delay ("delay"). The left and right times lie half the stereo offset
    either side of the delay time, which is given in seconds or, in the musical format, as a
    note value at the current tempo. The feedback path saturates through tanh, so even full
    feedback cannot grow without bound. Time changes glide over 0.2 s (a pitch bend of the
    repeats instead of a click). Wet level, time, offset and feedback can be modulated; a
    modulated time is read as seconds in either format.
*/
class ZTDelayProcessor : public ZTModulatableProcessorBase,
                         private ZTTempoSource::Listener
{
public:
    /** The tempo source may be null: the delay then plays at 120 BPM. */
    ZTDelayProcessor (ZTTempoSource* tempoSource, std::shared_ptr<ZTEffectSetting> effectSetting);
    ~ZTDelayProcessor() override;

    const juce::String getName() const override { return "Delay"; }
    bool canProcessMono() const override { return false; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void settingsChanged() override;
    bool hasModulation (const ZTModulationData& snapshot, const Address& address) const override;
    void applyModulation (const ZTModulationData& snapshot, int row, const Address& address) override;
    void processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    static constexpr float maxDelaySeconds = 10.0f;
    static constexpr float minDelaySeconds = 0.001f;
    static constexpr int numNoteValues = 25;

    /** Beats of the note value with that index (cut to 0 .. 24). */
    static float beatsOfNoteValue (int index) noexcept;

    /** The left and right times (seconds) the delay moves to; audio thread, or tests. */
    float getLeftSeconds() const noexcept { return leftSeconds; }
    float getRightSeconds() const noexcept { return rightSeconds; }

protected:
    void applyBaseParameters() override;

private:
    void tempoChanged (float bpm, float samplesPerBeat) override;

    float effectiveBaseDelay() const noexcept;
    void setTimes (float newDelaySeconds, float newStereoOffset) noexcept;
    void applyTimes() noexcept;
    void moveSmoother (juce::LinearSmoothedValue<float>& smoother, float seconds) noexcept;

    ZTTempoSource* const tempoSource;

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> delayLine;
    juce::LinearSmoothedValue<float> delaySmoothers[2];
    float leftSeconds = 0.51f;
    float rightSeconds = 0.49f;
    float wet = 0.5f;
    float delaySeconds = 0.5f;
    float stereoOffset = -0.02f;
    float feedback = 0.5f;
    double sampleRate = 44100.0;
    int lineLength = 0;
    int samplesSinceReset[2] {}; // per channel, up to the line's length

    // Written by the setting's thread and the tempo source, applied by the audio thread.
    std::atomic<float> baseWet { 0.5f };
    std::atomic<float> baseDelay { 0.5f };
    std::atomic<float> baseOffset { -0.02f };
    std::atomic<float> baseFeedback { 0.5f };
    std::atomic<bool> musical { false };
    std::atomic<float> bpm { 120.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTDelayProcessor)
};
