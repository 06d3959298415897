#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Reading what an image file declares before it is decoded.

    The PNG decoder this program links cannot recover from a damaged file (its error path
    crashes), so picture data from preset folders, the store and the thumbnail cache is decoded
    only when its chunks are whole and their checksums match, and only up to a pixel cap.
*/
namespace ZTImageCheck
{
/** What a PNG file declares, read without decoding it. */
struct PngInspection
{
    bool isPng = false;
    bool intact = false; // every chunk complete with a matching checksum, up to the end chunk
    juce::int64 width = 0, height = 0;
};

PngInspection inspectPng (const void* data, size_t size);

/** The largest picture any screen decodes: 64 megapixels. */
inline constexpr juce::int64 defaultMaximumPixels = 64LL * 1024 * 1024;

/** The decoded picture, or an invalid image when the data is a damaged or oversized PNG, a JPEG
    without its start and end markers, or nothing any decoder reads. */
juce::Image decode (const void* data, size_t size, juce::int64 maximumPixels = defaultMaximumPixels);
juce::Image decode (const juce::MemoryBlock& data, juce::int64 maximumPixels = defaultMaximumPixels);
} // namespace ZTImageCheck
