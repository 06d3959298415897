#pragma once

#include "effects/ZTEffectChain.h"
#include "engine/ZTTempoManager.h"

#include <juce_audio_basics/juce_audio_basics.h>

class ZTTempoManager;

/** One of the engine's 17 output buses: a stereo buffer that players and routing add into, and
    the bus's effect chain. Bus 0 is the main bus (the instrument's global effects); buses 1..16
    are the preset's buses.

    Threads: prepare sizes the buffer for the largest block off the audio thread; beginBlock,
    the buffer and processEffects belong to the audio thread and never allocate (a block is never
    longer than the prepared capacity: the engine cuts longer host blocks into pieces). */
class ZTOutputBus
{
public:
    static constexpr int numChannels = 2;

    ZTOutputBus (ZTRenderEpoch& renderEpoch, ZTTempoManager* tempoManager);

    /** Gives the buffer room for blocks of up to maxBlockSize samples and prepares the chain
        when its rate or block size changed. Off the audio thread. */
    void prepare (double sampleRate, int maxBlockSize);

    int getCapacity() const noexcept { return capacity; }

    /** Sets the buffer's length to numSamples (at most the capacity) and clears it unless it is
        still clear from the last block. Audio thread. */
    void beginBlock (int numSamples) noexcept;

    juce::AudioBuffer<float>& getBuffer() noexcept { return buffer; }
    const juce::AudioBuffer<float>& getBuffer() const noexcept { return buffer; }

    /** Runs the chain over the bus's buffer with the block's snapshot. Audio thread. */
    void processEffects (const ZTModulationData* snapshot) noexcept;

    ZTEffectChain& getChain() noexcept { return chain; }

private:
    juce::AudioBuffer<float> buffer;
    ZTEffectChain chain;
    juce::MidiBuffer noMidi;
    int capacity = 0;
};
