#pragma once

#include "modulation/ZTModulator.h"

#include <memory>

/*  Builds the modulator of one `modulators` child by its element name. The seven kinds are
    "lfo", "envelope", "random", "midiCC", "midiVelocity", "mpePressure" and "mpeTimbre"; a kind
    whose modulator is not available builds nothing, and the bank passes its element over. The
    engine, which owns the wave tables and the note state some kinds need, may give a bank a
    factory of its own. Building allocates: never on the audio thread.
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
};
