/*
 * Plays an ADSR envelope sample by sample and checks stage lengths, curve shapes, levels and state
 * changes. An envelope is given its sample rate and parameters first, then note-on, samples and
 * note-off in that order, and the release starts from the level computed last, which is why tests
 * draw a sample before they let go. Expected lengths are seconds times rate in whole samples, and
 * curves are compared with the shared tables, blended with a straight line. Skipping is checked
 * against an identical envelope that is stepped.
 */
#include "engine/ZTCurvedADSR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
ZTCurvedADSR makeEnvelope (ZTCurvedADSR::Parameters p, double rate = 44100.0)
{
    ZTCurvedADSR env;
    env.setSampleRate (rate);
    env.setParameters (p);
    return env;
}

ZTCurvedADSR::Parameters params (float a, float d, float s, float r, float ac = 0, float dc = 0, float rc = 0)
{
    return { a, d, s, r, ac, dc, rc };
}

/** Samples after a note-on whose level stays below 1: the audible length of the attack. */
int measureAttack (ZTCurvedADSR& env)
{
    env.noteOn();
    int n = 0;
    // The cap ends the loop for an envelope that never reaches 1. Level 0 is the first sample, so
    // an attack of 463 samples gives 463 values below 1 and then 1 itself.
    while (env.getNextSample() < 1.0f && n < 10'000'000)
        ++n;
    return n;
}

/** Samples after a note-off until the envelope is idle, counting the last non-zero one. */
int measureRelease (ZTCurvedADSR& env)
{
    env.noteOff();
    int n = 0;
    // The sample that returns 0 is not counted. There is no cap, so the release has to come to 0
    // for the loop to end.
    while (env.getNextSample() > 0.0f)
        ++n;
    return n;
}

std::vector<float> render (ZTCurvedADSR& env, int n)
{
    std::vector<float> out ((size_t) n);
    for (auto& v : out)
        v = env.getNextSample();
    return out;
}
} // namespace

TEST (ZTCurvedADSR, StageLengthsAreWholeSamplesOfAtLeastOne)
{
    struct Case
    {
        float seconds;
        double rate;
        int samples;
    };
    // 0.0105 s at 44.1 kHz is 463.05 samples and becomes 463; 0.00001 s is 0.441 and is raised to
    // 1, as are zero and negative times.
    for (const auto& c : { Case { 0.0105f, 44100.0, 463 }, Case { 0.5f, 48000.0, 24000 },
                           Case { 0.00001f, 44100.0, 1 }, Case { 0.0f, 44100.0, 1 }, Case { -2.0f, 44100.0, 1 } })
    {
        SCOPED_TRACE (c.seconds);
        auto env = makeEnvelope (params (c.seconds, c.seconds, 0.5f, c.seconds), c.rate);
        EXPECT_EQ (env.getAttackSamples(), c.samples);
        EXPECT_EQ (env.getDecaySamples(), c.samples);
        EXPECT_EQ (env.getReleaseSamples(), c.samples);

        // A time of 0 still reports a length of 1 but its stage is skipped at note-on, so the
        // attack is measured for positive times only.
        if (c.seconds > 0.0f)
        {
            auto attackOnly = makeEnvelope (params (c.seconds, 0.1f, 1.0f, c.seconds), c.rate);
            EXPECT_EQ (measureAttack (attackOnly), c.samples);
        }
    }
}

