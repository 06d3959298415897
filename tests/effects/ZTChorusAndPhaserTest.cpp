/*
 * Measures what the chorus and phaser do to known signals and compares it with the rate, depth,
 * mix and centre set in their XML. For the sweeps a steady 50 Hz tone goes through the processor
 * in blocks: chorusDelays() turns the phase of each window into a delay, phaserCutoffs() turns its
 * level into a cutoff, and Sweep reduces either series to its extremes and rate. Other cases use
 * impulses, noise or silence to check the mix, mono buffers, kept or rebuilt delay lines, decay
 * under full feedback and bypassing.
 */
#include "effects/ZTChorusProcessor.h"
#include "effects/ZTPhaserProcessor.h"

#include "ZTEffectMeasurements.h"
#include "ZTEffectTestSupport.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ZTEffectTestSupport;
using namespace ZTEffectMeasurements;

namespace
{
// A low probe tone: one period is one measuring window, and every delay and notch position of
// the cases stays within the span its phase or level tells apart.
constexpr double probe = 50.0;
// At 44.1 kHz a window is 882 samples or 20 ms, and a hop of half that gives 100 measurements per
// second. A lag is known only up to one period of the tone, so delays must stay below 20 ms: the
// longest here, 14.14 ms swept by 0.4, peaks at 19.8 ms.
const int window = (int) (sampleRate / probe);
const int hop = window / 2;

/** A series measured once per hop, and what it says about a sinusoidal sweep. */
struct Sweep
{
    std::vector<double> values;

    // Both extremes need at least one value, so a rendering must outlast the skipped start plus
    // one window.
    double lowest() const { return *std::min_element (values.begin(), values.end()); }
    double highest() const { return *std::max_element (values.begin(), values.end()); }

    /** The sweep's rate, from the rising crossings of its mean. */
    double rate() const
    {
        // This is the midpoint of the extremes, not the average of the values, so a rendering that
        // ends partway through a cycle does not shift the crossing level.
        const auto mean = 0.5 * (lowest() + highest());
        juce::AudioBuffer<float> centred (1, (int) values.size());
        for (size_t i = 0; i < values.size(); ++i)
            centred.setSample (0, (int) i, (float) (values[i] - mean));
        // The series is treated as audio sampled 44100 / 441 = 100 times a second, so the result
        // comes out in sweep cycles per second.
        return ZTTestSignals::zeroCrossingFrequency (centred, 0, 0, (int) values.size(), sampleRate / hop);
    }
};

/** The delay of the probe through each chorus channel, measured along the rendering. */
std::array<Sweep, 2> chorusDelays (ZTChorusProcessor& chorus, double seconds)
{
    const auto input = ZTTestSignals::makeSine (2, (int) (seconds * sampleRate), probe, sampleRate);
    auto output = input;
    processInBlocks (chorus, output, blockSize);

    std::array<Sweep, 2> delays;
    // Starting 0.1 s in, the delay lines are already filled with the tone. A window that would run
    // past the end is left out.
    for (int start = (int) (0.1 * sampleRate); start + window <= output.getNumSamples(); start += hop)
        for (int channel = 0; channel < 2; ++channel)
            delays[(size_t) channel].values.push_back (
                toneLagSeconds (output, channel, input, channel, start, window, probe, sampleRate));
    return delays;
}

/** The phaser's allpass cutoff along the rendering, read from the probe's level with the dry
    signal: |1 + A| / 2 = cos (6 atan (f / fc)) for six first-order allpass stages. */
Sweep phaserCutoffs (ZTPhaserProcessor& phaser, double seconds)
{
    const auto input = ZTTestSignals::makeSine (2, (int) (seconds * sampleRate), probe, sampleRate);
    auto output = input;
    processInBlocks (phaser, output, blockSize);

    Sweep cutoffs;
    for (int start = (int) (0.2 * sampleRate); start + window <= output.getNumSamples(); start += hop)
    {
        const auto level = toneAmplitudeOverPeriods (output, 0, start, window, probe, sampleRate)
                           / toneAmplitudeOverPeriods (input, 0, start, window, probe, sampleRate);
        // Solves the level formula for fc: a level of 0.734 gives acos 0.746, a sixth of it is
        // 0.124, its tangent 0.125, and 50 / 0.125 = 400 Hz. The answer is unique only while 6
        // atan (f / fc) stays under a quarter turn, so for cutoffs above about 187 Hz; the lowest
        // sweep here reaches 200 Hz. The limit keeps a level rounded above 1 from turning acos
        // into NaN.
        cutoffs.values.push_back (probe / std::tan (std::acos (juce::jlimit (0.0, 1.0, level)) / 6.0));
    }
    return cutoffs;
}
} // namespace

