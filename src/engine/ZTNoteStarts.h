#pragma once

#include <array>

/**
    When and how hard each MIDI note last started, so that its release can tell how long it was
    held and with which velocity.

    Times come from the engine's audio clock (the samples it has rendered, in milliseconds), not
    from the wall: a release sounds the same in an offline render, a loaded machine and a real-time
    performance. Written at note-on and read at note-off, both on the audio thread.
*/
class ZTNoteStarts
{
public:
    struct Start
    {
        double timeMilliseconds = 0.0;
        float velocity = 0.0f; // 0..1
    };

    /** Notes outside 0..127 are not recorded. */
    void record (int note, float velocity, double atMilliseconds) noexcept;

    Start get (int note) const noexcept;

    /** Seconds since the note's start, never below 0. */
    float secondsHeld (int note, double atMilliseconds) const noexcept;

private:
    std::array<Start, 128> starts {};
};
