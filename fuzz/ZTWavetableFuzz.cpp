// A user wavetable file as the wavetable oscillator loads it.
#include "ZTFuzzSupport.h"

#include "engine/ZTWavetableFile.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = ZTFuzz::writeInput (data, size, "input.wav");
    ZTWavetableFile::load (file, 0);
    ZTWavetableFile::load (file, 2048);
    return 0;
}
