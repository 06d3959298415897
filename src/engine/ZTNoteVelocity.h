#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

struct ZTVelocityPreprocessor;

/**
    A note's velocity in the two forms the engine needs.

    Zones are chosen by the MIDI velocity (0..127, after the velocity pre-processor): a zone with
    loVel..hiVel answers exactly the velocities loVel <= v <= hiVel. Players and modulators get the
    velocity on the 0..1 scale of an MPE value, the 14-bit form of the MIDI velocity divided by
    16383 (so 64 gives 8192 / 16383 and 127 gives 1). Both are kept together so that no zone test
    ever compares a 14-bit value with a 7-bit window.
*/
struct ZTNoteVelocity
{
    int midi = 0;        // 0..127
    float scaled = 0.0f; // 0..1

    /** From a MIDI velocity (clamped to 0..127). */
    static ZTNoteVelocity fromMidi (int velocity) noexcept;

    /** From a 0..1 velocity as a voice stores it; the MIDI form is the 14-bit value's upper seven bits. */
    static ZTNoteVelocity fromScaled (float velocity) noexcept;

    /** A note-on's velocity (a 14-bit MPE value) through the velocity pre-processor, with the
        random spread drawn from the caller's generator. Audio thread; allocates nothing. */
    static ZTNoteVelocity fromNoteOn (juce::MPEValue noteOnVelocity, const ZTVelocityPreprocessor& preprocessor,
                                      juce::Random& random) noexcept;

    /** The framework's 14-bit MPE value of a MIDI velocity: v x 128 up to 64, evenly stretched
        above so that 127 reaches 16383. */
    static int to14Bit (int midiVelocity) noexcept;
};
