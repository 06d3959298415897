#pragma once

#include "effects/ZTModulatableProcessorBase.h"

#include <functional>
#include <memory>

/*  Fixtures of the effect tests: settings made from `effect` elements written inline,
    snapshots with entries that address effects, and block-wise rendering. */
namespace ZTEffectTestSupport
{
/** The setting of an `effect` element given as XML text, as a preset would hold it. */
std::shared_ptr<ZTEffectSetting> makeSetting (const juce::String& effectXml);

/** A processor of that class for the element, prepared at the tests' rate and block size. */
template <typename Processor>
std::unique_ptr<Processor> makePrepared (const juce::String& effectXml);

/** A modulation entry of binding type `effect`. */
ZTModulationEntry effectEntry (int level, int parameter, int effectIndex, int behaviour,
                               double value, int groupIndex = -1);

std::shared_ptr<ZTModulationData> makeSnapshot (int rows, int capacity);

/** Runs the whole buffer through the processor's plain path in blocks. */
void processInBlocks (ZTModulatableProcessorBase& processor, juce::AudioBuffer<float>& buffer,
                      int blockSize);

/** Runs the whole buffer through the processor's modulated path in blocks, at the instrument
    level as effect 0. Before each block `fill` writes that block's rows (one per 64 samples)
    into a fresh snapshot; the snapshot is made once, before the first block. */
void processModulatedInBlocks (ZTModulatableProcessorBase& processor, juce::AudioBuffer<float>& buffer,
                               int blockSize, const std::function<void (ZTModulationData&, int block)>& fill);

/** The steady gain, in decibels, of a sine of that frequency through the processor's plain
    path: a quarter second to settle, then a quarter second measured on channel 0. */
double steadyGainDecibels (ZTModulatableProcessorBase& processor, double frequency,
                           int numChannels = 2);

/** The processor's rendering of a sine, for comparing two processors sample by sample. */
juce::AudioBuffer<float> renderSine (ZTModulatableProcessorBase& processor, double frequency,
                                     int numSamples);

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

template <typename Processor>
std::unique_ptr<Processor> makePrepared (const juce::String& effectXml)
{
    auto processor = std::make_unique<Processor> (makeSetting (effectXml));
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}
} // namespace ZTEffectTestSupport
