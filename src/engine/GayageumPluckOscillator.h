#pragma once

#include "engine/PluckedString.h"
#include "engine/ZTOscillator.h"
#include "engine/ZTOscillatorMath.h"

/**
    The plucked-string oscillator: a PluckedString driven by the player. The player sets damping
    and the pluck's noise share (the sound's pluckType) first, then the frequency, resetPhase and
    noteOn with the velocity. The string falls silent by itself; the note still ends through the
    player's own envelope.
*/
class GayageumPluckOscillator : public ZTOscillator
{
public:
    GayageumPluckOscillator()
    {
        string.setDamping (0.5f);
        string.setNoiseMix (0.5f);
    }

    void setFrequency (float frequency, float sampleRate) override
    {
        if (! lastTuning.changesTo (frequency, sampleRate))
            return;
        string.setSampleRate (sampleRate);
        string.setFrequency (frequency);
    }

    void resetPhase() override { string.reset(); }
    float getNextSample() override { return string.tick (0.0f); }

    void skip (unsigned int numSamples) override
    {
        for (unsigned int i = 0; i < numSamples && string.isActive(); ++i)
            string.tick (0.0f);
    }

    void noteOn (float velocity) override { string.pluck (velocity); }

    void setDamping (float damping) noexcept { string.setDamping (damping); }
    void setNoiseMix (float mix) noexcept { string.setNoiseMix (mix); }

    const PluckedString& getString() const noexcept { return string; }

private:
    PluckedString string;
    ZTOscillatorMath::LastTuning lastTuning;
};
