// A host's block of saved state, as the plug-in reads it back.
#include "ZTFuzzSupport.h"

#include "files/ZTHostStateDocument.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ZTFuzz::workFolder();
    if (auto root = ZTHostStateDocument::readBlock (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max())))
        ZTHostStateDocument::stripPrivateAttributes (*root, ZTHostStateDocument::privateAttributeDepth);
    return 0;
}
