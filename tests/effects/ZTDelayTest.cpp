/*
 * Sends impulses, tones and noise through a delay built from an XML setting and reads the echoes
 * out of the processed buffer. An echo's time comes from the position of its peak or, for a
 * gliding tone, from its phase; its level is read at the sample where it is due. Note-value times
 * follow a fake tempo source, which is created before the delay so that it outlives it. Where one
 * delay is measured twice, a reset in between keeps old echoes out of the second reading.
 */
#include "effects/ZTDelayProcessor.h"

#include "ZTEffectMeasurements.h"
#include "ZTEffectTestSupport.h"
#include "support/ZTTestSignals.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace ZTEffectTestSupport;
using namespace ZTEffectMeasurements;

namespace
{
constexpr int delayTime = 20;
constexpr int setBehaviour = 0;

// Holds plain pointers to its listeners and owns none of them. A listener added twice is called
// twice, and one removal drops both entries.
class FakeTempo : public ZTTempoSource
{
public:
    explicit FakeTempo (float initialBpm) : bpm (initialBpm) {}

    float getBpm() const noexcept override { return bpm; }
    void addListener (Listener* listener) override { listeners.push_back (listener); }
    void removeListener (Listener* listener) override
    {
        listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
    }

    void setBpm (float newBpm)
    {
        // The value is stored first, so a listener that asks getBpm during the callback gets the
        // new tempo. The loop walks the live vector, so a callback must not add or remove
        // listeners. Nothing in this method itself allocates, which the allocation test depends
        // on.
        bpm = newBpm;
        for (auto* listener : listeners)
            listener->tempoChanged (newBpm, 0.0f);
    }

    std::vector<Listener*> listeners;

private:
    float bpm;
};

std::unique_ptr<ZTDelayProcessor> makeDelay (ZTTempoSource* tempo, const juce::String& xml,
                                             double rate = sampleRate)
{
    auto delay = std::make_unique<ZTDelayProcessor> (tempo, makeSetting (xml));
    delay->prepareToPlay (rate, blockSize);
    return delay;
}

/** Where the first echo of an impulse at sample 0 lies on each channel, in seconds. */
std::pair<double, double> echoSeconds (ZTDelayProcessor& delay, double seconds, double rate = sampleRate)
{
    // The extra block leaves room for an echo exactly at the given time. The search begins at
    // sample 1 to pass over the dry impulse. The given time must reach the later echo, and the
    // rate must be the one the delay was prepared with.
    auto buffer = makeImpulse (2, (int) (seconds * rate) + blockSize, 0, 0.5f);
    processInBlocks (delay, buffer, blockSize);
    const auto length = buffer.getNumSamples() - 1;
    return { peakIndex (buffer, 0, 1, length) / rate, peakIndex (buffer, 1, 1, length) / rate };
}

juce::String musicalDelay (int index)
{
    return R"(<effect type="delay" delayTimeFormat="musical_time" stereoOffset="0" wetLevel="1" feedback="0" delayTime=")"
           + juce::String (index) + "\"/>";
}
} // namespace

