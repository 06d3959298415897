#include "modulation/ZTModulatorFactory.h"

namespace
{
const juce::StringArray& kinds()
{
    static const juce::StringArray names { "lfo", "envelope", "random", "midiCC",
                                           "midiVelocity", "mpePressure", "mpeTimbre" };
    return names;
}
} // namespace

bool ZTModulatorFactory::isModulatorKind (const juce::String& elementName)
{
    return kinds().contains (elementName);
}

juce::Range<double> ZTModulatorFactory::getInputRange (const juce::String& kind)
{
    if (kind == "lfo" || kind == "random")
        return { -1.0, 1.0 };

    return { 0.0, 1.0 };
}

std::unique_ptr<ZTModulator> ZTModulatorFactory::createModulator (const juce::ValueTree&,
                                                                  ZTTagIndexSource&,
                                                                  ZTRenderEpoch&) const
{
    // None of the seven kinds has its modulator yet.
    return {};
}
