/*
 * Plays buffers of ones through apply, so that a sample of the output is the gain it was given.
 * The helper settle repeats this until the gain no longer moves, and volumeModulation builds the
 * snapshot that apply takes beside the base gain. The tests read the settled gain, the ramp
 * between two gains, the effect of a modulation entry and the handling of a cleared buffer. A
 * ZTInstrumentVolume carries its current gain from one apply to the next, so the order of the
 * calls matters.
 */
#include "engine/ZTInstrumentVolume.h"
#include "modulation/ZTBindingCodes.h"
#include "support/ZTTestModulationEntry.h"

#include <gtest/gtest.h>

namespace
{
constexpr int blockSize = 256;

juce::AudioBuffer<float> ones (int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, blockSize);
    return buffer;
}

ZTModulationData volumeModulation (int behaviour, double value)
{
    ZTModulationData snapshot (1, 4);
    snapshot.addEntry (0, makeModulationEntry (ZTBindingCodes::instrumentLevel, ZTBindingCodes::ampType,
                                               ZTBindingCodes::Parameter::AMP_VOLUME, behaviour, value));
    return snapshot;
}

/** Renders blocks of ones until the ramp has settled and returns the last block. */
juce::AudioBuffer<float> settle (ZTInstrumentVolume& volume, float gain, const ZTModulationData* snapshot,
                                 int numChannels = 2)
{
    auto buffer = ones (numChannels);
    for (int block = 0; block < 3; ++block)
    {
        // Filled anew for every block, because apply scales in place: reusing the buffer at a gain
        // of 0.5 would end near 0.125.
        buffer = ones (numChannels);
        volume.apply (buffer, blockSize, gain, snapshot);
    }
    return buffer;
}
} // namespace

TEST (ZTInstrumentVolumeTest, ScalesEveryChannelOnceTheRampHasReachedTheVolume)
{
    ZTInstrumentVolume volume;
    const auto output = settle (volume, 0.5f, nullptr, 6);

    for (int channel = 0; channel < 6; ++channel)
    {
        EXPECT_FLOAT_EQ (output.getSample (channel, 0), 0.5f) << "channel " << channel;
        EXPECT_FLOAT_EQ (output.getSample (channel, blockSize - 1), 0.5f) << "channel " << channel;
    }
}

TEST (ZTInstrumentVolumeTest, AChangeRampsLinearlyOverSixtyFourSamples)
{
    ZTInstrumentVolume volume;
    // Brings the gain to rest at 0.5, so that the ramp measured below has a known start.
    settle (volume, 0.5f, nullptr);

    auto output = ones (2);
    volume.apply (output, blockSize, 1.0f, nullptr);

    // The step is 0.5 / 64, and sample 0 already carries one step. Sample 31 carries 32 steps,
    // 0.75, and sample 63 all 64.
    EXPECT_NEAR (output.getSample (0, 0), 0.5f + 0.5f / 64.0f, 1.0e-6f);
    EXPECT_NEAR (output.getSample (0, 31), 0.75f, 1.0e-6f);
    EXPECT_FLOAT_EQ (output.getSample (0, 63), 1.0f);
    EXPECT_FLOAT_EQ (output.getSample (1, blockSize - 1), 1.0f);
}

TEST (ZTInstrumentVolumeTest, ModulationOfTheFirstSliceSetsTheTarget)
{
    struct Case
    {
        const char* name;
        int behaviour;
        double value;
        float expected;
    };
    // With a base gain of 0.5: 0.5 + 0.25, 0.5 * 0.5, 0.1 in place of the base, and the base
    // itself for a behaviour outside the three.
    const Case cases[] = {
        { "add", ZTBindingCodes::addBehaviour, 0.25, 0.75f },
        { "multiply", ZTBindingCodes::multiplyBehaviour, 0.5, 0.25f },
        { "set", ZTBindingCodes::setBehaviour, 0.1, 0.1f },
        { "unknown behaviour", 7, 0.3, 0.5f },
    };

    for (const auto& c : cases)
    {
        ZTInstrumentVolume volume;
        const auto snapshot = volumeModulation (c.behaviour, c.value);
        const auto output = settle (volume, 0.5f, &snapshot);

        EXPECT_NEAR (output.getSample (0, 0), c.expected, 1.0e-6f) << c.name;
        EXPECT_NEAR (output.getSample (1, blockSize - 1), c.expected, 1.0e-6f) << c.name;
    }
}

TEST (ZTInstrumentVolumeTest, AClearBufferStaysClearWhileTheRampAdvances)
{
    ZTInstrumentVolume volume;
    juce::AudioBuffer<float> silent (2, blockSize);
    silent.clear();

    volume.apply (silent, blockSize, 0.5f, nullptr);

    // Taking a write pointer resets this JUCE flag, so it stays true only if apply leaves the
    // samples alone.
    EXPECT_TRUE (silent.hasBeenCleared());
    EXPECT_FLOAT_EQ (volume.getCurrentValue(), 0.5f);
}
