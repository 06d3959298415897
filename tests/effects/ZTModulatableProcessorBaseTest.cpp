/*
 * Drives ZTModulatableProcessorBase through a small recording subclass and checks how a 200-sample
 * block is cut into slices and which parameter value each slice gets. A test fills a snapshot with
 * entries and hands it over through Block::through; the base class then calls applyModulation
 * before processRange, so every recorded slice holds the value in force. Blocks without an entry
 * for the slot must run in one piece at the base value, and a disabled processor must not run. The
 * last test covers the silence check on its own.
 */
#include "ZTEffectTestSupport.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ZTEffectTestSupport;

namespace
{
constexpr int probeCode = 52;
// Goes into the entries as well as into the call of processWithModulation, so that the entries
// address the probe.
constexpr int instrumentLevel = 3;
// Behaviours an entry can have. The 7 used in the first test is none of them and leaves the value
// alone.
constexpr int add = 1, set = 0, multiply = 2;

/*  A processor that records, for every range it processes, where the range lies and which
    value its one modulated parameter had: the fold as the effects see it. */
class ProbeProcessor : public ZTModulatableProcessorBase
{
public:
    struct Slice
    {
        int start, length;
        float value;
    };

    const juce::String getName() const override { return "Probe"; }
    bool canProcessMono() const override { return true; }
    void prepareToPlay (double, int) override {}
    void reset() override {}

    // Decides between the two ways through a block: true leads to slices with a fold for each,
    // false to one range at the base value.
    bool hasModulation (const ZTModulationData& snapshot, const Address& address) const override
    {
        return snapshotAddresses (snapshot, address, { probeCode });
    }

    void applyModulation (const ZTModulationData& snapshot, int row, const Address& address) override
    {
        // The fold starts from base, not from current, so results cannot pile up from slice to
        // slice.
        current = foldParameter (snapshot, row, address, probeCode, base);
    }

    void processRange (juce::AudioBuffer<float>& buffer, int start, int length) override
    {
        slices.push_back ({ start, length, current });
        // Halving the samples leaves a trace in the buffer too, so a run shows even without a look
        // at the slices.
        buffer.applyGain (start, length, 0.5f);
    }

    // Without this, a block that follows a modulated one would still see the last folded value.
    void applyBaseParameters() override { current = base; }

    float base = 1.0f;
    float current = 1.0f;
    std::vector<Slice> slices;
};

struct Block
{
    // 200 samples give three slices of 64 and a short one of 8, which covers the incomplete slice
    // at the end.
    juce::AudioBuffer<float> buffer { 2, 200 };
    juce::MidiBuffer midi;

    // An empty pointer reaches the processor as null, the case of a block without modulation. The
    // buffer is not refilled between calls, so a second call works on samples already halved.
    void through (ProbeProcessor& probe, const std::shared_ptr<ZTModulationData>& snapshot, int effectIndex = 0)
    {
        probe.processWithModulation (buffer, midi, snapshot.get(), instrumentLevel, -1, effectIndex, nullptr, 0);
    }
};
} // namespace

TEST (ZTModulatableProcessorBase, ModulatedBlockIsSlicedWithEachRowFoldedOntoTheBaseValue)
{
    auto snapshot = makeSnapshot (4, 4);
    // Row 0 holds the same entry twice and both count: 1 + 0.5 + 0.5 = 2.
    snapshot->addEntry (0, effectEntry (instrumentLevel, probeCode, 0, add, 0.5));
    snapshot->addEntry (0, effectEntry (instrumentLevel, probeCode, 0, add, 0.5));
    // Row 1 is folded in the order of its entries: 1 + 0.5 = 1.5, then set to 3, then doubled to
    // 6. With the set first the result would be 7.
    snapshot->addEntry (1, effectEntry (instrumentLevel, probeCode, 0, add, 0.5));
    snapshot->addEntry (1, effectEntry (instrumentLevel, probeCode, 0, set, 3.0));
    snapshot->addEntry (1, effectEntry (instrumentLevel, probeCode, 0, multiply, 2.0));
    snapshot->addEntry (2, effectEntry (instrumentLevel, probeCode, 1, add, 10.0)); // another slot
    snapshot->addEntry (3, effectEntry (instrumentLevel, probeCode, 0, 7, 5.0));    // no behaviour

    ProbeProcessor probe;
    Block run;
    run.through (probe, snapshot);

    // Row 2 holds nothing for this slot: the base value comes back instead of row 1's result.
    const std::vector<ProbeProcessor::Slice> expected { { 0, 64, 2.0f }, { 64, 64, 6.0f },
                                                        { 128, 64, 1.0f }, { 192, 8, 1.0f } };
    // Stops the test on a wrong count, since the loop below indexes the recorded slices by the
    // expected size.
    ASSERT_EQ (probe.slices.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (probe.slices[i].start, expected[i].start) << "slice " << i;
        EXPECT_EQ (probe.slices[i].length, expected[i].length) << "slice " << i;
        EXPECT_FLOAT_EQ (probe.slices[i].value, expected[i].value) << "slice " << i;
    }
}

