#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** The user's reshaping of note velocities, read by the engine for every note.

    The settings screens write the fields on the message thread; the audio thread reads them
    with single relaxed loads, so a change takes effect at the next note without a lock. The two
    blend curves are built once, at construction, and never change. */
struct ZTVelocityPreprocessor
{
    ZTVelocityPreprocessor();

    std::atomic<int> outLow { 0 };           // 0..127, lowest output velocity
    std::atomic<int> outHigh { 127 };        // 0..127, highest output velocity
    std::atomic<float> drive { 0.0f };       // -1..1
    std::atomic<float> compression { 0.0f }; // -1..1: above 0 towards expansionCurve, below towards compressionCurve
    std::atomic<int> random { 0 };           // 0..64, random spread of the output

    static constexpr size_t numCurvePoints = 1024;
    juce::dsp::LookupTableTransform<float> expansionCurve;   // over 0..1
    juce::dsp::LookupTableTransform<float> compressionCurve; // over 0..1

    static float expansion (float x);
    static float compressionShape (float x);

    /** A MIDI velocity (clamped to 0..127) shaped by drive, compression, the output range and the
        random spread, whose draws come from the caller's generator (one per thread: the audio
        thread's belongs to the voices). 0..127; allocates nothing. */
    int process (int velocity, juce::Random& randomness) const noexcept;

    /** The same without the random spread: the curve as the settings screen draws it. */
    int processWithoutSpread (int velocity) const noexcept;

private:
    float shape (int velocity) const noexcept;
    static int toVelocity (float scaled) noexcept;
};
