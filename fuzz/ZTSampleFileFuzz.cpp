// A sample file as the engine opens it: the reader, the memory copy and a read of its frames.
#include "ZTFuzzSupport.h"

#include "engine/ZTWaveCacheFile.h"
#include "engine/ZTWaveCacheRegistry.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static ZTFuzz::Folders folders;
    static juce::ValueTree root ("Zentaro");
    static ZTWaveCacheRegistry registry (folders, [] { return root; });

    // The first byte picks the format, as the file's name would.
    const char* extensions[] = { ".wav", ".aiff", ".flac" };
    const auto name = juce::String ("input") + (size > 0 ? extensions[data[0] % 3] : ".wav");
    ZTFuzz::writeInput (data, size, name);

    auto* file = registry.getOrCreate (name);
    if (file->load())
    {
        juce::AudioBuffer<float> block (2, 512);
        file->readSamples (block, 0, 512, 0);
        // A file too long for memory is refused with bad_alloc, which the load reports.
        try
        {
            file->acquireMemoryCopy();
            file->releaseMemoryCopy();
        }
        catch (const std::bad_alloc&)
        {
        }
    }
    registry.clear();
    return 0;
}