TEST (ZTChorus, SweepRateAndDepthAreReadFromTheDelayOfEachChannel)
{
    struct Case
    {
        float rate, depth;
    };

    // Channel 0 sweeps 0.707 x 20 ms by the depth at the rate, channel 1 sweeps 0.5 x 20 ms at
    // 1.1111 times the rate.
    for (const auto& c : { Case { 0.5f, 0.1f }, Case { 1.0f, 0.3f }, Case { 2.0f, 0.2f }, Case { 3.0f, 0.4f } })
    {
        auto chorus = makePrepared<ZTChorusProcessor> (R"(<effect type="chorus" mix="1" modRate=")" + juce::String (c.rate)
                                                       + R"(" modDepth=")" + juce::String (c.depth) + "\"/>");
        // Four measured seconds hold two whole cycles of the slowest sweep, 0.5 Hz, so both of its
        // extremes are reached.
        const auto delays = chorusDelays (*chorus, 4.1);
        const double bases[] { 0.02 * 0.707, 0.02 * 0.5 };
        const double rates[] { c.rate, c.rate * 1.1111 };

        for (size_t channel = 0; channel < 2; ++channel)
        {
            const auto& sweep = delays[channel];
            EXPECT_NEAR (0.5 * (sweep.lowest() + sweep.highest()), bases[channel], 0.0002) << c.rate << " channel " << channel;
            // The delay swings by depth times the base to either side, hence twice the base below
            // the line: 14.14 ms at depth 0.3 runs from 9.90 to 18.38 ms, and 8.48 / 28.28 = 0.3.
            EXPECT_NEAR ((sweep.highest() - sweep.lowest()) / (2 * bases[channel]), c.depth, 0.1 * c.depth)
                << c.rate << " channel " << channel;
            EXPECT_NEAR (sweep.rate(), rates[channel], 0.03 * rates[channel]) << c.rate << " channel " << channel;
        }
    }
}

TEST (ZTChorus, MixSharesTheImpulseBetweenDryAndDelayedPaths)
{
    for (float mix : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        auto chorus = makePrepared<ZTChorusProcessor> (R"(<effect type="chorus" modDepth="0" mix=")" + juce::String (mix) + "\"/>");
        auto buffer = makeImpulse (2, 2048, 0, 1.0f);
        processInBlocks (*chorus, buffer, blockSize);

        // Channel 0's line lies at 0.707 x 20 ms (623.6 samples), channel 1's at 0.5 x 20 ms.
        const int lines[] { 623, 441 };
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_NEAR (buffer.getSample (channel, 0), 1.0f - mix, 1.0e-6) << mix;
            // A delay of 623.6 samples falls between two samples and spreads the impulse over its
            // neighbours, so their sum is compared with the mix, not one peak.
            double delayed = 0;
            for (int i = 1; i < 2048; ++i)
                delayed += buffer.getSample (channel, i);
            EXPECT_NEAR (delayed, mix, 1.0e-5) << mix;
            // Channel 0 peaks at 624, the sample nearest to 623.6, and channel 1 at 441. With mix
            // 0 the searched stretch is silent and the expected index is its first, 1.
            EXPECT_EQ (peakIndex (buffer, channel, 1, 2047), mix > 0 ? lines[channel] + (channel == 0 ? 1 : 0) : 1) << mix;
        }
    }
}

