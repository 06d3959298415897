// An MPE curve preset file as the settings page loads it.
#include "ZTFuzzSupport.h"

#include "dialogs/ZTMPECurvePresets.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ZTFuzz::writeInput (data, size, juce::String ("input") + ZTMPECurvePresets::fileExtension);
    ZTMPECurvePresets (ZTFuzz::workFolder()).load ("input");
    return 0;
}
