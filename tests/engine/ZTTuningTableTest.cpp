/*
 * Checks keyboard tunings from text to pitch: scale and mapping texts are parsed, combined into a
 * table, and the table's answer per key is compared with values worked out by hand. Frequencies
 * are compared in cents, so one tolerance is equally strict for low and high keys. Malformed texts
 * go through a shared helper that wants both the tuning error and a telling part of its message. A
 * pair can also fail only when it is combined, after both texts have parsed, so the table's
 * constructor is tested for errors too.
 */
#include "engine/TuningError.h"
#include "engine/ZTTuningTable.h"

#include "ZTTuningTestTexts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Signed distance from b up to a, so swapping the arguments only flips the sign. Both must be
// above zero: a zero or negative frequency yields an infinity or NaN, which the EXPECT_NEAR checks
// then report as a failure.
double centsBetween (double a, double b)
{
    return 1200.0 * std::log2 (a / b);
}

struct KeyCase
{
    int key;
    double frequency;
    // False for a key that has no scale degree of its own. Such a key is still expected to have a
    // frequency, borrowed from a neighbour, so both fields are checked for every case.
    bool mapped;
};

void expectFrequencies (const ZTTuningTable& table, std::initializer_list<KeyCase> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        EXPECT_NEAR (centsBetween (table.getFrequency (c.key), c.frequency), 0.0, 1e-6);
        EXPECT_EQ (table.isMapped (c.key), c.mapped);
    }
}

// Inverse of centsBetween, anchored at the reference key: the pitch at `cents` when the pitch at
// `referenceCents` sounds at `referenceHz`. With 300 Hz at 350.5 cents, 1550.5 cents gives 300 * 2
// = 600 Hz.
double fromReference (double referenceHz, double cents, double referenceCents)
{
    return referenceHz * std::exp2 ((cents - referenceCents) / 1200.0);
}
struct ErrorCase
{
    const char* text;
    // Only a fragment of the message, so the wording around it can change without breaking the
    // test.
    const char* messagePart;
};

template <typename Parse>
void expectErrors (Parse&& parse, std::initializer_list<ErrorCase> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        try
        {
            parse (c.text);
            // Reached only when parse returned without throwing. ADD_FAILURE records the failure
            // and does not throw, so the remaining cases still run.
            ADD_FAILURE() << "parsed";
        }
        catch (const Tunings::TuningError& e)
        {
            EXPECT_TRUE (e.getMessage().contains (c.messagePart)) << e.what();
        }
    }
}
} // namespace

TEST (ZTTuningTable, CentsScaleWithAMappingAwayFromNote69)
{
    const ZTTuningTable table (ZTScalaScale::parse (centsScale), ZTKeyboardMapping::parse (sevenKeyMapping));
    auto f = [] (double cents) { return fromReference (300.0, cents, 350.5); };

    // By hand: key k lies (k - 62) keys above the middle key; a pattern of 7 keys spans 5
    // degrees, and degree d is floor (d / 5) periods of 1200 cents plus the note d mod 5.
    expectFrequencies (table, {
        { 65, 300.0, true },              // the reference key
        { 62, f (0.0), true },            // the middle key, degree 0
        { 63, f (200.0), true },          // degree 1
        { 64, f (200.0), false },         // unmapped: sounds like key 63
        { 66, f (700.0), true },          // degree 3
        { 67, f (900.0), true },          // degree 4
        { 68, f (900.0), false },         // unmapped
        { 69, f (1200.0), true },         // next pattern, degree 5
        { 72, f (1200.0 + 350.5), true }, // degree 7
        { 61, f (-300.0), false },        // unmapped: sounds like key 60
        { 60, f (-300.0), true },         // degree -1: one period down, then 900 cents
        { 55, f (-1200.0), true },        // degree -5
        { 0, f (-10600.0), true },        // degree -44: nine periods down, then 200 cents
        { -1, f (-10600.0), false },      // below the first retuned key: sounds like key 0
        { 126, f (9 * 1200.0 + 200.0), true }, // offset 64: 9 patterns + 1 key, degree 46
        { 127, f (9 * 1200.0 + 200.0), false }, // offset 65 falls on an unmapped key
        { 128, f (9 * 1200.0 + 200.0), false }, // above the last retuned key
    });
}

