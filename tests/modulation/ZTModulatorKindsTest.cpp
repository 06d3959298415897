// The outputs of the random, MIDI controller, velocity and MPE modulators sample by sample: when
// a random modulator draws and what, which controller a `midiCC` modulator follows, and how the
// MPE modulators smooth what the bank feeds them.
#include "modulation/ZTMPEModulator.h"
#include "modulation/ZTMidiModulators.h"
#include "modulation/ZTModulatorFactory.h"
#include "modulation/ZTRandomModulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// These tests use no bindings with tags, so one index for whatever is asked will do.
struct NoTags : ZTTagIndexSource
{
    int getOrCreateTagIndex (const juce::String&) override { return 0; }
};

// Builds modulators with the real factory and drives them directly, without a bank. A test
// therefore has to do the bank's part itself: pass the MIDI state through readBankState, and then
// move the modulator.
struct Kinds : ::testing::Test
{
    NoTags tags;
    ZTRenderEpoch epoch;
    ZTModulatorFactory factory;

    // The modulators of a test are local to its body and are gone by now, while the epoch is still
    // alive, so whatever they left to it can be collected here.
    ~Kinds() override { epoch.collect(); }

    std::unique_ptr<ZTModulator> make (const char* xml, double sampleRate = 48000.0)
    {
        auto modulator = factory.createModulator (juce::ValueTree::fromXml (xml), tags, epoch);
        EXPECT_NE (modulator, nullptr) << xml;
        if (modulator != nullptr)
            modulator->setSampleRate (sampleRate);
        return modulator;
    }

    /** The samples, counted from 1, at which the value changed over n advances. */
    static std::vector<int> changes (ZTModulator& modulator, int numSamples)
    {
        // The value is read once before the first advance, so a draw on the very first sample is
        // recorded as sample 1.
        std::vector<int> at;
        auto last = modulator.getValue();
        for (int i = 1; i <= numSamples; ++i)
        {
            modulator.advance();
            if (modulator.getValue() != last)
                at.push_back (i);
            last = modulator.getValue();
        }
        return at;
    }
};
} // namespace

TEST_F (Kinds, PeriodicRandomDrawsOncePerPeriod)
{
    struct Case
    {
        const char* xml;
        int period;
    };
    // At 48000 samples per second, 10 Hz gives a period of 4800. Zero and negative frequencies
    // give 44100 samples whatever the sample rate, and a frequency that is not a number acts like
    // 10 Hz.
    const Case cases[] = {
        { R"(<random mode="periodic" frequency="10" seed="1"/>)", 4800 },
        { R"(<random mode="periodic" frequency="0" seed="1"/>)", 44100 },
        { R"(<random mode="periodic" frequency="-3" seed="1"/>)", 44100 },
        { R"(<random mode="periodic" frequency="nan" seed="1"/>)", 4800 },
    };

    for (const auto& c : cases)
    {
        auto random = make (c.xml);
        random->reset(); // the next advance draws
        // After a reset the draws fall on samples 1, 1 + period, 1 + 2 x period and 1 + 3 x
        // period, so three periods and one sample are enough for the two distances compared below.
        const auto at = changes (*random, c.period * 3 + 1);
        ASSERT_GE (at.size(), 3u) << c.xml;
        EXPECT_EQ (at[1] - at[0], c.period) << c.xml;
        EXPECT_EQ (at[2] - at[1], c.period) << c.xml;
    }
}

TEST_F (Kinds, RandomValuesStayInRangeAndASeedRepeatsTheSequence)
{
    auto a = make (R"(<random mode="periodic" frequency="1000" seed="42"/>)");
    auto b = make (R"(<random mode="periodic" frequency="1000" seed="42"/>)");
    auto other = make (R"(<random mode="periodic" frequency="1000" seed="43"/>)");

    int differing = 0;
    // 1000 Hz at 48000 samples per second means a draw every 48 samples, so the loop covers about
    // 1000 draws. The second modulator alternates between advance and skip, and is compared only
    // after an advance.
    for (int i = 0; i < 48000; ++i)
    {
        a->advance();
        // Skipping lands on the same draws as advancing sample by sample.
        if (i % 2 == 0)
            b->advance();
        else
            b->skip (1);
        other->advance();

        ASSERT_GE (a->getValue(), -1.0f);
        ASSERT_LT (a->getValue(), 1.0f);
        if (i % 2 == 0)
            ASSERT_EQ (a->getValue(), b->getValue()) << "sample " << i;
        differing += a->getValue() != other->getValue() ? 1 : 0;
    }
    // A different seed has to give a different sequence. The margin of 1000 samples leaves room
    // for about 20 draws of 48 samples that happen to agree.
    EXPECT_GT (differing, 47000);
}

