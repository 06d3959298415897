// A Scala scale and a keyboard mapping as the tuning loads them from files: read, parsed and
// built into the table that sounds, the same input as either. A refused
// file throws the error the user is shown, which is not a fault.
#include "ZTFuzzSupport.h"

#include "engine/ZTTuningState.h"

namespace
{
void load (ZTTuningState& tuning, void (ZTTuningState::*loadFile) (const juce::URL&), const juce::File& file)
{
    try
    {
        (tuning.*loadFile) (juce::URL (file));
    }
    catch (const Tunings::TuningError&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = ZTFuzz::writeInput (data, size, "input.scl");
    ZTTuningState tuning;
    load (tuning, &ZTTuningState::loadScaleFile, file);
    load (tuning, &ZTTuningState::loadKeyboardMappingFile, file);
    for (int key = 0; key < 128; ++key)
        tuning.getTunedNote (key);
    return 0;
}
