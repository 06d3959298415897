/*
 * Chooses the modulator class by the element's type, building the two kinds that need engine code
 * here and leaving other types to the base factory.
 */
#include "engine/ZTEngineModulatorFactory.h"

#include "engine/ZTControllerTable.h"
#include "engine/ZTEnvelopeModulator.h"
#include "engine/ZTLFOModulator.h"

std::unique_ptr<ZTModulator> ZTEngineModulatorFactory::createModulator (const juce::ValueTree& element,
                                                                        ZTTagIndexSource& instrument,
                                                                        ZTRenderEpoch& renderEpoch) const
{
    if (element.hasType ("lfo"))
        return std::make_unique<ZTLFOModulator> (tables, instrument, renderEpoch, element);

    if (element.hasType ("envelope"))
        return std::make_unique<ZTEnvelopeModulator> (instrument, renderEpoch, element);

    return ZTModulatorFactory::createModulator (element, instrument, renderEpoch);
}

float ZTEngineModulatorFactory::getControllerValue (int channel, int number) const
{
    // Scales the stored value so that 127 gives 1 and 64 about 0.504; a channel or number outside
    // the table gives 0.
    return (float) controllers.get (channel, number) / 127.0f;
}