TEST (ZTCurvedADSR, ZeroTimesSkipTheirStages)
{
    auto straightToSustain = makeEnvelope (params (0, 0, 0.4f, 0.1f));
    straightToSustain.noteOn();
    EXPECT_EQ (straightToSustain.getState(), ZTCurvedADSR::State::sustain);
    EXPECT_FLOAT_EQ (straightToSustain.getNextSample(), 0.4f);

    auto noAttack = makeEnvelope (params (0, 0.1f, 0.4f, 0.1f));
    noAttack.noteOn();
    // With no attack the decay begins at its top, so the first sample is 1 and not 0.
    EXPECT_FLOAT_EQ (noAttack.getNextSample(), 1.0f);

    auto noRelease = makeEnvelope (params (0, 0, 0.4f, 0));
    noRelease.noteOn();
    noRelease.getNextSample();
    noRelease.noteOff();
    EXPECT_TRUE (noRelease.isIdle());
    EXPECT_EQ (noRelease.getNextSample(), 0.0f);

    ZTCurvedADSR idle;
    idle.noteOff();
    EXPECT_TRUE (idle.isIdle());
    EXPECT_EQ (idle.getNextSample(), 0.0f);
}

TEST (ZTCurvedADSR, CurveTablesRunFromZeroToOneWithTheirShapes)
{
    const auto& tables = ZTCurvedADSR::getCurveTables();
    for (const auto& t : tables)
    {
        EXPECT_NEAR (t.values.front(), 0.0f, 1e-7);
        EXPECT_NEAR (t.values.back(), 1.0f, 1e-7);
        for (size_t i = 1; i < t.values.size(); ++i)
            EXPECT_GT (t.values[i], t.values[i - 1]);
    }

    // Base 1.6 at the midpoint (g = 4): (4 / 1.6 + 1.6^4) / (9 / 1.6 + 1.6^9) = 9.0536 / 74.344476736.
    const float convexMid = 9.0536f / 74.344476736f;
    EXPECT_NEAR (tables[2].values[50], convexMid, 1e-6);
    // Table 0 mirrors table 2 here: the midpoints are about 0.878 and 0.122.
    EXPECT_NEAR (tables[0].values[50], 1.0f - convexMid, 1e-6);
    for (int i = 0; i <= 100; ++i)
        EXPECT_FLOAT_EQ (tables[1].values[(size_t) i], i / 100.0f);
}

TEST (ZTCurvedADSR, CurveSettingsBlendTheStraightLineWithATable)
{
    ZTCurvedADSR env;
    const auto& tables = ZTCurvedADSR::getCurveTables();
    auto table = [&] (int t, float x)
    {
        const float p = x * 100.0f;
        const int i = (int) p;
        // Index 100 is the last entry, so x = 1 has no right neighbour. For x = 0.123, p is 12.3
        // and the result lies 0.3 of the way from entry 12 to entry 13.
        const int j = std::min (i + 1, 100);
        return tables[(size_t) t].values[(size_t) i]
               + (tables[(size_t) t].values[(size_t) j] - tables[(size_t) t].values[(size_t) i]) * (p - (float) i);
    };

    for (float x : { 0.0f, 0.123f, 0.5f, 0.777f, 0.999f })
    {
        SCOPED_TRACE (x);
        EXPECT_NEAR (env.getCurveValue (0, x), x, 1e-6);
        EXPECT_NEAR (env.getCurveValue (100, x), table (2, x), 1e-6);
        EXPECT_NEAR (env.getCurveValue (-100, x), table (0, x), 1e-6);
        // The size of the setting over 100 is the table's share and the sign picks the table: 50
        // is half line and half table 2, -25 is three quarters line and a quarter table 0.
        EXPECT_NEAR (env.getCurveValue (50, x), 0.5f * (x + table (2, x)), 1e-6);
        EXPECT_NEAR (env.getCurveValue (-25, x), 0.75f * x + 0.25f * table (0, x), 1e-6);
        EXPECT_NEAR (env.getCurveValue (400, x), env.getCurveValue (100, x), 1e-7);
    }

    const float v99 = tables[2].values[99], v100 = tables[2].values[100];
    EXPECT_NEAR (env.getCurveValue (100, 0.999f), v99 + (v100 - v99) * 0.9f, 1e-5);
    // Positions at or past the ends give exactly 1 or 0, with no rounding left over from the
    // blend.
    EXPECT_EQ (env.getCurveValue (100, 1.0f), 1.0f);
    EXPECT_EQ (env.getCurveValue (-60, 1.5f), 1.0f);
    EXPECT_EQ (env.getCurveValue (0, -0.5f), 0.0f);
}

