/*
 * Runs constant levels, sines, noise and ramps through the wave folder, wave shaper and bit
 * crusher and compares what comes out with transfer curves, level counts and hold patterns worked
 * out in the tests. Processors are built from an XML effect element and prepared first, then a
 * buffer is processed in place, block by block, and read back. The curve tests use a constant
 * input and look at its last sample, so start-up behaviour stays out of the result. Modulated
 * tests fill a snapshot per block, whose rows stand for slices of 64 samples.
 */
#include "effects/ZTBitCrusherProcessor.h"
#include "effects/ZTWaveFolderProcessor.h"
#include "effects/ZTWaveShaperProcessor.h"

#include "ZTEffectMeasurements.h"
#include "ZTEffectTestSupport.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace ZTEffectTestSupport;
using namespace ZTEffectMeasurements;

namespace
{
/** What the processor makes of a constant input, once it has settled. */
float steadyOutput (ZTModulatableProcessorBase& processor, float input)
{
    // 4096 samples leave room for filters or held values to settle before the reading.
    juce::AudioBuffer<float> buffer (2, 4096);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), input, 4096);
    processInBlocks (processor, buffer, blockSize);
    // Reading the last sample of the second channel also shows that the right side is processed.
    return buffer.getSample (1, 4095);
}

// Numbers are written with six decimals, so { "bitDepth", 3 } becomes bitDepth="3.000000" and
// smaller differences are lost. The text ends in "/>", which the wave shaper test relies on to
// append another attribute.
juce::String attributes (const char* type, std::initializer_list<std::pair<const char*, double>> values)
{
    juce::String xml = juce::String ("<effect type=\"") + type + "\"";
    for (const auto& [name, value] : values)
        xml << " " << name << "=\"" << juce::String (value, 6) << "\"";
    return xml + "/>";
}
} // namespace

TEST (ZTWaveFolder, TransferCurve)
{
    struct Case
    {
        double drive, threshold;
        float input, output;
    };

    // Past the threshold the driven signal is mirrored once and then divided by the drive. Drive
    // 4, threshold 0.5 and input 0.3 give 1.2, mirrored to 1.0 - 1.2 = -0.2, then -0.05. The
    // mirror is not repeated: input 1.0 at threshold 0.25 gives 0.5 - 1.0 = -0.5, although that
    // lies beyond -0.25.
    const Case cases[] {
        { 1, 0.25, 0.4f, 0.1f },    { 1, 0.25, -0.4f, -0.1f }, { 1, 0.25, 0.2f, 0.2f },
        { 1, 0.25, 1.0f, -0.5f },   { 2, 0.5, 0.4f, 0.1f },    { 2, 0.5, 0.2f, 0.2f },
        { 4, 0.5, 0.3f, -0.05f },   { 4, 0.5, -0.3f, 0.05f },  { 1, 0.0, 0.3f, -0.3f },
        { 1, 1.0, 0.9f, 0.9f },     { 0.5, 0.25, 0.4f, 0.1f }, // a drive below 1 is used as 1
        { 200, 0.25, 0.004f, 0.001f }, // a drive above 100 is used as 100
    };

    for (const auto& c : cases)
    {
        auto folder = makePrepared<ZTWaveFolderProcessor> (attributes ("wave_folder", { { "drive", c.drive }, { "threshold", c.threshold } }));
        EXPECT_NEAR (steadyOutput (*folder, c.input), c.output, 1.0e-6) << c.drive << ", " << c.threshold << ": " << c.input;
    }
}