TEST (ZTTuningTable, RatioScaleOnTheWhiteKeys)
{
    // Twelve keys span seven degrees here. Key 57 is three keys below 60, which is entry 9 of the
    // pattern below: degree 5 - 7 = -2, or 264 * 5/3 / 2 = 220 Hz.
    const ZTTuningTable table (ZTScalaScale::parse (justScale), ZTKeyboardMapping::parse (whiteKeyMapping));

    // Key 69 plays 5/3 above key 60, so key 60 is 440 * 3 / 5 = 264 Hz.
    expectFrequencies (table, {
        { 60, 264.0, true }, { 61, 264.0, false }, { 62, 297.0, true }, { 64, 330.0, true },
        { 65, 352.0, true }, { 67, 396.0, true },  { 69, 440.0, true }, { 71, 495.0, true },
        { 72, 528.0, true }, { 57, 220.0, true },  { 48, 132.0, true }, { 70, 440.0, false },
    });
}

TEST (ZTTuningTable, StandardKeyboardStartsTheScaleOnMiddleC)
{
    const ZTTuningTable just (ZTScalaScale::parse (justScale), ZTKeyboardMapping::standard());
    // The standard mapping fixes key 60, not key 69, at its equal-tempered pitch, about 261.63 Hz.
    // With seven notes on consecutive keys, key 69 is degree 9, an octave plus 5/4, and so is not
    // 440 Hz.
    const double middleC = 440.0 * std::exp2 (-9.0 / 12.0);
    expectFrequencies (just, {
        { 60, middleC, true }, { 61, middleC * 9 / 8, true }, { 66, middleC * 15 / 8, true },
        { 67, middleC * 2, true }, { 59, middleC * 15 / 16, true }, { 53, middleC / 2, true },
    });

    // Here key 69 is the anchor instead, and key 60 follows nine equal steps below it: 432 *
    // 2^(-9/12), about 256.9 Hz.
    const ZTTuningTable at432 (ZTScalaScale::twelveToneEqual(), ZTKeyboardMapping::withKeyTunedTo (69, 432.0));
    expectFrequencies (at432, { { 69, 432.0, true }, { 57, 216.0, true }, { 60, 432.0 * std::exp2 (-0.75), true } });
}

TEST (ZTTuningTable, TunedNotesMatchTheirFrequenciesWithinATenthOfACent)
{
    // A scale with uneven steps, reaching from below 8 Hz to above 13 kHz.
    const ZTTuningTable table (ZTScalaScale::parse (centsScale), ZTKeyboardMapping::parse (sevenKeyMapping));

    int checked = 0;
    for (int key = ZTTuningTable::lowestKey; key <= ZTTuningTable::highestKey; ++key)
    {
        const double f = table.getFrequency (key);
        // Notes are held to the range of 8 to 13000 Hz, as the checks after the loop show, so keys
        // beyond it cannot match their exact note. Key 0 of this table, for example, lies near
        // 0.54 Hz.
        if (f < 8.0 || f > 13000.0)
            continue;
        ++checked;
        const double exactNote = 69.0 + 12.0 * std::log2 (f / 440.0);
        // Notes count in semitones, so 0.001 is a tenth of a cent.
        EXPECT_NEAR (table.getTunedNote (key), exactNote, 0.001) << "key " << key << " at " << f << " Hz";
    }
    // Without this, a table whose frequencies all fell outside the range would pass with nothing
    // compared.
    EXPECT_GT (checked, 60);

    EXPECT_NEAR (ZTTuningTable::noteForFrequency (20000.0), 69.0 + 12.0 * std::log2 (13000.0 / 440.0), 1e-9);
    EXPECT_NEAR (ZTTuningTable::noteForFrequency (1.0), 69.0 + 12.0 * std::log2 (8.0 / 440.0), 1e-9);
    // NaN must come out as the note of the lower limit, not pass through as NaN.
    EXPECT_NEAR (ZTTuningTable::noteForFrequency (std::nan ("")), ZTTuningTable::noteForFrequency (8.0), 1e-9);
}

TEST (ZTTuningTable, ScaleTextErrorsSayWhatIsWrong)
{
    expectErrors ([] (const char* text) { ZTScalaScale::parse (text); },
                  {
                      { "", "number of notes is missing" },
                      { "! only comments\n!\n", "number of notes is missing" },
                      { "Scale\nfive\n100.0\n", "expected the number of notes" },
                      { "Scale\n0\n", "no notes" },
                      { "Scale\n3\n100.0\n200.0\n", "announces 3 notes but lists 2" },
                      { "Scale\n2\n3/0\n2/1\n", "not above zero" },
                      { "Scale\n2\n0/4\n2/1\n", "not above zero" },
                      { "Scale\n2\n-3/2\n2/1\n", "neither a cents value nor a ratio" },
                      { "Scale\n2\nabc\n2/1\n", "neither a cents value nor a ratio" },
                      { "Scale\n2\n1.2.3\n2/1\n", "neither a cents value nor a ratio" },
                      { "Scale\n2\n1e5\n2/1\n", "neither a cents value nor a ratio" },
                  });
}

