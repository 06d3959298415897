/*
 * Checks two lookup tables through their accessors, each test on instances of its own. In the
 * round-robin table a cell is found by row, trigger and mode; the row is the sequence length, and
 * row 0 is the one that grows. The oscillator tables are read level by level, with the period
 * halving at each level and the first frame repeated after the last.
 */
#include "engine/ZTOscillatorTables.h"
#include "engine/ZTRoundRobinTable.h"

#include <gtest/gtest.h>

TEST (ZTRoundRobinTableTest, ResetGivesEveryRowItsOwnLengthAndPositionZero)
{
    ZTRoundRobinTable table;
    // Disturbs a position in row 5 and the length in row 0, so the reset has both kinds of state
    // to undo.
    table.at (5, 1, 1).position = 3;
    table.grow (1, 1, 9);

    table.reset();

    for (int row : { 0, 1, 42, 99 })
        for (int trigger = 0; trigger < ZTRoundRobinTable::numTriggers; ++trigger)
            for (int mode = 0; mode < ZTRoundRobinTable::numModes; ++mode)
            {
                const auto& cell = table.at (row, trigger, mode);
                ASSERT_EQ (cell.length, row);
                ASSERT_EQ (cell.position, 0);
            }
}

TEST (ZTRoundRobinTableTest, EveryTriggerCodeHasItsOwnColumn)
{
    ZTRoundRobinTable table;

    // The lengths run from 2 to 7. Growing keeps the larger length, so if two triggers shared a
    // column, the lower one would read the higher one's length and fail.
    for (int trigger = 1; trigger <= 6; ++trigger)
        table.grow (trigger, 1, trigger + 1);

    for (int trigger = 1; trigger <= 6; ++trigger)
        EXPECT_EQ (table.at (0, trigger, 1).length, trigger + 1) << "trigger " << trigger;

    table.grow (3, 1, 2); // growing never shrinks
    EXPECT_EQ (table.at (0, 3, 1).length, 4);
}

TEST (ZTRoundRobinTableTest, ArgumentsOutsideTheTableStayInside)
{
    ZTRoundRobinTable table;
    // Each index is clamped separately: 500, 9, 7 lands on 99, 6, 3, and the negatives land on 0,
    // 0, 0.
    table.at (500, 9, 7).position = 11;
    table.at (-1, -1, -1).position = 12;

    EXPECT_EQ (table.at (99, 6, 3).position, 11);
    EXPECT_EQ (table.at (0, 0, 0).position, 12);
    EXPECT_EQ (ZTRoundRobinTable::rowForLength (0), 0);
    EXPECT_EQ (ZTRoundRobinTable::rowForLength (-4), 0);
    EXPECT_EQ (ZTRoundRobinTable::rowForLength (3), 3);
    EXPECT_EQ (ZTRoundRobinTable::rowForLength (150), 99);
}

TEST (ZTOscillatorTablesTest, TablesHoldTheirShapesWithAGuardPoint)
{
    const ZTOscillatorTables tables;
    const auto pi = juce::MathConstants<float>::pi;

    const auto& sine = tables.getSineTable();
    ASSERT_EQ (sine.getNumSamples(), 1025);
    EXPECT_NEAR (sine.getSample (0, 256), 1.0f, 1.0e-6f);
    EXPECT_NEAR (sine.getSample (0, 768), -1.0f, 1.0e-6f);
    // The repeated frame lets an interpolating reader take index + 1 at the last frame without
    // wrapping.
    EXPECT_EQ (sine.getSample (0, 1024), sine.getSample (0, 0));

    for (int level = 0; level < ZTOscillatorTables::numLevels; ++level)
    {
        const auto n = 1024 >> level;
        for (const auto* set : { &tables.getSawTables(), &tables.getSquareTables(), &tables.getTriangleTables() })
        {
            const auto& table = (*set)[(size_t) level];
            ASSERT_EQ (table.getNumSamples(), n + 1) << "level " << level;
            EXPECT_EQ (table.getSample (0, n), table.getSample (0, 0)) << "level " << level;
        }

        EXPECT_NEAR (tables.getSawTables()[(size_t) level].getSample (0, 0), pi / 2.0f, 1.0e-6f);
        EXPECT_EQ (tables.getSquareTables()[(size_t) level].getSample (0, n / 4), 1.0f);
        EXPECT_EQ (tables.getSquareTables()[(size_t) level].getSample (0, 3 * n / 4), -1.0f);
        EXPECT_NEAR (tables.getTriangleTables()[(size_t) level].getSample (0, 0), -1.0f, 1.0e-6f);
        EXPECT_NEAR (tables.getTriangleTables()[(size_t) level].getSample (0, n / 2), 1.0f, 1.0e-6f);
    }
}