TEST (ZTChorus, MonoBufferPlaysTheFirstLineAndStereoSpreadsTheTwo)
{
    EXPECT_FALSE (makePrepared<ZTChorusProcessor> (R"(<effect type="chorus"/>)")->canProcessMono());

    const auto effect = R"(<effect type="chorus" mix="1" modDepth="0"/>)";
    const auto mono = ZTTestSignals::makeSine (1, 8192, probe, sampleRate);
    auto monoOut = mono;
    processInBlocks (*makePrepared<ZTChorusProcessor> (effect), monoOut, blockSize);

    const auto stereo = ZTTestSignals::makeSine (2, 8192, probe, sampleRate);
    auto stereoOut = stereo;
    processInBlocks (*makePrepared<ZTChorusProcessor> (effect), stereoOut, blockSize);

    EXPECT_NEAR (toneLagSeconds (monoOut, 0, mono, 0, 4096, window, probe, sampleRate), 0.01414, 1.0e-4);
    EXPECT_NEAR (toneLagSeconds (stereoOut, 0, stereo, 0, 4096, window, probe, sampleRate), 0.01414, 1.0e-4);
    EXPECT_NEAR (toneLagSeconds (stereoOut, 1, stereo, 1, 4096, window, probe, sampleRate), 0.01, 1.0e-4);
    // Delays of 14.14 and 10 ms put the channels about 75 degrees apart at 50 Hz, a correlation
    // near 0.27; equal delays would give 1.
    EXPECT_LT (channelCorrelation (stereoOut, 4096, 4096), 0.9);
}

TEST (ZTChorus, SilentMixIsSkippedWhenEffectsAreDisabledWhenNotInUse)
{
    auto chorus = makePrepared<ZTChorusProcessor> (R"(<effect type="chorus" mix="0"/>)");
    chorus->setDisableEffectsWhenNotInUse (true);
    const auto input = ZTTestSignals::makeSine (2, 4096, 440.0, sampleRate);
    auto buffer = input;
    processInBlocks (*chorus, buffer, blockSize);
    EXPECT_TRUE (ZTTestSignals::bitIdentical (buffer, input));
}

TEST (ZTChorus, NewSampleRateRebuildsTheLinesAndTheSameRateKeepsThem)
{
    for (double second : { sampleRate, 48000.0 })
    {
        auto chorus = makePrepared<ZTChorusProcessor> (R"(<effect type="chorus" mix="1" modDepth="0"/>)");
        // After 512 samples of tone the lines, 441 and 623.6 samples long, still have sound on its
        // way out, so 512 samples of silence are enough to bring it out if the lines were kept.
        auto sound = ZTTestSignals::makeSine (2, 512, 440.0, sampleRate);
        processInBlocks (*chorus, sound, blockSize);

        chorus->prepareToPlay (second, blockSize);
        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        processInBlocks (*chorus, silence, blockSize);

        // The lines still hold the sound at the same rate; rebuilt ones start empty.
        EXPECT_EQ (ZTTestSignals::findSampleFaults (silence, 2).peak > 0.0f, second == sampleRate) << second;
    }
}