// Only rows 0 and 1 get entries, so the slices at 128 and 192 stay at 5. This differs from the
// test above, where rows 2 and 3 do hold entries, though none that changes this slot's value.
TEST (ZTModulatableProcessorBase, SlicesPastTheRowsInUseKeepTheLastRowsValues)
{
    auto snapshot = makeSnapshot (4, 4);
    snapshot->addEntry (0, effectEntry (instrumentLevel, probeCode, 0, set, 4.0));
    snapshot->addEntry (1, effectEntry (instrumentLevel, probeCode, 0, set, 5.0));

    ProbeProcessor probe;
    Block run;
    run.through (probe, snapshot);

    ASSERT_EQ (probe.slices.size(), 4u);
    EXPECT_FLOAT_EQ (probe.slices[0].value, 4.0f);
    EXPECT_FLOAT_EQ (probe.slices[1].value, 5.0f);
    EXPECT_FLOAT_EQ (probe.slices[2].value, 5.0f);
    EXPECT_FLOAT_EQ (probe.slices[3].value, 5.0f);
}

TEST (ZTModulatableProcessorBase, UnaddressedBlockRunsWholeWithTheBaseValue)
{
    struct Case
    {
        const char* what;
        bool withSnapshot;
        int entryEffectIndex;
    };

    for (const auto& c : { Case { "no snapshot", false, 0 }, Case { "another slot", true, 3 } })
    {
        ProbeProcessor probe;
        Block run;

        // A modulated block first, so that a stale value would show in the block after it.
        auto modulated = makeSnapshot (4, 4);
        modulated->addEntry (0, effectEntry (instrumentLevel, probeCode, 0, add, 0.5));
        run.through (probe, modulated);
        // Only the slices of the second run are to be counted.
        probe.slices.clear();

        auto snapshot = makeSnapshot (4, 4);
        snapshot->addEntry (0, effectEntry (instrumentLevel, probeCode, c.entryEffectIndex, add, 0.5));
        run.through (probe, c.withSnapshot ? snapshot : nullptr);

        ASSERT_EQ (probe.slices.size(), 1u) << c.what;
        EXPECT_EQ (probe.slices[0].length, 200) << c.what;
        // A value left over from the modulated block would show here as 1.5.
        EXPECT_FLOAT_EQ (probe.slices[0].value, 1.0f) << c.what;
    }
}

// The entry addresses the probe's own slot, so nothing but the disabled setting can keep it from
// running. Both ways in are tried, processWithModulation and processBlock.
TEST (ZTModulatableProcessorBase, DisabledProcessorLeavesTheBufferBitForBit)
{
    auto setting = makeSetting ("<effect type=\"gain\" level=\"-12dB\" enabled=\"false\"/>");
    ProbeProcessor probe;
    probe.attachEffectSetting (setting);

    auto snapshot = makeSnapshot (4, 4);
    snapshot->addEntry (0, effectEntry (instrumentLevel, probeCode, 0, set, 3.0));

    Block run;
    run.buffer = ZTTestSignals::makeSine (2, 200, 440.0, sampleRate);
    const auto before = run.buffer;
    run.through (probe, snapshot);
    probe.processBlock (run.buffer, run.midi);

    EXPECT_TRUE (probe.slices.empty());
    EXPECT_TRUE (ZTTestSignals::bitIdentical (run.buffer, before));
}

TEST (ZTModulatableProcessorBase, SilenceMeansEverySampleWithinOneHundredThousandth)
{
    struct Case
    {
        const char* what;
        float value;
        bool silent;
    };

    for (const auto& c : { Case { "zero", 0.0f, true }, Case { "at the threshold", 1.0e-5f, true },
                           Case { "negative, within", -0.9e-5f, true },
                           Case { "above", 2.0e-5f, false },
                           Case { "not a number", std::numeric_limits<float>::quiet_NaN(), false } })
    {
        juce::AudioBuffer<float> buffer (2, 100);
        buffer.clear();
        // The sample sits in the second channel, so a check that looked at the first one alone
        // would miss it. Index 60 lies inside the range 50 to 69 and outside 0 to 49.
        buffer.setSample (1, 60, c.value);

        // The threshold itself still counts as silent. Comparisons with NaN are false, so the
        // check has to be built such that a failed comparison means sound.
        EXPECT_EQ (ZTModulatableProcessorBase::isBufferRangeSilent (buffer, 50, 20), c.silent) << c.what;
        EXPECT_TRUE (ZTModulatableProcessorBase::isBufferRangeSilent (buffer, 0, 50)) << c.what;
    }

    // With no samples to look at, nothing breaks the silence.
    juce::AudioBuffer<float> noChannels;
    EXPECT_TRUE (ZTModulatableProcessorBase::isBufferRangeSilent (noChannels, 0, 0));
}
