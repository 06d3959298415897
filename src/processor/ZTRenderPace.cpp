#include "processor/ZTRenderPace.h"

void ZTRenderPace::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    stretchStartMs = -1.0;
    samplesInStretch = 0.0;
}

void ZTRenderPace::blockArrived (int numSamples, double nowMs) noexcept
{
    // A stretch is timed from its first block's arrival to the arrival of the block after its
    // last, so each block's own rendering counts in.
    if (stretchStartMs >= 0.0 && samplesInStretch >= stretchSeconds * sampleRate)
    {
        const auto playsForMs = 1000.0 * samplesInStretch / sampleRate;
        aheadOfTime.store ((nowMs - stretchStartMs) * minimumSpeed <= playsForMs, std::memory_order_relaxed);
        stretchStartMs = -1.0;
    }

    if (stretchStartMs < 0.0)
    {
        stretchStartMs = nowMs;
        samplesInStretch = 0.0;
    }
    samplesInStretch += juce::jmax (0, numSamples);
}

void ZTRenderPace::restartAfterAWait (double nowMs) noexcept
{
    stretchStartMs = nowMs;
    samplesInStretch = 0.0;
}
