#include "ZTSelectionTestFixture.h"

namespace ids = ZTIdentifiers;

using RoundRobins = ZTSelectionTestFixture;

namespace
{
    /** The sound-list positions of successive note-ons of one key, one position per note (-1 for silence). */
    std::vector<int> playSequence (ZTSelectionTestFixture& f, int notes, int key = 60)
    {
        std::vector<int> played;
        for (int i = 0; i < notes; ++i)
        {
            auto started = f.zonesOf (f.noteOn (key));
            played.push_back (started.size() == 1 ? started[0] : -1);
        }
        return played;
    }
}

TEST_F (RoundRobins, SequencesCycleFromTheFirstPosition)
{
    struct Case { const char* name; int length; juce::StringArray positions; std::vector<int> expected; };
    const Case cases[] = {
        { "length 3", 3, { "1", "2", "3" }, { 0, 1, 2, 0, 1, 2, 0 } },
        // Without a length, row 0's cell grows to the highest position and the zones cycle.
        { "no length, positions 1..4", 0, { "1", "2", "3", "4" }, { 0, 1, 2, 3, 0, 1 } },
        // Zones listed out of order still play in position order.
        { "length 3, listed 3, 1, 2", 3, { "3", "1", "2" }, { 1, 2, 0, 1, 2 } },
    };

    for (auto& c : cases)
    {
        ZTSelectionScene f;
        for (auto& position : c.positions)
        {
            if (c.length > 0)
                f.addZone ({ { ids::seqMode, "round_robin" }, { ids::seqLength, c.length }, { ids::seqPosition, position } });
            else
                f.addZone ({ { ids::seqMode, "round_robin" }, { ids::seqPosition, position } });
        }
        f.build();
        EXPECT_EQ (playSequence (f, (int) c.expected.size()), c.expected) << c.name;
    }
}

TEST_F (RoundRobins, RandomModesDrawWithinTheLengthAndWithoutRepeatNeverRepeat)
{
    for (int length : { 2, 3, 5 })
    {
        ZTSelectionScene f;
        for (int p = 1; p <= length; ++p)
            f.addZone ({ { ids::seqMode, "random" }, { ids::seqLength, length }, { ids::seqPosition, p } });
        f.build();

        auto played = playSequence (f, 200);
        for (size_t i = 0; i < played.size(); ++i)
        {
            ASSERT_GE (played[i], 0) << "length " << length << " note " << i;
            if (i == 0)
                continue;
            EXPECT_NE (played[i], played[i - 1]) << "length " << length << " note " << i;
            if (length == 2)
            {
                EXPECT_EQ (played[i], 1 - played[i - 1]); // two positions without repeat alternate strictly
            }
        }
    }

    ZTSelectionScene f;
    for (int p = 1; p <= 3; ++p)
        f.addZone ({ { ids::seqMode, "true_random" }, { ids::seqLength, 3 }, { ids::seqPosition, p } });
    f.build();
    auto played = playSequence (f, 300);
    std::array<int, 3> counts {};
    int repeats = 0;
    for (size_t i = 0; i < played.size(); ++i)
    {
        ASSERT_GE (played[i], 0);
        ++counts[(size_t) played[i]];
        repeats += i > 0 && played[i] == played[i - 1] ? 1 : 0;
    }
    EXPECT_GT (repeats, 0);
    for (auto count : counts)
        EXPECT_GT (count, 50);
}

TEST_F (RoundRobins, FirstAndLegatoZonesCycleOverTheNoteOnsThatCanPlayThem)
{
    // Two "first" zones in a round robin of 2 and two legato zones in one of 2, on the same key.
    addZone ({ { ids::trigger, "first" }, { ids::seqMode, "round_robin" }, { ids::seqLength, 2 }, { ids::seqPosition, 1 } });
    addZone ({ { ids::trigger, "first" }, { ids::seqMode, "round_robin" }, { ids::seqLength, 2 }, { ids::seqPosition, 2 } });
    addZone ({ { ids::trigger, "legato" }, { ids::seqMode, "round_robin" }, { ids::seqLength, 2 }, { ids::seqPosition, 1 } });
    addZone ({ { ids::trigger, "legato" }, { ids::seqMode, "round_robin" }, { ids::seqLength, 2 }, { ids::seqPosition, 2 } });
    build();

    EXPECT_EQ (zonesOf (noteOn (60)), std::vector<int> ({ 0 }));
    EXPECT_EQ (zonesOf (noteOn (60)), std::vector<int> ({ 1 }));

    held[48] = true; // legato notes between them do not move the "first" sequence
    EXPECT_EQ (zonesOf (noteOn (60)), std::vector<int> ({ 2 }));
    EXPECT_EQ (zonesOf (noteOn (60)), std::vector<int> ({ 3 }));
    EXPECT_EQ (zonesOf (noteOn (60)), std::vector<int> ({ 2 }));

    held[48] = false;
    EXPECT_EQ (zonesOf (noteOn (60)), std::vector<int> ({ 0 }));
}

