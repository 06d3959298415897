// Picture data is decoded only when it is whole: damaged, cut-off and oversized PNGs and
// JPEGs without their markers are refused before they reach a decoder.
#include "foundation/ZTImageCheck.h"

#include <gtest/gtest.h>

namespace
{
void writeBigEndian (juce::uint8* at, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (juce::uint8) (value >> (24 - 8 * i));
}

juce::MemoryBlock encoded (juce::ImageFileFormat&& format, int width = 16, int height = 16)
{
    juce::Image image (juce::Image::RGB, width, height, false);
    image.clear (image.getBounds (), juce::Colours::orange);
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock ();
}

juce::MemoryBlock cut (juce::MemoryBlock data, size_t bytesOff)
{
    data.setSize (data.getSize () - bytesOff);
    return data;
}

juce::MemoryBlock flipped (juce::MemoryBlock data, size_t index)
{
    static_cast<juce::uint8*> (data.getData ())[index] ^= 0x5a;
    return data;
}

/** A PNG whose header declares 100000 x 100000 pixels, with a matching checksum. */
juce::MemoryBlock huge ()
{
    auto png = encoded (juce::PNGImageFormat ());
    auto* bytes = static_cast<juce::uint8*> (png.getData ());
    writeBigEndian (bytes + 16, 100000);
    writeBigEndian (bytes + 20, 100000);
    // The chunk's checksum covers its type and data: made again with the standard table.
    juce::uint32 c = 0xffffffffu;
    for (int i = 12; i < 12 + 4 + 13; ++i)
    {
        c ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    writeBigEndian (bytes + 29, c ^ 0xffffffffu);
    return png;
}
} // namespace

TEST (ZTImageCheckTest, OnlyWholePicturesDecode)
{
    const auto png = encoded (juce::PNGImageFormat ());
    const auto jpeg = encoded (juce::JPEGImageFormat ());
    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        bool decodes;
    };
    const Case cases[] = {
        {"a PNG", png, true},
        {"a JPEG", jpeg, true},
        {"a PNG cut short", cut (png, 20), false},
        {"a PNG with a changed byte in its data", flipped (png, 40), false},
        {"a PNG with a changed header", flipped (png, 17), false},
        {"a PNG declaring 10 gigapixels", huge (), false},
        {"a JPEG cut short", cut (jpeg, 40), false},
        {"text", juce::MemoryBlock ("<html>404</html>", 16), false},
        {"nothing", juce::MemoryBlock (), false},
        {"a PNG signature alone", juce::MemoryBlock (png.getData (), 8), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (ZTImageCheck::decode (c.data).isValid (), c.decodes);
    }
    EXPECT_EQ (ZTImageCheck::decode (png).getPixelAt (3, 3), juce::Colours::orange);
    EXPECT_TRUE (ZTImageCheck::inspectPng (png.getData (), png.getSize ()).intact);
    EXPECT_EQ (ZTImageCheck::inspectPng (huge ().getData (), huge ().getSize ()).width, 100000);
    EXPECT_FALSE (ZTImageCheck::decode (png, 15 * 15).isValid ()) << "over the caller's pixel cap";
}
