/*
 * Converts between 7-bit and 0..1 velocities by way of the 14-bit MPE scale, so that a MIDI
 * velocity survives the round trip.
 */
#include "ZTNoteVelocity.h"

#include "engine/ZTVelocityPreprocessor.h"

int ZTNoteVelocity::to14Bit (int midiVelocity) noexcept
{
    return juce::MPEValue::from7BitInt (juce::jlimit (0, 127, midiVelocity)).as14BitInt();
}

ZTNoteVelocity ZTNoteVelocity::fromMidi (int velocity) noexcept
{
    const auto v = juce::jlimit (0, 127, velocity);
    return { v, (float) to14Bit (v) / 16383.0f };
}

ZTNoteVelocity ZTNoteVelocity::fromScaled (float velocity) noexcept
{
    // A scaled 8192 / 16383 comes back as 8192, and 8192 >> 7 is 64. Only the MIDI form is
    // clamped.
    const auto value = juce::roundToInt (juce::jlimit (0.0f, 1.0f, velocity) * 16383.0f);
    return { value >> 7, velocity };
}

ZTNoteVelocity ZTNoteVelocity::fromNoteOn (juce::MPEValue noteOnVelocity, const ZTVelocityPreprocessor& preprocessor,
                                           juce::Random& random) noexcept
{
    // Reduced to 7 bits first, so finer steps of the note-on are dropped here.
    return fromMidi (preprocessor.process (noteOnVelocity.as7BitInt(), random));
}
