#include "engine/ZTPanLaw.h"

#include "modulation/ZTBindingCodes.h"

#include <cmath>

namespace
{
std::array<float, ZTPanLaw::tableSize> makeSineTable()
{
    std::array<float, ZTPanLaw::tableSize> table {};
    for (int i = 0; i < ZTPanLaw::tableSize; ++i)
        table[(size_t) i] = (float) std::sin (2.0 * 3.14159265358979323846 * i / ZTPanLaw::tableSize);
    return table;
}

// Built before main(), so the audio thread never runs a guarded first-use initialisation.
const std::array<float, ZTPanLaw::tableSize> sineTable = makeSineTable();
} // namespace

const std::array<float, ZTPanLaw::tableSize>& ZTPanLaw::getSineTable() noexcept
{
    return sineTable;
}

float ZTPanLaw::getGain (int channel, float position) noexcept
{
    // A modulated position may leave the range (or be NaN): hold it at the nearest end.
    const auto p = position >= -1.0f ? (position <= 1.0f ? position : 1.0f) : -1.0f;
    const auto x = p * 0.5f + 0.5f;
    const auto share = channel == left ? 1.0f - x : x;
    const auto index = (int) std::lround (share * (tableSize / 4)) % tableSize;
    return sineTable[(size_t) index];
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
