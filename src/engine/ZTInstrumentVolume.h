#pragma once

#include "modulation/ZTModulationData.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The instrument's volume as the engine applies it to the whole output, auxiliary outputs
    included: the preset's `volume`, changed by the modulation entries of the block's first slice
    that address the instrument's amp volume, reached by a 64-sample linear ramp whenever it
    changes.

    While nothing modulates it and the ramp rests at the volume, the block is scaled in one pass.
    Audio thread; nothing allocates. */
class ZTInstrumentVolume
{
public:
    static constexpr int rampSteps = 64;

    ZTInstrumentVolume();

    /** Scales the first numSamples of every channel of output. */
    void apply (juce::AudioBuffer<float>& output, int numSamples, float volume, const ZTModulationData* snapshot) noexcept;

    float getCurrentValue() const noexcept { return smoother.getCurrentValue(); }
    float getTargetValue() const noexcept { return smoother.getTargetValue(); }

    /** The volume with the first slice's entries folded on it, in row order. */
    static float modulatedTarget (float volume, const ZTModulationData* snapshot) noexcept;

private:
    static bool isModulated (const ZTModulationData* snapshot) noexcept;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoother;
};