TEST (ZTPhaser, NotchSweepShowsRateAndDepth)
{
    struct Case
    {
        float rate, depth, centre;
    };

    // Without feedback and at half mix the middle notch lies at the allpass cutoff, which the
    // sweep moves logarithmically between 20 Hz and 20 kHz: depth 1 would span three decades.
    for (const auto& c : { Case { 0.5f, 0.2f, 400.0f }, Case { 1.0f, 0.1f, 400.0f }, Case { 2.0f, 0.2f, 1000.0f },
                           Case { 3.0f, 0.05f, 600.0f } })
    {
        auto phaser = makePrepared<ZTPhaserProcessor> (R"(<effect type="phaser" mix="0.5" feedback="0" modRate=")"
                                                       + juce::String (c.rate) + R"(" modDepth=")" + juce::String (c.depth)
                                                       + R"(" centerFrequency=")" + juce::String (c.centre) + "\"/>");
        const auto cutoffs = phaserCutoffs (*phaser, 4.2);
        const auto decades = std::log10 (cutoffs.highest() / cutoffs.lowest());

        EXPECT_NEAR (decades / 3.0, c.depth, 0.1 * c.depth) << c.rate;
        // A logarithmic sweep lies evenly around its centre in ratio, not in hertz, so the centre
        // is the geometric mean: depth 0.2 around 400 Hz runs from 200 to 798 Hz, and the root of
        // their product is about 400.
        EXPECT_NEAR (std::sqrt (cutoffs.highest() * cutoffs.lowest()), c.centre, 0.05 * c.centre) << c.rate;
        EXPECT_NEAR (cutoffs.rate(), c.rate, 0.03 * c.rate) << c.rate;
    }
}

TEST (ZTPhaser, MixGoesFromDryThroughNotchToAllpass)
{
    struct Case
    {
        float mix;
        double frequency, lowestDecibels, highestDecibels;
    };

    // Depth 0 holds the cutoff at the centre, 1 kHz: the half mix cancels there, the pure
    // allpass keeps every level.
    const Case cases[] {
        { 0.0f, 1000.0, -0.01, 0.01 },
        { 1.0f, 1000.0, -0.1, 0.1 },
        { 1.0f, 200.0, -0.1, 0.1 },
        { 0.5f, 1000.0, -200.0, -30.0 },
        // Below and above the cutoff the half mix gives cos (6 atan (f / fc)): -1.66 and -14.97 dB.
        { 0.5f, 100.0, -1.76, -1.56 },
        { 0.5f, 300.0, -15.2, -14.7 },
    };

    // At the cutoff each of the six stages turns the tone by 90 degrees, 540 in total, which
    // leaves it opposite to the dry signal, so equal halves cancel.
    for (const auto& c : cases)
    {
        auto phaser = makePrepared<ZTPhaserProcessor> (R"(<effect type="phaser" feedback="0" modDepth="0" centerFrequency="1000" mix=")"
                                                       + juce::String (c.mix) + "\"/>");
        const auto gain = steadyGainDecibels (*phaser, c.frequency);
        EXPECT_GE (gain, c.lowestDecibels) << c.mix << " at " << c.frequency;
        EXPECT_LE (gain, c.highestDecibels) << c.mix << " at " << c.frequency;
    }
}

TEST (ZTPhaser, MonoBufferIsPhasedLikeTheFirstChannelOfAStereoOne)
{
    const auto effect = R"(<effect type="phaser" modRate="1" modDepth="0.5"/>)";
    EXPECT_TRUE (makePrepared<ZTPhaserProcessor> (effect)->canProcessMono());

    auto monoPhaser = std::make_unique<ZTPhaserProcessor> (makeSetting (effect));
    monoPhaser->setNumChannels (1);
    monoPhaser->prepareToPlay (sampleRate, blockSize);
    auto mono = makeNoise (1, 8192, 0.3f, 7);
    processInBlocks (*monoPhaser, mono, blockSize);

    auto stereo = makeNoise (2, 8192, 0.3f, 7);
    processInBlocks (*makePrepared<ZTPhaserProcessor> (effect), stereo, blockSize);

    // The comparison relies on makeNoise() giving the same first channel for one and two channels
    // with the same seed.
    for (int i = 0; i < 8192; ++i)
        ASSERT_FLOAT_EQ (mono.getSample (0, i), stereo.getSample (0, i)) << i;
    // Without this check a phaser that passed its input through untouched would satisfy the
    // comparison above.
    EXPECT_FALSE (ZTTestSignals::bitIdentical (stereo, makeNoise (2, 8192, 0.3f, 7)));
}

