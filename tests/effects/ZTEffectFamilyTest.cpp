// What every effect of the modulation, delay, distortion, stereo and pitch families must hold
// whatever its settings: finite, normal output for any parameter extreme and sample rate, no
// allocation on the audio path, and the same behaviour when a chain plays it from a preset.
#include "effects/ZTEffectChain.h"
#include "effects/ZTEffectFactory.h"

#include "ZTEffectMeasurements.h"
#include "ZTEffectTestSupport.h"
#include "support/ZTTestSignals.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace ZTEffectTestSupport;
using namespace ZTEffectMeasurements;

namespace
{
constexpr int instrumentLevel = 3;
constexpr int groupLevel = 2;
// Behaviour codes of modulation entries: replace the setting, add to it or multiply it.
constexpr int set = 0, add = 1, multiply = 2;

// One effect as the tests below need it. The modulation codes follow the order of the attributes;
// an attribute that selects a format, algorithm or quality comes last and has no code, so that
// list can be shorter.
struct Effect
{
    const char* keyword;
    const char* name;
    // Must be well-formed attribute text, because it is pasted into the XML element as it is.
    const char* busy; // attributes that make the effect clearly audible
    std::vector<const char*> attributes;
    // The first code has a special role: the chain test at the end moves it to its lowest value
    // and expects to hear the difference.
    std::vector<int> modulationCodes;
};

// The order matters: the preset test pairs its elements with these entries by index. The list is
// built once on first use, so references into it stay valid.
const std::vector<Effect>& effects()
{
    static const std::vector<Effect> all {
        { "chorus", "Chorus", R"(mix="0.7" modDepth="0.5" modRate="2")", { "mix", "modDepth", "modRate" }, { 32, 33, 34 } },
        { "phaser", "Phaser", R"(mix="0.5" modDepth="0.6" modRate="1" feedback="0.9")",
          { "mix", "modDepth", "modRate", "centerFrequency", "feedback" }, { 32, 33, 34, 19, 24 } },
        { "delay", "Delay", R"(delayTime="0.02" feedback="0.5" wetLevel="0.7")",
          { "wetLevel", "delayTime", "stereoOffset", "feedback", "delayTimeFormat" }, { 42, 20, 40, 24 } },
        { "wave_folder", "WaveFolder", R"(drive="8" threshold="0.2")", { "drive", "threshold" }, { 22, 41 } },
        { "wave_shaper", "WaveShaper", R"(drive="30" driveBoost="0.5" outputLevel="0.5")",
          { "drive", "outputLevel", "driveBoost", "highQuality" }, { 22, 35, 23 } },
        { "bit_crusher", "BitCrusher", R"(bitDepth="3" sampleRateReduction="6")",
          { "bitDepth", "sampleRateReduction", "mix" }, { 45, 46, 32 } },
        { "stereo_simulator", "StereoSimulator", R"(algorithm="adt" width="1" modDepth="0.5")",
          { "delayTime", "width", "modRate", "modDepth", "algorithm" }, { 20, 43, 34, 33 } },
        { "pitch_shift", "PitchShift", R"(pitchShift="7")", { "pitchShift", "mix" }, { 44, 32 } },
    };
    return all;
}

// The extra text goes in unescaped, so quotes around values have to be part of it.
juce::String effectXml (const Effect& effect, const juce::String& extra)
{
    return juce::String ("<effect type=\"") + effect.keyword + "\" " + extra + "/>";
}

// The processor is used without a null check, so the keyword has to be one the factory knows.
std::unique_ptr<ZTModulatableProcessorBase> makeFromFactory (const juce::String& xml, double rate = sampleRate,
                                                          int numChannels = 2)
{
    auto processor = ZTEffectFactory::createProcessor (makeSetting (xml), nullptr);
    // The channel count is set before preparing, so that it is known when the processor sets
    // itself up for the rate and block size.
    processor->setNumChannels (numChannels);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

/** Noise for a while, then silence for the rest: the tail and its end. */
juce::AudioBuffer<float> burst (double rate, double seconds, double soundSeconds)
{
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    auto buffer = makeNoise (2, (int) (seconds * rate), 0.8f, 9);
    // Both times are scaled by the rate, so a burst lasts equally long at 8 kHz and at 384 kHz.
    // The sound must not be longer than the buffer, or the length to clear would be negative.
    const auto sound = (int) (soundSeconds * rate);
    buffer.clear (sound, buffer.getNumSamples() - sound);
    return buffer;
}

::testing::AssertionResult isClean (const juce::AudioBuffer<float>& buffer, float limit)
{
    // Returning an assertion result instead of a bool puts the counts and the peak into the
    // failure message, which tells a blow-up from a denormal tail.
    const auto faults = ZTTestSignals::findSampleFaults (buffer, buffer.getNumChannels());
    if (faults.nonFinite == 0 && faults.subnormal == 0 && faults.peak <= limit)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults.nonFinite << " non-finite, " << faults.subnormal
                                         << " subnormal, peak " << faults.peak;
}

// The wave shaper's highest output level is 10, and its oversampling filters ring over the
// steps of a fully driven noise by up to twice that.
constexpr float loudestClean = 25.0f;
} // namespace

TEST (ZTEffectFamily, EveryAttributeAtAndBeyondItsLimitsGivesCleanSound)
{
    // Besides numbers far out of range the list has text that is no number at all. 1e39 is finite
    // as a double but above the largest float, about 3.4e38, so it turns infinite when narrowed.
    const char* extremes[] { "0", "1", "-1", "1000000", "-1000000", "24", "-24", "100", "nan", "inf", "-inf", "1e39", "x", "musical_time" };

    for (const auto& effect : effects())
        for (auto* attribute : effect.attributes)
            for (auto* value : extremes)
            {
                // An XML element may not carry the same attribute twice, so the busy one is
                // renamed before the extreme is added. For the chorus's mix this gives
                // ignored="0.7" modDepth="0.5" modRate="2" mix="nan". The equals sign in the
                // search keeps drive from matching driveBoost.
                const auto xml = effectXml (effect, juce::String (effect.busy).replace (juce::String (attribute) + "=", "ignored=")
                                                        + " " + attribute + "=\"" + value + "\"");
                auto processor = makeFromFactory (xml);
                // The last 0.1 seconds are silent, so faults that appear when the input stops are
                // caught as well.
                auto buffer = burst (sampleRate, 0.3, 0.2);
                processInBlocks (*processor, buffer, blockSize);
                EXPECT_TRUE (isClean (buffer, loudestClean)) << xml;
            }
}

TEST (ZTEffectFamily, NonFiniteModulationGivesCleanSound)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The finite 1.0e30 is included because it passes a check for finite values and still
    // overflows a float when multiplied by itself.
    const std::pair<int, double> entries[] { { set, nan }, { set, inf }, { set, -inf }, { add, inf }, { add, -inf },
                                             { multiply, nan }, { multiply, inf }, { set, 1.0e30 }, { set, -1.0e30 } };

