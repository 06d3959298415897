#include "engine/ZTWaveFrameRenderer.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
/** The straight line from a to b at fraction (0..1). In float: the position keeps its double
    precision, but the value needs no more than the samples have. */
float interpolate (float a, float b, float fraction) noexcept
{
    return a + fraction * (b - a);
}

float plainFrame (const float* data, juce::int64 numFrames, juce::int64 k) noexcept
{
    return k >= 0 && k < numFrames ? data[k] : 0.0f;
}

/** Writes frame j: silent when both gains are 0 (nothing is read), else each side's
    interpolated value times its gain. read (data) gives one channel's interpolated value. */
template <typename Read>
void writeGainedFrame (juce::AudioBuffer<float>& dest, int index, const ZTWaveFrameRenderer::Controls& controls,
                       int j, const ZTWaveFrameRenderer::Frames& source, Read&& read) noexcept
{
    const auto gainLeft = controls.gainsLeft[j];
    const auto gainRight = controls.gainsRight[j];
    float left = 0.0f, right = 0.0f;

    if (gainLeft != 0.0f || gainRight != 0.0f)
    {
        left = gainLeft * read (source.left);
        right = gainRight * read (source.right);
    }

    ZTWaveFrameRenderer::writeFrame (dest, index, left, right);
}
/** Calls take (frames, increment) for each run of frames with one increment: the slices of
    sliceLength frames, the first of them begun `offset` frames before increments[0]. */
template <typename Take>
void forEachSlice (const float* increments, int offset, int numFrames, int sliceLength, Take&& take) noexcept
{
    for (auto j = 0; j < numFrames;)
    {
        const auto sliceEnd = std::min (j + sliceLength - (offset + j) % sliceLength, numFrames);
        take (sliceEnd - j, increments[j]);
        j = sliceEnd;
    }
}

/** How far a render call can get: at least as far as position plus every increment, summed
    one after another as the frame loops sum them, and whether every increment goes forward.
    A slice's frames times its one increment, and a frame of margin for the different rounding,
    spare the decision the chain of dependent additions that the exact sum costs (as much as the
    frame loop's own). */
struct Reach
{
    double farthest = 0.0;
    bool forward = true;
};

Reach reachOf (double position, const ZTWaveFrameRenderer::Controls& controls, int numFrames) noexcept
{
    auto sum = 0.0;
    auto forward = true;
    forEachSlice (controls.increments, controls.sliceOffset, numFrames, controls.sliceLength,
                  [&] (int frames, float increment) {
                      forward = forward && increment >= 0.0f;
                      sum += (double) frames * (double) increment;
                  });

    return { position + sum + 1.0, forward };
}

/** Whether a whole render call from memory stays inside the file, before the end or the loop end
    and clear of the crossfade zone, so that no frame needs the bounds, wrap and fade tests. */
bool staysInPlainFrames (const ZTWaveFrameRenderer::Frames& file, const ZTLoopCrossfade& crossfade,
                         const ZTWaveFrameRenderer::Window& window, double position,
                         const ZTWaveFrameRenderer::Controls& controls, int numFrames) noexcept
{
    if (position < 0.0)
        return false;

    const auto reach = reachOf (position, controls, numFrames);
    if (! reach.forward)
        return false;

    const auto first = (juce::int64) position;
    const auto lastFrame = (juce::int64) reach.farthest;
    if (lastFrame > (window.looping ? (juce::int64) window.loopEnd : (juce::int64) window.effectiveEnd)
        || lastFrame + 1 >= file.numFrames)
        return false;

    return ! crossfade.isActive() || lastFrame + 1 < crossfade.getZoneStart()
           || first >= crossfade.getZoneStart() + crossfade.getLength();
}

/** Whether a whole render call from a streamed block reads only frames inside the block, each
    with its right-hand partner, and does not reach the end of a zone that does not loop. */
bool staysInsideTheBlock (const ZTWaveFrameRenderer::Frames& block, int firstFrame,
                          const ZTWaveFrameRenderer::Window& window, double position,
                          const ZTWaveFrameRenderer::Controls& controls, int numFrames) noexcept
{
    if (numFrames < 1 || position < (double) firstFrame)
        return false;

    const auto reach = reachOf (position, controls, numFrames);
    if (! reach.forward || (! window.looping && (juce::int64) reach.farthest > window.effectiveEnd))
        return false;

    return (juce::int64) (reach.farthest - firstFrame) + 1 < block.numFrames;
}

/** The plain stereo loop: the same arithmetic as the general ones, frame for frame, with no test
    of loop, end or bounds. Frame k of the source is position origin + k. */
