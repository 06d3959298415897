#include "engine/ZTPanLaw.h"

#include "engine/ZTOscillatorMath.h"
#include "modulation/ZTBindingCodes.h"

#include <cmath>

namespace
{
// Point i of a 1024-point sine is point 4i of the 4096-point one, to the bit: both are
// sin (2 pi i / 1024) rounded once to a float.
constexpr int pointsPerPanStep = ZTOscillatorMath::sineTableSize / ZTPanLaw::tableSize;
static_assert (pointsPerPanStep * ZTPanLaw::tableSize == ZTOscillatorMath::sineTableSize);
} // namespace

float ZTPanLaw::getGain (int channel, float position) noexcept
{
    // A modulated position may leave the range (or be NaN): hold it at the nearest end.
    const auto p = position >= -1.0f ? (position <= 1.0f ? position : 1.0f) : -1.0f;
    const auto x = p * 0.5f + 0.5f;
    const auto share = channel == left ? 1.0f - x : x;
    const auto index = (int) std::lround (share * (tableSize / 4)) % tableSize;
    return ZTOscillatorMath::sineTable[(size_t) (index * pointsPerPanStep)];
}

ZTPanLaw::Positions ZTPanLaw::getModulatedPositions (float soundPan, double groupPan, double globalPan,
                                                     const ZTModulationData::Row* row, int groupIndex,
                                                     const int* groupTags, int groupTagCount) noexcept
{
    namespace codes = ZTBindingCodes;

    if (row != nullptr)
        for (auto& entry : *row)
        {
            if (entry.matches (codes::ampType, codes::groupLevel, codes::Parameter::PAN, groupIndex, -1, groupTags,
                               groupTagCount))
                groupPan = entry.applyTo (groupPan);
            else if (entry.level == codes::instrumentLevel && entry.type == codes::ampType
                     && entry.parameter == codes::Parameter::PAN)
                globalPan = entry.applyTo (globalPan);
        }

    return { soundPan, (float) groupPan, (float) globalPan };
}
