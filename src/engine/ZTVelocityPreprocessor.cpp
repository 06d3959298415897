/*
 * Reshapes a note velocity in fixed order: scale to 0..1, drive, compression, output range,
 * optional random spread, then back to an integer. shape does the steps up to the range for both
 * public methods, so they differ only in the spread. Each setting is loaded once per call.
 */
#include "ZTVelocityPreprocessor.h"

#include "foundation/ZTSharedCurves.h"

#include <cmath>

// Split at the middle because pow needs a non-negative base here. The fifth root is steep around
// 0.5, pushing values towards the ends.
float ZTVelocityPreprocessor::expansion (float x)
{
    return x > 0.5f ? 0.5f + std::pow (x - 0.5f, 0.2f) / 1.74f
                    : 0.5f - std::pow (0.5f - x, 0.2f) / 1.74f;
}

// The inverse of expansion: it flattens the middle. The odd power keeps the sign, so no split is
// needed.
float ZTVelocityPreprocessor::compressionShape (float x)
{
    return 0.5f + std::pow (1.74f * (x - 0.5f), 5.0f);
}

ZTVelocityPreprocessor::ZTVelocityPreprocessor()
    : expansionCurve (expansion, 0.0f, 1.0f, numCurvePoints),
      compressionCurve (compressionShape, 0.0f, 1.0f, numCurvePoints)
{
}

float ZTVelocityPreprocessor::shape (int velocity) const noexcept
{
    const auto& curves = ZTSharedCurves::get();
    auto c = (float) juce::jlimit (0, 127, velocity) / 127.0f;

    const auto driveAmount = drive.load (std::memory_order_relaxed);
    if (driveAmount > 0.0f)
    {
        c = driveAmount * curves.tanhCurve (juce::jlimit (-20.0f, 20.0f, 5.0f * c)) + (1.0f - driveAmount) * c;
    }
    else if (driveAmount < 0.0f)
    {
        // atanh is infinite at 1, so c is held just inside 0..1 first.
        const auto a = juce::jlimit (0.0f, 1.0f, curves.atanhCurve (juce::jlimit (0.001f, 0.999f, c)) / 5.0f);
        // driveAmount is negative here, so the subtraction adds: -0.25 gives 0.75 c + 0.25 a.
        c = (1.0f + driveAmount) * c - driveAmount * a;
    }

    const auto compressionAmount = compression.load (std::memory_order_relaxed);
    if (compressionAmount > 0.0f)
        c = compressionAmount * expansionCurve (c) + (1.0f - compressionAmount) * c;
    else if (compressionAmount < 0.0f)
        c = (1.0f + compressionAmount) * c - compressionAmount * compressionCurve (c);

    const auto low = (float) outLow.load (std::memory_order_relaxed);
    const auto high = (float) outHigh.load (std::memory_order_relaxed);
    // outLow may exceed outHigh, which inverts the response: with 100 and 20, c = 0 gives 100 /
    // 127 and c = 1 gives 20 / 127.
    return (high - low) / 127.0f * c + low / 127.0f;
}

int ZTVelocityPreprocessor::toVelocity (float scaled) noexcept
{
    // A hair above the product before truncating, so that a result that is exactly k / 127 but
    // rounded just below it in single precision (an inverted range's ends) still gives k.
    return (int) juce::jlimit (0.0f, 127.0f, scaled * 127.0f + 1.0e-4f);
}

int ZTVelocityPreprocessor::process (int velocity, juce::Random& randomness) const noexcept
{
    auto g = shape (velocity);

    if (const auto spread = random.load (std::memory_order_relaxed); spread > 0)
    {
        const auto r = juce::jmin (randomness.nextFloat(), 0.9999999f);
        // A spread of 10 moves the result by up to about 10 velocity steps either way.
        g = juce::jlimit (0.0f, 1.0f, g + (r - 0.5f) * 2.0f * (float) spread / 127.0f);
    }

    return toVelocity (g);
}

int ZTVelocityPreprocessor::processWithoutSpread (int velocity) const noexcept
{
    return toVelocity (shape (velocity));
}