TEST (ZTDelay, EchoTimesInSecondsAndNoteValues)
{
    struct Case
    {
        juce::String effect;
        float bpm;
        double left, right;
    };

    // The offset is split between the channels: 0.5 s with 0.1 gives 0.45 left and 0.55 right.
    // With 0.2 s and an offset of 1 the left would be -0.3 s and is held at 0.001 s. Note values
    // scale with the quarter, 60 / bpm: a 1/32 triplet is an eighth of it times 2/3, so a twelfth,
    // and a dotted 1/4 at 100 is 0.6 * 1.5 = 0.9 s.
    const Case cases[] {
        { R"(<effect type="delay" wetLevel="1"/>)", 120, 0.51, 0.49 },
        { R"(<effect type="delay" delayTime="0.3" stereoOffset="0"/>)", 120, 0.3, 0.3 },
        { R"(<effect type="delay" delayTime="0.5" stereoOffset="0.1"/>)", 120, 0.45, 0.55 },
        { R"(<effect type="delay" delayTime="0.2" stereoOffset="1"/>)", 120, 0.001, 0.7 },
        { R"(<effect type="delay" delayTime="12" stereoOffset="0"/>)", 120, 10.0, 10.0 },
        { musicalDelay (13), 120, 0.5, 0.5 },    // 1/4
        { musicalDelay (13), 60, 1.0, 1.0 },
        { musicalDelay (10), 120, 0.25, 0.25 },  // 1/8
        { musicalDelay (2), 90, 60.0 / 90 / 12, 60.0 / 90 / 12 }, // 1/32 triplet
        { musicalDelay (15), 100, 0.9, 0.9 },    // 1/4 dotted
        { musicalDelay (17), 120, 4.0 / 3, 4.0 / 3 }, // 1 triplet
        { musicalDelay (-3), 120, 0.5 / 24, 0.5 / 24 }, // below the list: 1/64 triplet
        { musicalDelay (24), 60, 10.0, 10.0 },   // 5/1 is 20 s, cut to the line's 10 s
        { musicalDelay (40), 240, 5.0, 5.0 },    // above the list: 5/1
    };

    for (const auto& c : cases)
    {
        FakeTempo tempo (c.bpm);
        auto delay = makeDelay (&tempo, c.effect);
        const auto [left, right] = echoSeconds (*delay, std::max (c.left, c.right) + 0.05);
        EXPECT_NEAR (left, c.left, 1.0 / sampleRate) << c.effect << " at " << c.bpm;
        EXPECT_NEAR (right, c.right, 1.0 / sampleRate) << c.effect << " at " << c.bpm;
    }
}

TEST (ZTDelay, NoteValueTimesFollowATempoChange)
{
    struct Case
    {
        int index;
        float bpmBefore, bpmAfter;
        double before, after;
    };

    const Case cases[] {
        { 13, 120, 60, 0.5, 1.0 },
        { 10, 120, 150, 0.25, 0.2 },
        { 19, 60, 240, 4.0, 1.0 },
        { 7, 100, 100, 0.15, 0.15 }, // an unchanged tempo changes nothing
    };

    for (const auto& c : cases)
    {
        FakeTempo tempo (c.bpmBefore);
        auto delay = makeDelay (&tempo, musicalDelay (c.index));
        EXPECT_NEAR (echoSeconds (*delay, c.before + 0.05).first, c.before, 1.0 / sampleRate) << c.index;

        tempo.setBpm (c.bpmAfter);
        // This drops what the first measurement left in the line. The length still has to glide to
        // its new value, so silence is run through before the second measurement.
        delay->reset();
        juce::AudioBuffer<float> glide (2, (int) (0.25 * sampleRate));
        glide.clear();
        processInBlocks (*delay, glide, blockSize); // the 0.2 s glide to the new length
        delay->reset();

        EXPECT_NEAR (echoSeconds (*delay, c.after + 0.05).first, c.after, 1.0 / sampleRate) << c.index;
    }
}

TEST (ZTDelay, EachRepeatIsTheLastTimesTheFeedback)
{
    constexpr double period = 0.1;
    const auto periodSamples = (int) std::round (period * sampleRate);

    for (float feedback : { 0.0f, 0.25f, 0.5f, 0.9f, 1.0f })
    {
        auto delay = makeDelay (nullptr, R"(<effect type="delay" delayTime="0.1" stereoOffset="0" wetLevel="1" feedback=")"
                                             + juce::String (feedback) + "\"/>");
        // A small impulse keeps the saturation out of the way.
        auto buffer = makeImpulse (2, 6 * periodSamples, 0, 0.01f);
        processInBlocks (*delay, buffer, blockSize);

        for (int repeat = 1; repeat < 5; ++repeat)
        {
            // Repeat n is 0.01 times the feedback to the power n - 1: at 0.5 that gives 0.01,
            // 0.005, 0.0025. Zero feedback fits too, since pow (0, 0) is 1. On 0.01, tanh takes
            // off only about 3.3e-7, well inside the tolerance.
            const auto earlier = buffer.getSample (0, repeat * periodSamples);
            const auto later = buffer.getSample (0, (repeat + 1) * periodSamples);
            EXPECT_NEAR (earlier, 0.01 * std::pow (feedback, repeat - 1), 1.0e-5) << feedback << ", repeat " << repeat;
            EXPECT_NEAR (later, earlier * feedback, 1.0e-5) << feedback << ", repeat " << repeat;
        }
    }
}

