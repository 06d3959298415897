/*
 * Checks the text parsers of a note mapping and then the questions a filled mapping answers about
 * a note. The parsers report validity as their result and hand back the parsed values by
 * reference, so both are compared, also for bad input.
 */
#include "model/ZTMIDINoteMapping.h"

#include <gtest/gtest.h>

TEST (ZTMIDINoteMapping, NoteRanges)
{
    struct Case
    {
        const char* text;
        bool valid;
        int lo;
        int hi;
    };
    // Middle C is C3 = 60 here. So eb2 is 60 - 12 + 3 = 51 and g#3 is 60 + 8 = 68.
    const Case cases[] {
        { "60", true, 60, 60 },
        { "36-47", true, 36, 47 },
        { "C3-C4", true, 60, 72 },
        { "60-72-84", true, 60, 72 },   // further pieces are ignored
        { "C-1", true, 36, 1 },         // split at the octave's minus sign: a range no note satisfies
        { "128", false, 128, 128 },
        { "0-128", false, 0, 128 },
        { "E#3", false, -1, -1 },       // no such note name
        { "eb2-g#3", true, 51, 68 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Starts from a value no case expects, which shows that both ends are written even when
        // the text is refused.
        int lo = -99, hi = -99;
        EXPECT_EQ (ZTMIDINoteMapping::parseNoteRange (c.text, lo, hi), c.valid);
        EXPECT_EQ (lo, c.lo);
        EXPECT_EQ (hi, c.hi);
    }
}

TEST (ZTMIDINoteMapping, EventTypesAndWhatAMappingAnswers)
{
    struct Case
    {
        const char* eventType;
        bool valid;
        bool onNoteOn;
        bool onNoteOff;
    };
    const Case cases[] {
        { "any", true, true, true },
        { "note_on", true, true, false },
        { "note_off", true, false, true },
        { "NOTE_ON", false, true, true }, // words are exact
        { "", false, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.eventType);
        // A new mapping for each case, so an unknown word is judged against fresh flags and not
        // those of the case before.
        ZTMIDINoteMapping mapping;
        EXPECT_EQ (ZTMIDINoteMapping::parseEventType (c.eventType, mapping.onNoteOn, mapping.onNoteOff), c.valid);
        EXPECT_EQ (mapping.onNoteOn, c.onNoteOn);
        EXPECT_EQ (mapping.onNoteOff, c.onNoteOff);
    }

    ZTMIDINoteMapping mapping;
    mapping.loNote = 36;
    mapping.hiNote = 47;
    mapping.swallowNotes = true;
    // Both ends of the range belong to it: 36 and 47 react, 35 and 48 do not.
    EXPECT_TRUE (mapping.reactsTo (36, true) && mapping.reactsTo (47, false) && mapping.swallows (40));
    EXPECT_FALSE (mapping.reactsTo (35, true) || mapping.reactsTo (48, false) || mapping.swallows (48));

    mapping.onNoteOn = false; // reacting to note-offs only never swallows
    EXPECT_FALSE (mapping.swallows (40));
    EXPECT_TRUE (mapping.reactsTo (40, false));

    mapping.onNoteOn = true;
    mapping.enabled = false;
    EXPECT_FALSE (mapping.reactsTo (40, true) || mapping.swallows (40));
}
