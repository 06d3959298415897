/*
 * Checks the filter and EQ effects through the processors the factory creates from inline XML.
 * Some tests compare two renderings bit for bit, which shows that two settings or two histories
 * are equivalent; others measure the steady gain of sines against bounds in decibels. The
 * modulation tests send the same snapshot with every block and measure only after the filter has
 * settled. Processors keep filter state between blocks, so tests that need an untouched start make
 * a new one.
 */
#include "effects/ZTEQProcessor.h"
#include "effects/ZTEffectFactory.h"

#include "ZTEffectTestSupport.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ZTEffectTestSupport;

namespace
{
// A call without template arguments lands here and not on the support header's template, whose
// Processor could not be deduced. The effect's type attribute thus picks the class through the
// factory.
std::unique_ptr<ZTModulatableProcessorBase> makePrepared (const juce::String& effectXml,
                                                          double rate = sampleRate)
{
    auto processor = ZTEffectFactory::createProcessor (makeSetting (effectXml), nullptr);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

// Low, middle and high partials, so that every clamp shows in the rendering.
juce::AudioBuffer<float> renderMix (ZTModulatableProcessorBase& processor)
{
    juce::AudioBuffer<float> buffer (2, 8192);
    juce::AudioBuffer<float> partial (2, 8192);
    buffer.clear();

    for (auto frequency : { 45.0, 1000.0, 15000.0, 21900.0 })
    {
        // Four partials of 0.2 add up to at most 0.8, so the mix stays within full scale. The
        // lowest and highest lie near the 60 Hz and 22040 Hz limits, where a different cutoff
        // changes their level.
        ZTTestSignals::fillSine (partial, 0, 8192, frequency, sampleRate, 0.2f, 0);
        for (int channel = 0; channel < 2; ++channel)
            buffer.addFrom (channel, 0, partial, channel, 0, 8192);
    }

    processInBlocks (processor, buffer, blockSize);
    return buffer;
}

// Each side gets its own new processor and the same input, so any differing bit comes from the
// settings alone.
bool renderSame (const juce::String& a, const juce::String& b)
{
    return ZTTestSignals::bitIdentical (renderMix (*makePrepared (a)), renderMix (*makePrepared (b)));
}
} // namespace

TEST (ZTFilterAndEQ, OutOfRangeValuesPlayAsTheirClampedValues)
{
    struct Case
    {
        const char* given;
        const char* playsAs;
    };

    // Each row pairs a value with the one it must be equal to in sound. Most values lie outside
    // their range, such as a frequency of 30 that plays as 60 or a q of 40 that plays as 18. Two
    // rows are of another kind: lowpass_4pl must play as lowpass, and a lowpass_1pl without a
    // frequency as one at 60 Hz.
    const Case cases[] {
        { R"(<effect type="lowpass" frequency="30"/>)", R"(<effect type="lowpass" frequency="60"/>)" },
        { R"(<effect type="lowpass" frequency="30000"/>)", R"(<effect type="lowpass" frequency="22040"/>)" },
        { R"(<effect type="highpass" frequency="-5"/>)", R"(<effect type="highpass" frequency="60"/>)" },
        { R"(<effect type="lowpass" frequency="1000" resonance="0"/>)",
          R"(<effect type="lowpass" frequency="1000" resonance="0.01"/>)" },
        { R"(<effect type="lowpass" frequency="1000" resonance="12"/>)",
          R"(<effect type="lowpass" frequency="1000" resonance="5"/>)" },
        { R"(<effect type="lowpass_4pl" frequency="1000"/>)", R"(<effect type="lowpass" frequency="1000"/>)" },
        { R"(<effect type="lowpass_1pl"/>)", R"(<effect type="lowpass_1pl" frequency="60"/>)" },
        { R"(<effect type="lowpass_1pl" frequency="40000"/>)", R"(<effect type="lowpass_1pl" frequency="22040"/>)" },
        { R"(<effect type="peak" frequency="1000" q="40" gain="3"/>)", R"(<effect type="peak" frequency="1000" q="18" gain="3"/>)" },
        { R"(<effect type="peak" frequency="1000" q="0" gain="3"/>)", R"(<effect type="peak" frequency="1000" q="0.01" gain="3"/>)" },
        { R"(<effect type="peak" frequency="1000" gain="25"/>)", R"(<effect type="peak" frequency="1000" gain="10"/>)" },
        { R"(<effect type="notch" frequency="10"/>)", R"(<effect type="notch" frequency="60"/>)" },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (renderSame (c.given, c.playsAs)) << c.given;

    // The comparison itself can tell settings apart.
    EXPECT_FALSE (renderSame (R"(<effect type="lowpass" frequency="30"/>)",
                              R"(<effect type="lowpass" frequency="100"/>)"));
    // A resonance of 12 is held at 5, so 4 is the nearby value that must still sound different.
    EXPECT_FALSE (renderSame (R"(<effect type="lowpass" frequency="1000" resonance="12"/>)",
                              R"(<effect type="lowpass" frequency="1000" resonance="4"/>)"));
}

TEST (ZTFilterAndEQ, ResponsesMeasuredWithSines)
{
    struct Case
    {
        const char* effect;
        double frequency;
        double lowestDb, highestDb;
    };

    // Bounds are in decibels. A cutoff is expected at half power, about -3 dB, and the low-pass
    // set to 30 Hz is measured at 60 Hz because that is where its clamped cutoff lies. The peak's
    // gain is a linear factor: 4 is 20 * log10(4), about 12.04 dB, 1 is 0 dB, and 0 must take away
    // at least 60 dB. The -300 dB floors merely leave room for near silence.
    const Case cases[] {
        { R"(<effect type="lowpass" frequency="1000"/>)", 100.0, -0.2, 0.2 },
        { R"(<effect type="lowpass" frequency="1000"/>)", 1000.0, -3.3, -2.7 },
        { R"(<effect type="lowpass" frequency="1000"/>)", 8000.0, -100.0, -30.0 },
        { R"(<effect type="lowpass" frequency="30"/>)", 60.0, -3.3, -2.7 },
        { R"(<effect type="highpass" frequency="1000"/>)", 100.0, -100.0, -35.0 },
        { R"(<effect type="highpass" frequency="1000"/>)", 8000.0, -0.2, 0.2 },
        { R"(<effect type="bandpass" frequency="1000" resonance="2"/>)", 150.0, -100.0, -12.0 },
        { R"(<effect type="bandpass" frequency="1000" resonance="2"/>)", 7000.0, -100.0, -12.0 },
        { R"(<effect type="lowpass_1pl" frequency="1000"/>)", 100.0, -0.3, 0.0 },
        { R"(<effect type="lowpass_1pl" frequency="1000"/>)", 10000.0, -100.0, -15.0 },
        { R"(<effect type="notch" frequency="1000"/>)", 1000.0, -300.0, -40.0 },
        { R"(<effect type="notch" frequency="1000"/>)", 100.0, -0.5, 0.1 },
        { R"(<effect type="peak" frequency="1000" gain="4"/>)", 1000.0, 11.7, 12.3 },
        { R"(<effect type="peak" frequency="1000" gain="4"/>)", 20.0, -0.5, 0.5 },
        { R"(<effect type="peak" frequency="1000" gain="1"/>)", 1000.0, -0.01, 0.01 },
        { R"(<effect type="peak" frequency="1000" gain="0"/>)", 1000.0, -300.0, -60.0 },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own processor, so no ringing from the previous sine enters the
        // measurement.
        const auto gain = steadyGainDecibels (*makePrepared (c.effect), c.frequency);
        EXPECT_GE (gain, c.lowestDb) << c.effect << " at " << c.frequency << " Hz";
        EXPECT_LE (gain, c.highestDb) << c.effect << " at " << c.frequency << " Hz";
    }

    // The band of a bandpass passes.
    auto bandpass = makePrepared (R"(<effect type="bandpass" frequency="1000" resonance="2"/>)");
    EXPECT_GT (steadyGainDecibels (*bandpass, 1000.0), -1.0);
}

TEST (ZTFilterAndEQ, ModulationFoldsOntoTheSettingInEverySliceAndBlock)
{
    constexpr int filterFrequency = 25, instrumentLevel = 3, add = 1;

    // "add" in every slice of many blocks: folded onto the running value instead of the
    // setting, the cutoff would drift far above 1000 Hz plus 500 Hz and let 6 kHz through.
    for (auto* effect : { R"(<effect type="lowpass" frequency="1000"/>)", R"(<effect type="lowpass_1pl" frequency="1000"/>)" })
    {
        auto filter = makePrepared (effect);
        // A block of 512 samples has 8 slices of 64, and each of the 8 rows gets its own entry
        // adding 500 to the filter frequency of effect 0.
        auto snapshot = makeSnapshot (8, 2);
        for (int row = 0; row < 8; ++row)
            snapshot->addEntry (row, effectEntry (instrumentLevel, filterFrequency, 0, add, 500.0));

        // Returns the gain in decibels of a sine rendered under the snapshot. The filter is
        // captured by reference and keeps its state from block to block, as it would in continuous
        // playing.
        auto modulatedBlock = [&] (double frequency) {
            juce::AudioBuffer<float> input (2, blockSize), output (2, blockSize);
            juce::MidiBuffer midi;
            double inputPower = 0.0, outputPower = 0.0;
            for (int block = 0; block < 40; ++block)
            {
                // The start position advances with the block number, so the sine runs on without a
                // phase jump at block borders. The cast widens the number before the
                // multiplication.
                ZTTestSignals::fillSine (input, 0, blockSize, frequency, sampleRate, 0.5f, (juce::int64) block * blockSize);
                output.makeCopyOf (input);
                filter->processWithModulation (output, midi, snapshot.get(), instrumentLevel, -1, 0, nullptr, 0);
                // The first 20 blocks, 10240 samples or about 0.23 s, are left out so that the
                // onset does not count.
                if (block >= 20)
                {
                    // Squared RMS values are powers, and blocks of equal length can simply be
                    // summed; hence the factor 10, not 20, in the logarithm.
                    inputPower += std::pow (ZTTestSignals::rms (input, 0, 0, blockSize), 2.0);
                    outputPower += std::pow (ZTTestSignals::rms (output, 0, 0, blockSize), 2.0);
                }
            }
            return 10.0 * std::log10 (outputPower / inputPower);
        };

        // 1000 occurs only as the frequency in these strings, so the replacement yields an
        // unmodulated filter at the expected sum of 1000 and 500 Hz.
        auto reference = makePrepared (juce::String (effect).replace ("1000", "1500"));
        const auto expected = steadyGainDecibels (*reference, 6000.0);
        EXPECT_NEAR (modulatedBlock (6000.0), expected, 0.5) << effect;
        // Makes sure the reference really attenuates 6 kHz. If it let the tone through, a cutoff
        // that had drifted upwards would match it as well.
        EXPECT_LT (expected, -10.0) << effect;
    }
}

// The type is changed in the setting's tree between two measurements on the same processor,
// without preparing it again. The modulator stays active throughout, so the new type has to be
// taken up on the modulated path.
TEST (ZTFilterAndEQ, ATypeChangedWhileAModulatorAddressesTheFilterIsHeard)
{
    constexpr int filterFrequency = 25, instrumentLevel = 3, add = 1;
    auto setting = makeSetting (R"(<effect type="lowpass" frequency="1000"/>)");
    // Created directly and not through makePrepared, because the test needs to hold on to the
    // setting and edit it later.
    auto filter = ZTEffectFactory::createProcessor (setting, nullptr);
    filter->prepareToPlay (sampleRate, blockSize);
    auto snapshot = makeSnapshot (8, 2);
    for (int row = 0; row < 8; ++row)
        snapshot->addEntry (row, effectEntry (instrumentLevel, filterFrequency, 0, add, 500.0));

    // A 100 Hz sine, well below the modulated 1500 Hz cutoff: a low-pass keeps it, a high-pass
    // takes it away.
    auto gainDecibels = [&] {
        juce::AudioBuffer<float> input (2, blockSize), output (2, blockSize);
        juce::MidiBuffer midi;
        double inputPower = 0.0, outputPower = 0.0;
        for (int block = 0; block < 40; ++block)
        {
            ZTTestSignals::fillSine (input, 0, blockSize, 100.0, sampleRate, 0.5f, (juce::int64) block * blockSize);
            output.makeCopyOf (input);
            filter->processWithModulation (output, midi, snapshot.get(), instrumentLevel, -1, 0, nullptr, 0);
            // Skipping 20 blocks matters doubly in the second measurement: the sine starts again
            // from position 0 and the filter still holds state from the earlier type, and both
            // disturbances must fade first.
            if (block >= 20)
            {
                inputPower += std::pow (ZTTestSignals::rms (input, 0, 0, blockSize), 2.0);
                outputPower += std::pow (ZTTestSignals::rms (output, 0, 0, blockSize), 2.0);
            }
        }
        return 10.0 * std::log10 (outputPower / inputPower);
    };

    EXPECT_NEAR (gainDecibels(), 0.0, 0.5);
    // A ValueTree copy refers to the same underlying node, so setting the property on this
    // temporary changes the tree that the setting holds. The null pointer means that no undo
    // manager records it.
    juce::ValueTree (setting->getTree()).setProperty ("type", "highpass", nullptr);
    EXPECT_LT (gainDecibels(), -20.0);
}

TEST (ZTFilterAndEQ, PeakWithGainZeroStaysFinite)
{
    auto eq = makePrepared (R"(<effect type="peak" frequency="1000" gain="0"/>)");
    // A NaN or infinity in a recursive filter feeds back into later samples, so a long rendering
    // shows it even if it arises late. The loop stops at the first bad sample.
    const auto output = renderSine (*eq, 300.0, 8192);

    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (output.getSample (0, i))) << "sample " << i;
}

// Shows that a mono block advances the left filter's state and leaves the right one's alone, by
// comparing the following stereo block with that of an EQ that never ran.
TEST (ZTFilterAndEQ, MonoBufferRunsOnlyTheLeftFilter)
{
    const auto first = ZTTestSignals::makeSine (1, 2048, 900.0, sampleRate);
    const auto second = ZTTestSignals::makeSine (2, 2048, 1300.0, sampleRate);
    const char* effect = R"(<effect type="peak" frequency="1000" gain="6" q="4"/>)";

    // One EQ hears a mono block before a stereo one; a fresh EQ hears only the stereo block.
    auto heardMono = makePrepared (effect);
    // Rendering overwrites its buffer, so copies are processed and the two sines stay available
    // for both EQs.
    auto monoBlock = first;
    processInBlocks (*heardMono, monoBlock, blockSize);
    auto afterMono = second;
    processInBlocks (*heardMono, afterMono, blockSize);

    auto fresh = makePrepared (effect);
    auto freshOutput = second;
    processInBlocks (*fresh, freshOutput, blockSize);

    // The mono block must come out changed, otherwise the filter might not have run at all and the
    // checks below would prove little.
    EXPECT_FALSE (ZTTestSignals::rms (monoBlock, 0, 0, 2048) == ZTTestSignals::rms (first, 0, 0, 2048));
    // An early sample is compared because the state left by the mono block fades as the stereo
    // block goes on.
    EXPECT_NE (afterMono.getSample (0, 5), freshOutput.getSample (0, 5)); // left carried state
    // The right channel must match exactly, sample by sample: any trace of the mono block in its
    // filter would show here.
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (afterMono.getSample (1, i), freshOutput.getSample (1, i)) << "sample " << i;
}

TEST (ZTFilterAndEQ, PrepareWithoutASampleRateChangesNothing)
{
    for (auto* effect : { R"(<effect type="notch" frequency="1000"/>)", R"(<effect type="lowpass" frequency="1000"/>)",
                          R"(<effect type="lowpass_1pl" frequency="1000"/>)" })
    {
        auto reference = makePrepared (effect);
        auto reprepared = makePrepared (effect);
        // The first call has no sample rate and the second no block size; both must be ignored.
        // Had 48000 Hz been taken over, the coefficients would differ from those of the reference
        // at 44100 Hz and the renderings would no longer be bit-identical.
        reprepared->prepareToPlay (0.0, blockSize);
        reprepared->prepareToPlay (48000.0, 0);

        EXPECT_TRUE (ZTTestSignals::bitIdentical (renderSine (*reference, 1000.0, 4096),
                                                  renderSine (*reprepared, 1000.0, 4096)))
            << effect;
    }
}