TEST (ZTDelay, FullFeedbackSaturatesInsteadOfGrowing)
{
    auto delay = makeDelay (nullptr, R"(<effect type="delay" delayTime="0.01" stereoOffset="0" wetLevel="1" feedback="1"/>)");
    auto buffer = ZTTestSignals::makeSine (2, (int) sampleRate * 2, 440.0, sampleRate, 0.9f);
    processInBlocks (*delay, buffer, blockSize);

    const auto faults = ZTTestSignals::findSampleFaults (buffer, 2);
    EXPECT_EQ (faults.nonFinite, 0);
    EXPECT_LE (faults.peak, 1.9f); // the input's 0.9 and a repeat that tanh holds within 1
}

TEST (ZTDelay, WetLevelScalesTheRepeatsAndLeavesTheDrySignal)
{
    for (float wet : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        auto delay = makeDelay (nullptr, R"(<effect type="delay" delayTime="0.1" stereoOffset="0" feedback="0" wetLevel=")"
                                             + juce::String (wet) + "\"/>");
        auto buffer = makeImpulse (2, (int) (0.2 * sampleRate), 0, 0.5f);
        processInBlocks (*delay, buffer, blockSize);

        EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.5f) << wet;
        // The repeat is saturated before the wet level scales it: tanh (0.5) is 0.462, so a wet
        // level of 0.25 gives 0.116. The dry impulse stays exact.
        EXPECT_NEAR (buffer.getSample (1, (int) (0.1 * sampleRate)), std::tanh (0.5) * wet, 1.0e-6) << wet;
    }
}

TEST (ZTDelay, SilentDelayIsNotFedWhenEffectsAreDisabledWhenNotInUse)
{
    auto delay = makeDelay (nullptr, R"(<effect type="delay" delayTime="0.05" wetLevel="0"/>)");
    delay->setDisableEffectsWhenNotInUse (true);

    const auto input = ZTTestSignals::makeSine (2, 4096, 440.0, sampleRate);
    auto buffer = input;
    processInBlocks (*delay, buffer, blockSize);
    EXPECT_TRUE (ZTTestSignals::bitIdentical (buffer, input));

    // Once audible, the delay repeats nothing of what it was not fed.
    auto louder = makeSetting (R"(<effect type="delay" delayTime="0.05" wetLevel="1"/>)");
    // The setting changes without a reset, which would empty the line and make the check
    // meaningless. Had the sine been fed, its last 0.05 s would come out here.
    delay->attachEffectSetting (louder);
    juce::AudioBuffer<float> after (2, 4096);
    after.clear();
    processInBlocks (*delay, after, blockSize);
    EXPECT_EQ (ZTTestSignals::findSampleFaults (after, 2).peak, 0.0f);
}

TEST (ZTDelay, ModulatedTimeGlidesWithoutAClick)
{
    struct Case
    {
        double from, to;
    };

    // A tone whose period divides none of the times, so that its phase tells them apart.
    constexpr double tone = 441.0;

    // Counted in periods of the tone, 0.3 s is 132.3, 0.4 s is 176.4 and 0.25 s is 110.25, so the
    // fraction alone identifies the new time.
    for (const auto& c : { Case { 0.3, 0.4 }, Case { 0.4, 0.3 }, Case { 0.05, 0.25 } })
    {
        auto delay = makeDelay (nullptr, R"(<effect type="delay" stereoOffset="0" wetLevel="1" feedback="0" delayTime=")"
                                             + juce::String (c.from) + "\"/>");
        const auto total = (int) sampleRate * 2;
        const auto switchBlock = (int) (0.5 * sampleRate) / blockSize;
        auto buffer = ZTTestSignals::makeSine (2, total, tone, sampleRate, 0.5f);
        processModulatedInBlocks (*delay, buffer, blockSize, [&] (ZTModulationData& snapshot, int block)
        {
            for (int row = 0; row < blockSize / 64; ++row)
                snapshot.addEntry (row, effectEntry (3, delayTime, 0, setBehaviour, block < switchBlock ? c.from : c.to));
        });

        // The sine's own steepest step, and the pitch bend of the repeats (0.1 s over 0.2 s) at most.
        const auto sineStep = 0.5 * juce::MathConstants<double>::twoPi * tone / sampleRate;
        // Dry tone and repeat each add one sine step, and the glide adds the change over 0.2 s: a
        // change of 0.1 s gives 2.5 steps in all, one of 0.2 s gives 3. The last factor leaves 5 %
        // of room.
        const auto bound = sineStep * (1.0 + 1.0 + std::abs (c.to - c.from) / 0.2) * 1.05;
        // The scan starts once the first repeat has come in, at 0.4 s at the latest, and before
        // the switch near 0.5 s.
        const auto settled = (int) (0.45 * sampleRate);
        EXPECT_LT (largestStep (buffer, 0, settled, total - settled), bound) << c.from << " to " << c.to;

        // After the glide the repeat lies at the new time: output minus dry is the input delayed.
        const auto input = ZTTestSignals::makeSine (2, total, tone, sampleRate, 0.5f);
        juce::AudioBuffer<float> wet (2, total);
        for (int i = 0; i < total; ++i)
            wet.setSample (0, i, buffer.getSample (0, i) - input.getSample (0, i));
        const auto window = (int) sampleRate / 10;
        // A tone's lag is known only up to whole periods, so both sides are reduced by fmod. The
        // window is the last 0.1 s, long after the glide has ended.
        const auto lag = toneLagSeconds (wet, 0, input, 0, total - window, window, tone, sampleRate);
        const auto period = 1.0 / tone;
        EXPECT_NEAR (std::fmod (lag, period), std::fmod (c.to, period), 1.0e-4) << c.from << " to " << c.to;
    }
}

