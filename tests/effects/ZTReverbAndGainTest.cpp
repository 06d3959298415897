/*
 * Checks the reverb and the gain processor by the samples they return. Constant input makes a gain
 * readable from any one sample, impulses and sines bring out the reverb's tail, and bit-identical
 * output proves that a processor was passed over. Settings come from XML, from a later change of
 * the setting or from modulation snapshots. Where the state of a processor matters, one instance
 * is kept through several buffers, so the order of those calls is part of the test.
 */
#include "effects/ZTGainProcessor.h"
#include "effects/ZTReverbProcessor.h"

#include "ZTEffectMeasurements.h"
#include "ZTEffectTestSupport.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ZTEffectTestSupport;

namespace
{
// Fills both channels with one level, so that an output sample divided by it is the gain at that
// moment.
juce::AudioBuffer<float> constant (int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, numSamples);
    return buffer;
}
} // namespace

TEST (ZTReverb, WetLevelZeroReturnsTheDryPathAtUnity)
{
    // Dry level 1, doubled by the framework's reverb, then the output stage's -6 dB.
    auto reverb = makePrepared<ZTReverbProcessor> (R"(<effect type="reverb"/>)");
    // Doubling is +6.02 dB, so about 0.02 dB remain after the -6 dB, within the tolerance.
    EXPECT_NEAR (steadyGainDecibels (*reverb, 440.0), 0.0, 0.05);
}

TEST (ZTReverb, WetSignalAddsATail)
{
    auto reverb = makePrepared<ZTReverbProcessor> (R"(<effect type="reverb" wetLevel="0.5"/>)");
    auto buffer = ZTTestSignals::makeSine (2, 22050, 440.0, sampleRate);
    // Only the left channel falls silent. From here on its dry part is zero, so what is measured
    // there comes from the wet signal.
    buffer.clear (0, 11025, 11025);
    processInBlocks (*reverb, buffer, blockSize);

    EXPECT_GT (ZTTestSignals::rms (buffer, 0, 11025 + 2048, 4096), 1.0e-3);
}

// Without a wet level there is nothing to hear from the reverb. Processing would still change the
// samples slightly, so identical bits show that it was skipped.
TEST (ZTReverb, InaudibleReverbIsSkippedWhenEffectsAreDisabledWhenNotInUse)
{
    auto reverb = makePrepared<ZTReverbProcessor> (R"(<effect type="reverb"/>)");
    reverb->setDisableEffectsWhenNotInUse (true);

    const auto input = ZTTestSignals::makeSine (2, 4096, 440.0, sampleRate);
    auto buffer = input;
    processInBlocks (*reverb, buffer, blockSize);

    EXPECT_TRUE (ZTTestSignals::bitIdentical (buffer, input));
}

TEST (ZTReverb, SilenceOfOneSecondStopsProcessingAndSoundRestartsIt)
{
    for (bool disableWhenNotInUse : { false, true })
    {
        auto reverb = makePrepared<ZTReverbProcessor> (R"(<effect type="reverb" wetLevel="0.3"/>)");
        reverb->setDisableEffectsWhenNotInUse (disableWhenNotInUse);

        // A level below the silence threshold: processing shows as the output stage's rounding.
        constexpr float inaudible = 2.0e-6f;
        const auto halfSecond = (int) sampleRate / 2;

        // Half a second of silence is too short to stop the reverb, so the samples must still come
        // out changed.
        auto settling = constant (halfSecond, inaudible);
        processInBlocks (*reverb, settling, blockSize);
        EXPECT_NE (settling.getSample (0, blockSize), inaudible) << "processing, flag " << disableWhenNotInUse;

        // One second plus one block, so the last block begins after a full second of silence even
        // without counting the half second before. The same reverb is used, as its count of
        // silence is what is being tested.
        auto silent = constant (2 * halfSecond + blockSize, inaudible);
        processInBlocks (*reverb, silent, blockSize);
        const auto last = silent.getNumSamples() - 1;
        // Exact equality is meant: the samples are untouched only if the block was not processed.
        EXPECT_EQ (silent.getSample (0, last), inaudible) << "skipping, flag " << disableWhenNotInUse;
        EXPECT_EQ (silent.getSample (1, last), inaudible) << "skipping, flag " << disableWhenNotInUse;

        const auto sound = ZTTestSignals::makeSine (2, 4096, 440.0, sampleRate);
        auto restarted = sound;
        processInBlocks (*reverb, restarted, blockSize);
        EXPECT_FALSE (ZTTestSignals::bitIdentical (restarted, sound)) << "flag " << disableWhenNotInUse;
        // Taking the input away from the output leaves the wet signal and a small rest of the dry
        // one.
        auto tail = restarted;
        for (int channel = 0; channel < 2; ++channel)
            tail.addFrom (channel, 0, sound, channel, 0, sound.getNumSamples(), -1.0f);
        // The dry path is only about 0.02 dB off unity, a rest of some 0.24 percent. The limit of
        // one percent lies above it, so the dry path alone could not pass.
        EXPECT_GT (ZTTestSignals::rms (tail, 0, 0, 4096), 0.01 * ZTTestSignals::rms (sound, 0, 0, 4096))
            << "the wet signal is back, flag " << disableWhenNotInUse;
    }
}

