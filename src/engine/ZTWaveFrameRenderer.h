#pragma once

#include "engine/ZTLoopCrossfade.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The inner loops of a wave player: turn per-frame position increments and channel gains into
    frames, reading a sample with linear interpolation between two neighbouring frames, either
    from the file's in-memory copy (wrapping the loop and applying the loop crossfade here) or
    from a block of streamed frames in which the loop is already unrolled.

    Both write into a render buffer: with one channel (left + right) / 2, otherwise channel 0 is
    left and every further channel right. A mono source feeds both sides. Audio thread; nothing
    here allocates, locks or touches a file. */
class ZTWaveFrameRenderer
{
public:
    /** Two channels of source frames (right is left for a mono file), numFrames long. */
    struct Frames
    {
        const float* left = nullptr;
        const float* right = nullptr;
        juce::int64 numFrames = 0;
    };

    /** What one render call plays: per frame the position increment and the two gains. The
        increment holds one value over each slice of sliceLength frames; frame 0 lies
        sliceOffset frames into its slice. */
    struct Controls
    {
        const float* increments = nullptr;
        const float* gainsLeft = nullptr;
        const float* gainsRight = nullptr;
        int sliceLength = 1;
        int sliceOffset = 0;

        Controls from (int frame) const noexcept
        {
            return { increments + frame, gainsLeft + frame, gainsRight + frame, sliceLength,
                     (sliceOffset + frame) % sliceLength };
        }
    };

    /** The zone's effective sample window (frames of the file). */
    struct Window
    {
        int effectiveEnd = 0;
        int loopStart = 0;
        int loopEnd = 0;
        bool looping = false;
    };

    /** Frames written, and whether the zone passed its end on the last of them. */
    struct Result
    {
        int frames = 0;
        bool ended = false;
    };

    /** Plays numFrames from `position` (a file position, advanced here) out of the in-memory
        copy into dest from destStart. A looping zone whose next position passes the loop end
        continues at the loop start with the fraction kept, and the last frame before the wrap
        interpolates with the loop start; any other zone ends after the frame whose next position
        passes the effective end (that frame interpolates with itself). */
    static Result renderFromMemory (const Frames& file, const ZTLoopCrossfade& crossfade, const Window& window,
                                    double& position, const Controls& controls, juce::AudioBuffer<float>& dest,
                                    int destStart, int numFrames) noexcept;

    /** Plays numFrames from `position` (a stream position, advanced here) out of `block`, which
        holds stream frames firstFrame .. firstFrame + block.numFrames - 1; frames outside it are
        silent. A zone that does not loop ends as in memory. */
    static Result renderFromStream (const Frames& block, int firstFrame, const Window& window, double& position,
                                    const Controls& controls, juce::AudioBuffer<float>& dest, int destStart,
                                    int numFrames) noexcept;

    /** Writes one frame into every channel of dest (see the class comment). */
    static void writeFrame (juce::AudioBuffer<float>& dest, int index, float left, float right) noexcept;

    /** One streamed read: the frames it plays, and how many whole frames its last position lies
        past the frame it starts in. */
    struct Stretch
    {
        int frames = 0;
        int span = 0;
    };

    /** How many of the numFrames frames from increments[first] on a streamed read plays from
        `position`: every frame while the position after it lies at most maxSpan whole frames
        past (int) position, and always the first. Exactly what adding the increments one at a
        time gives, as the renderer adds them; `increments` holds one value for every frame of
        each slice of sliceLength frames from frame 0, which mostly spares that chain of additions. */
    static Stretch fitStretch (double position, const float* increments, int first, int numFrames, int sliceLength,
                               int maxSpan) noexcept;

    /** The stream position after numFrames increments, summed as the renderer sums them. */
    static double advance (double position, const float* increments, int numFrames) noexcept
    {
        for (int j = 0; j < numFrames; ++j)
            position += increments[j];
        return position;
    }
};
