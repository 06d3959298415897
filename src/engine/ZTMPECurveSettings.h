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

    /** The six values by name, for the settings screen and the curve presets. */
    enum class Field
    {
        timbreSensitivity,
        pressureSensitivity,
        timbreMin,
        timbreMax,
        pressureMin,
        pressureMax
    };
    static constexpr Field allFields[] = { Field::timbreSensitivity, Field::pressureSensitivity, Field::timbreMin,
                                           Field::timbreMax, Field::pressureMin, Field::pressureMax };

    /** -100..100 for the sensitivities, 0..1 for the minima and maxima. */
    static juce::Range<float> limitsOf (Field);
    /** 0, except the two maxima, 1: the linear curves over the whole output range. */
    static float factoryValueOf (Field);

    float getValue (Field) const noexcept;
    /** Stores the value clamped to the field's limits (a value that is not a number gives the
        factory value, so a voice never reads one). Message thread. */
    void setValue (Field, float value) noexcept;
    void restoreFactoryValues() noexcept;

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
    const std::atomic<float>& fieldFor (Field) const noexcept;
    float applyCurve (float x, float sensitivity, float minimum, float maximum) const;
    static int to14Bit (float y);
};
