#pragma once

#include <juce_core/juce_core.h>

/*  The musical-time vocabulary: 25 note values from "1/64 triplet" to "5/1", in order of length.
    A musical-time value is stored as an index into this list, shown as the name at that index and
    turned into a duration by the note value's length in beats (quarter notes).

    getBeats and getSeconds allocate nothing and may run on the audio thread; the name functions
    build strings and belong to the message thread.
*/
class ZTNoteValues
{
public:
    static constexpr int numNoteValues = 25;

    /** The name at an index 0..24, or an empty text. */
    static juce::String getName (int index);

    /** The name for a stored value, truncated to an integer index; empty outside 0..24. */
    static juce::String getNameForValue (double value);

    /** The index of the first note value named exactly so; 0 when no name matches. */
    static int getIndexForName (const juce::String& name);

    /** The length in beats; indices outside 0..24 are clamped to the list. */
    static double getBeats (int index) noexcept;

    /** How long the note value lasts at a tempo in beats per minute (above 0). */
    static double getSeconds (int index, double beatsPerMinute) noexcept;
};
