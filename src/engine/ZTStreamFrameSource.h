#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class ZTSamplerSound;

/**
    Where a streaming wave player gets its frames: the zone's playback stream, a sequence of
    frames that starts at the zone's effective start and in which a looping zone's loop is
    already unrolled and crossfaded. The disk streamer implements it.

    start and stop run on the audio thread at note starts, retriggers and resets and may take the
    streamer's own lock briefly; readFrames runs on the audio thread without waiting.
*/
class ZTStreamFrameSource
{
public:
    virtual ~ZTStreamFrameSource() = default;

    /** Streaming of the zone begins (again) at its effective start. */
    virtual void start (ZTSamplerSound& zone) = 0;

    /** count frames of both channels from stream position `streamPosition` into dest from
        destStart. Positions are asked for in order: each call continues where the last ended. */
    virtual void readFrames (juce::AudioBuffer<float>& dest, int destStart, int count, int streamPosition) = 0;

    /** Streaming ends; the source forgets the zone. */
    virtual void stop() = 0;
};
