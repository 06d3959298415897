/*
 * Checks the lookup tables for tanh, atanh and a tanh-like curve against the functions they stand
 * in for, and the gains of equal-power fades. The tables come from one shared object, while the
 * fade gain is a free function. Beyond the ends of its range, each curve must hold its end value.
 */
#include "foundation/ZTSharedCurves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const auto& curves = ZTSharedCurves::get();
// Allowed error of a table lookup against the exact function; known points are held to tighter
// limits.
constexpr float tableTolerance = 1.0e-3f;
} // namespace

TEST (ZTSharedCurves, TanhTableFollowsTanhAndClampsAtItsEnds)
{
    for (float x : { -5.0f, -1.0f, 0.0f, 0.3f, 1.0f, 2.0f, 5.0f })
        EXPECT_NEAR (curves.tanhCurve (x), std::tanh (x), tableTolerance) << x;

    EXPECT_NEAR (curves.tanhCurve (0.0f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (curves.tanhCurve (10.0f), 1.0f, 1.0e-6f);
    // Exact equality shows that both inputs land on the same end of the table, not merely close to
    // it.
    EXPECT_EQ (curves.tanhCurve (25.0f), curves.tanhCurve (20.0f));
    EXPECT_EQ (curves.tanhCurve (-25.0f), curves.tanhCurve (-20.0f));
}

TEST (ZTSharedCurves, AtanhTableCoversOnlyItsRange)
{
    for (float x : { 0.001f, 0.1f, 0.5f, 0.9f })
        EXPECT_NEAR (curves.atanhCurve (x), std::atanh (x), tableTolerance) << x;

    EXPECT_NEAR (curves.atanhCurve (0.999f), 3.8f, 0.01f);
    // The true atanh is infinite at 1, so the table stops at 0.999, where it is about 3.8.
    EXPECT_EQ (curves.atanhCurve (1.0f), curves.atanhCurve (0.999f));
    EXPECT_EQ (curves.atanhCurve (0.0f), curves.atanhCurve (0.001f));
    // NaN fails every comparison, so a plain clamp can let it through to the table index.
    EXPECT_TRUE (std::isfinite (curves.atanhCurve (std::nanf (""))));
}

TEST (ZTSharedCurves, FastTanhLikeCurveIsOddAndSaturates)
{
    EXPECT_EQ (ZTSharedCurves::fastTanhLike (0.0f), 0.0f);
    // The exact tanh of 1 is 0.76159, so this tolerance tells the two curves apart.
    EXPECT_NEAR (ZTSharedCurves::fastTanhLike (1.0f), 0.75180f, 1.0e-5f);
    EXPECT_NEAR (ZTSharedCurves::fastTanhLike (-1.0f), -0.75180f, 1.0e-5f);
    EXPECT_NEAR (ZTSharedCurves::fastTanhLike (2.0f), 0.94491f, 1.0e-5f);

    for (float x : { -3.0f, -1.0f, 0.5f, 1.0f, 2.0f })
        EXPECT_NEAR (curves.fastTanhCurve (x), ZTSharedCurves::fastTanhLike (x), tableTolerance) << x;

    EXPECT_NEAR (curves.fastTanhCurve (20.0f), 1.0f, 1.0e-4f);
    EXPECT_EQ (curves.fastTanhCurve (100.0f), curves.fastTanhCurve (20.0f));
}

TEST (ZTSharedCurves, EqualPowerGainIsQuantisedAndClamped)
{
    struct Case
    {
        float position;
        bool fadingOut;
        float expected;
    };

    // The gain is the square root of the position, or of its remainder when fading out: 0.25 gives
    // 0.5. Positions are first rounded to hundredths, so 0.004 becomes 0 and 0.006 becomes 0.01,
    // whose root is 0.1.
    const Case cases[] = {
        { 0.5f, true, 0.70710677f }, { 0.5f, false, 0.70710677f },
        { 0.0f, true, 1.0f },        { 0.0f, false, 0.0f },
        { 1.0f, true, 0.0f },        { 1.0f, false, 1.0f },
        { -3.0f, true, 1.0f },       { 2.0f, true, 0.0f },
        { 0.004f, false, 0.0f },     { 0.006f, false, 0.1f },  // quantised to the nearest step
        { 0.25f, false, 0.5f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (equalPowerGain (c.position, c.fadingOut), c.expected) << c.position << ' ' << c.fadingOut;

    EXPECT_EQ (equalPowerGain (std::nanf (""), true), 1.0f) << "NaN reads as the start";
}

TEST (ZTSharedCurves, EqualPowerFadesSumToUnitPower)
{
    // Counting in whole steps hits each hundredth without adding up rounding errors. At 0.25 the
    // powers are 0.75 and 0.25.
    for (int step = 0; step <= 100; ++step)
    {
        const float position = (float) step / 100.0f;
        const float out = equalPowerGain (position, true);
        const float in = equalPowerGain (position, false);
        EXPECT_NEAR (out * out + in * in, 1.0f, 1.0e-6f) << position;
    }
}