TEST (ZTWaveFolder, ModulatedDriveAndThresholdApplyToTheirSliceOnly)
{
    constexpr int driveCode = 22, thresholdCode = 41;
    auto folder = makePrepared<ZTWaveFolderProcessor> (R"(<effect type="wave_folder" drive="1" threshold="0.25"/>)");
    // The checks below read 8 slices of 64 samples, so one block has to hold at least 512.
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.4f, blockSize);

    // Row 0 gets no entry, so the first slice plays the element's own settings: 0.4 folds at 0.25
    // to 0.1.
    processModulatedInBlocks (*folder, buffer, blockSize, [] (ZTModulationData& snapshot, int)
    {
        snapshot.addEntry (1, effectEntry (3, thresholdCode, 0, 0, 0.5));               // 0.4 stays
        snapshot.addEntry (2, effectEntry (3, driveCode, 0, 0, 2.0));                   // 0.8 folds to 0.2, scaled to 0.1
        snapshot.addEntry (2, effectEntry (3, thresholdCode, 0, 0, 0.5));
        snapshot.addEntry (3, effectEntry (3, thresholdCode, 0, 0, std::nan ("")));     // held at 0: -0.4
    });

    // Past the rows in use the last row's values hold.
    const float expected[] { 0.1f, 0.4f, 0.1f, -0.4f, -0.4f, -0.4f, -0.4f, -0.4f };
    // Slices are compared up to their edges, so a value that glides across a boundary fails.
    // ASSERT stops at the first wrong sample instead of reporting hundreds.
    for (int slice = 0; slice < 8; ++slice)
        for (int i = slice * 64; i < slice * 64 + 64; ++i)
            ASSERT_NEAR (buffer.getSample (0, i), expected[slice], 1.0e-6) << "slice " << slice;
}

TEST (ZTWaveShaper, TransferCurveFollowsTanh)
{
    struct Case
    {
        double drive, boost, outputLevel;
        float input;
    };

    const Case cases[] {
        { 1, 0, 1, 0.5f },  { 1, 0, 1, -0.7f }, { 4, 0, 1, 0.5f },    { 2, 1, 1, 0.3f },
        { 10, 0, 0.5, 0.9f }, { 6, 0, 1, 1.0f },  { 1000, 0, 1, 0.5f }, { 1000, 1, 10, -0.5f },
        { 3, 0.5, 2, 0.25f }, { 0, 0, 1, 0.5f },
    };

    for (const auto& c : cases)
    {
        // The helper writes numbers only, so the boolean is spliced in before the closing "/>".
        // With highQuality off, the bare curve is measured without oversampling.
        auto shaper = makePrepared<ZTWaveShaperProcessor> (
            attributes ("wave_shaper", { { "drive", c.drive }, { "driveBoost", c.boost }, { "outputLevel", c.outputLevel } })
                .replace ("/>", " highQuality=\"false\"/>"));
        // The boost adds gain that grows with the drive: drive 2, boost 1 and input 0.3 give 0.6 *
        // (1 + 0.5) = 0.9 before tanh. A drive of 0 gives silence.
        const auto driven = c.drive * c.input * (1.0 + c.boost * 0.25 * c.drive);
        // The tolerance scales with the output level because that level multiplies the error of
        // the curve as well.
        EXPECT_NEAR (steadyOutput (*shaper, c.input), c.outputLevel * std::tanh (driven), 2.0e-4 * c.outputLevel)
            << c.drive << ", " << c.boost << ", " << c.outputLevel << ": " << c.input;
    }
}

