// A NaN or infinite sample reaching an effect that remembers its input (a delay line, a filter
// memory, a reverb or convolution tail) must not stay in it: the chains of the buses are not
// reset between notes, so a poisoned effect would silence its bus for good. Each effect is
// measured on a tone that carries one bad sample: from the next block on its output is finite
// and, once its own memory has refilled, as loud as that of an effect that never met one.
#include "effects/ZTEffectFactory.h"
#include "effects/ZTModulatableProcessorBase.h"

#include "ZTEffectTestSupport.h"
#include "support/ZTTestSampleFiles.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ZTEffectTestSupport;

namespace
{
std::unique_ptr<ZTModulatableProcessorBase> makeEffect (const juce::String& effectXml)
{
    auto processor = ZTEffectFactory::createProcessor (makeSetting (effectXml), nullptr);
    if (processor != nullptr)
        processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}
} // namespace

TEST (ZTNonFiniteRecovery, EveryEffectWithMemoryRecoversWithinOneBlock)
{
    ZTScopedTempFolder folder;
    ZTTestSine impulse; // a short decaying-free burst serves as an impulse response
    impulse.sampleRate = sampleRate;
    impulse.lengthInSamples = 3000;
    impulse.frequency = 441.0;
    impulse.amplitude = 0.5f;
    const auto irFile = writeSineFile (folder.get().getChildFile ("ir.wav"), impulse);

    const juce::String effects[] = {
        R"(<effect type="delay" delayTime="0.05" feedback="0.9" wetLevel="0.7"/>)",
        R"(<effect type="phaser" mix="0.5" feedback="0.9"/>)",
        R"(<effect type="chorus" mix="0.7"/>)",
        R"(<effect type="lowpass" frequency="2000" resonance="4"/>)",
        R"(<effect type="bandpass" frequency="440"/>)",
        R"(<effect type="highpass" frequency="200"/>)",
        R"(<effect type="lowpass_1pl" frequency="1000"/>)",
        R"(<effect type="peak" frequency="440" gain="4"/>)",
        R"(<effect type="notch" frequency="1000"/>)",
        R"(<effect type="reverb" wetLevel="0.5" roomSize="0.8"/>)",
        R"(<effect type="stereo_simulator" algorithm="schroeder"/>)",
        R"(<effect type="pitch_shift" pitchShift="7"/>)",
        "<effect type=\"convolution\" mix=\"0.5\" irFile=\"" + irFile.getFullPathName() + "\"/>",
    };
    const float badSamples[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() };

    constexpr int poisonedBlock = 4, numBlocks = 200;
    const auto length = blockSize * numBlocks;
    const auto tone = ZTTestSignals::makeSine (2, length, 440.0, sampleRate, 0.5f);

    for (const auto& effect : effects)
    {
        for (auto bad : badSamples)
        {
            SCOPED_TRACE (effect + " meeting " + juce::String (bad));
            auto clean = makeEffect (effect);
            auto poisoned = makeEffect (effect);
            ASSERT_NE (clean, nullptr);

            auto reference = tone;
            processInBlocks (*clean, reference, blockSize);
            auto heard = tone;
            heard.setSample (0, poisonedBlock * blockSize + 100, bad);
            processInBlocks (*poisoned, heard, blockSize);

            int nonFinite = 0;
            for (int channel = 0; channel < 2; ++channel)
                for (int i = (poisonedBlock + 1) * blockSize; i < length; ++i)
                    nonFinite += std::isfinite (heard.getSample (channel, i)) ? 0 : 1;
            EXPECT_EQ (nonFinite, 0);

            // The last quarter of the three seconds: long past any memory of the bad block.
            const auto measured = length / 4;
            const auto expected = ZTTestSignals::rms (reference, 0, length - measured, measured);
            EXPECT_NEAR (ZTTestSignals::rms (heard, 0, length - measured, measured), expected, expected * 0.05);
        }
    }
}