TEST_F (RoundRobins, EachEventMovesOnlyItsOwnColumn)
{
    addZone ({ { ids::seqMode, "round_robin" }, { ids::seqLength, 2 }, { ids::seqPosition, 1 } });
    addZone ({ { ids::seqMode, "round_robin" }, { ids::seqLength, 2 }, { ids::seqPosition, 2 } });
    addZone ({ { ids::trigger, "release" }, { ids::seqMode, "round_robin" }, { ids::seqLength, 2 }, { ids::seqPosition, 1 } });
    addZone ({ { ids::trigger, "release" }, { ids::seqMode, "round_robin" }, { ids::seqLength, 2 }, { ids::seqPosition, 2 } });
    build();

    EXPECT_EQ (zonesOf (noteOn (60)), std::vector<int> ({ 0 }));
    EXPECT_EQ (zonesOf (noteOn (60)), std::vector<int> ({ 1 }));
    EXPECT_EQ (zonesOf (release (60)), std::vector<int> ({ 2 }));
    EXPECT_EQ (zonesOf (noteOn (60)), std::vector<int> ({ 0 }));
    EXPECT_EQ (zonesOf (release (60)), std::vector<int> ({ 3 }));
}

TEST_F (RoundRobins, ALengthOfOneNeverMovesSoItsZonesNeverSound)
{
    // A cell of length 1 stays at position 0: a one-step sequence is a configuration error, not a zone that always plays.
    addZone ({ { ids::seqMode, "round_robin" }, { ids::seqLength, 1 }, { ids::seqPosition, 1 } });
    addZone ({ { ids::seqMode, "always" }, { ids::seqLength, 1 }, { ids::seqPosition, 1 } });
    build();

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (zonesOf (noteOn (60)), std::vector<int> ({ 1 }));
    EXPECT_EQ (table.at (1, ZTSamplerSound::attackTrigger, ZTSamplerSound::roundRobin).position, 0);
}

TEST_F (RoundRobins, ACellReadAfterEventsThatDidNotReadItStandsWhereEveryStepWouldHavePutIt)
{
    // Three zones on key 60 in a round robin of 3, one plain zone on key 61: note-ons of 61
    // move the column without reading the cell of key 60's zones.
    for (int p = 1; p <= 3; ++p)
        addZone ({ { ids::loNote, 60 }, { ids::hiNote, 60 }, { ids::seqMode, "round_robin" }, { ids::seqLength, 3 }, { ids::seqPosition, p } });
    addZone ({ { ids::loNote, 61 }, { ids::hiNote, 61 } });
    build();

    struct Step { int key; std::vector<int> expected; };
    const Step steps[] = { { 60, { 0 } }, { 61, { 3 } }, { 60, { 2 } }, { 61, { 3 } }, { 61, { 3 } },
                           { 61, { 3 } }, { 60, { 0 } }, { 60, { 1 } } };

    for (size_t i = 0; i < std::size (steps); ++i)
        EXPECT_EQ (zonesOf (noteOn (steps[i].key)), steps[i].expected) << "step " << i;
}

TEST (RoundRobinCatchUp, ManyStepsAtOnceDrawAsThatManySingleSteps)
{
    // For each mode, length and number of missed events: where a cell ends up when it catches
    // up at once, against where it ends up stepping one event at a time, over many trials.
    struct Case { int mode; int length; int start; std::uint32_t steps; };
    const Case cases[] = {
        { ZTSamplerSound::random, 3, 1, 2 }, { ZTSamplerSound::random, 3, 2, 3 }, { ZTSamplerSound::random, 4, 1, 2 },
        { ZTSamplerSound::random, 5, 3, 7 }, { ZTSamplerSound::random, 2, 1, 5 }, { ZTSamplerSound::random, 2, 2, 4 },
        { ZTSamplerSound::random, 4, 0, 3 }, { ZTSamplerSound::trueRandom, 4, 2, 3 },
        { ZTSamplerSound::roundRobin, 5, 0, 7 }, { ZTSamplerSound::roundRobin, 5, 4, 12 },
    };
    constexpr int trials = 40000;

    for (const auto& c : cases)
    {
        juce::Random random (1234);
        std::vector<double> single ((size_t) c.length + 1), atOnce ((size_t) c.length + 1);

        for (int t = 0; t < trials; ++t)
        {
            ZTRoundRobinTable::Cell stepped { c.length, c.start, 0 }, caughtUp { c.length, c.start, 0 };
            for (std::uint32_t s = 0; s < c.steps; ++s)
                ZTRoundRobinSteps::advanceCell (stepped, c.mode, random);
            ZTRoundRobinSteps::catchUp (caughtUp, c.mode, c.steps, random);
            ASSERT_GE (caughtUp.position, 1);
            ASSERT_LE (caughtUp.position, c.length);
            single[(size_t) stepped.position] += 1.0 / trials;
            atOnce[(size_t) caughtUp.position] += 1.0 / trials;
        }

        for (int p = 1; p <= c.length; ++p)
            EXPECT_NEAR (atOnce[(size_t) p], single[(size_t) p], 0.015)
                << "mode " << c.mode << ", length " << c.length << ", from " << c.start << ", " << c.steps << " steps, position " << p;
    }
}
