/*
 * Copies the bus settings into plain routes, then mixes from those copies alone. capture comes
 * first, since both mixing steps walk only the routes it stored. routeBusesToMain must precede
 * mixBusesToOutputs, which sends bus 0 out and would otherwise miss what the buses add to it. Both
 * add to what the destination already holds.
 */
#include "engine/ZTOutputRouting.h"

void ZTOutputRouting::capture (const BusSettings* settings) noexcept
{
    numCaptured = settings == nullptr ? 0 : juce::jmin ((int) settings->size(), numPresetBuses);

    for (int b = 0; b < numCaptured; ++b)
    {
        const auto& setting = (*settings)[(size_t) b];
        auto& route = routes[(size_t) b];

        if (setting == nullptr)
        {
            // A null setting keeps its slot, so route b still pairs with buffer b + 1; its targets
            // of 0 match no output.
            route = {};
            continue;
        }

        route.busVolume = setting->getBusVolume();

        for (int k = 0; k < numOutputs; ++k)
        {
            route.targets[(size_t) k] = setting->getOutputTarget (k);
            route.volumes[(size_t) k] = setting->getOutputVolume (k);
        }
    }
}

void ZTOutputRouting::routeBusesToMain (const BusBuffers& buses, int numSamples) const noexcept
{
    auto& main = *buses[0];

    for (int b = 0; b < numCaptured; ++b)
    {
        const auto& route = routes[(size_t) b];

        // Outputs sharing a target add up: bus volume 0.5 with output volumes 1.0 and 0.5 gives
        // 0.5 + 0.25 = 0.75.
        for (int k = 0; k < numOutputs; ++k)
            if (route.targets[(size_t) k] == mainOutputTarget)
                addStereo (main, 0, *buses[(size_t) b + 1], numSamples, route.gain (k));
    }
}

void ZTOutputRouting::mixBusesToOutputs (juce::AudioBuffer<float>& output, const BusBuffers& buses,
                                         int numSamples) const noexcept
{
    const auto& main = *buses[0];
    for (int channel = 0; channel < juce::jmin (2, output.getNumChannels()); ++channel)
        output.addFrom (channel, 0, main, channel, 0, numSamples);

    for (int b = 0; b < numCaptured; ++b)
    {
        const auto& route = routes[(size_t) b];

        for (int k = 0; k < numOutputs; ++k)
        {
            const auto target = route.targets[(size_t) k];
            if (target < firstAuxTarget || target > lastAuxTarget)
                continue;

            // Target 2 lands on channels 2 and 3, target 17 on 32 and 33.
            const auto firstChannel = 2 * (target - 1);
            if (output.getNumChannels() >= firstChannel + 2)
                addStereo (output, firstChannel, *buses[(size_t) b + 1], numSamples, route.gain (k));
        }
    }
}

void ZTOutputRouting::addStereo (juce::AudioBuffer<float>& dest, int destChannel, const juce::AudioBuffer<float>& source,
                                 int numSamples, float gain) noexcept
{
    if (gain <= 0.0f)
        return;

    for (int channel = 0; channel < 2; ++channel)
        dest.addFrom (destChannel + channel, 0, source, channel, 0, numSamples, gain);
}
