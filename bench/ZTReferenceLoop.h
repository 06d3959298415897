#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>
#include <cmath>
#include <vector>

/*  The bare reference loop that the engine's figures are measured against, in the same program:
    for each voice, a linear-interpolated read of a stereo float source at the voice's own pitch,
    times a gain ramp, added into the block. Nothing else: no envelope, pan law, loop or end test
    inside the frame loop, no effects. A figure divided by this loop's time per voice-frame says
    how much more than the least conceivable work the real path does. */
class ZTReferenceLoop
{
public:
    static constexpr int numSources = 16;

    explicit ZTReferenceLoop (int sourceLength)
        : length (sourceLength), left (numSources), right (numSources)
    {
        for (int s = 0; s < numSources; ++s)
        {
            left[(size_t) s].resize ((size_t) length + 4);
            right[(size_t) s].resize ((size_t) length + 4);
            for (int i = 0; i < length + 4; ++i)
            {
                left[(size_t) s][(size_t) i] = 0.25f * (float) std::sin (0.03 * i);
                right[(size_t) s][(size_t) i] = 0.25f * (float) std::sin (0.03 * i + 1.0);
            }
        }
    }

    /** Sets up `numVoices` voices, voice v at the pitch of key 48 + v % 24 played from key 60. */
    void setVoices (int numVoices)
    {
        positions.assign ((size_t) numVoices, 1000.0);
        increments.resize ((size_t) numVoices);
        for (int v = 0; v < numVoices; ++v)
            increments[(size_t) v] = (float) std::pow (2.0, (60 - (48 + v % 24)) / 12.0);
    }

    /** One block of every voice, added into the first two channels of `block`. */
    void render (juce::AudioBuffer<float>& block, int blockSize)
    {
        auto* outLeft = block.getWritePointer (0);
        auto* outRight = block.getWritePointer (1);

        for (size_t v = 0; v < positions.size(); ++v)
        {
            const auto* l = left[v % numSources].data();
            const auto* r = right[v % numSources].data();
            auto position = positions[v];
            const auto increment = increments[v];
            auto gain = 0.5f;
            const auto gainStep = 0.5f / (float) blockSize;

            for (int j = 0; j < blockSize; ++j)
            {
                const auto index = (int) position;
                const auto fraction = (float) (position - index);
                outLeft[j] += (l[index] + fraction * (l[index + 1] - l[index])) * gain;
                outRight[j] += (r[index] + fraction * (r[index + 1] - r[index])) * gain;
                gain += gainStep;
                position += increment;
            }

            positions[v] = position < length - 2000 ? position : 1000.0;
        }
    }

    /** The least time one block of `render` took, per voice-frame, over rounds of about
        `roundSeconds` each: a round in which the thread waited for a core counts for nothing. */
    template <typename Render>
    static double bestSecondsPerVoiceFrame (Render&& render, int numVoices, int blockSize, double roundSeconds)
    {
        long blocks = 0;
        const auto start = std::chrono::steady_clock::now();
        double elapsed = 0.0;
        do
        {
            render();
            ++blocks;
            elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        } while (elapsed < roundSeconds);
        return elapsed / ((double) blocks * blockSize * numVoices);
    }

    /** Seconds per voice-frame of this loop for the given voices and block size: the best of
        five rounds of about a fiftieth of a second. */
    double secondsPerVoiceFrame (int numVoices, int blockSize)
    {
        setVoices (numVoices);
        juce::AudioBuffer<float> block (2, blockSize);
        double best = 1.0e9;
        for (int round = 0; round < 5; ++round)
            best = std::min (best, bestSecondsPerVoiceFrame ([&] { block.clear(); render (block, blockSize); },
                                                             numVoices, blockSize, 0.02));
        return best;
    }

private:
    int length;
    std::vector<std::vector<float>> left, right;
    std::vector<double> positions;
    std::vector<float> increments;
};
