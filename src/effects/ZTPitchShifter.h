#pragma once

#include <juce_dsp/juce_dsp.h>

/*  One channel of the two-tap pitch shifter: two read taps, half a line apart, sweep through a
    short delay line at a speed set by the pitch ratio; each tap jumps back when it reaches an
    end of the line, and a triangular crossfade that gives a tap no weight at its ends hides the
    jump. Sized at construction; process, reset and setPitch neither allocate nor lock.
*/
class ZTPitchShifter
{
public:
    static constexpr int maxDelay = 5024;
    static constexpr int margin = 12;
    static constexpr int delayLength = maxDelay - 2 * margin;
    static constexpr int halfLength = delayLength / 2;

    ZTPitchShifter();

    /** Prepares both lines for the rate (off the audio thread) and clears them. */
    void prepare (double sampleRate);
    void reset() noexcept;

    /** Shift in semitones; the taps then move by 1 - 2 ^ (shift / 12) samples per sample. */
    void setPitch (float semitones) noexcept;
    void setMix (float newMix) noexcept { mix = newMix; }

    float process (float x) noexcept;

private:
    static float wrapDelay (float delay) noexcept;

    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
    Line lines[2];
    float delay0 = (float) margin;
    float rate = 0.0f;
    float mix = 0.5f;

    JUCE_DECLARE_NON_COPYABLE (ZTPitchShifter)
};
