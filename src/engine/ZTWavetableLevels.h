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

/** A user wavetable in twelve resolutions. Level k holds the same frames as level 0 band-limited
    to the harmonics that frameSize >> k samples can carry (up to harmonic frameSize >> (k + 1)),
    which is what a note may play without aliasing once a frame passes at most frameSize >> k
    samples per output sample. Each frame is stored at eight times that length (never longer
    than level 0's), so that its top harmonic spans sixteen samples per cycle: a cubic read
    then leaves its images more than 70 dB down, where a read at the band limit itself would
    leave them 20 to 30 dB down at high notes. Twelve levels reach down to the fundamental alone
    for frames of up to 4096 samples, so even the highest key keeps its harmonics below the
    output's Nyquist frequency; a level that carries no harmonic stays empty. Built off the audio
    thread and owned by the sound; oscillators only read it. */
using ZTWavetableLevels = std::array<ZTWavetableLevel, 12>;

namespace ZTWavetableLayout
{
/** How many times the length that carries a level's harmonics its frames are stored at. */
constexpr int oversampling = 8;

/** Samples per frame of `level` for a table of frameSize-sample frames (0 when none fit). */
constexpr int storedFrameLength (int frameSize, int level) noexcept
{
    const auto carried = frameSize >> level;
    return carried * oversampling < frameSize ? carried * oversampling : frameSize;
}
} // namespace ZTWavetableLayout
