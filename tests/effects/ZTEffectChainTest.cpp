/*
 * Checks how an effect chain turns a list of settings into processors in numbered slots, and how
 * audio and modulation then pass through them. Tests hand a list to updateFromSettings, look at
 * the slots by address to see which objects were kept, and prepare the chain before they expect
 * sound from process. Modulation entries carry a level, an effect index and a group index, which
 * decide whether they reach a processor. The last two tests cover the audio path itself: no
 * allocation while processing, and rebuilds from one thread while another one plays.
 */
#include "effects/ZTEffectChain.h"

#include "support/allocation/ZTAllocationCounter.h"
#include "ZTEffectTestSupport.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ZTEffectTestSupport;

namespace
{
// Modulation entries name the level they are meant for; a chain that has not been given a group
// answers to this one.
constexpr int instrumentLevel = 3;
constexpr int groupLevel = 2;
// Parameter code by which entries address the filter's frequency.
constexpr int filterFrequency = 25;
// Behaviour code: the entry's value replaces the setting instead of being added or multiplied.
constexpr int set = 0;

ZTEffectChain::SettingsList makeSettings (std::initializer_list<const char*> effects)
{
    ZTEffectChain::SettingsList settings;
    for (auto* effect : effects)
        settings.push_back (makeSetting (effect));
    return settings;
}

// Linear gains of 1 are neutral, so a list of any length can be built without changing the sound.
ZTEffectChain::SettingsList gains (int count)
{
    ZTEffectChain::SettingsList settings;
    for (int i = 0; i < count; ++i)
        settings.push_back (makeSetting (R"(<effect type="gain" levelUnit="linear" level="1"/>)"));
    return settings;
}

// The result has one entry per slot, null for the empty ones, so comparing two of them checks
// positions as well as objects. The pointers are compared by address and not followed, since a
// rebuild may have dropped what they point to.
std::vector<ZTModulatableProcessorBase*> processorsOf (const ZTEffectChain& chain)
{
    std::vector<ZTModulatableProcessorBase*> processors;
    for (int slot = 0; slot < ZTEffectChain::maxProcessors; ++slot)
        processors.push_back (chain.getProcessor (slot));
    return processors;
}

// The epoch is declared before the chain because the chain is constructed with it; members are
// destroyed in reverse, so it also outlives the chain.
struct PreparedChain
{
    ZTRenderEpoch epoch;
    ZTEffectChain chain { epoch };
    juce::MidiBuffer midi;

    // The chain is prepared while still empty, so processors that arrive later through
    // updateFromSettings have to be made ready by that call.
    PreparedChain() { chain.prepare (sampleRate, blockSize, 2, false); }

    // Plays a copy of the input, which needs two channels, and hands the same snapshot to each
    // block. Chain state carries over from one call to the next.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input,
                                     const std::shared_ptr<ZTModulationData>& snapshot = nullptr)
    {
        auto output = input;
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            // The block refers to the output's own memory, so processing writes straight into it.
            // The last block is cut short when the length is not a multiple of blockSize.
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start,
                                            juce::jmin (blockSize, output.getNumSamples() - start));
            chain.process (block, midi, snapshot.get());
        }
        return output;
    }
};
} // namespace

TEST (ZTEffectChain, BuildsAtMostSixteenProcessors)
{
    ZTRenderEpoch epoch;
    ZTEffectChain chain (epoch);
    const auto settings = gains (20);
    chain.updateFromSettings (&settings);

    EXPECT_EQ (chain.getNumActive(), 16);
    // The first 16 of the 20 settings are used, in their order; the other four are left out.
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ (chain.getProcessor (slot)->getEffectSetting(), settings[(size_t) slot]) << slot;
    // Slot numbers outside the range on either side give null instead of reading past the slots.
    EXPECT_EQ (chain.getProcessor (16), nullptr);
    EXPECT_EQ (chain.getProcessor (-1), nullptr);
}