TEST (ZTDelay, LineHoldsTheLongestTimeAtHighRates)
{
    for (double rate : { 8000.0, 192000.0, 384000.0 })
    {
        auto delay = makeDelay (nullptr, R"(<effect type="delay" delayTime="10" stereoOffset="0" wetLevel="1"/>)", rate);
        // At 384 kHz, 10 s is 3840000 samples per channel. The tolerance is one sample at each
        // rate.
        const auto [left, right] = echoSeconds (*delay, 10.01, rate);
        EXPECT_NEAR (left, 10.0, 1.0 / rate) << rate;
        EXPECT_NEAR (right, 10.0, 1.0 / rate) << rate;
    }
}

TEST (ZTDelay, TempoChangesOnTheAudioThreadDoNotAllocate)
{
    FakeTempo tempo (120.0f);
    auto delay = makeDelay (&tempo, musicalDelay (13));
    auto buffer = makeNoise (2, blockSize, 0.5f, 1);
    juce::MidiBuffer midi;
    // One block runs before counting starts, so anything allocated on first use is left out.
    delay->processBlock (buffer, midi);

    const ZTAllocationCounter counter;
    // Zero and NaN leave 60 / bpm without a finite value. The same buffer goes through each call,
    // so a non-finite sample from an early tempo would stay in the dry signal until the last
    // check.
    for (float bpm : { 60.0f, 90.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 300.0f })
    {
        tempo.setBpm (bpm);
        delay->processBlock (buffer, midi);
    }
    EXPECT_EQ (counter.getCount(), 0u);
    EXPECT_EQ (ZTTestSignals::findSampleFaults (buffer, 2).nonFinite, 0);
}

TEST (ZTDelay, ResetForgetsWhatTheLineHeld)
{
    for (double seconds : { 0.001, 0.05, 0.5 })
    {
        auto delay = makeDelay (nullptr, R"(<effect type="delay" stereoOffset="0" wetLevel="1" feedback="0.9" delayTime=")"
                                             + juce::String (seconds) + "\"/>");
        // The sound outlasts the delay time, so its echoes are already sounding when reset is
        // called.
        auto sound = ZTTestSignals::makeSine (2, (int) (seconds * sampleRate) + 4096, 440.0, sampleRate);
        processInBlocks (*delay, sound, blockSize);
        delay->reset();

        // Silence after the reset stays silent; a new impulse repeats at the time, alone.
        auto after = makeImpulse (2, (int) (2.5 * seconds * sampleRate) + blockSize, 0, 0.5f);
        processInBlocks (*delay, after, blockSize);
        const auto repeat = (int) std::round (seconds * sampleRate);
        for (int channel = 0; channel < 2; ++channel)
        {
            // Samples 1 to repeat - 1 lie between the new impulse and its first echo. The feedback
            // of 0.9 acts only from the second echo on, so the first is plain tanh (0.5).
            EXPECT_EQ (ZTTestSignals::rms (after, channel, 1, repeat - 1), 0.0) << seconds;
            EXPECT_FLOAT_EQ (after.getSample (channel, repeat), std::tanh (0.5f)) << seconds;
        }
    }
}
