// An impulse response as the convolution effect of a preset loads it: read, capped, resampled to
// the host's rate and built into the convolvers, then one block run through them.
#include "ZTFuzzSupport.h"

#include "effects/ZTConvolutionProcessor.h"
#include "model/ZTEffectSetting.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static ZTFuzz::Folders folders;
    // The first byte picks the format, as the file's name would.
    const char* extensions[] = { ".wav", ".aiff", ".flac", ".ogg" };
    const auto extension = size > 0 ? extensions[data[0] % 4] : ".wav";
    const auto file = ZTFuzz::writeInput (data, size, juce::String ("input") + extension);

    juce::ValueTree effect ("effect");
    effect.setProperty ("type", "convolution", nullptr);
    effect.setProperty ("irFile", file.getFileName(), nullptr);
    effect.setProperty ("mix", 1.0, nullptr);
    ZTConvolutionProcessor convolution (std::make_shared<ZTEffectSetting> (folders, effect));
    convolution.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    block.setSample (0, 0, 1.0f);
    convolution.processRange (block, 0, block.getNumSamples());
    return 0;
}
