/*
 * Checks that filling, merging and querying modulation snapshots takes no memory once they have
 * been built, and that writing to a row index past the rows made at construction does. In both
 * tests the allocation counter is created after the snapshots, so building them is not counted.
 */
#include "modulation/ZTModulationData.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <gtest/gtest.h>

TEST (ZTModulationDataAllocation, FillingAndReadingABlockAllocatesNothing)
{
    constexpr int rows = 8, bindings = 10;
    ZTModulationData data (rows, bindings);
    ZTModulationData voice (rows, 2 * bindings);

    ZTModulationEntry entry;
    entry.level = ZTBindingCodes::groupLevel;
    entry.type = ZTBindingCodes::effectType;
    entry.behaviour = ZTBindingCodes::addBehaviour;

    ZTAllocationCounter counter;

    // Parameters 1 to 10 repeat in the 8 rows, so a block names ten distinct targets and fills the
    // rows of data to their capacity of 10. The merge then puts ten entries into voice rows that
    // hold 20.
    for (int block = 0; block < 3; ++block)
    {
        data.reset();
        voice.reset();

        for (int row = 0; row < rows; ++row)
            for (int b = 0; b < bindings; ++b)
            {
                entry.parameter = b + 1;
                entry.value = 0.01 * row;
                data.addEntry (row, entry);
            }

        voice.addEntriesFrom (data);
        EXPECT_TRUE (voice.hasTarget (ZTBindingCodes::effectType, ZTBindingCodes::groupLevel, 3, -1, -1, nullptr, 0));
    }

    voice.clear();
    EXPECT_EQ (counter.getCount(), 0u);
}

TEST (ZTModulationDataAllocation, OnlyARowBeyondTheLastAllocates)
{
    ZTModulationData data (1, 1);
    ZTModulationEntry entry;

    ZTAllocationCounter counter;
    data.addEntry (0, entry);
    EXPECT_EQ (counter.getCount(), 0u);

    // Row 3 does not exist in a snapshot of one row, so the snapshot has to grow.
    data.addEntry (3, entry);
    EXPECT_GT (counter.getCount(), 0u);
}
