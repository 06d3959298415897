#include "engine/ZTOscillatorTables.h"

#include "engine/ZTOscillatorMath.h"

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double pi = juce::MathConstants<double>::pi;

/** The amplitude of harmonic n of a shape's Fourier series, and whether it is a cosine. */
struct Harmonic
{
    double amplitude;
    bool cosine;
};

/** Sums the series harmonic by harmonic, from the fundamental up, and stores the sum in every
    level whose limit has been reached: one pass serves all levels. A sine of whole cycles over
    the table is read from one sine of bandLimitedSize points, so no trigonometric call is made
    per point. */
template <typename HarmonicOf>
void fillBandLimitedSet (ZTOscillatorTables::BandLimitedSet& set, HarmonicOf harmonicOf)
{
    constexpr int size = ZTOscillatorTables::bandLimitedSize;
    std::vector<double> sineOfIndex ((size_t) size), sum ((size_t) size, 0.0);
    for (int i = 0; i < size; ++i)
        sineOfIndex[(size_t) i] = std::sin (twoPi * i / size);

    auto store = [&] (int level)
    {
        auto& table = set[(size_t) level];
        table.setSize (1, size + 1);
        auto* data = table.getWritePointer (0);
        for (int i = 0; i < size; ++i)
            data[i] = (float) sum[(size_t) i];
        data[size] = data[0];
    };

    store (ZTOscillatorTables::silentLevel);

    int level = ZTOscillatorTables::silentLevel - 1;
    for (int n = 1; level >= 0; ++n)
    {
        const auto harmonic = harmonicOf (n);
        if (harmonic.amplitude != 0.0)
        {
            const int offset = harmonic.cosine ? size / 4 : 0;
            for (int i = 0; i < size; ++i)
                sum[(size_t) i] += harmonic.amplitude * sineOfIndex[(size_t) ((n * i + offset) & (size - 1))];
        }

        while (level >= 0 && ZTOscillatorTables::bandLimitedHarmonics (level) == n)
            store (level--);
    }
}
} // namespace

ZTOscillatorTables::BandLimitedSets::BandLimitedSets()
{
    fillBandLimitedSet (saw, [] (int n) { return Harmonic { 1.0 / n, false }; });
    fillBandLimitedSet (square, [] (int n) { return Harmonic { n % 2 == 1 ? 4.0 / (pi * n) : 0.0, false }; });
    fillBandLimitedSet (triangle,
                        [] (int n) { return Harmonic { n % 2 == 1 ? -8.0 / (pi * pi * n * n) : 0.0, true }; });
}

const ZTOscillatorTables::BandLimitedSets& ZTOscillatorTables::getSharedBandLimitedSets()
{
    static const BandLimitedSets sets;
    return sets;
}

int ZTOscillatorTables::chooseBandLimitedLevel (float frequency, float sampleRate) noexcept
{
    if (! (frequency > 0.0f) || ! (sampleRate > 0.0f) || ! std::isfinite (frequency))
        return silentLevel;

    // Harmonic h must stay below half the rate: h * frequency < sampleRate / 2.
    const double harmonicsBelowNyquist = (double) sampleRate / (2.0 * frequency);
    int level = 0;
    while (level < silentLevel && (double) bandLimitedHarmonics (level) >= harmonicsBelowNyquist)
        ++level;
    return level;
}

ZTOscillatorTables::ZTOscillatorTables() : bandLimited (getSharedBandLimitedSets())
{
    fillSineFromTheSharedOne();
    fillSet (saw, [] (double x) { return (float) ((pi - x) / 2.0); });
    fillSet (square, [] (double x) { return x < pi ? 1.0f : -1.0f; });
    fillSet (triangle, [] (double x) { return (float) (x < pi ? 2.0 * x / pi - 1.0 : 3.0 - 2.0 * x / pi); });
}

void ZTOscillatorTables::fillSineFromTheSharedOne()
{
    // The engine's one sine (4096 points): every fourth point is sin (2 pi i / 1024) to the bit.
    constexpr int step = ZTOscillatorMath::sineTableSize / tableSize;
    static_assert (step * tableSize == ZTOscillatorMath::sineTableSize);
    sine.setSize (1, tableSize + 1);
    auto* data = sine.getWritePointer (0);
    for (int i = 0; i <= tableSize; ++i)
        data[i] = ZTOscillatorMath::sineTable[(size_t) (i * step)];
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
