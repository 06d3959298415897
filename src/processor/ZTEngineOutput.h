#pragma once

#include "processor/ZTEngineStatus.h"

#include <juce_audio_processors/juce_audio_processors.h>

/*  The engine renders every output at once: the main output on channels 0 and 1, auxiliary
    output k on channels 2k and 2k + 1. The host's buffer holds only the outputs it enabled, one
    after the other, each mono or stereo. This buffer takes the engine's block and hands each
    enabled output its own channels (a mono output takes the left one), so an output never
    receives another's sound.

    Threads: prepare on the message thread (it allocates); the rest on the audio thread, which
    allocates nothing. */
class ZTEngineOutput
{
public:
    static constexpr int numOutputs = 17;
    static constexpr int numChannels = 2 * numOutputs;

    void prepare (int maximumBlockSize);

    /** The largest piece rendered at once; longer host blocks are rendered in pieces. */
    int getCapacity() const noexcept { return buffer.getNumSamples(); }

    /** The engine's buffer, silent over the piece's length. */
    juce::AudioBuffer<float>& beginPiece (int numSamples) noexcept;

    /** Adds the piece to the host's enabled outputs from startSample on. */
    void copyToOutputs (juce::AudioProcessor& processor, juce::AudioBuffer<float>& hostBuffer, int startSample,
                        int numSamples) const noexcept;

    /** Largest absolute sample of channels 0 and 1 over the block (a single channel gives a
        right peak of 0, an empty block 0 for both). */
    static void recordPeaks (const juce::AudioBuffer<float>& block, ZTEngineStatus& status) noexcept;

private:
    juce::AudioBuffer<float> buffer;
};