TEST (ZTTuningTable, ScaleTextIsReadAsScalaWritesIt)
{
    // The description may be empty; notes may be negative cents or whole-number ratios.
    const auto scale = ZTScalaScale::parse ("!\n\n3\n-10.0\n3\n2/1 octave\n");
    EXPECT_EQ (scale.getDescription(), "");
    // An assertion, because the lines below index into the tones.
    ASSERT_EQ (scale.getNumTones(), 3);
    // The tones leave out the implied 0 cents of degree 0, so index 0 is degree 1. The last tone
    // is the period.
    EXPECT_DOUBLE_EQ (scale.getTones()[0].cents, -10.0);
    // A number without a decimal point is a ratio, so "3" means 3/1, about 1902 cents, and not 3
    // cents.
    EXPECT_NEAR (scale.getTones()[1].cents, 1200.0 * std::log2 (3.0), 1e-9);
    EXPECT_DOUBLE_EQ (scale.getPeriodCents(), 1200.0);
    // Degrees need not rise in pitch. Degree -1 is one period down plus note 2: -1200 + 1902,
    // about 702 cents, which is above degree 0.
    EXPECT_NEAR (scale.getDegreeCents (-1), -1200.0 + 1200.0 * std::log2 (3.0), 1e-9);
    EXPECT_DOUBLE_EQ (scale.getDegreeCents (-2), -1210.0);
    // Degree 4 is one period of three degrees plus note 1: 1200 - 10.
    EXPECT_DOUBLE_EQ (scale.getDegreeCents (4), 1190.0);

    EXPECT_EQ (ZTScalaScale::parse (centsScale).getDescription(), "Five notes in cents");
}

TEST (ZTTuningTable, MappingErrorsSayWhatIsWrong)
{
    // The lines of a mapping are, in order: map size, first key, last key, middle key, reference
    // key, reference frequency, the degree at which the pattern repeats, then one entry per key of
    // the pattern. Each case spoils one of these.
    expectErrors ([] (const char* text) { ZTKeyboardMapping::parse (text); },
                  {
                      { "12\n0\n127\n60\n69\n", "ends before the reference frequency" },
                      { "-1\n0\n127\n60\n69\n440\n12\n", "map size is negative" },
                      { "12\n0\n127\nsixty\n69\n440\n12\n", "expected the middle key" },
                      { "12\n0\n127\n60\n69\n0\n12\n", "reference frequency \"0\" is not above zero" },
                      { "12\n0\n127\n60\n69\nloud\n12\n", "not above zero" },
                      { "2\n0\n127\n60\n69\n440\n12\n0\ny\n", "neither a scale degree nor x" },
                      { "2\n0\n127\n60\n69\n440\n12\n0\n-3\n", "neither a scale degree nor x" },
                      { "1\n0\n127\n60\n69\n440\n12\n0\n1\n", "more keys are mapped than the map size of 1" },
                      { "0\n100\n20\n60\n69\n440\n12\n", "first key lies above the last key" },
                  });

    // Parses, but the reference key falls on an unmapped key of the pattern.
    const auto unmappedReference = ZTKeyboardMapping::parse ("2\n0\n127\n60\n61\n440\n12\n0\nx\n");
    // Key 61 is entry 1 of the two-key pattern, the x. It has no degree, so there is no scale
    // pitch to tie 440 Hz to.
    EXPECT_THROW (ZTTuningTable (ZTScalaScale::twelveToneEqual(), unmappedReference), Tunings::TuningError);
}

TEST (ZTTuningTable, MappingEntriesLeftOutAtTheEndAreUnmapped)
{
    // The map size is 4 but only two entries follow, so keys 62 and 63 have none.
    const auto mapping = ZTKeyboardMapping::parse ("4\n0\n127\n60\n60\n261.6\n12\n0\n1\n");
    const ZTTuningTable table (ZTScalaScale::twelveToneEqual(), mapping);
    EXPECT_TRUE (table.isMapped (61));
    EXPECT_FALSE (table.isMapped (62));
    EXPECT_FALSE (table.isMapped (63));
    EXPECT_TRUE (table.isMapped (64));
    // The pattern still repeats every four keys: key 64 starts the next one at degree 12, an
    // octave above key 60.
    EXPECT_NEAR (table.getFrequency (64), 261.6 * 2.0, 1e-9);
}
