#pragma once

#include "modulation/ZTModulatorFactory.h"

class ZTControllerTable;
class ZTOscillatorTables;

/*  The program's modulators: all seven kinds, the LFO over the engine's wave tables, the
    envelope on the engine's curved envelope, and `midiCC` starting from the engine's present
    controller value.

    Threads: the engine's banks are updated while the engine lock is held, so the controller
    table, which the audio thread writes inside its block, is read here while no block runs.
*/
class ZTEngineModulatorFactory : public ZTModulatorFactory
{
public:
    ZTEngineModulatorFactory (const ZTOscillatorTables& tables, const ZTControllerTable& controllers) noexcept
        : tables (tables), controllers (controllers)
    {
    }

    std::unique_ptr<ZTModulator> createModulator (const juce::ValueTree& element, ZTTagIndexSource& instrument,
                                                  ZTRenderEpoch& renderEpoch) const override;

protected:
    float getControllerValue (int channel, int number) const override;

private:
    const ZTOscillatorTables& tables;
    const ZTControllerTable& controllers;
};