TEST_F (Kinds, RandomModeAndTriggerReadExactly)
{
    // "Periodic" is not "periodic": the modulator draws only at note start.
    auto noteStart = make (R"(<random mode="Periodic" frequency="1000"/>)");
    EXPECT_TRUE (changes (*noteStart, 4800).empty());
    // The draw happens inside noteOn, so the value has changed before any advance.
    noteStart->noteOn();
    EXPECT_NE (noteStart->getValue(), 0.0f);

    // With trigger "attack" every note starts the same periodic sequence again.
    auto triggered = make (R"(<random mode="periodic" frequency="100" trigger="attack"/>)");
    std::vector<float> first, second;
    // At 100 Hz a period is 480 samples, so 2000 samples take in five draws, on samples 1, 481,
    // 961, 1441 and 1921. Comparing several draws shows that the whole sequence restarts and not
    // just its first value.
    for (auto* values : { &first, &second })
    {
        triggered->noteOn();
        for (int i = 0; i < 2000; ++i)
        {
            triggered->advance(); // the first draw falls on the first sample
            values->push_back (triggered->getValue());
        }
    }
    EXPECT_EQ (first, second);
}

TEST_F (Kinds, ARemovedSeedReturnsTheModulatorToTheDefaultSeed)
{
    const auto element = juce::ValueTree::fromXml (R"(<random mode="periodic" frequency="1000" seed="9"/>)");
    auto reseeded = factory.createModulator (element, tags, epoch);
    auto unseeded = make (R"(<random mode="periodic" frequency="1000"/>)");
    reseeded->setSampleRate (48000.0);

    // The temporary ValueTree refers to the same node as the const element, so the seed disappears
    // from the tree the modulator was built on. The reset afterwards starts both modulators from
    // their first draw, which makes the sequences comparable sample by sample.
    juce::ValueTree (element).removeProperty ("seed", nullptr);
    reseeded->reset();
    unseeded->reset();
    for (int i = 0; i < 1000; ++i)
    {
        reseeded->advance();
        unseeded->advance();
        ASSERT_EQ (reseeded->getValue(), unseeded->getValue()) << "sample " << i;
    }
}

//==============================================================================
TEST_F (Kinds, MidiControllerReadsItsNumberOnItsChannelOrTheBanks)
{
    // The channel is counted from 1, but the first index of controllers from 0, so channel 5 is
    // found in controllers[4]. The second index is the controller number.
    ZTModulatorMidiState state;
    state.channel = 5;
    state.controllers[2][1] = 0.25f; // channel 3
    state.controllers[4][1] = 0.5f;  // channel 5, the bank's
    state.controllers[4][0] = 0.75f;

    struct Case
    {
        const char* xml;
        float value;
    };
    // A channel outside 1 to 16, or one that is not a number, falls back to the bank's channel 5.
    // Controller 128 is past the last one, 127, and reads as 0. The amount scales the result, 0.5
    // x 0.5 = 0.25, and a negative amount gives 0 and not a negative value.
    const Case cases[] = {
        { R"(<midiCC number="1" channel="3"/>)", 0.25f },
        { R"(<midiCC number="1" channel="3rd"/>)", 0.25f }, // read as far as the digits go
        { R"(<midiCC number="1" channel="17"/>)", 0.5f },
        { R"(<midiCC number="1" channel="none"/>)", 0.5f },
        { R"(<midiCC number="1"/>)", 0.5f },
        { R"(<midiCC channel="voice"/>)", 0.75f }, // no number: controller 0
        { R"(<midiCC number="128"/>)", 0.0f },
        { R"(<midiCC number="1" modAmount="0.5"/>)", 0.25f },
        { R"(<midiCC number="1" modAmount="-2"/>)", 0.0f },
    };

    for (const auto& c : cases)
    {
        auto cc = make (c.xml);
        // The value is there as soon as the state has been read; no advance is needed.
        cc->readBankState (state);
        EXPECT_FLOAT_EQ (cc->getValue(), c.value) << c.xml;
    }
}

