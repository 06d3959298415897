#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The one way picture data from outside (preset folders, the store, the thumbnail cache) becomes
    a juce::Image.

    The framework's decoders cannot be given such data: its PNG and JPEG readers install error
    handlers that return into libpng and libjpeg, which then crash on a damaged file, and its GIF
    reader overruns its tables and the image on malformed data. So the kind is told by its whole
    signature, the declared size is checked against a pixel cap before any pixel memory exists,
    PNG and JPEG are decoded by libpng and libjpeg under error handlers of our own that unwind
    cleanly, and GIF is decoded here by a reader that checks every code.

    Free of state; any thread.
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

/** The decoded picture (PNG, JPEG or the first frame of a GIF), or an invalid image when the data
    is damaged, cut short, of another kind, or declares more than `maximumPixels`. Pictures with
    transparency come as premultiplied ARGB, the others as RGB, as the framework's own readers
    give them. */
juce::Image decode (const void* data, size_t size, juce::int64 maximumPixels = defaultMaximumPixels);
juce::Image decode (const juce::MemoryBlock& data, juce::int64 maximumPixels = defaultMaximumPixels);

/** The most bytes a picture file within `maximumPixels` is read for: no picture needs a file
    larger than its raw pixels. */
juce::int64 maximumFileBytes (juce::int64 maximumPixels);

/** The bytes of a picture file, when it is a regular file (not a device, a pipe or a folder) no
    larger than `maximumFileBytes`; never more than that many bytes are read. */
bool readFile (const juce::File& file, juce::int64 maximumPixels, juce::MemoryBlock& bytes);

/** The picture in a file read by readFile. */
juce::Image decodeFile (const juce::File& file, juce::int64 maximumPixels = defaultMaximumPixels);
} // namespace ZTImageCheck
