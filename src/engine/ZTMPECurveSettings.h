#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The curves through which MPE timbre (slide) and pressure reach the voices.

    A curve maps x in 0..1 to min + (max - min) x^e, the exponent e coming from the sensitivity
    (-100..100) through a skewed range whose middle, sensitivity 0, gives 1 (linear). Written on
    the message thread, read by the voices with relaxed loads. */
struct ZTMPECurveSettings
{
    std::atomic<float> timbreSensitivity { 0.0f };
    std::atomic<float> pressureSensitivity { 0.0f };
    std::atomic<float> timbreMin { 0.0f };
    std::atomic<float> timbreMax { 1.0f };
    std::atomic<float> pressureMin { 0.0f };
    std::atomic<float> pressureMax { 1.0f };

    /** 0.001..20, skewed so that 0.5 maps to 1. */
    static juce::NormalisableRange<double> makeExponentRange();
    const juce::NormalisableRange<double> exponentRange = makeExponentRange();

    double exponentFor (double sensitivity) const;
    float applyTimbreCurve (float x) const;
    float applyPressureCurve (float x) const;

    /** The curves on 14-bit MPE values (0..16383), as the voices feed their modulators. */
    int applyTimbreCurve14 (int value) const;
    int applyPressureCurve14 (int value) const;

private:
    float applyCurve (float x, float sensitivity, float minimum, float maximum) const;
    static int to14Bit (float y);
};