TEST (ZTPhaser, CentreFrequencyAboveTheLimitIsUsedAsTheLimit)
{
    auto over = makePrepared<ZTPhaserProcessor> (R"(<effect type="phaser" centerFrequency="30000"/>)");
    auto limit = makePrepared<ZTPhaserProcessor> (R"(<effect type="phaser" centerFrequency="22000"/>)");
    EXPECT_TRUE (ZTTestSignals::bitIdentical (renderSine (*over, 3000.0, 8192), renderSine (*limit, 3000.0, 8192)));
}

TEST (ZTPhaser, FullFeedbackRingsOutInsteadOfForever)
{
    // At a loop gain of exactly 1 the allpass loop would ring without end: the loop stops short.
    auto phaser = makePrepared<ZTPhaserProcessor> (R"(<effect type="phaser" feedback="1" modDepth="0.5" modRate="1"/>)");
    auto buffer = makeNoise (2, (int) (4 * sampleRate), 0.5f, 4);
    // Leaves 0.2 s of noise and then 3.8 s of silence, so what sounds at the end comes from the
    // feedback loop alone.
    buffer.clear ((int) (0.2 * sampleRate), buffer.getNumSamples() - (int) (0.2 * sampleRate));
    processInBlocks (*phaser, buffer, blockSize);

    EXPECT_LT (ZTTestSignals::findSampleFaults (buffer, 2).peak, 10.0f);
    EXPECT_LT (ZTTestSignals::rms (buffer, 0, buffer.getNumSamples() - 4096, 4096), 1.0e-6);
}

TEST (ZTChorus, SecondOfSilenceStopsTheWorkAndSoundRestartsIt)
{
    for (bool disableWhenNotInUse : { false, true })
    {
        auto chorus = makePrepared<ZTChorusProcessor> (R"(<effect type="chorus" mix="1" modDepth="0"/>)");
        chorus->setDisableEffectsWhenNotInUse (disableWhenNotInUse);

        // A signal below the silence threshold that the delay visibly moves while it works.
        const auto inaudible = [] (int numSamples)
        {
            juce::AudioBuffer<float> buffer (2, numSamples);
            // A square wave with a period of 100 samples: a delay of 441 samples shifts it by 41
            // and one of 623.6 by 23.6, so the delayed wave differs from the input. A delay of
            // whole periods would not show.
            for (int i = 0; i < numSamples; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i, (i / 50) % 2 == 0 ? 5.0e-6f : -5.0e-6f);
            return buffer;
        };

        const auto working = inaudible (blockSize * 8);
        auto workingOut = working;
        processInBlocks (*chorus, workingOut, blockSize);
        EXPECT_FALSE (ZTTestSignals::bitIdentical (workingOut, working)) << disableWhenNotInUse;

        const auto resting = inaudible ((int) (2.5 * sampleRate));
        auto restingOut = resting;
        processInBlocks (*chorus, restingOut, blockSize);
        // Only the last block is compared, because earlier ones may still hold delayed output. At
        // mix 1 a working chorus has no dry part, so samples equal to the input mean that the work
        // has stopped.
        const auto last = restingOut.getNumSamples() - blockSize;
        for (int i = last; i < restingOut.getNumSamples(); ++i)
            ASSERT_EQ (restingOut.getSample (0, i), resting.getSample (0, i)) << disableWhenNotInUse;

        const auto sound = ZTTestSignals::makeSine (2, blockSize * 4, 440.0, sampleRate);
        auto soundOut = sound;
        processInBlocks (*chorus, soundOut, blockSize);
        EXPECT_FALSE (ZTTestSignals::bitIdentical (soundOut, sound)) << disableWhenNotInUse;
    }
}
