#include "foundation/ZTSharedCurves.h"

#include <cmath>

namespace
{
std::array<float, ZTSharedCurves::numEqualPowerSteps + 1> makeEqualPowerTable()
{
    std::array<float, ZTSharedCurves::numEqualPowerSteps + 1> table {};

    for (size_t i = 0; i < table.size(); ++i)
        table[i] = (float) std::sqrt (1.0 - (double) i / ZTSharedCurves::numEqualPowerSteps);

    return table;
}

float tanhOf (float x) { return std::tanh (x); }
float atanhOf (float x) { return std::atanh (x); }

// Built while the program starts, before the audio thread can ask for it.
[[maybe_unused]] const ZTSharedCurves& curvesBuiltAtStartup = ZTSharedCurves::get();
} // namespace

ZTSharedCurves::Curve::Curve (float (*function) (float), float minInputToUse, float maxInputToUse)
    : table (function, minInputToUse, maxInputToUse, numCurvePoints), minInput (minInputToUse)
{
}

ZTSharedCurves::ZTSharedCurves()
    : tanhCurve (tanhOf, -20.0f, 20.0f),
      fastTanhCurve (fastTanhLike, -20.0f, 20.0f),
      atanhCurve (atanhOf, 0.001f, 0.999f),
      equalPowerTable (makeEqualPowerTable())
{
}

const ZTSharedCurves& ZTSharedCurves::get() noexcept
{
    static const ZTSharedCurves curves;
    return curves;
}

float ZTSharedCurves::fastTanhLike (float input) noexcept
{
    const double x = input;
    const double a = std::abs (x);
    const double sign = x >= 0.0 ? 1.0 : -1.0;
    const double denominator = 1.0 + a + x * x + 0.66422417311781 * a * a * a + 0.36483285408241 * x * x * x * x;

    return (float) (sign * (1.0 - 1.0 / denominator));
}

float equalPowerGain (float position, bool fadingOut) noexcept
{
    const float scaled = position * (float) ZTSharedCurves::numEqualPowerSteps;

    // Written so that NaN falls to 0 and the index can never leave the table. Adding a half in
    // double precision is exact for every float here, so it rounds halves up like std::lround
    // at a fraction of its cost.
    const float clamped = scaled > 0.0f ? std::min (scaled, (float) ZTSharedCurves::numEqualPowerSteps) : 0.0f;
    const auto index = (size_t) ((double) clamped + 0.5);
    const auto& table = ZTSharedCurves::get().equalPowerTable;

    return fadingOut ? table[index] : table[(size_t) ZTSharedCurves::numEqualPowerSteps - index];
}
