#include "effects/ZTStereoSimulatorProcessor.h"

#include "ZTEffectMeasurements.h"
#include "ZTEffectTestSupport.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

using namespace ZTEffectTestSupport;
using namespace ZTEffectMeasurements;

namespace
{
// At 48 kHz the default 5 ms is a whole 240 samples.
constexpr double rate48k = 48000.0;

std::unique_ptr<ZTStereoSimulatorProcessor> makeSimulator (const juce::String& effectXml, double rate = rate48k)
{
    auto simulator = std::make_unique<ZTStereoSimulatorProcessor> (makeSetting (effectXml));
    simulator->prepareToPlay (rate, blockSize);
    return simulator;
}

/** Noise on the left channel, other noise on the right (which the simulator ignores). */
juce::AudioBuffer<float> leftNoise (int numSamples)
{
    auto buffer = makeNoise (2, numSamples, 0.5f, 5);
    const auto other = makeNoise (1, numSamples, 0.5f, 6);
    buffer.copyFrom (1, 0, other, 0, 0, numSamples);
    return buffer;
}
} // namespace

TEST (ZTStereoSimulator, CorrelationAndWidthOfEachAlgorithmOnAMonoSource)
{
    struct Case
    {
        const char* effect;
        double correlation, width;
    };

    // For noise and its delayed copies: the sum and difference of "lauridsen" are uncorrelated
    // and as loud; "schroeder"'s combs share a third; "adt" without a sweep mixes a whole-sample
    // copy, so correlation is (1 - w²) / (1 + w²) and the width is w.
    const Case cases[] {
        { R"(<effect type="stereo_simulator" algorithm="lauridsen"/>)", 0.0, 1.0 },
        { R"(<effect type="stereo_simulator" algorithm="lauridsen" delayTime="0.02"/>)", 0.0, 1.0 },
        { R"(<effect type="stereo_simulator" algorithm="schroeder"/>)", 1.0 / 3.0, 0.7071 },
        { R"(<effect type="stereo_simulator" algorithm="schroeder" delayTime="0.002"/>)", 1.0 / 3.0, 0.7071 },
        { R"(<effect type="stereo_simulator" algorithm="adt" modDepth="0" width="0"/>)", 1.0, 0.0 },
        { R"(<effect type="stereo_simulator" algorithm="adt" modDepth="0" width="0.5"/>)", 0.6, 0.5 },
        { R"(<effect type="stereo_simulator" algorithm="adt" modDepth="0" width="1"/>)", 0.0, 1.0 },
        { R"(<effect type="stereo_simulator" algorithm="unknown" />)", 0.0, 1.0 }, // no number: lauridsen
    };

    for (const auto& c : cases)
    {
        auto simulator = makeSimulator (c.effect);
        auto buffer = leftNoise (96000);
        processInBlocks (*simulator, buffer, blockSize);
        EXPECT_NEAR (channelCorrelation (buffer, 48000, 48000), c.correlation, 0.03) << c.effect;
        EXPECT_NEAR (stereoWidth (buffer, 48000, 48000), c.width, 0.03) << c.effect;
    }
}

TEST (ZTStereoSimulator, SweptCopyStaysBetweenItsWholeAndHalfSampleWidths)
{
    // A swept copy is interpolated between samples, which softens it by up to 3 dB.
    auto simulator = makeSimulator (R"(<effect type="stereo_simulator" algorithm="adt" width="1" modRate="0.5" modDepth="0.3"/>)");
    auto buffer = leftNoise (96000);
    processInBlocks (*simulator, buffer, blockSize);
    EXPECT_GT (stereoWidth (buffer, 48000, 48000), 0.7);
    EXPECT_LT (stereoWidth (buffer, 48000, 48000), 1.0);
    EXPECT_GT (channelCorrelation (buffer, 48000, 48000), -0.05);
    EXPECT_LT (channelCorrelation (buffer, 48000, 48000), 0.34);
}

TEST (ZTStereoSimulator, LauridsenDelayInSamples)
{
    struct Case
    {
        double seconds;
        int delay;
    };

    const int historyLength = blockSize + (int) rate48k;
    for (const auto& c : { Case { 0.005, 240 }, Case { 0.0, 1 }, Case { 0.0001, 4 }, Case { 5.0, historyLength - 1 } })
    {
        auto simulator = makeSimulator (R"(<effect type="stereo_simulator" algorithm="lauridsen" delayTime=")" + juce::String (c.seconds) + "\"/>");
        auto buffer = makeImpulse (2, historyLength + blockSize, 0, 1.0f);
        processInBlocks (*simulator, buffer, blockSize);

        EXPECT_EQ (buffer.getSample (0, 0), -0.5f) << c.seconds;
        EXPECT_EQ (buffer.getSample (1, 0), 0.5f) << c.seconds;
        EXPECT_EQ (peakIndex (buffer, 0, 1, buffer.getNumSamples() - 1), c.delay) << c.seconds;
        EXPECT_EQ (buffer.getSample (1, c.delay), 0.5f) << c.seconds;
    }
}