TEST (ZTGain, LevelsAreReadAndLimitedToAFactorOfEight)
{
    struct Case
    {
        const char* effect;
        double factor;
    };

    // A level without a unit is read as decibels: 30 dB would be a factor of 31.6 and is held to
    // 8. The decibel values follow 10^(dB / 20), so 12 dB gives 3.981. An effect without a level
    // plays at one half.
    const Case cases[] {
        { R"(<effect type="gain" level="-6dB"/>)", 0.501 },
        { R"(<effect type="gain" level="-100dB"/>)", 0.0 },
        { R"(<effect type="gain" level="30"/>)", 8.0 },
        { R"(<effect type="gain" level="12dB"/>)", 3.981 },
        { R"(<effect type="gain" levelUnit="linear" level="2"/>)", 2.0 },
        { R"(<effect type="gain"/>)", 0.5 },
    };

    for (const auto& c : cases)
    {
        auto gain = makePrepared<ZTGainProcessor> (c.effect);
        const auto input = constant (1024, 0.1f);
        auto buffer = input;
        processInBlocks (*gain, buffer, blockSize);

        EXPECT_NEAR (buffer.getSample (0, 1000) / 0.1, c.factor, 0.001) << c.effect;
        // The very first sample already has the full factor: the level of the setting is in force
        // from the start, without a ramp.
        EXPECT_NEAR (buffer.getSample (1, 0) / 0.1, c.factor, 0.001) << c.effect;
    }
}

TEST (ZTGain, NewLevelIsReachedOverTwentyMillisecondsWithoutAStep)
{
    auto setting = makeSetting (R"(<effect type="gain" levelUnit="linear" level="1"/>)");
    ZTGainProcessor gain (setting);
    // Preparing before the property changes makes the ramp start at 1. In the other order there
    // would be no move from 1 to 0.25 to measure.
    gain.prepareToPlay (sampleRate, blockSize);

    // A ValueTree is a handle to shared data, so setting the property here changes the setting
    // that the processor holds.
    auto element = setting->getTree();
    element.setProperty ("level", 0.25, nullptr);

    // 44100 x 0.02 = 882 samples.
    const auto rampSamples = (int) std::floor (sampleRate * 0.02);
    auto buffer = constant (2048, 1.0f);
    processInBlocks (gain, buffer, blockSize);

    // The way from 1 to 0.25 in equal parts is about 0.00085 per sample; a jump would be far
    // larger.
    const auto largestStep = 0.75f / (float) rampSamples;
    for (int i = 1; i < buffer.getNumSamples(); ++i)
    {
        const auto step = buffer.getSample (0, i - 1) - buffer.getSample (0, i);
        // The level falls, so a step below zero would mean that it rose on the way. The small
        // allowance covers rounding.
        ASSERT_GE (step, -1.0e-6f) << "sample " << i;
        ASSERT_LE (step, largestStep * 1.05f) << "sample " << i;
    }

    // Ten samples before the end the target must not yet be reached, which rules out a ramp that
    // is too short; just after the end it must be exact.
    EXPECT_GT (buffer.getSample (0, rampSamples - 10), 0.25f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, rampSamples + 1), 0.25f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 2047), 0.25f);
}

// No setting at all differs from a setting without a level, which halves the signal: here the
// samples pass bit for bit.
TEST (ZTGain, PlaysAtUnityUntilASettingGivesALevel)
{
    ZTGainProcessor gain (nullptr);
    gain.prepareToPlay (sampleRate, blockSize);

    const auto input = ZTTestSignals::makeSine (2, 1024, 440.0, sampleRate);
    auto buffer = input;
    processInBlocks (gain, buffer, blockSize);

    EXPECT_TRUE (ZTTestSignals::bitIdentical (buffer, input));
}

