#pragma once

#include "engine/ZTOscillator.h"

#include <juce_core/juce_core.h>

/**
    Uniform white noise in -1 ..< 1, whatever the frequency. Each oscillator has its own
    generator, made with seed 1 and then seeded from the clock and its own address, so two
    oscillators made at different moments play different noise and no generator is shared
    between threads.
*/
class WhiteNoiseOscillator : public ZTOscillator
{
public:
    WhiteNoiseOscillator() : random (1) { random.setSeedRandomly(); }

    float getNextSample() override { return 2.0f * random.nextFloat() - 1.0f; }

private:
    juce::Random random;
};
