#pragma once

#include "engine/ZTKeyboardMapping.h"
#include "engine/ZTScalaScale.h"

#include <array>

/** The frequency and the tuned note of every key from -256 to 255 under one scale and one
    keyboard mapping, computed once when the table is built.

    An unmapped key sounds like the nearest mapped key below it (above it when there is none
    below). The tuned note is the fractional MIDI note of the frequency, 69 + 12 log2 (f / 440),
    with the frequency limited to 8..13000 Hz; it is computed exactly, so every key is exactly
    in tune with its frequency. Built off the audio thread; read-only afterwards. */
class ZTTuningTable
{
public:
    static constexpr int lowestKey = -256;
    static constexpr int highestKey = 255;
    static constexpr int numKeys = highestKey - lowestKey + 1;
    static constexpr double lowestNoteFrequency = 8.0;
    static constexpr double highestNoteFrequency = 13000.0;

    /** Throws Tunings::TuningError when the mapping leaves its reference key unmapped or maps
        no key at all. */
    ZTTuningTable (const ZTScalaScale& scale, const ZTKeyboardMapping& mapping);

    /** Keys outside -256..255 read the nearest end of the table. */
    double getFrequency (int key) const noexcept { return frequencies[index (key)]; }
    float getTunedNote (int key) const noexcept { return tunedNotes[index (key)]; }
    bool isMapped (int key) const noexcept { return mapped[index (key)]; }

    /** The fractional MIDI note of a frequency, with the frequency limited to 8..13000 Hz. */
    static double noteForFrequency (double frequency) noexcept;

private:
    static size_t index (int key) noexcept { return (size_t) (juce::jlimit (lowestKey, highestKey, key) - lowestKey); }

    void fillUnmappedKeys();

    std::array<double, numKeys> frequencies {};
    std::array<float, numKeys> tunedNotes {};
    std::array<bool, numKeys> mapped {};
};
