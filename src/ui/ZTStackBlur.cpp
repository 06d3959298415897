#include "ZTStackBlur.h"

#include <cstdint>

namespace ZTStackBlur
{
namespace
{
constexpr int stackSize = 2 * radius + 1;
// (sum x 412) >> 22 divides by (radius + 1)^2 = 10201 closely enough that every byte value of a
// uniform line comes back unchanged and no sum exceeds 255.
constexpr std::uint32_t multiplier = 412;
constexpr int shift = 22;

/** One pass over a line of `count` pixels of `Channels` bytes, `step` bytes apart. The line is
    written while it is read: reads run at least radius + 1 pixels ahead of the writes, so every
    output comes from the line as it was before the pass. */
template <int Channels>
void blurLine (std::uint8_t* line, int count, int step) noexcept
{
    std::uint32_t stack[stackSize][Channels];
    std::uint32_t sum[Channels] {}, sumIn[Channels] {}, sumOut[Channels] {};
    const int last = count - 1;

    const std::uint8_t* first = line;
    for (int c = 0; c < Channels; ++c)
    {
        const std::uint32_t value = first[c];
        for (int i = 0; i <= radius; ++i)
            stack[i][c] = value;
        sumOut[c] = value * (radius + 1);
        sum[c] = value * ((radius + 1) * (radius + 2) / 2);
    }

    for (int i = 1; i <= radius; ++i)
    {
        const std::uint8_t* pixel = line + (i < last ? i : last) * step;
        const std::uint32_t weight = (std::uint32_t) (radius + 1 - i);
        for (int c = 0; c < Channels; ++c)
        {
            const std::uint32_t value = pixel[c];
            stack[radius + i][c] = value;
            sum[c] += value * weight;
            sumIn[c] += value;
        }
    }

    int stackPointer = radius;
    int readIndex = radius < last ? radius : last;
    const std::uint8_t* read = line + readIndex * step;
    std::uint8_t* write = line;

    for (int x = 0; x < count; ++x, write += step)
    {
        int start = stackPointer + stackSize - radius;
        if (start >= stackSize)
            start -= stackSize;

        for (int c = 0; c < Channels; ++c)
        {
            write[c] = (std::uint8_t) ((sum[c] * multiplier) >> shift);
            sum[c] -= sumOut[c];
            sumOut[c] -= stack[start][c];
        }

        if (readIndex < last)
        {
            ++readIndex;
            read += step;
        }

        if (++stackPointer >= stackSize)
            stackPointer = 0;

        for (int c = 0; c < Channels; ++c)
        {
            const std::uint32_t value = read[c];
            stack[start][c] = value;
            sumIn[c] += value;
            sum[c] += sumIn[c];
            sumOut[c] += stack[stackPointer][c];
            sumIn[c] -= stack[stackPointer][c];
        }
    }
}

/** The vertical pass over columns [firstColumn, lastColumn), a group of adjacent columns at a
    time: a row of the group is one wide "pixel" of consecutive bytes, so each row is read once
    per group instead of once per column and the channel loop runs over a whole cache line. */
template <int Channels, int ColumnsPerGroup>
void blurColumns (const juce::Image::BitmapData& pixels)
{
    int x = 0;
    for (; x + ColumnsPerGroup <= pixels.width; x += ColumnsPerGroup)
        blurLine<Channels * ColumnsPerGroup> (pixels.getPixelPointer (x, 0), pixels.height, pixels.lineStride);
    for (; x < pixels.width; ++x)
        blurLine<Channels> (pixels.getPixelPointer (x, 0), pixels.height, pixels.lineStride);
}

template <int Channels>
void blurImage (juce::Image& image, juce::Image::PixelFormat format)
{
    if (! image.isValid() || image.getFormat() != format || image.getWidth() <= 0 || image.getHeight() <= 0)
        return;

    const juce::Image::BitmapData pixels (image, 0, 0, image.getWidth(), image.getHeight(),
                                          juce::Image::BitmapData::readWrite);
    jassert (pixels.pixelStride == Channels);

    for (int y = 0; y < pixels.height; ++y)
        blurLine<Channels> (pixels.getLinePointer (y), pixels.width, pixels.pixelStride);

    // A group's stack (201 rows of 32 four-byte sums, 25 KiB) stays in the first-level cache.
    constexpr int bytesPerGroup = 32;
    blurColumns<Channels, bytesPerGroup / (Channels == 3 ? 4 : Channels)> (pixels);
}
} // namespace

void stackBlurARGB (juce::Image& image)
{
    blurImage<4> (image, juce::Image::ARGB);
}

void stackBlurRGB (juce::Image& image)
{
    blurImage<3> (image, juce::Image::RGB);
}

void stackBlurSingleChannel (juce::Image& image)
{
    blurImage<1> (image, juce::Image::SingleChannel);
}

void stackBlurImage (juce::Image& image)
{
    if (! image.isValid())
        return;

    switch (image.getFormat())
    {
        case juce::Image::ARGB: stackBlurARGB (image); break;
        case juce::Image::RGB: stackBlurRGB (image); break;
        case juce::Image::SingleChannel: stackBlurSingleChannel (image); break;
        default: break;
    }
}
} // namespace ZTStackBlur
