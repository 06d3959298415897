// An EXS instrument as the import reads it.
#include "ZTFuzzSupport.h"

#include "files/ZTExsData.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ZTFuzz::workFolder();
    ZTExsData exs;
    juce::String error;
    readExsData (exs, data, size, &error);
    return 0;
}
