/*
 * Measures the pitch shifter from outside: each test builds a setting with shiftBy, prepares a
 * fresh processor, sends a sine through it and examines the result. The spectrum's peak gives the
 * frequency, the largest step between samples reveals clicks, and the amplitudes at the dry and
 * the shifted frequency give the mix. Most measurements start late in the output, because the
 * delay line must fill before the shifted tone is steady. Bypass and range limits are checked by
 * bit-identical comparison instead.
 */
#include "effects/ZTStkPitchShiftProcessor.h"

#include "ZTEffectMeasurements.h"
#include "ZTEffectTestSupport.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ZTEffectTestSupport;
using namespace ZTEffectMeasurements;

namespace
{
constexpr double tone = 440.0;
constexpr float amplitude = 0.5f;

// The default mix of 1 leaves the dry tone out, so that measurements see the shifted signal alone.
juce::String shiftBy (double semitones, double mix = 1.0)
{
    return R"(<effect type="pitch_shift" pitchShift=")" + juce::String (semitones) + R"(" mix=")" + juce::String (mix) + "\"/>";
}

// Distance between two frequencies in hundredths of a semitone, positive when the measured one is
// higher: 441 Hz against 440 Hz gives about 3.9. Both must be above zero.
double cents (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}
} // namespace

TEST (ZTPitchShift, SineComesOutAtTheShiftedFrequency)
{
    struct Case
    {
        double input, toleranceCents;
    };

    // When a tap jumps back by the 5000-sample line, the tone's phase jumps by 5000 samples'
    // worth of its period. At 441 Hz that is a whole 50 periods, so the peak lies exactly at the
    // shifted frequency; at 440 Hz each jump slips the phase by 0.11 of a period, which moves the
    // peak of the slowest-wrapping shift (-24: a jump every 0.15 s) by about 12 cents.
    for (const auto& c : { Case { 441.0, 5.0 }, Case { 440.0, 15.0 } })
        for (double semitones : { -24.0, -12.0, -5.0, 0.0, 7.0, 12.0, 24.0 })
        {
            auto shifter = makePrepared<ZTStkPitchShiftProcessor> (shiftBy (semitones));
            // Of the 1.5 seconds rendered, the first half second is left out and the peak is
            // sought in the full second after it.
            const auto output = renderSine (*shifter, c.input, (int) (1.5 * sampleRate));
            // Twelve semitones double the frequency, so -24 turns 441 Hz into 110.25 Hz.
            const auto expected = c.input * std::pow (2.0, semitones / 12.0);

            for (int channel = 0; channel < 2; ++channel)
            {
                const auto measured = fftPeakFrequency (output, channel, (int) (0.5 * sampleRate), (int) sampleRate, sampleRate);
                EXPECT_NEAR (cents (measured, expected), 0.0, c.toleranceCents)
                    << c.input << " Hz, " << semitones << " semitones, channel " << channel;
            }
        }
}

TEST (ZTPitchShift, TapsCrossfadeWithoutClicks)
{
    for (double semitones : { -24.0, -12.0, -5.0, 7.0, 12.0, 24.0 })
    {
        auto shifter = makePrepared<ZTStkPitchShiftProcessor> (shiftBy (semitones));
        const auto output = renderSine (*shifter, tone, (int) sampleRate);

        // Each tap jumps dozens of times in this second; the output never steps further than a
        // sine of the shifted frequency and its fading weights allow.
        const auto ratio = std::pow (2.0, semitones / 12.0);
        // A sine of amplitude 0.5 moves at most 0.5 x 2 pi x f / sampleRate per sample; for +12
        // semitones, at 880 Hz, that is about 0.063.
        const auto sineStep = 0.5 * juce::MathConstants<double>::twoPi * tone * ratio / sampleRate;
        // The share of the moving weights grows with the distance of the ratio from 1. For +12
        // semitones it is about 0.0004, small beside the sine's own step.
        const auto fadeStep = 2.0 * 0.5 * std::abs (1.0 - ratio) / 2512.0;
        // Starting at sample 6000 keeps the filling of the 5000-sample line out of the
        // measurement.
        EXPECT_LT (largestStep (output, 0, 6000, (int) sampleRate - 6000), 1.05 * sineStep + fadeStep) << semitones;
        // The weights of the crossfade must not add up to more than the input's peak of 0.5; one
        // percent is left as room.
        EXPECT_LT (ZTTestSignals::findSampleFaults (output, 2).peak, 0.5f * 1.01f) << semitones;
    }
}

