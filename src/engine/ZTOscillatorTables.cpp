#include "engine/ZTOscillatorTables.h"

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double pi = juce::MathConstants<double>::pi;
} // namespace

ZTOscillatorTables::ZTOscillatorTables()
{
    fill (sine, tableSize, [] (double x) { return (float) std::sin (x); });
    fillSet (saw, [] (double x) { return (float) ((pi - x) / 2.0); });
    fillSet (square, [] (double x) { return x < pi ? 1.0f : -1.0f; });
    fillSet (triangle, [] (double x) { return (float) (x < pi ? 2.0 * x / pi - 1.0 : 3.0 - 2.0 * x / pi); });
}

template <typename Shape>
void ZTOscillatorTables::fillSet (TableSet& set, Shape shape)
{
    for (int level = 0; level < numLevels; ++level)
        fill (set[(size_t) level], levelSize (level), shape);
}

void ZTOscillatorTables::fill (juce::AudioBuffer<float>& table, int points, const std::function<float (double)>& shape)
{
    table.setSize (1, points + 1);
    auto* data = table.getWritePointer (0);

    for (int i = 0; i < points; ++i)
        data[i] = shape (twoPi * i / points);

    data[points] = data[0];
}