TEST (ZTEffectChain, RebuildKeepsProcessorsOfUnchangedTypesAndDropsRemovedOnes)
{
    ZTRenderEpoch epoch;
    ZTEffectChain chain (epoch);
    auto settings = makeSettings ({ R"(<effect type="lowpass"/>)", R"(<effect type="reverb"/>)",
                                    R"(<effect type="peak"/>)", R"(<effect type="gain"/>)",
                                    R"(<effect type="lowpass_1pl"/>)" });
    chain.updateFromSettings (&settings);
    const auto built = processorsOf (chain);

    chain.updateFromSettings (&settings);
    EXPECT_EQ (processorsOf (chain), built) << "the same list keeps the same objects";
    EXPECT_EQ (chain.getNumActive(), 5) << "and never appends a second copy";

    // A filter of another kind keeps the filter object, which reads its new setting.
    settings[0] = makeSetting (R"(<effect type="highpass"/>)");
    // Shrinking the list from five to three has to empty slots 3 and 4 while the first three keep
    // their objects.
    settings.resize (3);
    chain.updateFromSettings (&settings);

    EXPECT_EQ (chain.getNumActive(), 3);
    EXPECT_EQ (chain.getProcessor (0), built[0]);
    EXPECT_EQ (chain.getProcessor (0)->getEffectSetting(), settings[0]);
    EXPECT_EQ (chain.getProcessor (1), built[1]);
    EXPECT_EQ (chain.getProcessor (2), built[2]);
    EXPECT_EQ (chain.getProcessor (3), nullptr);
    EXPECT_EQ (chain.getProcessor (4), nullptr);

    // A slot that changes its type gets a new processor of that type.
    settings[1] = makeSetting (R"(<effect type="gain"/>)");
    chain.updateFromSettings (&settings);
    EXPECT_EQ (chain.getProcessor (1)->getName(), "Gain");

    // A null list counts as an empty one and clears the chain.
    chain.updateFromSettings (nullptr);
    EXPECT_EQ (chain.getNumActive(), 0);
}

TEST (ZTEffectChain, ASettingOfAnUnknownTypeTakesNoPosition)
{
    // Unknown keywords (names are exact) make nothing: the filter after one is effect 0, the
    // place bindings address it by, through every rebuild.
    for (auto* before : { R"(<effect type="limiter"/>)", R"(<effect type="Lowpass"/>)", R"(<effect/>)" })
    {
        ZTRenderEpoch epoch;
        ZTEffectChain chain (epoch);
        auto settings = makeSettings ({ before, R"(<effect type="lowpass" frequency="20000"/>)" });

        // The second round applies the same list to a chain already built, where a skipped setting
        // could shift the match between list and slots and append a second filter.
        for (int rebuild = 0; rebuild < 2; ++rebuild)
        {
            chain.updateFromSettings (&settings);
            ASSERT_NE (chain.getProcessor (0), nullptr) << before;
            EXPECT_EQ (chain.getProcessor (0)->getName(), "Filter") << before;
            EXPECT_EQ (chain.getProcessor (1), nullptr) << before << ": built once";
            EXPECT_EQ (chain.getNumActive(), 1) << before;
        }
    }

    // A setting that turns into an unknown one gives its place to the effects after it.
    ZTRenderEpoch epoch;
    ZTEffectChain chain (epoch);
    auto settings = makeSettings ({ R"(<effect type="gain"/>)", R"(<effect type="reverb"/>)" });
    chain.updateFromSettings (&settings);
    settings[0] = makeSetting (R"(<effect type="unknown"/>)");
    chain.updateFromSettings (&settings);
    // The reverb moves from slot 1 to slot 0, and its old slot must not keep a copy.
    EXPECT_EQ (chain.getProcessor (0)->getName(), "Reverb");
    EXPECT_EQ (chain.getProcessor (1), nullptr);
    EXPECT_EQ (chain.getNumActive(), 1);
}

TEST (ZTEffectChain, ModulationReachesTheProcessorThroughItsSlotNumber)
{
    PreparedChain prepared;
    // The convolution takes slot 0 even with no other attribute, so the filter is effect 1. An
    // unknown type would take no slot.
    auto settings = makeSettings ({ R"(<effect type="convolution"/>)",
                                    R"(<effect type="lowpass" frequency="20000"/>)" });
    prepared.chain.updateFromSettings (&settings);
    // A 5 kHz tone passes a lowpass at 20 kHz almost unchanged but nearly vanishes at 200 Hz, so
    // the gain tells whether the entry arrived.
    const auto input = ZTTestSignals::makeSine (2, 8192, 5000.0, sampleRate);

    auto snapshotFor = [] (int level, int effectIndex, int groupIndex) {
        auto snapshot = makeSnapshot (8, 4);
        // All 8 rows get the entry, so the frequency holds throughout the block.
        for (int row = 0; row < 8; ++row)
            snapshot->addEntry (row, effectEntry (level, filterFrequency, effectIndex, set, 200.0, groupIndex));
        return snapshot;
    };

    struct Case
    {
        const char* what;
        int level, effectIndex, groupIndex;
        bool reaches;
    };

    for (const auto& c : { Case { "slot of the filter", instrumentLevel, 1, -1, true },
                           Case { "the empty slot before it", instrumentLevel, 0, -1, false },
                           Case { "level group", groupLevel, 1, -1, false },
                           Case { "a bus chain hears every group index", instrumentLevel, 1, 4, true } })
    {
        const auto output = prepared.render (input, snapshotFor (c.level, c.effectIndex, c.groupIndex));
        // The cases share one chain, so the first 4096 samples are left out to let the filter move
        // away from the previous case's state.
        const auto gain = ZTTestSignals::gainDecibels (output, input, 0, 4096, 4096);

        if (c.reaches)
            EXPECT_LT (gain, -40.0) << c.what;
        else
            EXPECT_GT (gain, -1.0) << c.what;
    }

    // A group's chain is addressed at level group with its own index.
    prepared.chain.setGroup (2, nullptr, 0);
    // Level 2 with effect index 1 did not reach the filter above; now that the chain belongs to
    // group 2, an entry with that group index does.
    const auto output = prepared.render (input, snapshotFor (groupLevel, 1, 2));
    EXPECT_LT (ZTTestSignals::gainDecibels (output, input, 0, 4096, 4096), -40.0);
}

