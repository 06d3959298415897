#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    Where a player adds what it rendered: each of its sound's eight routes with a target and a
    volume above 0 gets the two rendered channels at that constant gain. MAIN_OUTPUT (1) is bus
    0; AUX_STEREO_OUTPUT_k (2..17) the host output's channels 2k and 2k + 1, past every bus
    effect and the engine's global processing; BUS_k (18..33) bus k. A destination the host or
    the engine does not have is skipped.

    Audio thread; nothing allocates. The sound answers getOutputTarget (n) and getOutputVolume (n)
    for n = 1..8.
*/
struct ZTSoundOutputs
{
    static constexpr int numRoutes = 8;
    static constexpr int numAuxOutputs = 16;

    template <typename Sound>
    static void add (const Sound& sound, const juce::AudioBuffer<float>& rendered, juce::AudioBuffer<float>& output,
                     juce::AudioBuffer<float>* const* buses, int numBuses, int startSample, int numSamples) noexcept
    {
        for (int n = 1; n <= numRoutes; ++n)
        {
            const auto target = sound.getOutputTarget (n);
            const auto volume = sound.getOutputVolume (n);
            if (target <= 0 || ! (volume > 0.0f))
                continue;

            juce::AudioBuffer<float>* dest = nullptr;
            auto firstChannel = 0;

            if (target == 1)
                dest = numBuses > 0 ? buses[0] : nullptr;
            else if (target <= 1 + numAuxOutputs)
            {
                dest = &output;
                firstChannel = 2 * (target - 1);
            }
            else if (target - 1 - numAuxOutputs < numBuses)
                dest = buses[target - 1 - numAuxOutputs];

            if (dest == nullptr || firstChannel + 1 >= dest->getNumChannels()
                || startSample + numSamples > dest->getNumSamples())
                continue;

            for (int channel = 0; channel < 2; ++channel)
                dest->addFrom (firstChannel + channel, startSample, rendered, channel, 0, numSamples, volume);
        }
    }
};