TEST (ZTCurvedADSR, DefaultCurvesRiseFastAndFallFast)
{
    auto env = makeEnvelope ({ 0.01f, 0.01f, 0.2f, 0.01f, -100, 100, 100 });
    env.noteOn();
    const auto attack = render (env, env.getAttackSamples());
    EXPECT_GT (attack[attack.size() / 2], 0.7f);

    const auto decay = render (env, env.getDecaySamples());
    // The bound is 0.6; a straight decay would still be near 0.8 after a quarter of its length.
    EXPECT_LT (decay[decay.size() / 4], 0.2f + 0.8f * 0.5f);
    EXPECT_FLOAT_EQ (env.getNextSample(), 0.2f);
}

TEST (ZTCurvedADSR, ReleaseFallsFromTheLevelReached)
{
    // A straight attack of 1000 samples reaches 0.3 after 301 samples.
    auto env = makeEnvelope (params (1.0f, 0.1f, 0.5f, 1.0f), 1000.0);
    env.noteOn();
    // Sample 1 is level 0, so sample 301 is 300 steps of 1/1000 up.
    const auto attack = render (env, 301);
    ASSERT_NEAR (attack.back(), 0.3f, 1e-6);

    env.noteOff();
    // One sample more than the 1000 of the release, so that the last one is drawn when the
    // envelope has ended.
    const auto release = render (env, 1001);
    EXPECT_NEAR (release.front(), 0.3f, 1e-6);
    for (size_t i = 1; i < release.size(); ++i)
        EXPECT_LE (release[i], release[i - 1]);
    EXPECT_TRUE (env.isIdle());
    EXPECT_EQ (release.back(), 0.0f);
}

TEST (ZTCurvedADSR, ConvexReleaseEndsAtTheFloorBeforeItsLength)
{
    auto env = makeEnvelope (params (0, 0, 1.0f, 1.0f, 0, 0, 100));
    env.noteOn();
    env.getNextSample();
    const int length = measureRelease (env);
    EXPECT_LT (length, env.getReleaseSamples());
    EXPECT_TRUE (env.isIdle());

    auto straight = makeEnvelope (params (0, 0, 1.0f, 1.0f));
    straight.noteOn();
    straight.getNextSample();
    // The straight release may lose at most one sample in a hundred to the floor: more than 43659
    // of 44100 must sound.
    EXPECT_GT (measureRelease (straight), env.getReleaseSamples() * 99 / 100);
}

TEST (ZTCurvedADSR, SustainIsClampedToTheUnitRange)
{
    for (auto [given, used] : { std::pair { 1.5f, 1.0f }, std::pair { -0.5f, 0.0f }, std::pair { 0.25f, 0.25f } })
    {
        SCOPED_TRACE (given);
        auto env = makeEnvelope (params (0.001f, 0.001f, given, 0.1f, -100, 100, 100));
        EXPECT_EQ (env.getParameters().sustain, used);
        env.noteOn();
        render (env, 200);
        EXPECT_EQ (env.getState(), ZTCurvedADSR::State::sustain);
        EXPECT_FLOAT_EQ (env.getNextSample(), used);
    }
}

