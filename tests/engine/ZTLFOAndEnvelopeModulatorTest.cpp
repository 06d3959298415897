// The LFO and envelope modulators sample by sample: the LFO's delay when skipped across, what a
// re-read shape keeps, and the envelope's shortest stages and its release.
#include "engine/ZTControllerTable.h"
#include "engine/ZTEngineModulatorFactory.h"
#include "engine/ZTOscillatorTables.h"
#include "foundation/ZTRenderEpoch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Answers every tag with index 0, which is enough for elements that carry no tags.
struct NoTags : ZTTagIndexSource
{
    int getOrCreateTagIndex (const juce::String&) override { return 0; }
};

struct EngineModulators : ::testing::Test
{
    const ZTOscillatorTables tables;
    const ZTControllerTable controllers;
    // Members are constructed in the order of their declaration, so the tables and the controllers
    // must stand above the factory built from them.
    const ZTEngineModulatorFactory factory { tables, controllers };
    NoTags tags;
    ZTRenderEpoch epoch;

    // A destructor's body runs before any member is destroyed, so the epoch collects while the
    // factory and its tables still exist.
    ~EngineModulators() override { epoch.collect(); }

    std::unique_ptr<ZTModulator> make (const juce::ValueTree& element)
    {
        auto modulator = factory.createModulator (element, tags, epoch);
        EXPECT_NE (modulator, nullptr);
        // The sample counts in the tests follow from this rate: 0.01 s is 480 samples.
        modulator->setSampleRate (48000.0);
        return modulator;
    }

    std::unique_ptr<ZTModulator> make (const char* xml) { return make (juce::ValueTree::fromXml (xml)); }

    /** The value after n more samples, advanced one by one. */
    static float after (ZTModulator& modulator, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            modulator.advance();
        return modulator.getValue();
    }
};
} // namespace

TEST_F (EngineModulators, TheLfoDelayEndsOnTheSameSampleWhenSkippedAcross)
{
    // 1000 Hz saw, 0.01 s delay (480 samples): skipping 63 with 10 left ends the delay and moves
    // the wave by 53 samples, as advancing one by one does.
    auto stepped = make (R"(<lfo shape="saw" frequency="1000" delayTime="0.01"/>)");
    auto skipped = make (R"(<lfo shape="saw" frequency="1000" delayTime="0.01"/>)");
    stepped->reset();
    skipped->reset();

    EXPECT_EQ (after (*stepped, 470), 0.0f);
    EXPECT_EQ (after (*skipped, 470), 0.0f);
    after (*stepped, 63);
    skipped->skip (63);
    // The two are compared after one more common advance, not straight after the skip.
    stepped->advance();
    skipped->advance();
    EXPECT_NEAR (skipped->getValue(), stepped->getValue(), 1.0e-5f);
    // Two LFOs still in their delay would agree as well, so the wave must have left zero.
    EXPECT_NE (stepped->getValue(), 0.0f);
}

TEST_F (EngineModulators, ReReadingTheShapeKeepsASteppedWaveButRestartsASine)
{
    struct Case
    {
        const char* shape;
        bool keepsPhase;
    };
    // The capitalised "Saw" is expected to restart like the sine, so the spelling of a shape
    // counts.
    for (const auto& c : { Case { "saw", true }, Case { "square", true }, Case { "triangle", true }, Case { "sine", false },
                           Case { "Saw", false } })
    {
        auto element = juce::ValueTree::fromXml (R"(<lfo frequency="1"/>)");
        element.setProperty ("shape", c.shape, nullptr);
        auto lfo = make (element);
        // At 1 Hz this is 10000 / 48000, about 0.21 of a cycle, far enough from phase 0 to tell a
        // kept phase from a restart.
        after (*lfo, 10000);
        const auto running = lfo->getValue();

        lfo->setTree (element); // an update of the bank with the element unchanged
        lfo->advance();
        const auto restarted = make (element); // its first value is the wave at phase 0

        // One advance at 1 Hz moves the phase by 1 / 48000 of a cycle, so a wave that keeps its
        // phase stays well within 0.01 of its last value.
        if (c.keepsPhase)
            EXPECT_NEAR (lfo->getValue(), running, 0.01f) << c.shape;
        else
            EXPECT_NEAR (lfo->getValue(), restarted->getValue(), 1.0e-6f) << c.shape;
    }
}

TEST_F (EngineModulators, AShapeChangeSwitchesTheWaveAtPhaseZero)
{
    auto element = juce::ValueTree::fromXml (R"(<lfo shape="sine" frequency="2"/>)");
    auto lfo = make (element);
    after (*lfo, 7000);

    // No setTree follows: the LFO has to pick up the changed property from the element it was made
    // with.
    element.setProperty ("shape", "square", nullptr);
    EXPECT_FLOAT_EQ (after (*lfo, 1), 1.0f) << "the square's first half";
    // A 2 Hz cycle lasts 24000 samples, so 12101 samples after the restart the square is just past
    // its half at 12000.
    EXPECT_FLOAT_EQ (after (*lfo, 12100), -1.0f) << "its second half";

    // A changed frequency keeps the phase: from half way, 4 Hz reaches the end of the cycle
    // after a quarter of the 2 Hz time.
    element.setProperty ("frequency", 4.0, nullptr);
    // The phase stands at about 0.504. At 4 Hz a cycle lasts 12000 samples, so 5900 more reach
    // 0.996, still the second half, and the next 200 wrap into the first. A restarted phase would
    // stand at 0.49 here and give 1.
    EXPECT_FLOAT_EQ (after (*lfo, 5900), -1.0f);
    EXPECT_FLOAT_EQ (after (*lfo, 200), 1.0f);
}