    for (const auto& effect : effects())
        for (auto code : effect.modulationCodes)
            for (auto [behaviour, value] : entries)
            {
                // A fresh processor for each combination keeps a bad value left in a delay line or
                // filter from being blamed on the next one.
                auto processor = makeFromFactory (effectXml (effect, effect.busy));
                auto buffer = burst (sampleRate, 0.3, 0.2);
                processModulatedInBlocks (*processor, buffer, blockSize, [&] (ZTModulationData& snapshot, int block)
                {
                    // Every other row, so that values jump between the setting's and the extreme.
                    for (int row = block % 2; row < blockSize / 64; row += 2)
                        snapshot.addEntry (row, effectEntry (instrumentLevel, code, 0, behaviour, value));
                });
                EXPECT_TRUE (isClean (buffer, loudestClean)) << effect.keyword << " code " << code << " behaviour " << behaviour
                                                             << " value " << value;
            }
}

TEST (ZTEffectFamily, LowestAndHighestSampleRatesGiveCleanAudibleSound)
{
    // The range spans a factor of 48, which stretches what effects derive from the rate, such as
    // delay lengths and filter coefficients: 20 ms are 160 samples at 8 kHz and 7680 at 384 kHz.
    for (double rate : { 8000.0, 384000.0 })
        for (const auto& effect : effects())
        {
            auto processor = makeFromFactory (effectXml (effect, effect.busy), rate);
            const auto input = burst (rate, 0.5, 0.4);
            // Processing works in place, so the input is kept aside for the comparison.
            auto buffer = input;
            processInBlocks (*processor, buffer, blockSize);
            EXPECT_TRUE (isClean (buffer, loudestClean)) << effect.keyword << " at " << rate;
            // Being clean is not enough: an effect that did nothing at this rate would pass that
            // check too.
            EXPECT_FALSE (ZTTestSignals::bitIdentical (buffer, input)) << effect.keyword << " at " << rate;
        }
}

