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

    The note oscillators read the same three shapes from band-limited sets instead: read at an
    increment of up to a whole point per sample, a plain table of few points puts out images and
    aliases tens of decibels strong on high notes. Each band-limited level holds the shape's own
    Fourier series (saw sum sin(nx)/n, square 4/pi sum over odd n of sin(nx)/n, triangle -8/pi^2
    sum over odd n of cos(nx)/n^2) up to a harmonic limit, on so many points that a linear read
    stays clean: level k keeps harmonics 1 .. 1024 >> k, the last level a single sine, and one
    more level of silence serves notes with no harmonic below half the sample rate. They are
    built once per process and shared by every engine.

    Built once at construction (message thread); read-only afterwards, from any thread. */
class ZTOscillatorTables
{
public:
    static constexpr int tableSize = 1024;
    static constexpr int numLevels = 9;

    using TableSet = std::array<juce::AudioBuffer<float>, numLevels>;

    static constexpr int bandLimitedSize = 4096;
    static constexpr int numBandLimitedLevels = 12; ///< 11 harmonic limits and the silent level
    static constexpr int silentLevel = numBandLimitedLevels - 1;

    /** Points of every band-limited level: bandLimitedSize plus one guard point. */
    using BandLimitedSet = std::array<juce::AudioBuffer<float>, numBandLimitedLevels>;

    ZTOscillatorTables();

    const juce::AudioBuffer<float>& getSineTable() const noexcept { return sine; }
    const TableSet& getSawTables() const noexcept { return saw; }
    const TableSet& getSquareTables() const noexcept { return square; }
    const TableSet& getTriangleTables() const noexcept { return triangle; }

    /** Points of level k (without the guard point). */
    static int levelSize (int level) noexcept { return tableSize >> level; }

    const BandLimitedSet& getBandLimitedSaw() const noexcept { return bandLimited.saw; }
    const BandLimitedSet& getBandLimitedSquare() const noexcept { return bandLimited.square; }
    const BandLimitedSet& getBandLimitedTriangle() const noexcept { return bandLimited.triangle; }

    /** The highest harmonic band-limited level k holds (0 for the silent level). */
    static int bandLimitedHarmonics (int level) noexcept
    {
        return level >= 0 && level < silentLevel ? 1024 >> level : 0;
    }

    /** The level with the most harmonics that all lie below half the sample rate at this
        frequency; the silent level for a frequency that is not positive or leaves no harmonic
        below half the rate. */
    static int chooseBandLimitedLevel (float frequency, float sampleRate) noexcept;

private:
    template <typename Shape>
    static void fillSet (TableSet& set, Shape shape);
    static void fill (juce::AudioBuffer<float>& table, int points, const std::function<float (double)>& shape);
    void fillSineFromTheSharedOne();

    struct BandLimitedSets
    {
        BandLimitedSets();
        BandLimitedSet saw, square, triangle;
    };

    static const BandLimitedSets& getSharedBandLimitedSets();

    juce::AudioBuffer<float> sine;
    TableSet saw, square, triangle;
    const BandLimitedSets& bandLimited;
};
