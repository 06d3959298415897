#include "engine/ZTWaveFrameRenderer.h"

namespace
{
float interpolate (float a, float b, double fraction) noexcept
{
    return (float) ((1.0 - fraction) * a + fraction * b);
}

float plainFrame (const float* data, juce::int64 numFrames, juce::int64 k) noexcept
{
    return k >= 0 && k < numFrames ? data[k] : 0.0f;
}
} // namespace

void ZTWaveFrameRenderer::writeFrame (juce::AudioBuffer<float>& dest, int index, float left, float right) noexcept
{
    const auto channels = dest.getNumChannels();

    if (channels == 1)
    {
        dest.setSample (0, index, (left + right) * 0.5f);
        return;
    }

    dest.setSample (0, index, left);
    for (int channel = 1; channel < channels; ++channel)
        dest.setSample (channel, index, right);
}

ZTWaveFrameRenderer::Result ZTWaveFrameRenderer::renderFromMemory (const Frames& file, const ZTLoopCrossfade& crossfade,
                                                                   const Window& window, double& position,
                                                                   const Controls& controls,
                                                                   juce::AudioBuffer<float>& dest, int destStart,
                                                                   int numFrames) noexcept
{
    Result result;

    for (int j = 0; j < numFrames; ++j)
    {
        const auto p = position;
        const auto k = (juce::int64) p;
        auto next = p + controls.increments[j];
        const auto q = (juce::int64) next;
        auto partner = k + 1;

        if (window.looping)
        {
            if (q > window.loopEnd)
            {
                next = window.loopStart + (next - (double) q);
                partner = (juce::int64) next;
            }
        }
        else if (q > window.effectiveEnd)
        {
            partner = k;
            result.ended = true;
        }

        const auto gainLeft = controls.gainsLeft[j];
        const auto gainRight = controls.gainsRight[j];
        float left = 0.0f, right = 0.0f;

        if (gainLeft != 0.0f || gainRight != 0.0f)
        {
            const auto fraction = p - (double) k;
            left = gainLeft * interpolate (crossfade.read (file.left, file.numFrames, k),
                                           crossfade.read (file.left, file.numFrames, partner), fraction);
            right = gainRight * interpolate (crossfade.read (file.right, file.numFrames, k),
                                             crossfade.read (file.right, file.numFrames, partner), fraction);
        }

        writeFrame (dest, destStart + j, left, right);
        position = next;
        result.frames = j + 1;

        if (result.ended)
            break;
    }

    return result;
}

ZTWaveFrameRenderer::Result ZTWaveFrameRenderer::renderFromStream (const Frames& block, int firstFrame,
                                                                   const Window& window, double& position,
                                                                   const Controls& controls,
                                                                   juce::AudioBuffer<float>& dest, int destStart,
                                                                   int numFrames) noexcept
{
    Result result;

    for (int j = 0; j < numFrames; ++j)
    {
        const auto relative = position - firstFrame;
        const auto k = (juce::int64) relative;
        const auto next = position + controls.increments[j];
        auto partner = k + 1;

        if (! window.looping && (juce::int64) next > window.effectiveEnd)
        {
            partner = k;
            result.ended = true;
        }

        const auto gainLeft = controls.gainsLeft[j];
        const auto gainRight = controls.gainsRight[j];
        float left = 0.0f, right = 0.0f;

        if ((gainLeft != 0.0f || gainRight != 0.0f) && k >= 0 && k < block.numFrames)
        {
            partner = juce::jlimit ((juce::int64) 0, block.numFrames - 1, partner);
            const auto fraction = relative - (double) k;
            left = gainLeft * interpolate (block.left[k], plainFrame (block.left, block.numFrames, partner), fraction);
            right = gainRight * interpolate (block.right[k], plainFrame (block.right, block.numFrames, partner), fraction);
        }

        writeFrame (dest, destStart + j, left, right);
        position = next;
        result.frames = j + 1;

        if (result.ended)
            break;
    }

    return result;
}
