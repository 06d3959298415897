/*
 * Holds one bus's audio for a block: prepare reserves the memory, beginBlock sets the length and
 * silences it, and processEffects runs the chain in place.
 */
#include "engine/ZTOutputBus.h"

ZTOutputBus::ZTOutputBus (ZTRenderEpoch& renderEpoch, ZTTempoManager* tempoManager)
    : chain (renderEpoch, tempoManager)
{
}

void ZTOutputBus::prepare (double sampleRate, int maxBlockSize)
{
    if (maxBlockSize > capacity)
    {
        capacity = maxBlockSize;
        buffer.setSize (numChannels, capacity, false, true, false);
    }

    buffer.clear();
    chain.prepare (sampleRate, maxBlockSize, numChannels, false);
}

void ZTOutputBus::beginBlock (int numSamples) noexcept
{
    jassert (numSamples <= capacity);
    const auto length = juce::jlimit (0, capacity, numSamples);

    // Reuses the allocated memory: with a capacity of 512, a block of 100 followed by one of 512
    // allocates nothing.
    if (buffer.getNumSamples() != length)
        buffer.setSize (numChannels, length, false, false, true);

    buffer.clear();
}

void ZTOutputBus::processEffects (const ZTModulationData* snapshot) noexcept
{
    chain.process (buffer, noMidi, snapshot);
}