TEST_F (EngineModulators, TheLfoOutputIsTheWaveTimesTheClampedAmount)
{
    // The amount is held to 0..1, so "2" gives 1 and "-0.5" gives 0; "nan" counts as the full
    // amount.
    for (auto [amount, peak] : { std::pair { "1", 1.0f }, { "0.25", 0.25f }, { "2", 1.0f }, { "-0.5", 0.0f }, { "nan", 1.0f } })
    {
        auto element = juce::ValueTree::fromXml (R"(<lfo shape="triangle" frequency="1"/>)");
        element.setProperty ("modAmount", amount, nullptr);
        auto lfo = make (element);
        lfo->reset();
        // At 1 Hz half a cycle is 24000 samples, which is where the triangle peaks.
        EXPECT_NEAR (after (*lfo, 24001), peak, 1.0e-3f) << "modAmount " << amount;
    }
}

//==============================================================================
TEST_F (EngineModulators, EnvelopeStagesOfZeroAndTheShortestAttack)
{
    struct Case
    {
        const char* xml;
        int samplesToPeak; // from note start to a level of 1, or -1 when it goes straight to sustain
        float sustain;
    };
    // An attack of 0.01 s is 480 samples. One of 0.00001 s is 0.48 of a sample and still takes
    // one. A sustain of 1.5 is held to 1, and "nan" acts as no attack and as a full sustain.
    const Case cases[] = {
        { R"(<envelope attack="0" decay="0" sustain="0.3"/>)", -1, 0.3f },
        { R"(<envelope attack="0.01" attackCurve="0" sustain="0.3" decay="1"/>)", 480, 0.3f },
        { R"(<envelope attack="0.00001" attackCurve="0" sustain="0.3" decay="1"/>)", 1, 0.3f },
        { R"(<envelope attack="0" decay="0" sustain="1.5"/>)", -1, 1.0f },
        { R"(<envelope attack="nan" decay="0" sustain="nan"/>)", -1, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto envelope = make (c.xml);
        envelope->noteOn();

        if (c.samplesToPeak < 0)
        {
            EXPECT_FLOAT_EQ (after (*envelope, 1), c.sustain) << c.xml;
            continue;
        }

        int samples = 0;
        // The bound ends the loop for an envelope that never reaches 1; the sample count then
        // fails the comparison below.
        while (envelope->getValue() < 1.0f && samples < 100000)
            after (*envelope, 1), ++samples;
        EXPECT_NEAR (samples, c.samplesToPeak, 1) << c.xml;
    }
}

TEST_F (EngineModulators, EnvelopeReleaseFallsToZeroAndAnIdleEnvelopeIgnoresNoteOff)
{
    auto envelope = make (R"(<envelope sustain="0.5" release="0"/>)");
    envelope->noteOff();
    EXPECT_EQ (after (*envelope, 10), 0.0f) << "idle before any note";

    envelope->noteOn();
    EXPECT_FLOAT_EQ (after (*envelope, 10), 0.5f);
    envelope->noteOff();
    EXPECT_EQ (after (*envelope, 1), 0.0f) << "release 0 drops at once";

    // The envelope itself stands at its sustain of 1, so the zero comes from the amount alone.
    auto slow = make (R"(<envelope sustain="1" release="0.1" releaseCurve="0" modAmount="-1"/>)");
    slow->noteOn();
    EXPECT_EQ (after (*slow, 10), 0.0f) << "modAmount -1 is 0";

    auto audible = make (R"(<envelope sustain="1" release="0.1" releaseCurve="0"/>)");
    audible->noteOn();
    after (*audible, 10);
    audible->noteOff();
    // The release lasts 4800 samples and a curve of 0 makes it a straight line, so 2400 samples
    // are half of it. The 2500 that follow pass its end.
    EXPECT_NEAR (after (*audible, 2400), 0.5f, 0.01f) << "half way down";
    EXPECT_EQ (after (*audible, 2500), 0.0f) << "released";
}

TEST_F (EngineModulators, EnvelopeCurvesSurviveASampleRateChange)
{
    auto curved = make (R"(<envelope attack="0.1" attackCurve="100"/>)");
    // make has already set 48000, so this is a change of rate on a finished envelope. 4800 samples
    // at 96000 and 2400 at 48000 are both 0.05 s, the middle of the attack.
    curved->setSampleRate (96000.0);
    curved->noteOn();
    const auto middle = after (*curved, 4800);

    auto reference = make (R"(<envelope attack="0.1" attackCurve="100"/>)");
    reference->noteOn();
    EXPECT_NEAR (middle, after (*reference, 2400), 1.0e-3f) << "the same shape at twice the rate";
    // A straight attack would stand at 0.5 here. Without this line two envelopes that had both
    // lost their curve would still agree.
    EXPECT_LT (middle, 0.4f);
}
