/*
 * Builds effect settings and modulation entries for the tests and drives processors over whole
 * buffers in blocks. The sine helpers make a tone at the shared test rate and send it through the
 * plain block loop, while the modulated loop also refills a snapshot before each block. Rendering
 * happens in place and carries on from the processor's present state, so a processor that has
 * already run brings its history into the next call.
 */
#include "ZTEffectTestSupport.h"

#include "support/ZTTestModulationEntry.h"
#include "support/ZTTestSampleFiles.h"
#include "support/ZTTestSignals.h"

namespace ZTEffectTestSupport
{
std::shared_ptr<ZTEffectSetting> makeSetting (const juce::String& effectXml)
{
    // One folders object serves all settings made here and lives until the program ends.
    static ZTTestFolders folders;
    return std::make_shared<ZTEffectSetting> (folders, juce::ValueTree::fromXml (effectXml));
}

ZTModulationEntry effectEntry (int level, int parameter, int effectIndex, int behaviour,
                               double value, int groupIndex)
{
    // The order of arguments differs between the two functions: effectIndex goes last here, after
    // groupIndex.
    return makeModulationEntry (level, ZTModulatableProcessorBase::effectBindingType, parameter, behaviour, value,
                                groupIndex, effectIndex);
}

std::shared_ptr<ZTModulationData> makeSnapshot (int rows, int capacity)
{
    return std::make_shared<ZTModulationData> (rows, capacity);
}

void processInBlocks (ZTModulatableProcessorBase& processor, juce::AudioBuffer<float>& buffer,
                      int blockLength)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += blockLength)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and 488.
        const auto length = juce::jmin (blockLength, buffer.getNumSamples() - start);
        // This buffer only refers to the caller's channel memory, so the processor's output lands
        // directly in `buffer` and nothing is copied back.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                        start, length);
        processor.processBlock (block, midi);
    }
}

void processModulatedInBlocks (ZTModulatableProcessorBase& processor, juce::AudioBuffer<float>& buffer,
                               int blockLength, const std::function<void (ZTModulationData&, int block)>& fill)
{
    constexpr int instrumentLevel = 3;
    juce::MidiBuffer midi;
    // Rows are rounded up so that a partial slice gets its own: 512 samples need 8 rows, 100
    // samples need 2.
    ZTModulationData snapshot ((blockLength + 63) / 64, 8);

    for (int start = 0, block = 0; start < buffer.getNumSamples(); start += blockLength, ++block)
    {
        const auto length = juce::jmin (blockLength, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        // Resetting comes before filling, so that each block's entries are not added to those of
        // the block before.
        snapshot.reset();
        fill (snapshot, block);
        processor.processWithModulation (slice, midi, &snapshot, instrumentLevel, -1, 0, nullptr, 0);
    }
}

double steadyGainDecibels (ZTModulatableProcessorBase& processor, double frequency, int numChannels)
{
    // At 44100 Hz a quarter is 11025 samples; the sine spans two of them, and only the second is
    // measured, after the filter's onset has died down.
    const auto quarter = (int) (sampleRate / 4);
    const auto input = ZTTestSignals::makeSine (numChannels, 2 * quarter, frequency, sampleRate);
    // The copy is processed while the input stays untouched as the reference for the gain.
    auto output = input;
    processInBlocks (processor, output, blockSize);
    return ZTTestSignals::gainDecibels (output, input, 0, quarter, quarter);
}

juce::AudioBuffer<float> renderSine (ZTModulatableProcessorBase& processor, double frequency,
                                     int numSamples)
{
    auto buffer = ZTTestSignals::makeSine (2, numSamples, frequency, sampleRate);
    processInBlocks (processor, buffer, blockSize);
    return buffer;
}
} // namespace ZTEffectTestSupport
