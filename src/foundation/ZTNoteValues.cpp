/*
 * Looks up note names and lengths in one constant table, whose order is the index that callers
 * store. Names are found by index or by a linear search, and durations come from the beats column
 * scaled by the tempo. Reordering entries would change the meaning of stored values.
 */
#include "foundation/ZTNoteValues.h"

#include <array>

namespace
{
struct NoteValue
{
    const char* name;
    // A triplet lasts two thirds of the plain note and a dotted note one and a half times: "1/8"
    // is 0.5, so 1/3 and 3/4.
    double beats;
};

// The whole note is "1", its triplet "1 triplet" and its dotted form "1/1 dotted".
constexpr std::array<NoteValue, ZTNoteValues::numNoteValues> noteValues { {
    { "1/64 triplet", 1.0 / 24.0 }, { "1/64", 1.0 / 16.0 },      { "1/32 triplet", 1.0 / 12.0 },
    { "1/64 dotted", 3.0 / 32.0 },  { "1/32", 1.0 / 8.0 },       { "1/16 triplet", 1.0 / 6.0 },
    { "1/32 dotted", 3.0 / 16.0 },  { "1/16", 1.0 / 4.0 },       { "1/8 triplet", 1.0 / 3.0 },
    { "1/16 dotted", 3.0 / 8.0 },   { "1/8", 1.0 / 2.0 },        { "1/4 triplet", 2.0 / 3.0 },
    { "1/8 dotted", 3.0 / 4.0 },    { "1/4", 1.0 },              { "1/2 triplet", 4.0 / 3.0 },
    { "1/4 dotted", 3.0 / 2.0 },    { "1/2", 2.0 },              { "1 triplet", 8.0 / 3.0 },
    { "1/2 dotted", 3.0 },          { "1", 4.0 },                { "1/1 dotted", 6.0 },
    { "2/1", 8.0 },                 { "3/1", 12.0 },             { "4/1", 16.0 },
    { "5/1", 20.0 },
} };

bool isIndex (int index) noexcept
{
    return index >= 0 && index < ZTNoteValues::numNoteValues;
}
} // namespace

juce::String ZTNoteValues::getName (int index)
{
    return isIndex (index) ? juce::String (noteValues[(size_t) index].name) : juce::String();
}

juce::String ZTNoteValues::getNameForValue (double value)
{
    // Compared before truncating, so NaN and huge values never reach the integer conversion.
    if (! (value > -1.0 && value < (double) numNoteValues))
        return {};

    // The cast drops the fraction towards zero, so -0.5 gives entry 0 and 24.9 gives entry 24.
    return getName ((int) value);
}

int ZTNoteValues::getIndexForName (const juce::String& name)
{
    for (size_t index = 0; index < noteValues.size(); ++index)
        if (name == noteValues[index].name)
            return (int) index;

    // The same result as for "1/64 triplet", so callers cannot tell a miss from that name.
    return 0;
}

double ZTNoteValues::getBeats (int index) noexcept
{
    // Clamped before use as an array index: -3 reads entry 0, 40 reads entry 24.
    return noteValues[(size_t) juce::jlimit (0, numNoteValues - 1, index)].beats;
}

double ZTNoteValues::getSeconds (int index, double beatsPerMinute) noexcept
{
    jassert (beatsPerMinute > 0.0);
    // Index 10 ("1/8") at 120 beats per minute: 0.5 * 60 / 120 = 0.25 seconds.
    return getBeats (index) * 60.0 / beatsPerMinute;
}