void renderPlainStereo (const ZTWaveFrameRenderer::Frames& file, double origin, double& position,
                        const ZTWaveFrameRenderer::Controls& controls, juce::AudioBuffer<float>& dest, int destStart,
                        int numFrames) noexcept
{
    auto* outLeft = dest.getWritePointer (0, destStart);
    auto* outRight = dest.getWritePointer (1, destStart);
    auto p = position;

    const auto* left = file.left;
    const auto* right = file.right;

    // No test per frame: a frame whose gains are both 0 reads its neighbours (which are inside
    // the source here) and comes out silent all the same.
    for (int j = 0; j < numFrames; ++j)
    {
        const auto relative = p - origin;
        const auto k = (juce::int64) relative;
        const auto fraction = (float) (relative - (double) k);
        outLeft[j] = controls.gainsLeft[j] * interpolate (left[k], left[k + 1], fraction);
        outRight[j] = controls.gainsRight[j] * interpolate (right[k], right[k + 1], fraction);
        p += controls.increments[j];
    }

    position = p;
}
/** The finest power of two (as 2^-result) that the increment is a whole multiple of: a float
    holds 24 bits below its exponent. Whole numbers count as multiples of 1. */
int finestStepOf (float increment) noexcept
{
    if (increment == 0.0f)
        return 0;

    auto exponent = 0;
    std::frexp (increment, &exponent);
    return std::max (0, 24 - exponent);
}

/** Position plus the increments of frames first .. first + numFrames - 1, each slice's frame
    count times its one increment, when that is exactly the sum of adding them one at a time:
    the position and every increment are whole multiples of one power of two and every partial
    sum stays below 2^53 of those, so that no addition rounds. Otherwise (a negative increment,
    a position with finer bits than the range allows) nothing. */
std::optional<double> sumWithoutRounding (double position, const float* increments, int first, int numFrames,
                                          int sliceLength) noexcept
{
    if (! (position >= 0.0) || sliceLength < 1)
        return {};

    auto sum = 0.0;
    auto finest = 0;
    auto forward = true;
    forEachSlice (increments + first, first % sliceLength, numFrames, sliceLength, [&] (int frames, float increment) {
        forward = forward && increment >= 0.0f;
        finest = std::max (finest, finestStepOf (increment));
        sum += (double) frames * (double) increment;
    });

    if (! forward)
        return {};

    // A position reached with finer increments than these keeps their bits.
    constexpr int finestAllowed = 64;
    while (finest < finestAllowed && std::ldexp (position, finest) != std::floor (std::ldexp (position, finest)))
        ++finest;

    // Half the range, against the rounding of the test's own sum.
    const auto total = position + sum;
    if (finest >= finestAllowed || ! (std::ldexp (total, finest) < std::ldexp (1.0, 52)))
        return {};

    return total;
}
} // namespace

ZTWaveFrameRenderer::Stretch ZTWaveFrameRenderer::fitStretch (double position, const float* increments, int first,
                                                              int numFrames, int sliceLength, int maxSpan) noexcept
{
    const auto origin = (int) position;

    // Every frame fits when the position after the last does: the increments go forward.
    if (const auto total = sumWithoutRounding (position, increments, first, numFrames, sliceLength))
        if (*total - origin < maxSpan + 1.0)
            return { numFrames, (int) (*total - origin) };

    auto end = position;
    auto count = 0;
    while (count < numFrames)
    {
        const auto next = end + increments[first + count];
        if (count > 0 && (int) (next - origin) > maxSpan)
            break;
        end = next;
        ++count;
    }

    return { count, (int) (end - origin) };
}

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

    if (dest.getNumChannels() == 2 && staysInPlainFrames (file, crossfade, window, position, controls, numFrames))
    {
        renderPlainStereo (file, 0.0, position, controls, dest, destStart, numFrames);
        result.frames = numFrames;
        return result;
    }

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

        const auto fraction = (float) (p - (double) k);
        writeGainedFrame (dest, destStart + j, controls, j, file, [&] (const float* data) {
            return interpolate (crossfade.read (data, file.numFrames, k), crossfade.read (data, file.numFrames, partner),
                                fraction);
        });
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

    if (dest.getNumChannels() == 2 && staysInsideTheBlock (block, firstFrame, window, position, controls, numFrames))
    {
        renderPlainStereo (block, (double) firstFrame, position, controls, dest, destStart, numFrames);
        result.frames = numFrames;
        return result;
    }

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

        // Frames outside the block are silent; the partner is held at the block's last frame.
        const auto inside = k >= 0 && k < block.numFrames;
        partner = juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, block.numFrames - 1), partner);
        const auto fraction = (float) (relative - (double) k);
        writeGainedFrame (dest, destStart + j, controls, j, block, [&] (const float* data) {
            return inside ? interpolate (data[k], plainFrame (data, block.numFrames, partner), fraction) : 0.0f;
        });
        position = next;
        result.frames = j + 1;

        if (result.ended)
            break;
    }

    return result;
}