TEST (ZTWaveShaper, TableOutsideTheRationalRange)
{
    auto shaper = makePrepared<ZTWaveShaperProcessor> (R"(<effect type="wave_shaper"/>)");

    // These inputs lie beyond 5 in both directions but inside the table's span of about 20.
    for (float v : { 5.01f, 6.0f, 9.5f, 19.9f, -5.5f, -12.0f })
        EXPECT_NEAR (shaper->shape (v), std::tanh (v), 1.0e-6) << v;

    // Inputs past the table take its end points. With 1024 points spaced 0.0390625 apart from -20,
    // the last one sits at 19.9609375, one step short of 20, so the two ends are not symmetric.
    EXPECT_EQ (shaper->shape (100.0f), std::tanh (-20.0f + 1023 * 0.0390625f));
    EXPECT_EQ (shaper->shape (-100.0f), std::tanh (-20.0f));
    // For NaN and infinity no particular value is required, just a finite one that cannot spread
    // through later processing.
    EXPECT_TRUE (std::isfinite (shaper->shape (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE (std::isfinite (shaper->shape (std::numeric_limits<float>::infinity())));
}

TEST (ZTWaveShaper, OversamplingKeepsFoldedHarmonicsOut)
{
    // A driven 5 kHz tone: its seventh harmonic, 35 kHz, folds back to 9.1 kHz without
    // oversampling; the oversampled shaper filters it away before it can.
    double folded[2] {};
    for (bool highQuality : { false, true })
    {
        auto shaper = makePrepared<ZTWaveShaperProcessor> (juce::String (R"(<effect type="wave_shaper" drive="20" outputLevel="1" highQuality=")")
                                                           + (highQuality ? "true" : "false") + "\"/>");
        const auto output = renderSine (*shaper, 5000.0, 16384);
        // The bool serves as index: 0 without oversampling, 1 with it. Measuring starts halfway
        // through the 16384 samples, after the filters have settled.
        folded[highQuality] = ZTTestSignals::toneAmplitude (output, 0, 8192, 8192, 9100.0, sampleRate);
    }

    // The folded tone has to be clearly there without oversampling, or the ratio below would prove
    // nothing.
    EXPECT_GT (folded[0], 0.05);
    EXPECT_LT (folded[1], folded[0] / 30.0);
}

TEST (ZTWaveShaper, NeutralSettingsPassSmallSignals)
{
    auto shaper = makePrepared<ZTWaveShaperProcessor> (R"(<effect type="wave_shaper" drive="1" outputLevel="1"/>)");
    const auto input = ZTTestSignals::makeSine (2, 8192, 440.0, sampleRate, 0.01f);
    auto output = input;
    processInBlocks (*shaper, output, blockSize);
    // At amplitude 0.01 tanh is almost a straight line, losing about 0.0003 dB, so the 0.05 dB
    // allowed is ample.
    EXPECT_NEAR (ZTTestSignals::gainDecibels (output, input, 0, 4096, 4096), 0.0, 0.05);

    // With this flag on, the same neutral settings must leave the samples untouched to the bit,
    // not merely close.
    shaper->setDisableEffectsWhenNotInUse (true);
    auto untouched = input;
    processInBlocks (*shaper, untouched, blockSize);
    EXPECT_TRUE (ZTTestSignals::bitIdentical (untouched, input));
}

TEST (ZTBitCrusher, TransferCurveAtEachBitDepth)
{
    struct Case
    {
        double bits;
        float input, output;
    };

    // The step is 2 / 2^bits and halves round away from zero. At 8 bits the step is 0.0078125, so
    // 0.3 is 38.4 steps, rounded to 38 and giving 0.296875. At 1 bit the step is 1, so 0.5 becomes
    // 1.
    const Case cases[] {
        { 1, 0.3f, 0.0f },   { 1, 0.6f, 1.0f },    { 1, -0.6f, -1.0f },  { 1, 0.5f, 1.0f }, { 1, -0.5f, -1.0f },
        { 2, 0.3f, 0.5f },   { 3, 0.3f, 0.25f },   { 8, 0.3f, 0.296875f }, { 0, 0.3f, 0.0f }, // 0 bits is used as 1
        { 30, 0.3f, 0.3f },  { 24, 0.123456f, 0.123456f },
    };

    for (const auto& c : cases)
    {
        auto crusher = makePrepared<ZTBitCrusherProcessor> (attributes ("bit_crusher", { { "bitDepth", c.bits } }));
        EXPECT_NEAR (steadyOutput (*crusher, c.input), c.output, 1.0e-7) << c.bits << ": " << c.input;
    }
}

TEST (ZTBitCrusher, BitDepthSetsTheNumberOfLevels)
{
    for (int bits : { 1, 2, 3, 4, 6, 8 })
    {
        auto crusher = makePrepared<ZTBitCrusherProcessor> (attributes ("bit_crusher", { { "bitDepth", bits } }));
        // A slow full-scale tone visits each level: it moves at most about 0.0071 per sample, less
        // than the 8-bit step of 0.0078.
        auto buffer = ZTTestSignals::makeSine (2, 44100, 50.0, sampleRate, 1.0f);
        processInBlocks (*crusher, buffer, blockSize);

        std::set<float> levels (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
        // Both ends and zero are levels, hence the extra one: 3 bits have a step of 0.25, which
        // makes 9 values from -1 to 1.
        EXPECT_EQ ((int) levels.size(), (1 << bits) + 1) << bits;
    }
}

TEST (ZTBitCrusher, RateReductionHoldsEachValue)
{
    struct Case
    {
        double reduction;
        double takesPerSample;
    };

    // The last two cases show the limits: 50 is used as 32 and 0.2 as 1.
    for (const auto& c : { Case { 1, 1.0 }, Case { 1.5, 1 / 1.5 }, Case { 2, 0.5 }, Case { 4, 0.25 },
                           Case { 7.3, 1 / 7.3 }, Case { 32, 1 / 32.0 }, Case { 50, 1 / 32.0 }, Case { 0.2, 1.0 } })
    {
        auto crusher = makePrepared<ZTBitCrusherProcessor> (attributes ("bit_crusher", { { "sampleRateReduction", c.reduction } }));
        // Neighbouring noise samples practically always differ, so a change in the output marks a
        // newly taken value.
        auto buffer = makeNoise (2, 32768, 0.9f, 11);
        processInBlocks (*crusher, buffer, blockSize);

        int changes = 0;
        for (int i = 1; i < buffer.getNumSamples(); ++i)
            changes += buffer.getSample (0, i) != buffer.getSample (0, i - 1) ? 1 : 0;
        EXPECT_NEAR (changes / (double) buffer.getNumSamples(), c.takesPerSample, 0.001) << c.reduction;
    }

    // Holding starts from silence, and a fraction carries over: 1.5 takes samples 2, 3, 5, 6, ...
    for (auto [reduction, firstTaken] : { std::pair { 4.0, std::vector<int> { 3, 7, 11 } },
                                          std::pair { 1.5, std::vector<int> { 1, 2, 4, 5, 7, 8, 10, 11 } } })
    {
        // With 1.5 the count reaches 1 at index 0 and 2 at index 1, which takes the sample and
        // leaves 0.5. That makes 1.5 at index 2, another take with nothing left over.
        auto crusher = makePrepared<ZTBitCrusherProcessor> (attributes ("bit_crusher", { { "sampleRateReduction", reduction } }));
        // The ramp's values are distinct multiples of 1/64, exact in float, so an output equal to
        // its own input was taken, not held.
        juce::AudioBuffer<float> ramp (1, 12);
        for (int i = 0; i < 12; ++i)
            ramp.setSample (0, i, 0.015625f * (float) (i + 1));
        processInBlocks (*crusher, ramp, blockSize);

        std::vector<int> taken;
        for (int i = 0; i < 12; ++i)
            if (ramp.getSample (0, i) == 0.015625f * (float) (i + 1))
                taken.push_back (i);
        EXPECT_EQ (taken, firstTaken) << reduction;
        EXPECT_EQ (ramp.getSample (0, 0), 0.0f) << reduction;
    }
}

TEST (ZTBitCrusher, MixBlendsCrushedAndDry)
{
    for (double mix : { 0.0, 0.25, 0.5, 1.0 })
    {
        auto crusher = makePrepared<ZTBitCrusherProcessor> (attributes ("bit_crusher", { { "bitDepth", 1 }, { "mix", mix } }));
        // At 1 bit 0.3 crushes to 0, so just the dry share remains: a mix of 0.25 leaves 0.225.
        EXPECT_NEAR (steadyOutput (*crusher, 0.3f), 0.3 * (1.0 - mix), 1.0e-7) << mix;
        // Here 0.7 crushes to 1, so a mix of 0.25 gives 0.25 + 0.525 = 0.775.
        EXPECT_NEAR (steadyOutput (*crusher, 0.7f), 1.0 * mix + 0.7 * (1.0 - mix), 1.0e-6) << mix;
    }
}

TEST (ZTBitCrusher, ModulationStartsFromTheSettingInEverySlice)
{
    constexpr int bitDepthCode = 45, add = 1;
    auto crusher = makePrepared<ZTBitCrusherProcessor> (R"(<effect type="bit_crusher" bitDepth="1"/>)");
    juce::AudioBuffer<float> buffer (1, 4 * blockSize);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.3f, buffer.getNumSamples());

    // One bit more in every slice of the first blocks: 2 bits (0.5) each time, never piling up.
    processModulatedInBlocks (*crusher, buffer, blockSize, [] (ZTModulationData& snapshot, int block)
    {
        // Later blocks get an empty snapshot, which has to bring back the 1 bit of the setting.
        if (block < 2)
            for (int row = 0; row < 8; ++row)
                snapshot.addEntry (row, effectEntry (3, bitDepthCode, 0, add, 1.0));
    });

    // Had the additions piled up, 3 bits would already give 0.25 instead of 0.5.
    EXPECT_EQ (buffer.getSample (0, 2 * blockSize - 1), 0.5f);
    EXPECT_EQ (buffer.getSample (0, 3 * blockSize), 0.0f);
}
