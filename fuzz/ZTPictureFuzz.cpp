// A picture (a store thumbnail, a background) as the checked image loader decodes it.
#include "ZTFuzzSupport.h"

#include "foundation/ZTImageCheck.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ZTFuzz::workFolder();
    ZTImageCheck::decode (data, size, 4 * 1024 * 1024);
    return 0;
}
