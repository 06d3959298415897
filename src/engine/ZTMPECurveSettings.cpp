/*
 * Shapes MPE timbre and pressure with power curves and keeps the settings behind them within their
 * limits. The 14-bit calls scale to 0..1, pass through the float curve and round back. Each
 * setting is a separate relaxed atomic, so a voice may briefly combine old and new values while
 * several are being changed.
 */
#include "ZTMPECurveSettings.h"

#include <cmath>

juce::NormalisableRange<double> ZTMPECurveSettings::makeExponentRange()
{
    juce::NormalisableRange<double> range (0.001, 20.0, 0.001);
    // The range raises a proportion to 1 / skew. Exponent 1 lies at 0.999 / 19.999, about 0.05, of
    // the way, so a skew of about 0.231 brings 0.5 there.
    range.skew = std::log (0.5) / std::log ((1.0 - 0.001) / (20.0 - 0.001));
    return range;
}

double ZTMPECurveSettings::exponentFor (double sensitivity) const
{
    // Sensitivity -100 gives 0.001, 0 gives 1, 50 gives about 5.77 and 100 gives 20.
    return exponentRange.convertFrom0to1 (juce::jlimit (0.0, 1.0, (sensitivity + 100.0) / 200.0));
}

float ZTMPECurveSettings::applyCurve (float x, float sensitivity, float minimum, float maximum) const
{
    // x is limited first because a negative base with a fractional exponent gives NaN. Nothing
    // orders the two ends: minimum 1 with maximum 0 makes a falling curve.
    const auto shaped = std::pow ((double) juce::jlimit (0.0f, 1.0f, x), exponentFor (sensitivity));
    return minimum + (maximum - minimum) * (float) shaped;
}

float ZTMPECurveSettings::applyTimbreCurve (float x) const
{
    return applyCurve (x, timbreSensitivity.load (std::memory_order_relaxed),
                       timbreMin.load (std::memory_order_relaxed), timbreMax.load (std::memory_order_relaxed));
}

float ZTMPECurveSettings::applyPressureCurve (float x) const
{
    return applyCurve (x, pressureSensitivity.load (std::memory_order_relaxed),
                       pressureMin.load (std::memory_order_relaxed), pressureMax.load (std::memory_order_relaxed));
}

int ZTMPECurveSettings::to14Bit (float y)
{
    // Halves go to the even neighbour (the default rounding mode), so 0.5 steps never drift up.
    return juce::jlimit (0, 16383, (int) std::nearbyint ((double) y * 16383.0));
}

int ZTMPECurveSettings::applyTimbreCurve14 (int value) const
{
    // At factory settings the trip is neutral: 8192 becomes about 0.50003 and rounds back to 8192.
    return to14Bit (applyTimbreCurve ((float) value / 16383.0f));
}

int ZTMPECurveSettings::applyPressureCurve14 (int value) const
{
    return to14Bit (applyPressureCurve ((float) value / 16383.0f));
}

juce::Range<float> ZTMPECurveSettings::limitsOf (Field field)
{
    const bool isSensitivity = field == Field::timbreSensitivity || field == Field::pressureSensitivity;
    return isSensitivity ? juce::Range<float> (-100.0f, 100.0f) : juce::Range<float> (0.0f, 1.0f);
}

float ZTMPECurveSettings::factoryValueOf (Field field)
{
    return field == Field::timbreMax || field == Field::pressureMax ? 1.0f : 0.0f;
}

const std::atomic<float>& ZTMPECurveSettings::fieldFor (Field field) const noexcept
{
    switch (field)
    {
        case Field::timbreSensitivity: return timbreSensitivity;
        case Field::pressureSensitivity: return pressureSensitivity;
        case Field::timbreMin: return timbreMin;
        case Field::timbreMax: return timbreMax;
        case Field::pressureMin: return pressureMin;
        // The last field leaves the switch for the return below, so every path yields a reference.
        case Field::pressureMax: break;
    }
    return pressureMax;
}

float ZTMPECurveSettings::getValue (Field field) const noexcept
{
    return fieldFor (field).load (std::memory_order_relaxed);
}

void ZTMPECurveSettings::setValue (Field field, float value) noexcept
{
    const auto limits = limitsOf (field);
    // NaN is replaced before the clamp, whose comparisons are false for it and would let it
    // through. Infinities need no such step, as they end at a limit.
    const auto usable = std::isnan (value) ? factoryValueOf (field) : value;
    // The fields are this object's own; only the look-up is shared with the reader.
    auto& target = const_cast<std::atomic<float>&> (fieldFor (field));
    target.store (juce::jlimit (limits.getStart(), limits.getEnd(), usable), std::memory_order_relaxed);
}

void ZTMPECurveSettings::restoreFactoryValues() noexcept
{
    for (auto field : allFields)
        setValue (field, factoryValueOf (field));
}