TEST (ZTEffectChain, DisabledEffectLeavesTheBufferBitIdentical)
{
    PreparedChain prepared;
    auto settings = makeSettings ({ R"(<effect type="lowpass" frequency="100" enabled="false"/>)",
                                    R"(<effect type="reverb" wetLevel="0.4" enabled="false"/>)" });
    prepared.chain.updateFromSettings (&settings);

    auto snapshot = makeSnapshot (8, 4);
    // The entry addresses the disabled filter: modulation must not switch an effect back on.
    snapshot->addEntry (0, effectEntry (instrumentLevel, filterFrequency, 0, set, 200.0));

    const auto input = ZTTestSignals::makeSine (2, 4096, 3000.0, sampleRate);
    EXPECT_TRUE (ZTTestSignals::bitIdentical (prepared.render (input, snapshot), input));
}

TEST (ZTEffectChain, UnpreparedChainPassesAudioThrough)
{
    ZTRenderEpoch epoch;
    ZTEffectChain chain (epoch);
    auto settings = makeSettings ({ R"(<effect type="lowpass" frequency="100"/>)" });
    chain.updateFromSettings (&settings);

    const auto input = ZTTestSignals::makeSine (2, 1024, 3000.0, sampleRate);
    auto buffer = input;
    juce::MidiBuffer midi;
    // The filter is in its slot but prepare has not been called, so the chain has to leave the
    // samples alone.
    chain.process (buffer, midi, nullptr);

    EXPECT_TRUE (ZTTestSignals::bitIdentical (buffer, input));
    EXPECT_FALSE (chain.isPrepared());
}

TEST (ZTEffectChain, PrepareRunsAgainOnlyWhenSomethingChangedOrForced)
{
    ZTRenderEpoch epoch;
    ZTEffectChain chain (epoch);
    auto settings = makeSettings ({ R"(<effect type="reverb"/>)" });
    chain.updateFromSettings (&settings);
    chain.prepare (sampleRate, blockSize, 2, false);
    auto* prepared = chain.getProcessor (0);

    // Whether the chain prepared again shows in the slot: preparing puts a new processor there, so
    // an unchanged address means that nothing was done.
    chain.prepare (sampleRate, blockSize, 2, false);
    EXPECT_EQ (chain.getProcessor (0), prepared) << "same values: nothing to do";

    chain.prepare (sampleRate, blockSize, 1, false);
    EXPECT_NE (chain.getProcessor (0), prepared) << "a channel count other than 2 prepares again";
    prepared = chain.getProcessor (0);

    chain.prepare (sampleRate, blockSize, 2, true);
    EXPECT_NE (chain.getProcessor (0), prepared) << "forced";
    // The replacement still has to carry the setting of the processor it replaces.
    EXPECT_EQ (chain.getProcessor (0)->getEffectSetting(), settings[0]);

    // New processors of a prepared chain play at once.
    settings.push_back (makeSetting (R"(<effect type="lowpass" frequency="100"/>)"));
    // No prepare call follows: the update itself has to make the added filter ready with the
    // values the chain already knows.
    chain.updateFromSettings (&settings);
    const auto input = ZTTestSignals::makeSine (2, blockSize, 5000.0, sampleRate);
    auto buffer = input;
    juce::MidiBuffer midi;
    chain.process (buffer, midi, nullptr);
    // Measured over the second 256 samples of the block, which gives the new filter the first 256
    // to settle.
    EXPECT_LT (ZTTestSignals::gainDecibels (buffer, input, 0, 256, 256), -30.0);
}