TEST (ZTEffectFamily, TailsEndWithoutSubnormals)
{
    for (const auto& effect : effects())
    {
        auto processor = makeFromFactory (effectXml (effect, effect.busy));
        // 3.9 seconds of silence follow the noise. The delay repeats every 20 ms at half the
        // level, so after about 126 repeats, 2.5 seconds, its tail would pass 2^-126 and enter the
        // subnormal range if nothing ended it.
        auto buffer = burst (sampleRate, 4.0, 0.1);
        processInBlocks (*processor, buffer, blockSize);

        EXPECT_TRUE (isClean (buffer, loudestClean)) << effect.keyword;
        const auto lastBlock = buffer.getNumSamples() - blockSize;
        // The clean check covers the whole run; this one asks that the last block is practically
        // silent, so a tail that hangs on at a constant low level fails too.
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_LT (ZTTestSignals::rms (buffer, channel, lastBlock, blockSize), 1.0e-30) << effect.keyword;
    }
}

TEST (ZTEffectFamily, AudioPathDoesNotAllocate)
{
    for (const auto& effect : effects())
    {
        auto processor = makeFromFactory (effectXml (effect, effect.busy));
        // Sixteen entries per row are more than needed, as no effect here has over five codes.
        ZTModulationData snapshot (blockSize / 64, 16);
        // Rows alternate between multiplying and adding with values from 0.5 upwards, so the
        // parameters change with each slice and any recalculation they cause is part of the count.
        for (int row = 0; row < blockSize / 64; ++row)
            for (auto code : effect.modulationCodes)
                snapshot.addEntry (row, effectEntry (instrumentLevel, code, 0, row % 2 == 0 ? multiply : add, 0.5 + 0.1 * row));

        auto buffer = makeNoise (2, blockSize, 0.5f, 1);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi); // the first block outside the count

        const ZTAllocationCounter counter;
        for (int block = 0; block < 10; ++block)
        {
            // The modulated and plain entry points take turns on one processor, so moving from one
            // to the other is counted too.
            processor->processWithModulation (buffer, midi, &snapshot, instrumentLevel, -1, 0, nullptr, 0);
            processor->processBlock (buffer, midi);
        }
        // Both the reset and the first modulated block after it fall inside the count, so clearing
        // state must not release memory that has to be allocated again.
        processor->reset();
        processor->processWithModulation (buffer, midi, &snapshot, instrumentLevel, -1, 0, nullptr, 0);

        EXPECT_EQ (counter.getCount(), 0u) << effect.keyword;
    }
}

