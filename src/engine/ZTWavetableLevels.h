#pragma once

#include <array>
#include <cstdint>
#include <vector>

/** One resolution of a user wavetable: every frame of the table at frameLength samples, frames
    stored one after another as signed 16-bit samples (full scale 32767). */
struct ZTWavetableLevel
{
    std::vector<std::int16_t> samples;
    int frameLength = 0;
    int totalSamples = 0;
};

/** A user wavetable in nine resolutions: level k holds the same frames as level 0 at
    frameLength >> k samples each, band-limited to what that length can hold. Built off the
    audio thread and owned by the sound; oscillators only read it. */
using ZTWavetableLevels = std::array<ZTWavetableLevel, 9>;
