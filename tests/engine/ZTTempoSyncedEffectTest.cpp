/*
 * Measures a tempo-synchronised delay by sending an impulse through an effect chain and finding
 * the first repeat. The chain takes its tempo from the manager it was built with, so setting a new
 * BPM there must move the repeat.
 */
#include "effects/ZTEffectChain.h"
#include "engine/ZTTempoManager.h"

#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** Where the first repeat of an impulse through the chain lies, in seconds. */
double firstRepeatSeconds (ZTEffectChain& chain, double longest)
{
    juce::AudioBuffer<float> buffer (2, (int) (longest * sampleRate));
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start,
                                        juce::jmin (blockSize, buffer.getNumSamples() - start));
        chain.process (block, midi, nullptr);
    }

    // Starts after the impulse itself. The rest of the input is exact silence, so the first sample
    // other than 0 is the repeat; -1 means none came.
    for (int i = 1; i < buffer.getNumSamples(); ++i)
        if (buffer.getSample (0, i) != 0.0f)
            return i / sampleRate;

    return -1.0;
}
} // namespace

TEST (ZTTempoSyncedEffect, ChainDelayFollowsTheEngineTempo)
{
    ZTTestFolders folders;
    ZTTempoManager tempo;
    ZTRenderEpoch epoch;
    ZTEffectChain chain (epoch, &tempo);

    // A quarter note: 0.5 s at the default 120 BPM.
    const ZTEffectChain::SettingsList settings { std::make_shared<ZTEffectSetting> (
        folders, juce::ValueTree::fromXml (R"(<effect type="delay" delayTimeFormat="musical_time" delayTime="13"
                                                      stereoOffset="0" wetLevel="1" feedback="0"/>)")) };
    chain.updateFromSettings (&settings);
    chain.prepare (sampleRate, blockSize, 2, false);
    EXPECT_NEAR (firstRepeatSeconds (chain, 0.6), 0.5, 1.0 / sampleRate);

    struct Case
    {
        float bpm;
        double seconds;
    };

    for (const auto& c : { Case { 60.0f, 1.0 }, Case { 150.0f, 0.4 }, Case { 90.0f, 2.0 / 3.0 } })
    {
        tempo.setBpm (c.bpm);

        firstRepeatSeconds (chain, 0.25); // the 0.2 s glide to the new length
        // Clears the impulse of the settling run, whose late repeat would otherwise be taken for
        // the one being measured. At 90 BPM a quarter note lasts 60 / 90 = 0.667 s.
        chain.resetAll();
        EXPECT_NEAR (firstRepeatSeconds (chain, c.seconds + 0.1), c.seconds, 1.0 / sampleRate) << c.bpm;
    }
}