TEST_F (Kinds, VelocityIsTheBanksVelocityTimesTheAmount)
{
    ZTModulatorMidiState state;
    state.velocity = 0.8f;

    // An infinite amount is not applied: the result is the plain velocity, as with no amount at
    // all.
    for (auto [xml, value] : { std::pair { R"(<midiVelocity/>)", 0.8f }, { R"(<midiVelocity modAmount="0.5"/>)", 0.4f },
                               { R"(<midiVelocity modAmount="inf"/>)", 0.8f } })
    {
        auto velocity = make (xml);
        EXPECT_FLOAT_EQ (velocity->getValue(), 0.0f) << "before the first slice";
        velocity->readBankState (state);
        EXPECT_FLOAT_EQ (velocity->getValue(), value) << xml;
    }
}

//==============================================================================
TEST_F (Kinds, MpeSmoothingRisesInEqualStepsAndFallsWithItsOwnTime)
{
    // A rise of 10 ms at 48000 samples per second takes 480 samples, while the fall has no
    // smoothing.
    auto pressure = make (R"(<mpePressure risingSmoothingTime="10" fallingSmoothingTime="0"/>)");
    ZTModulatorMidiState state;
    state.mpeActive = true;
    state.pressure = 0;
    ASSERT_TRUE (pressure->readBankState (state)); // the first value is taken at once
    pressure->advance();
    EXPECT_EQ (pressure->getValue(), 0.0f);

    // 16383 is the largest 14-bit value and stands for 1.0.
    state.pressure = 16383;
    pressure->readBankState (state);
    std::vector<float> rise;
    // Values are stored before each advance, so rise[0] is still the value from before the change.
    // The comparison below starts with rise[2] - rise[1], which leaves the first step out, and
    // each later one must be close to 1/480.
    for (int i = 0; i < 480; ++i, pressure->advance())
        rise.push_back (pressure->getValue());
    pressure->advance();
    EXPECT_FLOAT_EQ (pressure->getValue(), 1.0f) << "after 480 samples";
    for (size_t i = 2; i < rise.size(); ++i)
        ASSERT_NEAR (rise[i] - rise[i - 1], 1.0f / 480.0f, 1.0e-5f) << "step " << i;

    state.pressure = 0;
    pressure->readBankState (state);
    pressure->advance();
    EXPECT_EQ (pressure->getValue(), 0.0f) << "a fall of 0 ms";
}

TEST_F (Kinds, MpeModulatorsFollowTheirOwnValueAndSitOutWithoutMpe)
{
    ZTModulatorMidiState state;
    state.timbre = 8192;
    state.pressure = 4096;

    auto timbre = make (R"(<mpeTimbre/>)");
    auto pressure = make (R"(<mpePressure modAmount="0.5"/>)");
    EXPECT_FALSE (timbre->readBankState (state)) << "MPE off";

    // The modulators have taken no value yet, so the first one they read with MPE active is
    // reached in a single advance, without smoothing. That gives about 0.5 for timbre, and 0.5 x
    // 0.25 = 0.125 for pressure.
    state.mpeActive = true;
    for (auto* m : { timbre.get(), pressure.get() })
    {
        m->readBankState (state);
        m->advance();
    }
    EXPECT_FLOAT_EQ (timbre->getValue(), 8192.0f / 16383.0f);
    EXPECT_FLOAT_EQ (pressure->getValue(), 0.5f * 4096.0f / 16383.0f);
}

TEST_F (Kinds, AtANewNoteTimbreJumpsWhilePressureGlides)
{
    auto timbre = make (R"(<mpeTimbre risingSmoothingTime="100"/>)");
    auto pressure = make (R"(<mpePressure risingSmoothingTime="100"/>)");
    ZTModulatorMidiState state;
    state.mpeActive = true;
    state.timbre = state.pressure = 0;

    // Both modulators first settle at 0, so that the jump below cannot come from the first value
    // ever read. After noteOn, the next state they read belongs to the new note.
    for (auto* m : { timbre.get(), pressure.get() })
    {
        m->readBankState (state);
        m->advance();
        m->noteOn();
    }

    state.timbre = state.pressure = 16383;
    for (auto* m : { timbre.get(), pressure.get() })
    {
        m->readBankState (state);
        m->advance();
    }
    // A rise of 100 ms takes 4800 samples, so one advance moves pressure by only about 0.0002.
    // Timbre has the same smoothing time but takes the new note's value at once.
    EXPECT_FLOAT_EQ (timbre->getValue(), 1.0f);
    EXPECT_LT (pressure->getValue(), 0.01f);
}