TEST (ZTPitchShift, MixBlendsShiftedAndDry)
{
    double shiftedAtFullMix = 0.0;

    // The mix of 1 has to come first: its shifted amplitude is the yardstick for the passes that
    // follow.
    for (double mix : { 1.0, 0.75, 0.5, 0.25, 0.0 })
    {
        auto shifter = makePrepared<ZTStkPitchShiftProcessor> (shiftBy (12.0, mix));
        const auto output = renderSine (*shifter, tone, (int) sampleRate);
        // An octave up puts the shifted tone at 880 Hz, clear of the dry 440 Hz, so each can be
        // measured by itself in the second half of the output.
        const auto dry = ZTTestSignals::toneAmplitude (output, 0, 22050, 22050, tone, sampleRate);
        const auto shifted = ZTTestSignals::toneAmplitude (output, 0, 22050, 22050, 2 * tone, sampleRate);

        if (mix == 1.0)
            shiftedAtFullMix = shifted;

        // The dry part falls in a straight line: at a mix of 0.25 it is 0.5 x 0.75 = 0.375.
        EXPECT_NEAR (dry, amplitude * (1.0 - mix), 0.02) << mix;
        EXPECT_NEAR (shifted, shiftedAtFullMix * mix, 0.03 * shiftedAtFullMix) << mix;
    }
}

// At a mix of 0 the samples must come through exactly, whether or not unused effects are to be
// disabled.
TEST (ZTPitchShift, SilentMixPassesTheBufferUnchanged)
{
    for (bool disableWhenNotInUse : { false, true })
    {
        auto shifter = makePrepared<ZTStkPitchShiftProcessor> (shiftBy (7.0, 0.0));
        shifter->setDisableEffectsWhenNotInUse (disableWhenNotInUse);
        const auto input = ZTTestSignals::makeSine (2, 4096, tone, sampleRate);
        auto buffer = input;
        processInBlocks (*shifter, buffer, blockSize);
        EXPECT_TRUE (ZTTestSignals::bitIdentical (buffer, input)) << disableWhenNotInUse;
    }
}

// Both shifters start from the same fresh state, so equal limits must give equal bits. The 8192
// samples outlast the 5000-sample line, so shifted sound is part of the comparison.
TEST (ZTPitchShift, ShiftBeyondTwoOctavesIsUsedAsTwoOctaves)
{
    for (auto [beyond, limit] : { std::pair { 30.0, 24.0 }, std::pair { -30.0, -24.0 } })
        EXPECT_TRUE (ZTTestSignals::bitIdentical (renderSine (*makePrepared<ZTStkPitchShiftProcessor> (shiftBy (beyond)), tone, 8192),
                                                  renderSine (*makePrepared<ZTStkPitchShiftProcessor> (shiftBy (limit)), tone, 8192)))
            << beyond;
}

TEST (ZTPitchShift, ModulatedShiftHoldsWhileItsEntriesLast)
{
    constexpr int pitchShiftCode = 44, set = 0;
    auto shifter = makePrepared<ZTStkPitchShiftProcessor> (shiftBy (0.0));
    const auto total = (int) (3 * sampleRate);
    // The division rounds down, so the modulation ends at a block boundary at or just before
    // sample 66150.
    const auto modulatedBlocks = (int) (1.5 * sampleRate) / blockSize;
    auto buffer = ZTTestSignals::makeSine (2, total, tone, sampleRate);
    processModulatedInBlocks (*shifter, buffer, blockSize, [&] (ZTModulationData& snapshot, int block)
    {
        // Later blocks add no entry, which must bring back the setting's shift of 0.
        if (block < modulatedBlocks)
            for (int row = 0; row < 8; ++row)
                snapshot.addEntry (row, effectEntry (3, pitchShiftCode, 0, set, 7.0));
    });

    // Seven semitones above 440 Hz is about 659.3 Hz.
    const auto fifth = tone * std::pow (2.0, 7.0 / 12.0);
    // The window from 11025 to 55125 lies wholly within the modulated blocks.
    EXPECT_NEAR (cents (fftPeakFrequency (buffer, 0, 11025, 44100, sampleRate), fifth), 0.0, 5.0);
    // The last second begins at sample 88200, half a second after the modulation has ended.
    EXPECT_NEAR (cents (fftPeakFrequency (buffer, 0, total - 44100, 44100, sampleRate), tone), 0.0, 5.0);
}