TEST (ZTEffectFamily, PresetEffectsPlayThroughGroupAndBusChains)
{
    // The elements stand in the same order as effects(), since the loop below finds the expected
    // name and codes by index.
    const auto preset = juce::ValueTree::fromXml (R"(<Zentaro><effects>
        <effect type="chorus" mix="0.7" modDepth="0.5" modRate="2"/>
        <effect type="phaser" mix="0.5" modDepth="0.6" modRate="1"/>
        <effect type="delay" delayTime="0.02" feedback="0.5" wetLevel="0.7"/>
        <effect type="wave_folder" drive="8" threshold="0.2"/>
        <effect type="wave_shaper" drive="30" outputLevel="0.5"/>
        <effect type="bit_crusher" bitDepth="3" sampleRateReduction="6"/>
        <effect type="stereo_simulator" algorithm="lauridsen"/>
        <effect type="pitch_shift" pitchShift="7"/>
      </effects></Zentaro>)");
    const auto effectElements = preset.getChildWithName ("effects");
    // An effect added in one place but not the other stops the test here, before the index below
    // could run past the list.
    ASSERT_EQ (effectElements.getNumChildren(), (int) effects().size());

    for (int level : { groupLevel, instrumentLevel })
        for (int index = 0; index < effectElements.getNumChildren(); ++index)
        {
            const auto& effect = effects()[(size_t) index];
            ZTRenderEpoch epoch;
            ZTEffectChain chain (epoch);
            constexpr int groupIndex = 4;
            // Without this call the chain keeps its default role and is addressed at instrument
            // level, as the other pass of the outer loop needs.
            if (level == groupLevel)
                chain.setGroup (groupIndex, nullptr, 0);

            // The effect in slot 1, behind a neutral gain, addressed through its slot.
            ZTEffectChain::SettingsList settings { makeSetting (R"(<effect type="gain" levelUnit="linear" level="1"/>)"),
                                                   makeSetting (effectElements.getChild (index).toXmlString()) };
            chain.updateFromSettings (&settings);
            // Here the processors exist before the chain is prepared, so this call is what makes
            // them ready to play.
            chain.prepare (sampleRate, blockSize, 2, false);
            // The name is read through this pointer next, so a missing processor has to end the
            // test.
            ASSERT_NE (chain.getProcessor (1), nullptr) << effect.keyword;
            EXPECT_EQ (chain.getProcessor (1)->getName(), effect.name);

            // The length is an exact multiple of blockSize, which lets the render loop use full
            // blocks without shortening the last one.
            const auto input = makeNoise (2, 8 * blockSize, 0.5f, 2);
            auto render = [&] (const ZTModulationData* snapshot)
            {
                auto output = input;
                juce::MidiBuffer midi;
                // Delay lines and modulation phases start afresh for each render. Otherwise the
                // second one would differ from the first through leftover state, and the
                // comparison would say nothing about the snapshot.
                chain.resetAll();
                for (int start = 0; start < output.getNumSamples(); start += blockSize)
                {
                    juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, blockSize);
                    chain.process (block, midi, snapshot);
                }
                return output;
            };

            const auto plain = render (nullptr);
            // Since the gain in slot 0 is neutral, a difference has to come from the effect behind
            // it.
            EXPECT_FALSE (ZTTestSignals::bitIdentical (plain, input)) << effect.keyword << " level " << level;

            // Its first parameter, set to its lowest, changes the sound through the chain.
            ZTModulationData snapshot (blockSize / 64, 4);
            // The code for drive gets 1 instead of 0, because the wave folder uses a smaller drive
            // as 1 anyway; the other codes get 0. The entries address slot 1, and the group index
            // has to match the chain's when it plays for a group.
            for (int row = 0; row < blockSize / 64; ++row)
                snapshot.addEntry (row, effectEntry (level, effect.modulationCodes.front(), 1, set, effect.modulationCodes.front() == 22 ? 1.0 : 0.0,
                                                     level == groupLevel ? groupIndex : -1));
            // The comparison is with the unmodulated render, not the input, so it shows that the
            // entry arrived and not just that the effect is on.
            EXPECT_FALSE (ZTTestSignals::bitIdentical (render (&snapshot), plain)) << effect.keyword << " level " << level;
        }
}