TEST (ZTGain, ModulatedLevelReturnsToTheBaseLevelWhenTheModulationStops)
{
    auto gain = makePrepared<ZTGainProcessor> (R"(<effect type="gain" levelUnit="linear" level="1"/>)");
    juce::MidiBuffer midi;

    auto snapshot = makeSnapshot (8, 4);
    for (int row = 0; row < 8; ++row)
        snapshot->addEntry (row, effectEntry (3, 52, 0, 1, 0.5)); // add 0.5 in every slice

    // Many modulated blocks: an accumulating fold would climb towards the limit of 8.
    for (int block = 0; block < 20; ++block)
    {
        // Each block gets fresh ones, so the output sample is the gain itself and not a product of
        // earlier blocks.
        auto buffer = constant (blockSize, 1.0f);
        gain->processWithModulation (buffer, midi, snapshot.get(), 3, -1, 0, nullptr, 0);
        if (block == 19)
        {
            // After 20 blocks the gain is still 1 + 0.5, because each fold starts from the
            // setting's level.
            EXPECT_FLOAT_EQ (buffer.getSample (0, blockSize - 1), 1.5f);
        }
    }

    auto buffer = constant (4096, 1.0f);
    // These blocks carry no snapshot. The last of 4096 samples is read, well after the 882 samples
    // of a level ramp.
    processInBlocks (*gain, buffer, blockSize);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 4095), 1.0f);
}

TEST (ZTReverb, RoomSizeAndDampingBeyondTheirRangeSoundAsTheirLimits)
{
    // The combs feed back 0.28 x roomSize + 0.7: past a room size of 1 they would grow without
    // bound (a peak of 8.5 five seconds after one impulse at 1.2). Values from the preset and
    // from modulation are held to 0 .. 1, so each case rings exactly as its limit does.
    constexpr int roomSizeCode = 38, dampingCode = 37, add = 1;
    // The effect beyond its range and the setting it must sound like. When modulatedCode is not
    // -1, the excess comes from entries that add to a setting already at its limit.
    struct Case
    {
        const char* effect;
        const char* limit;
        int modulatedCode; // -1: none
        double added;
    };
    const Case cases[] = {
        { R"(<effect type="reverb" wetLevel="1" roomSize="1.2"/>)", R"(<effect type="reverb" wetLevel="1" roomSize="1"/>)", -1, 0.0 },
        { R"(<effect type="reverb" wetLevel="1" roomSize="2"/>)", R"(<effect type="reverb" wetLevel="1" roomSize="1"/>)", -1, 0.0 },
        { R"(<effect type="reverb" wetLevel="1" roomSize="-0.5"/>)", R"(<effect type="reverb" wetLevel="1" roomSize="0"/>)", -1, 0.0 },
        { R"(<effect type="reverb" wetLevel="1" damping="-3"/>)", R"(<effect type="reverb" wetLevel="1" damping="0"/>)", -1, 0.0 },
        { R"(<effect type="reverb" wetLevel="1" damping="5"/>)", R"(<effect type="reverb" wetLevel="1" damping="1"/>)", -1, 0.0 },
        // Modulated from the limit itself, so both reverbs receive the same values from the start.
        { R"(<effect type="reverb" wetLevel="1" roomSize="1"/>)", R"(<effect type="reverb" wetLevel="1" roomSize="1"/>)",
          roomSizeCode, 1.0 },
        { R"(<effect type="reverb" wetLevel="1" damping="0"/>)", R"(<effect type="reverb" wetLevel="1" damping="0"/>)",
          dampingCode, -4.0 },
    };

    // Six seconds give a growing feedback time to show. At a room size of 1 the combs feed back
    // 0.98, at 1.2 it would be 1.036.
    const auto length = (int) sampleRate * 6;
    for (const auto& c : cases)
    {
        auto reverb = makePrepared<ZTReverbProcessor> (c.effect);
        auto buffer = ZTEffectMeasurements::makeImpulse (2, length, 0, 1.0f);
        if (c.modulatedCode < 0)
            processInBlocks (*reverb, buffer, blockSize);
        else
            processModulatedInBlocks (*reverb, buffer, blockSize, [&c] (ZTModulationData& snapshot, int)
            {
                // One row for each slice of 64 samples. The room size becomes 1 + 1 = 2 and must
                // be held to 1, the damping 0 - 4 = -4 and must be held to 0.
                for (int row = 0; row < blockSize / 64; ++row)
                    snapshot.addEntry (row, effectEntry (3, c.modulatedCode, 0, add, c.added));
            });

        auto limit = makePrepared<ZTReverbProcessor> (c.limit);
        auto expected = ZTEffectMeasurements::makeImpulse (2, length, 0, 1.0f);
        processInBlocks (*limit, expected, blockSize);

        // Needed beside the comparison below: a NaN difference fails the test inside jmax and
        // would leave largestDifference as it was.
        EXPECT_EQ (ZTTestSignals::findSampleFaults (buffer, 2).nonFinite, 0) << c.effect;
        float largestDifference = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                largestDifference = juce::jmax (largestDifference, std::abs (buffer.getSample (channel, i) - expected.getSample (channel, i)));
        EXPECT_LT (largestDifference, 1.0e-5f) << c.effect;
        // Two reverbs that grew alike would show no difference, so the level of the last second is
        // checked as well.
        EXPECT_LT (buffer.getMagnitude (length - (int) sampleRate, (int) sampleRate), 0.5f) << c.effect << ": the last second";
    }
}
