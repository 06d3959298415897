#include "foundation/ZTImageCheck.h"

#include <array>

namespace
{
juce::uint32 crc32 (const juce::uint8* data, size_t size)
{
    static const auto table = []
    {
        std::array<juce::uint32, 256> t{};
        for (juce::uint32 n = 0; n < 256; ++n)
        {
            auto c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    juce::uint32 c = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

/** libjpeg reports damage through its error handler, which the framework turns into a failed
    decode; a file that does not even start and end like a JPEG is not handed to it. */
bool looksLikeWholeJpeg (const juce::uint8* data, size_t size)
{
    return size >= 4 && data[0] == 0xff && data[1] == 0xd8 && data[size - 2] == 0xff &&
           data[size - 1] == 0xd9;
}

bool looksLikeJpeg (const juce::uint8* data, size_t size)
{
    return size >= 2 && data[0] == 0xff && data[1] == 0xd8;
}
} // namespace

ZTImageCheck::PngInspection ZTImageCheck::inspectPng (const void* bytes, size_t size)
{
    PngInspection result;
    if (bytes == nullptr || size < 8)
        return result;
    const auto* data = static_cast<const juce::uint8*> (bytes);
    static const juce::uint8 signature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (memcmp (data, signature, sizeof (signature)) != 0)
        return result;
    result.isPng = true;
    if (size >= 24 && memcmp (data + 12, "IHDR", 4) == 0)
    {
        result.width = juce::ByteOrder::bigEndianInt (data + 16);
        result.height = juce::ByteOrder::bigEndianInt (data + 20);
    }

    size_t position = 8;
    bool first = true;
    while (position + 12 <= size)
    {
        const auto length = (size_t)juce::ByteOrder::bigEndianInt (data + position);
        if (length > size - position - 12)
            return result;
        const auto* type = data + position + 4;
        const auto stored = juce::ByteOrder::bigEndianInt (data + position + 8 + length);
        if (crc32 (type, length + 4) != stored)
            return result;
        if (first && (memcmp (type, "IHDR", 4) != 0 || length < 8))
            return result;
        first = false;
        if (memcmp (type, "IEND", 4) == 0)
        {
            result.intact = true;
            return result;
        }
        position += length + 12;
    }
    return result;
}

juce::Image ZTImageCheck::decode (const void* bytes, size_t size, juce::int64 maximumPixels)
{
    if (bytes == nullptr || size == 0)
        return {};
    const auto* data = static_cast<const juce::uint8*> (bytes);

    const auto png = inspectPng (data, size);
    if (png.isPng &&
        (!png.intact || png.width <= 0 || png.height <= 0 || png.width * png.height > maximumPixels))
        return {};
    if (looksLikeJpeg (data, size) && !looksLikeWholeJpeg (data, size))
        return {};

    auto image = juce::ImageFileFormat::loadFrom (data, size);
    if (image.isValid () && (juce::int64)image.getWidth () * image.getHeight () > maximumPixels)
        return {};
    return image;
}

juce::Image ZTImageCheck::decode (const juce::MemoryBlock& data, juce::int64 maximumPixels)
{
    return decode (data.getData (), data.getSize (), maximumPixels);
}