TEST (ZTCurvedADSR, SkipEqualsTheSameNumberOfSamples)
{
    // 100 attack, 200 decay, a note-off after 500 samples, 300 release (ending early on the convex curve).
    const ZTCurvedADSR::Parameters p { 0.1f, 0.2f, 0.6f, 0.3f, -40, 70, 100 };
    const int noteOffAt = 500;

    // The starts crowd around the stage borders at 100, 300, 500 and 800, and the skips are short
    // enough to stay in a stage or long enough to cross one or more.
    for (int start : { 0, 50, 99, 100, 101, 299, 300, 301, 499, 500, 650, 790, 800, 801, 1200 })
    {
        for (int n : { 1, 7, 63, 64, 250 })
        {
            SCOPED_TRACE (testing::Message() << "start " << start << " skip " << n);
            auto stepped = makeEnvelope (p, 1000.0);
            auto skipped = makeEnvelope (p, 1000.0);
            stepped.noteOn();
            skipped.noteOn();

            auto advance = [&] (ZTCurvedADSR& env, int from, int count, bool useSkip)
            {
                // Advance in pieces that stop at the note-off. As a player does, the skipping
                // envelope computes the level of the sample before the note-off, since the
                // release starts from the last computed level.
                int position = from;
                while (count > 0)
                {
                    // From 499 with 250 to go, the first piece is 1 sample, then comes the
                    // note-off, then a piece of 249.
                    const int piece = position < noteOffAt ? std::min (count, noteOffAt - position) : count;
                    const bool endsAtNoteOff = position + piece == noteOffAt;
                    if (! useSkip)
                        render (env, piece);
                    else if (endsAtNoteOff)
                    {
                        env.skip (piece - 1);
                        env.getNextSample();
                    }
                    else
                        env.skip (piece);
                    position += piece;
                    count -= piece;
                    // True once per envelope: a call that starts at the note-off has moved past it
                    // before it gets here, so the note is not released twice.
                    if (position == noteOffAt)
                        env.noteOff();
                }
            };

            advance (stepped, 0, start, false);
            advance (skipped, 0, start, false);
            advance (stepped, start, n, false);
            advance (skipped, start, n, true);

            EXPECT_NEAR (stepped.getNextSample(), skipped.getNextSample(), 1e-5);
            // A second sample shows that the state moved on equally, not just the level.
            EXPECT_NEAR (stepped.getNextSample(), skipped.getNextSample(), 1e-5);
        }
    }
}

TEST (ZTCurvedADSR, SkipAcrossTheEndOfTheReleaseReachesIdle)
{
    auto env = makeEnvelope (params (0.01f, 0.01f, 0.5f, 0.01f), 1000.0);
    env.noteOn();
    env.skip (50);
    env.noteOff();
    env.skip (11);
    EXPECT_TRUE (env.isIdle());
    EXPECT_EQ (env.getLevel(), 0.0f);
    EXPECT_EQ (env.getNextSample(), 0.0f);
}

TEST (ZTCurvedADSR, StagesLongerThanAnIntCountsLastAsLongAsItAllows)
{
    // 20 hours at 48 kHz are 3.5e9 samples, past the int: each stage lasts the largest int of
    // samples (12.4 hours), never one sample. A second in, the attack has barely begun and the
    // release has barely fallen.
    struct Case
    {
        float attack, release;
        double rate;
    };
    for (const auto& c : { Case { 72000.0f, 0.0f, 48000.0 }, Case { 0.0f, 72000.0f, 48000.0 }, Case { 1.0e30f, 0.0f, 192000.0 },
                           Case { 0.0f, 1.0e30f, 192000.0 } })
    {
        auto env = makeEnvelope (params (c.attack, 0.0f, 1.0f, c.release), c.rate);
        env.noteOn();
        // One second is less than 0.0001 of the 2147483647 samples a stage can last, so drawing
        // 48000 or 192000 samples is enough to see that it is slow.
        const auto second = (int) c.rate;
        const auto held = render (env, second);
        if (c.attack > 0.0f)
        {
            EXPECT_EQ (env.getAttackSamples(), std::numeric_limits<int>::max()) << c.attack;
            EXPECT_LT (held.back(), 0.01f) << c.attack;
            continue;
        }

        EXPECT_EQ (held.back(), 1.0f);
        env.noteOff();
        const auto released = render (env, second);
        EXPECT_EQ (env.getReleaseSamples(), std::numeric_limits<int>::max()) << c.release;
        EXPECT_GT (released.back(), 0.99f) << c.release;
    }
}
