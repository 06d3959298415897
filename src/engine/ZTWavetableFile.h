#pragma once

#include "engine/ZTWavetableLevels.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/**
    Reads a user wavetable file into the resolutions that the user-wavetable oscillator
    plays: level 0 holds the file's frames as they are, level k the same frames band-limited to
    the harmonics that frameSize >> k samples can carry and decimated to the level's stored
    length (ZTWavetableLayout), so that a high note never aliases and the audio thread only
    chooses a level.

    The frame size comes from a "clm " chunk of a RIFF file (its text: an optional "<!>", then
    an integer above 0) and otherwise from the caller's value. Only the first channel counts;
    samples after the last whole frame are ignored. Lower levels are band-limited only for frame
    sizes that are powers of two; for other sizes they stay empty and the oscillator stays on
    level 0.

    Every read is bounded by the file's real length, whatever its headers declare, and a table
    longer than maxSamples is refused, so no file makes the loader reserve more than a few tens
    of megabytes.

    Threads: any thread but the audio thread; nothing is shared.
*/
class ZTWavetableFile
{
public:
    static constexpr int maxSamples = 1 << 22;
    static constexpr int maxChunkTextBytes = 64;

    struct Result
    {
        std::shared_ptr<const ZTWavetableLevels> levels; ///< null when the file was refused
        int frameSize = 0;                               ///< the frame size used
        juce::String error;                              ///< why the file was refused

        bool wasLoaded() const noexcept { return levels != nullptr; }
    };

    /** Loads the file with `frameSize` samples per frame unless the file's own chunk says
        otherwise. */
    static Result load (const juce::File& file, int frameSize);

    /** The frame size of the file's "clm " chunk, or 0 when it has none (not RIFF, no such
        chunk, or a chunk without a leading integer above 0). The walk ends at the first "clm "
        chunk and never reads past the stream's end. */
    static int readChunkFrameSize (juce::InputStream& stream);

    /** The frame size that the text of a "clm " chunk gives, or 0. */
    static int frameSizeFromChunkText (const juce::String& text);

    /** Builds the levels from `numSamples` samples of frames of frameSize samples. */
    static std::shared_ptr<const ZTWavetableLevels> buildLevels (const float* samples, int numSamples, int frameSize);

    /** A sample value as the table stores it: truncated, limited to +-32767. */
    static std::int16_t toStored (float value) noexcept;
};
