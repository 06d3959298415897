#include "engine/ZTOscillatorSet.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
/** Plays a note into `out`, which keeps its size, so that playing allocates nothing itself. */
const std::vector<float>& play (ZTOscillator& oscillator, float frequency, std::vector<float>& out)
{
    oscillator.setFrequency (frequency, 44100.0f);
    oscillator.resetPhase();
    oscillator.noteOn (1.0f);
    for (auto& s : out)
    {
        oscillator.setFrequency (frequency, 44100.0f);
        s = oscillator.getNextSample();
    }
    return out;
}
} // namespace

TEST (ZTOscillatorSetTest, StartsAFreshOscillatorOfEveryKindWithoutAllocating)
{
    const ZTOscillatorTables tables;
    ZTWavetableLevels levels;
    levels[0].frameLength = 8;
    levels[0].totalSamples = 16;
    levels[0].samples = { 0, 20000, 30000, 20000, 0, -20000, -30000, -20000, 0, 1, 2, 3, 4, 5, 6, 7 };

    ZTOscillatorSet set (tables);
    EXPECT_EQ (set.getCurrentModulatable(), nullptr);

    // What a freshly made oscillator of each kind plays, for comparison.
    SteppedWavetableOscillator freshSaw (tables.getBandLimitedSaw());
    std::vector<float> sawSound (512), fmSound (512), tableSound (512), played (512);
    play (freshSaw, 440.0f, sawSound);
    FM6OperatorOscillator freshFM;
    play (freshFM, 220.0f, fmSound);
    UserWavetableOscillator freshTable (levels, 8, 0.0f);
    play (freshTable, 1000.0f, tableSound);

    ZTAllocationCounter allocations;
    for (int note = 0; note < 3; ++note) // again and again on the same set, as a player does
    {
        EXPECT_EQ (play (set.startSaw(), 440.0f, played), sawSound);
        EXPECT_EQ (&set.getCurrent(), static_cast<ZTOscillator*> (&set.startSquare()));

        auto& fm = set.startFM();
        EXPECT_EQ (set.getCurrentFM(), &fm);
        EXPECT_EQ (play (fm, 220.0f, played), fmSound);
        fm.setAlgorithm (32); // changed for this note only
        fm.noteOff();

        auto& table = set.startUserWavetable (levels, 8, 0.0f);
        EXPECT_EQ (set.getCurrentModulatable(), &table);
        EXPECT_EQ (play (table, 1000.0f, played), tableSound);

        auto& pluck = set.startPluck();
        EXPECT_FALSE (pluck.getString().isActive()); // nothing rings on from the last note
        play (pluck, 330.0f, played);

        play (set.startNoise(), 0.0f, played);
        play (set.startSine(), 440.0f, played);
        EXPECT_EQ (set.getCurrentFM(), nullptr);
    }
    EXPECT_EQ (allocations.getCount(), 0u);
}
