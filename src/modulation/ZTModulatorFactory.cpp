/*
 * Maps an element's type name to a modulator object, and to the input range its bindings use.
 * Recognising a name and being able to build it are separate questions: a recognised kind can
 * still yield null here, and callers must check for that. Derived factories extend the result by
 * overriding the virtual methods.
 */
#include "modulation/ZTModulatorFactory.h"

#include "modulation/ZTMPEModulator.h"
#include "modulation/ZTMidiModulators.h"
#include "modulation/ZTRandomModulator.h"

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
    // The comparison is case-sensitive, so "LFO" is not a kind.
    return kinds().contains (elementName);
}

juce::Range<double> ZTModulatorFactory::getInputRange (const juce::String& kind)
{
    if (kind == "lfo" || kind == "random")
        return { -1.0, 1.0 };

    return { 0.0, 1.0 };
}

std::unique_ptr<ZTModulator> ZTModulatorFactory::createModulator (const juce::ValueTree& element,
                                                                  ZTTagIndexSource& instrument,
                                                                  ZTRenderEpoch& renderEpoch) const
{
    const auto kind = element.getType().toString();

    if (kind == "random")
        return std::make_unique<ZTRandomModulator> (instrument, renderEpoch, element);
    // The callback captures this factory by bare pointer, so it must not be called once the
    // factory is gone. It goes through the virtual getControllerValue, so a derived factory
    // supplies real controller values.
    if (kind == "midiCC")
        return std::make_unique<ZTMidiCCModulator> (instrument, renderEpoch, element,
                                                    [this] (int channel, int number) { return getControllerValue (channel, number); });
    if (kind == "midiVelocity")
        return std::make_unique<ZTMidiVelocityModulator> (instrument, renderEpoch, element);
    if (kind == "mpePressure")
        return std::make_unique<ZTMPEPressureModulator> (instrument, renderEpoch, element);
    if (kind == "mpeTimbre")
        return std::make_unique<ZTMPETimbreModulator> (instrument, renderEpoch, element);

    // "lfo" and "envelope" end here along with unknown names.
    return {};
}

float ZTModulatorFactory::getControllerValue (int, int) const
{
    return 0.0f;
}
