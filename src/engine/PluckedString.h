#pragma once

#include <juce_core/juce_core.h>

#include <array>

/**
    A plucked string: a circular delay line read a fractional delay behind its write position
    (four-point Lagrange interpolation), a brightness filter and a loop gain, excited by a short
    burst that blends a triangular pluck with decaying noise. It falls silent by itself: every
    1024 samples it checks the smoothed output level and stops below 1e-5.

    The delay read is shortened by the filter's own delay at the string's frequency, so the
    loop as a whole is one period long and the string plays in tune at every pitch and damping.

    The noise of the burst comes from the string's own generator, seeded when the string is made,
    so plucking takes no lock and shares no state with another thread.

    Everything lives inside the object: nothing is allocated after construction.
*/
class PluckedString
{
public:
    /** The line holds one period of the lowest MIDI note (note 0, 8.18 Hz) at the highest rate
        a host runs (192 kHz), 23,485 samples, rounded up to a power of two for the wrap. */
    static constexpr double highestSampleRate = 192000.0;
    static constexpr double lowestFrequency = 8.175798915643707;
    static constexpr int delayLength = 32768;
    /** The longest delay read: the interpolator reads two samples beyond it. */
    static constexpr float longestDelay = (float) (delayLength - 3);
    static constexpr int excitationLength = 128;

    static_assert (highestSampleRate / lowestFrequency < longestDelay, "the lowest note must fit the line");

    PluckedString();

    /** Taken as it is when positive and finite, else ignored. */
    void setSampleRate (double newSampleRate) noexcept;

    /** A frequency at or below 0, at or above half the rate, or NaN is ignored; otherwise the
        delay aims at one period (2 .. longestDelay samples) and glides there. */
    void setFrequency (float frequency) noexcept;

    /** Damping 0..1: brightness of the loop filter and the loop gain (computed with the
        frequency the string has at the time of the call). */
    void setDamping (float damping) noexcept;

    /** Share of noise in the burst, 0..1. */
    void setNoiseMix (float mix) noexcept;

    /** Fills the burst for an amplitude (0..1) and jumps to the target delay. The delay line is
        kept, so a new pluck adds to what still rings. */
    void pluck (float amplitude) noexcept;

    /** One sample, `input` added into the loop; 0 while the string is silent. */
    float tick (float input) noexcept;

    /** Clears the delay line, the burst and the filter; the string is silent afterwards. */
    void reset() noexcept;

    bool isActive() const noexcept { return active; }
    float getTargetDelay() const noexcept { return targetDelay; }
    float getCurrentDelay() const noexcept { return currentDelay; }
    float getBrightness() const noexcept { return brightness; }
    float getLoopGain() const noexcept { return loopGain; }
    float getFrequency() const noexcept { return frequency; }
    int getBurstLength() const noexcept { return burstLength; }
    const std::array<float, excitationLength>& getExcitation() const noexcept { return excitation; }

private:
    void updateTargetDelay() noexcept;
    float readDelay (float delay) const noexcept;

    std::array<float, delayLength> delayLine {};
    int writeIndex = 0;
    float currentDelay = 100.0f;
    float targetDelay = 100.0f;
    float periodSamples = 0.0f;
    float filterState = 0.0f;
    float brightness = 0.5f;
    float loopGain = 0.999f;
    std::array<float, excitationLength> excitation {};
    int excitationIndex = 0;
    int burstLength = 0;
    bool excitationActive = false;
    float frequency = 220.0f;
    float noiseMix = 1.0f;
    bool active = false;
    float energy = 0.0f;
    double sampleRate = 44100.0;
    juce::Random noise;
};
