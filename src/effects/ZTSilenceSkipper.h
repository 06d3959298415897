#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/*  Lets an effect with a long tail stop working once its input and its output have both been
    silent for one second, and start again with the first sound. The effect asks shouldSkip
    before it processes a range and reports the range's output afterwards.

    Audio thread only, except prepare and reset, which the effect calls where it prepares and
    resets its own state.
*/
class ZTSilenceSkipper
{
public:
    /** One second of samples becomes the threshold; counters and the finished mark clear. */
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Counts the input range; true when the tail has finished and the input is still silent. */
    bool shouldSkip (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    /** Counts the processed range; marks the tail finished once both counters are full. */
    void countOutput (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    bool isTailFinished() const noexcept { return tailFinished; }

private:
    juce::int64 silentInputSamples = 0;
    juce::int64 silentOutputSamples = 0;
    juce::int64 threshold = 44100;
    bool tailFinished = false;
};