TEST (ZTStereoSimulator, SchroederOfAConstantGivesSilenceAndTheConstant)
{
    auto simulator = makeSimulator (R"(<effect type="stereo_simulator" algorithm="schroeder"/>)");
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 4096);
    processInBlocks (*simulator, buffer, blockSize);
    EXPECT_EQ (buffer.getSample (0, 4095), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 4095), 1.0f);
}

TEST (ZTStereoSimulator, MonoBufferPassesUnchanged)
{
    EXPECT_FALSE (makeSimulator (R"(<effect type="stereo_simulator"/>)")->canProcessMono());

    for (auto* algorithm : { "lauridsen", "schroeder", "adt" })
    {
        auto simulator = makeSimulator (juce::String (R"(<effect type="stereo_simulator" algorithm=")") + algorithm + "\"/>");
        const auto input = makeNoise (1, 4096, 0.5f, 3);
        auto buffer = input;
        processInBlocks (*simulator, buffer, blockSize);
        EXPECT_TRUE (ZTTestSignals::bitIdentical (buffer, input)) << algorithm;
    }
}

TEST (ZTStereoSimulator, ModulationStartsFromTheSettingInEverySlice)
{
    constexpr int delayCode = 20, widthCode = 43, add = 1;
    auto simulator = makeSimulator (R"(<effect type="stereo_simulator" algorithm="lauridsen" delayTime="0.005" width="0.5"/>)");

    // Plus 1 ms in every slice of a second: 6 ms throughout (288 samples), never piling up.
    const auto total = (int) rate48k;
    juce::AudioBuffer<float> buffer (2, total + 2048);
    buffer.clear();
    buffer.setSample (0, total, 1.0f);
    processModulatedInBlocks (*simulator, buffer, blockSize, [] (ZTModulationData& snapshot, int)
    {
        for (int row = 0; row < 8; ++row)
        {
            snapshot.addEntry (row, effectEntry (3, delayCode, 0, add, 1.0));
            snapshot.addEntry (row, effectEntry (3, widthCode, 0, add, 1.0));
        }
    });

    EXPECT_EQ (peakIndex (buffer, 0, total + 1, 2047), total + 288);
}

TEST (ZTStereoSimulator, ResetForgetsTheHistory)
{
    for (auto* algorithm : { "lauridsen", "schroeder", "adt" })
    {
        auto simulator = makeSimulator (juce::String (R"(<effect type="stereo_simulator" width="1" delayTime="0.02" algorithm=")")
                                        + algorithm + "\"/>");
        auto sound = leftNoise (8192);
        processInBlocks (*simulator, sound, blockSize);
        simulator->reset();

        // After the reset a lone impulse comes back only as itself and its own delayed copies.
        auto after = makeImpulse (2, 8192, 0, 1.0f);
        after.clear (1, 0, 8192);
        processInBlocks (*simulator, after, blockSize);
        const auto first = (int) (0.02 * rate48k * 0.7); // before the shortest swept delay
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (ZTTestSignals::rms (after, channel, 1, first - 1), 0.0) << algorithm << " channel " << channel;
        EXPECT_GT (ZTTestSignals::rms (after, 0, first, 8192 - first), 0.0) << algorithm;
    }
}

TEST (ZTStereoSimulator, AdtAtFullWidthCancelsAToneDelayedByHalfItsPeriod)
{
    // A 100 Hz tone delayed by 5 ms is its own negative: at width 1 without a sweep the left
    // channel, (copy x width + x) / 2, is silent and the right one is the tone itself.
    struct Case
    {
        double rate;
        const char* chain; // how the simulator is reached
    };

    for (const auto& c : { Case { 44100.0, "plain" }, Case { 48000.0, "plain" }, Case { 96000.0, "plain" },
                           Case { 48000.0, "modulated" } })
    {
        auto simulator = makeSimulator (R"(<effect type="stereo_simulator" algorithm="adt" width="1" modDepth="0" delayTime="0.005"/>)",
                                        c.rate);
        const auto length = (int) c.rate;
        const auto input = ZTTestSignals::makeSine (2, length, 100.0, c.rate, 0.5f);
        auto buffer = input;

        if (juce::String (c.chain) == "modulated")
            processModulatedInBlocks (*simulator, buffer, blockSize, [] (ZTModulationData& snapshot, int)
            {
                snapshot.addEntry (0, effectEntry (3, 43, 0, 0, 1.0)); // width set to 1
            });
        else
            processInBlocks (*simulator, buffer, blockSize);

        const auto measured = length / 2;
        const auto inputLevel = ZTTestSignals::rms (input, 0, measured, length - measured);
        EXPECT_LT (ZTTestSignals::rms (buffer, 0, measured, length - measured), inputLevel * 1.0e-3)
            << c.rate << " " << c.chain;
        EXPECT_NEAR (ZTTestSignals::rms (buffer, 1, measured, length - measured), inputLevel, inputLevel * 1.0e-3)
            << c.rate << " " << c.chain;
    }
}