TEST (ZTEffectChain, ProcessDoesNotAllocate)
{
    PreparedChain prepared;
    auto settings = makeSettings ({ R"(<effect type="lowpass" frequency="2000"/>)",
                                    R"(<effect type="peak" frequency="1000" gain="2"/>)",
                                    R"(<effect type="reverb" wetLevel="0.3"/>)",
                                    R"(<effect type="gain" level="-3dB"/>)",
                                    R"(<effect type="lowpass_1pl" frequency="5000"/>)" });
    prepared.chain.updateFromSettings (&settings);

    auto snapshot = makeSnapshot (8, 8);
    for (int row = 0; row < 8; ++row)
    {
        // The frequency differs from row to row, 500 to 1200 Hz, so the filter has to follow a new
        // value in each slice while allocations are counted.
        snapshot->addEntry (row, effectEntry (instrumentLevel, filterFrequency, 0, set, 500.0 + 100 * row));
        snapshot->addEntry (row, effectEntry (instrumentLevel, 28, 1, 1, 0.5));
        snapshot->addEntry (row, effectEntry (instrumentLevel, 39, 2, 0, 0.1));
        snapshot->addEntry (row, effectEntry (instrumentLevel, 52, 3, 2, 0.5));
    }

    auto buffer = ZTTestSignals::makeSine (2, blockSize, 440.0, sampleRate);
    juce::MidiBuffer midi;
    prepared.chain.process (buffer, midi, snapshot.get()); // first block outside the count

    // Counting covers what happens from here on, so buffers, snapshot and chain have to be set up
    // above this line.
    const ZTAllocationCounter counter;
    for (int block = 0; block < 20; ++block)
    {
        // Alternating modulated and plain blocks also covers the change between the two.
        prepared.chain.process (buffer, midi, snapshot.get());
        prepared.chain.process (buffer, midi, nullptr);
    }
    // The reset comes before the count is read, so it must not allocate either.
    prepared.chain.resetAll();

    EXPECT_EQ (counter.getCount(), 0u);
}

TEST (ZTEffectChain, RebuildsWhileTheAudioThreadPlays)
{
    PreparedChain prepared;
    const auto first = makeSettings ({ R"(<effect type="lowpass"/>)", R"(<effect type="reverb" wetLevel="0.2"/>)" });
    // The types differ from the first list in both shared slots, and so does the length, so each
    // swap replaces, adds or removes processors.
    const auto second = makeSettings ({ R"(<effect type="reverb"/>)", R"(<effect type="gain"/>)",
                                        R"(<effect type="peak" gain="2" frequency="500"/>)" });
    prepared.chain.updateFromSettings (&first);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    // The thread has its own buffer and MIDI; it shares the chain, the epoch and the three atomics
    // with the test.
    std::thread audio ([&] {
        auto buffer = ZTTestSignals::makeSine (2, 256, 440.0, sampleRate);
        juce::MidiBuffer midi;
        while (running.load())
        {
            // The scope is opened before process and lasts to the end of the block, so the epoch
            // shared with the chain covers the whole time its processors are in use.
            const ZTRenderEpoch::ScopedBlock block (prepared.epoch);
            prepared.chain.process (buffer, midi, nullptr);
            // Once false, the flag stays false, so one bad block is still seen at the end. Just
            // this thread writes it, so the separate load and store do no harm.
            finite = finite && std::isfinite (buffer.getSample (0, 255));
            // The tone is renewed for the next block, so output is not fed through the effects
            // again and again.
            buffer.applyGain (0.0f);
            ZTTestSignals::fillSine (buffer, 0, 256, 440.0, sampleRate, 0.5f, 0);
            ++blocks;
        }
    });

    for (int rebuild = 0; rebuild < 200; ++rebuild)
    {
        prepared.chain.updateFromSettings (rebuild % 2 == 0 ? &second : &first);
        // Happens at rebuilds 0, 50, 100 and 150, switching to 48000 and back in turn, so each of
        // these calls really changes the rate.
        if (rebuild % 50 == 0)
            prepared.chain.prepare (rebuild % 100 == 0 ? 48000.0 : sampleRate, blockSize, 2, false);
        prepared.chain.setDisableEffectsWhenNotInUse (rebuild % 3 == 0);
    }

    // The rebuilds may finish before the audio thread has done much, so the test waits until at
    // least 100 blocks were played.
    while (blocks.load() < 100)
        std::this_thread::yield();

    // The thread has to be joined before the result is read and before the chain it uses is
    // destroyed.
    running = false;
    audio.join();
    EXPECT_TRUE (finite.load());
}
