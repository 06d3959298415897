/*
 * Builds the shared sine table once, computing in double precision and rounding each point to
 * float.
 */
#include "engine/ZTOscillatorMath.h"

#include <juce_core/juce_core.h>

namespace
{
std::array<float, ZTOscillatorMath::sineTableSize + 1> makeSineTable()
{
    std::array<float, ZTOscillatorMath::sineTableSize + 1> table {};
    for (int i = 0; i < ZTOscillatorMath::sineTableSize; ++i)
        table[(size_t) i] = (float) std::sin (juce::MathConstants<double>::twoPi * i / ZTOscillatorMath::sineTableSize);
    // With this guard point, interpolating after point 4095 can read the next entry without
    // wrapping the index.
    table[ZTOscillatorMath::sineTableSize] = table[0];
    return table;
}
} // namespace

const std::array<float, ZTOscillatorMath::sineTableSize + 1> ZTOscillatorMath::sineTable = makeSineTable();
