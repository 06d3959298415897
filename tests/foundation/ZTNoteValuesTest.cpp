/*
 * Checks a list of note lengths addressed by index, each with a name and a length in beats, where
 * a quarter note is one beat. Lookups by index and by name must agree. Input outside the list is
 * met in two ways: lengths clamp to its ends, while names come back empty.
 */
#include "foundation/ZTNoteValues.h"

#include <gtest/gtest.h>

TEST (ZTNoteValues, IndexNameAndBeatsAgree)
{
    struct Case
    {
        int index;
        const char* name;
        double beats;
    };

    // A triplet takes two thirds of the plain length and a dotted note one and a half times it:
    // 1/64 is 1/16 beat, which gives 1/24 and 3/32.
    const Case cases[] = {
        { 0, "1/64 triplet", 1.0 / 24.0 }, { 3, "1/64 dotted", 3.0 / 32.0 }, { 10, "1/8", 0.5 },
        { 13, "1/4", 1.0 },                { 14, "1/2 triplet", 4.0 / 3.0 }, { 17, "1 triplet", 8.0 / 3.0 },
        { 19, "1", 4.0 },                  { 20, "1/1 dotted", 6.0 },        { 24, "5/1", 20.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ZTNoteValues::getName (c.index), c.name) << c.index;
        EXPECT_EQ (ZTNoteValues::getIndexForName (c.name), c.index) << c.name;
        EXPECT_DOUBLE_EQ (ZTNoteValues::getBeats (c.index), c.beats) << c.index;
    }
}

TEST (ZTNoteValues, ListGrowsInLengthAndNamesAreUnique)
{
    juce::StringArray names;

    for (int i = 0; i < ZTNoteValues::numNoteValues; ++i)
    {
        names.addIfNotAlreadyThere (ZTNoteValues::getName (i));
        if (i > 0)
        {
            EXPECT_GT (ZTNoteValues::getBeats (i), ZTNoteValues::getBeats (i - 1)) << i;
        }
    }

    // A repeated name is not added, so it would leave the list short.
    EXPECT_EQ (names.size(), ZTNoteValues::numNoteValues);
}

TEST (ZTNoteValues, ValuesOutsideTheListAndUnknownNames)
{
    // The fraction is cut off, not rounded: 13.7 means index 13, while 14 would be "1/2 triplet".
    EXPECT_EQ (ZTNoteValues::getNameForValue (13.7), "1/4");
    EXPECT_EQ (ZTNoteValues::getNameForValue (25.0), "");
    EXPECT_EQ (ZTNoteValues::getNameForValue (-1.0), "");
    EXPECT_EQ (ZTNoteValues::getNameForValue (std::nan ("")), "");
    EXPECT_EQ (ZTNoteValues::getNameForValue (1.0e300), "");

    // An unknown name gives 0, which is also the index of "1/64 triplet", so the result alone
    // can't tell them apart.
    EXPECT_EQ (ZTNoteValues::getIndexForName ("1/128"), 0);
    EXPECT_EQ (ZTNoteValues::getIndexForName ("1/4 Dotted"), 0) << "names compare exactly";

    EXPECT_DOUBLE_EQ (ZTNoteValues::getBeats (-3), 1.0 / 24.0);
    EXPECT_DOUBLE_EQ (ZTNoteValues::getBeats (30), 20.0);
}

TEST (ZTNoteValues, SecondsFollowTheTempo)
{
    // Beats times 60 / tempo: 20 beats at 120 last 10 seconds.
    EXPECT_DOUBLE_EQ (ZTNoteValues::getSeconds (13, 120.0), 0.5);
    EXPECT_DOUBLE_EQ (ZTNoteValues::getSeconds (24, 120.0), 10.0);
    EXPECT_DOUBLE_EQ (ZTNoteValues::getSeconds (30, 120.0), 10.0) << "clamped to the longest value";
    EXPECT_DOUBLE_EQ (ZTNoteValues::getSeconds (10, 90.0), 1.0 / 3.0);
}
