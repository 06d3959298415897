/*
 * Keeps the latest start of each MIDI note in a fixed array indexed by note number.
 */
#include "ZTNoteStarts.h"

#include <juce_core/juce_core.h>

void ZTNoteStarts::record (int note, float velocity, double atMilliseconds) noexcept
{
    if (juce::isPositiveAndBelow (note, 128))
        starts[(size_t) note] = { atMilliseconds, velocity };
}

ZTNoteStarts::Start ZTNoteStarts::get (int note) const noexcept
{
    // A note never recorded reads like one out of range: time 0, velocity 0.
    return juce::isPositiveAndBelow (note, 128) ? starts[(size_t) note] : Start {};
}

float ZTNoteStarts::secondsHeld (int note, double atMilliseconds) const noexcept
{
    // A start at 1500 ms queried at 2250 ms gives 0.75.
    return (float) juce::jmax (0.0, (atMilliseconds - get (note).timeMilliseconds) / 1000.0);
}
