#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>

/** The tables that every oscillator and player of an engine shares: a sine of 1024 points and
    three wavetable sets (saw, square, triangle) of 9 levels, level k holding 1024 / 2^k points.
    Every table carries one guard point equal to its first, so that an interpolating read at the
    last point needs no wrap.

    The levels are the same plain shape sampled at fewer points; nothing is band-limited here.
    The saw runs from pi/2 down towards -pi/2.

    Built once at construction (message thread); read-only afterwards, from any thread. */
class ZTOscillatorTables
{
public:
    static constexpr int tableSize = 1024;
    static constexpr int numLevels = 9;

    using TableSet = std::array<juce::AudioBuffer<float>, numLevels>;

    ZTOscillatorTables();

    const juce::AudioBuffer<float>& getSineTable() const noexcept { return sine; }
    const TableSet& getSawTables() const noexcept { return saw; }
    const TableSet& getSquareTables() const noexcept { return square; }
    const TableSet& getTriangleTables() const noexcept { return triangle; }

    /** Points of level k (without the guard point). */
    static int levelSize (int level) noexcept { return tableSize >> level; }

private:
    template <typename Shape>
    static void fillSet (TableSet& set, Shape shape);
    static void fill (juce::AudioBuffer<float>& table, int points, const std::function<float (double)>& shape);

    juce::AudioBuffer<float> sine;
    TableSet saw, square, triangle;
};
