#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class ZTSamplerSound;

/**
    Where a streaming wave player gets its frames: the zone's playback stream, a sequence of
    frames that starts at the zone's effective start and in which a looping zone's loop is
    already unrolled and crossfaded. The disk streamer (ZTSampleLoader) implements it; tests and
    benchmarks give their own.

    start, readFrames and stop run on the audio thread and never wait.
*/
class ZTStreamFrameSource
{
public:
    virtual ~ZTStreamFrameSource() = default;

    /** Streaming of the zone begins (again) at its effective start. */
    virtual void start (ZTSamplerSound* zone) noexcept = 0;

    /** count frames of both channels from stream position `streamPosition` into dest from
        destStart. Positions are asked for in order: each call continues where the last ended. */
    virtual void readFrames (juce::AudioBuffer<float>& dest, int destStart, int count, int streamPosition) noexcept = 0;

    /** Frames the source holds in one piece, from one stream position on. */
    struct Span
    {
        const float* left = nullptr;
        const float* right = nullptr;
        int numFrames = 0;
    };

    /** The frames from streamPosition on that the source can lend where they lie, as many as it
        holds in one piece (none when it cannot): the same frames readFrames would copy, valid
        until the next call to the source. Reading them in place saves a player copying every
        frame it plays. */
    virtual Span lendFrames (int streamPosition) noexcept
    {
        juce::ignoreUnused (streamPosition);
        return {};
    }

    /** Streaming ends; the source forgets the zone. */
    virtual void stop() noexcept = 0;
};
