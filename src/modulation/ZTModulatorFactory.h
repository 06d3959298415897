#pragma once

#include "modulation/ZTModulator.h"

#include <memory>

/*  Builds the modulator of one `modulators` child by its element name. The seven kinds are
    "lfo", "envelope", "random", "midiCC", "midiVelocity", "mpePressure" and "mpeTimbre". This
    factory builds the five that need nothing of the engine; "lfo" and "envelope" run on the
    engine's wave tables and envelope, so the engine's own factory builds them, and a bank
    without it passes those elements over. Building allocates: never on the audio thread.
*/
class ZTModulatorFactory
{
public:
    virtual ~ZTModulatorFactory() = default;

    /** Whether the element name is one of the seven modulator kinds (exact). */
    static bool isModulatorKind (const juce::String& elementName);

    /** The input range a kind gives its bindings: -1 .. 1 for "lfo" and "random", else 0 .. 1. */
    static juce::Range<double> getInputRange (const juce::String& kind);

    /** The modulator for the element, or null when its kind is not available. */
    virtual std::unique_ptr<ZTModulator> createModulator (const juce::ValueTree& element,
                                                          ZTTagIndexSource& instrument,
                                                          ZTRenderEpoch& renderEpoch) const;

protected:
    /** The present value (0..1) of a controller on a channel 1..16, which a new `midiCC`
        modulator starts from; no engine, no controller has moved. */
    virtual float getControllerValue (int channel, int number) const;
};
