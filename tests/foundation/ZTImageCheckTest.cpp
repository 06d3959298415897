// Picture data is decoded only when it is whole: damaged, cut-off and oversized PNGs and
// JPEGs without their markers are refused before they reach a decoder, and no input crashes one.
#include "foundation/ZTImageCheck.h"

#include "support/ZTMutationFuzzer.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace
{
// Stores the highest byte first, as PNG fields need: 100000 is 0x000186a0 and becomes 00 01 86 a0.
// Four writable bytes are needed at `at`.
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

// Works on its own copy, so one picture can serve several cases. bytesOff must not exceed the
// size, because the unsigned subtraction would wrap round to a huge length.
juce::MemoryBlock cut (juce::MemoryBlock data, size_t bytesOff)
{
    data.setSize (data.getSize () - bytesOff);
    return data;
}

// XOR with a non-zero value changes the byte whatever it held. The index must lie inside the
// block.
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
    // A PNG starts with an 8-byte signature, then the header chunk: length at 8, type at 12, width
    // at 16, height at 20, checksum at 29. Both sides must be in place before the checksum is
    // worked out below.
    writeBigEndian (bytes + 16, 100000);
    writeBigEndian (bytes + 20, 100000);
    // The chunk's checksum covers its type and data: made again with the standard table.
    juce::uint32 c = 0xffffffffu;
    // Covers the 4 type bytes and 13 data bytes, offsets 12 to 28. The length before them and the
    // old checksum after them must stay out.
    for (int i = 12; i < 12 + 4 + 13; ++i)
    {
        c ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    // The register starts with all bits set and is inverted at the end, as PNG prescribes. Since
    // the checksum matches, only the declared size is left as grounds for refusal.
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
    // The end chunk of a PNG takes 12 bytes, so a cut of 20 also reaches into the chunk before it.
    // The header chunk ends at offset 32: byte 40 lies in the chunk after it, and byte 17 belongs
    // to the width, which turns from 16 into 0x5a0010 = 5898256 while the stored checksum stays
    // the same.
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
    // The declared width is still reported for a picture that decode() refuses. huge() builds
    // equal bytes on each call, so the data of one and the size of the other fit together.
    EXPECT_EQ (ZTImageCheck::inspectPng (huge ().getData (), huge ().getSize ()).width, 100000);
    // The picture has 16 x 16 = 256 pixels, the cap is 225.
    EXPECT_FALSE (ZTImageCheck::decode (png, 15 * 15).isValid ()) << "over the caller's pixel cap";
}

namespace
{
juce::File fixture (const char* name)
{
    return juce::File (ZT_FOUNDATION_FIXTURES).getChildFile (name);
}

/** A GIF written the way common encoders write one: a global palette, an optional transparent
    colour, and a growing LZW table (with the code-size steps and the code that names the entry
    being made), so the reader meets every case of the format's compression. */
struct GifPicture
{
    int width, height;
    std::vector<juce::uint8> indices; // row by row, top to bottom
    std::vector<juce::Colour> palette; // 4 colours
    // -1 stands for none: palette indices run from 0 to 3, so it can't equal one of them.
    int transparent = -1;
    bool interlaced = false;

    juce::MemoryBlock encode () const
    {
        juce::MemoryOutputStream out;
        out.write ("GIF89a", 6);
        out.writeShort ((short)width);
        out.writeShort ((short)height);
        out.writeByte ((char)0x81); // a global palette of 4 entries
        out.writeByte (0);
        out.writeByte (0);
        for (auto colour : palette)
        {
            out.writeByte ((char)colour.getRed ());
            out.writeByte ((char)colour.getGreen ());
            out.writeByte ((char)colour.getBlue ());
        }
        if (transparent >= 0)
        {
            // The 4 data bytes are the flag that switches transparency on, two bytes of delay and
            // the transparent index. The block must come before the image it applies to.
            const char control[] = {0x21, (char)0xf9, 4, 1, 0, 0, (char)transparent, 0};
            out.write (control, sizeof (control));
        }
        out.writeByte (0x2c);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort ((short)width);
        out.writeShort ((short)height);
        out.writeByte (interlaced ? 0x40 : 0);
        // The smallest code size, 2 bits for 4 colours. compress() relies on it: the clear code is
        // 1 << 2 = 4, the end code 5, and codes start out 3 bits wide.
        out.writeByte (2);
        const auto stream = compress (storedOrder ());
        // A one-byte length leads each block, so it holds at most 255 bytes: a stream of 600 goes
        // out as 255, 255 and 90. A zero length closes the series, and 0x3b ends the file.
        for (size_t at = 0; at < stream.size (); at += 255)
        {
            const auto length = juce::jmin ((size_t)255, stream.size () - at);
            out.writeByte ((char)length);
            out.write (stream.data () + at, length);
        }
        out.writeByte (0);
        out.writeByte (0x3b);
        return out.getMemoryBlock ();
    }

    // Returns the rows in the order the file keeps them. Interlacing sends four passes: for 19
    // rows these are 0, 8, 16, then 4, 12, then 2, 6, 10, 14, 18, then the nine odd rows.
    std::vector<juce::uint8> storedOrder () const
    {
        if (!interlaced)
            return indices;
        std::vector<juce::uint8> rows;
        const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = starts[pass]; y < height; y += steps[pass])
                rows.insert (rows.end (), indices.begin () + y * width, indices.begin () + (y + 1) * width);
        return rows;
    }

    // Holds the pixels read so far as one code and lengthens that run while the table knows it.
    // The input must not be empty. No second clear code is sent, so codes must stay below 4096,
    // the 12-bit limit: each pixel adds at most one entry, and the largest picture here, 61 x 37 =
    // 2257 pixels, stays under it.
    static std::vector<juce::uint8> compress (const std::vector<juce::uint8>& pixels)
    {
        const int clearCode = 4, endCode = 5;
        std::vector<juce::uint8> bytes;
        // readerNext is the code the reader will give its next entry; 4 and 5 are taken, so it
        // starts at 6. The writer's own counter, `next`, runs one ahead of it once data flows.
        int bitCount = 0, codeSize = 3, readerNext = clearCode + 2;
        bool firstCode = true;
        const auto emit = [&] (int code)
        {
            // Packs the low bit first and opens a new byte after every eighth bit, so a code may
            // straddle two bytes: the third 3-bit code takes bits 6 and 7 of one byte and bit 0 of
            // the next.
            for (int i = 0; i < codeSize; ++i, ++bitCount)
            {
                if (bitCount % 8 == 0)
                    bytes.push_back (0);
                bytes.back () |= (juce::uint8)(((code >> i) & 1) << (bitCount % 8));
            }
            // The reader makes its entry one code later than the writer, and widens its codes
            // when its table reaches the next power of two.
            if (!firstCode && ++readerNext == (1 << codeSize) && codeSize < 12)
                ++codeSize;
            firstCode = false;
        };
        std::map<std::pair<int, int>, int> table;
        int next = clearCode + 2;
        emit (clearCode);
        // The first data code gives the reader nothing to pair, so it must not count either. The
        // second makes entry 6 and the third entry 7; readerNext then reaches 8, and the fourth
        // code is written in 4 bits.
        firstCode = true;
        int current = pixels.front ();
        for (size_t i = 1; i < pixels.size (); ++i)
        {
            const auto found = table.find ({current, pixels[i]});
            if (found != table.end ())
            {
                current = found->second;
                continue;
            }
            // In a long run of colour 3, the first 3 goes out and the pair (3, 3) becomes code 6.
            // The next code sent is 6 itself, which the reader has not finished making.
            emit (current);
            table[{current, pixels[i]}] = next++;
            current = pixels[i];
        }
        emit (current);
        emit (endCode);
        return bytes;
    }
};

// The first two rows are one long run of index 3. Below them, stripes three pixels wide shift from
// row to row: row 2 starts 2 2 2 3 3 3 0.
GifPicture patternedGif (int width, int height)
{
    GifPicture gif{width, height, {}, {juce::Colours::red, juce::Colours::lime, juce::Colours::blue, juce::Colours::white}};
    // Runs of one colour (the reader's code for the entry it is still making) and repeats.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            gif.indices.push_back ((juce::uint8)(y < 2 ? 3 : ((x / 3) + y) % 4));
    return gif;
}

// Looks pixels up in display order, so interlaced rows must have been put back in place. The
// transparent index expects transparent black, not its palette entry.
int mismatchedPixels (const juce::Image& image, const GifPicture& gif)
{
    int wrong = 0;
    for (int y = 0; y < gif.height; ++y)
        for (int x = 0; x < gif.width; ++x)
        {
            const auto index = gif.indices[(size_t)(y * gif.width + x)];
            const auto expected = index == gif.transparent ? juce::Colours::transparentBlack : gif.palette[index];
            if (image.getPixelAt (x, y) != expected)
                ++wrong;
        }
    return wrong;
}

juce::MemoryBlock pngWithAlpha ()
{
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    image.setPixelAt (1, 1, juce::Colour (0x80ff8000));
    image.setPixelAt (2, 2, juce::Colours::blue);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat ().writeImageToStream (image, out);
    return out.getMemoryBlock ();
}
} // namespace

TEST (ZTImageCheckTest, InputsThatCrashedTheDecodersAreRefused)
{
    for (auto* name : {"c0-image-png-signature-crash.png", "c0-image-jpeg-crash.jpg",
                       "c0-image-gif-clear-table-write.gif", "c0-image-gif-lzw-table-read.gif",
                       "c0-image-gif-pixel-write.gif", "c0-image-gif-dimensions-oom.gif"})
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock bytes;
        // Loading must succeed first: a missing fixture would also give an invalid image and pass
        // for a refusal.
        ASSERT_TRUE (fixture (name).loadFileAsData (bytes));
        EXPECT_FALSE (ZTImageCheck::decode (bytes).isValid ());
        EXPECT_FALSE (ZTImageCheck::decodeFile (fixture (name)).isValid ());
    }
}

TEST (ZTImageCheckTest, PicturesDecodeToTheirPixels)
{
    const auto png = ZTImageCheck::decode (pngWithAlpha ());
    ASSERT_TRUE (png.isValid ());
    EXPECT_EQ (png.getFormat (), juce::Image::ARGB);
    EXPECT_EQ (png.getPixelAt (2, 2), juce::Colours::blue);
    EXPECT_EQ (png.getPixelAt (0, 0).getAlpha (), 0);
    EXPECT_NEAR (png.getPixelAt (1, 1).getAlpha (), 0x80, 1);
    // Colour left multiplied by its alpha would read about 0x80 * 0x80 / 255 = 64 here instead of
    // 128.
    EXPECT_NEAR (png.getPixelAt (1, 1).getGreen (), 0x80, 4) << "colour kept apart from its alpha";

    const auto opaque = ZTImageCheck::decode (encoded (juce::PNGImageFormat ()));
    EXPECT_EQ (opaque.getFormat (), juce::Image::RGB) << "a picture without alpha stays opaque";

    const auto jpeg = ZTImageCheck::decode (encoded (juce::JPEGImageFormat (), 24, 10));
    ASSERT_TRUE (jpeg.isValid ());
    EXPECT_EQ (jpeg.getWidth (), 24);
    EXPECT_EQ (jpeg.getHeight (), 10);
    const auto colour = jpeg.getPixelAt (12, 5);
    EXPECT_NEAR (colour.getRed (), juce::Colours::orange.getRed (), 6);
    EXPECT_NEAR (colour.getGreen (), juce::Colours::orange.getGreen (), 6);
    EXPECT_NEAR (colour.getBlue (), juce::Colours::orange.getBlue (), 6);
}

TEST (ZTImageCheckTest, GifsDecodeToTheirPixels)
{
    struct Case
    {
        const char* name;
        int width, height, transparent;
        bool interlaced;
    };
    const Case cases[] = {
        {"a small picture", 7, 5, -1, false},
        {"a picture whose table widens its codes several times", 61, 37, -1, false},
        {"an interlaced picture", 13, 19, -1, true},
        {"a picture with a transparent colour", 9, 9, 1, false},
        {"one pixel", 1, 1, -1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto gif = patternedGif (c.width, c.height);
        gif.transparent = c.transparent;
        gif.interlaced = c.interlaced;
        const auto image = ZTImageCheck::decode (gif.encode ());
        ASSERT_TRUE (image.isValid ());
        EXPECT_EQ (image.getWidth (), c.width);
        EXPECT_EQ (image.getHeight (), c.height);
        EXPECT_EQ (image.getFormat (), c.transparent >= 0 ? juce::Image::ARGB : juce::Image::RGB);
        EXPECT_EQ (mismatchedPixels (image, gif), 0);
    }
    const auto gif = patternedGif (20, 20).encode ();
    EXPECT_FALSE (ZTImageCheck::decode (gif, 20 * 20 - 1).isValid ()) << "over the caller's pixel cap";
    // The last two bytes are the closing zero and the trailer, so a cut of six also takes four
    // bytes from the data blocks.
    EXPECT_FALSE (ZTImageCheck::decode (cut (gif, 6)).isValid ()) << "cut inside its data";
}

TEST (ZTImageCheckTest, OnlyRegularFilesWithinTheSizeCapAreRead)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile ().createDirectory ());
    const auto picture = folder.getFile ().getChildFile ("picture.png");
    ASSERT_TRUE (picture.replaceWithData (pngWithAlpha ().getData (), pngWithAlpha ().getSize ()));
    // Bytes after the end chunk: the file is larger than one megabyte, the picture is not.
    const auto padded = folder.getFile ().getChildFile ("padded.png");
    auto paddedBytes = pngWithAlpha ();
    paddedBytes.setSize (paddedBytes.getSize () + 1100 * 1000, true);
    ASSERT_TRUE (padded.replaceWithData (paddedBytes.getData (), paddedBytes.getSize ()));
    const auto pipe = folder.getFile ().getChildFile ("pipe.png");
    // Nothing opens the pipe for writing, so an ordinary blocking open for reading would hang the
    // test rather than fail it.
    ASSERT_EQ (mkfifo (pipe.getFullPathName ().toRawUTF8 (), 0600), 0);

    EXPECT_TRUE (ZTImageCheck::decodeFile (picture).isValid ());
    EXPECT_TRUE (ZTImageCheck::decodeFile (padded).isValid ());
    // The picture has 8 x 8 = 64 pixels and meets the pixel cap, so it is the length of the file
    // that must be refused.
    EXPECT_FALSE (ZTImageCheck::decodeFile (padded, 64).isValid ()) << "a file larger than a 64-pixel picture needs";
    EXPECT_FALSE (ZTImageCheck::decodeFile (juce::File ("/dev/zero")).isValid ()) << "a device never ends";
    EXPECT_FALSE (ZTImageCheck::decodeFile (pipe).isValid ()) << "a pipe blocks its reader";
    EXPECT_FALSE (ZTImageCheck::decodeFile (folder.getFile ()).isValid ());
    EXPECT_FALSE (ZTImageCheck::decodeFile (folder.getFile ().getChildFile ("missing.png")).isValid ());
}

namespace
{
/** An 8 x 8 grey progressive JPEG: one scan of the coarse values, then `refinements` scans that
    each refine the same values by one more bit (repeats past the first are allowed, with a
    warning), every one decoded in full. */
juce::MemoryBlock progressiveJpeg (int refinements)
{
    juce::MemoryOutputStream out;
    const auto bytes = [&out] (std::initializer_list<int> values)
    {
        for (auto value : values)
            out.writeByte ((char)value);
    };
    // Start marker, then a quantization table: its length 0x43 = 67 counts 2 length bytes, 1 table
    // byte and the 64 entries below, which are 1 so that values are not scaled.
    bytes ({0xff, 0xd8, 0xff, 0xdb, 0x00, 0x43, 0x00});
    for (int i = 0; i < 64; ++i)
        bytes ({1});
    bytes ({0xff, 0xc2, 0x00, 0x0b, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00});
    // One code of one bit for "no change".
    bytes ({0xff, 0xc4, 0x00, 0x14, 0x00, 0x01});
    for (int i = 0; i < 15; ++i)
        bytes ({0});
    bytes ({0x00});
    // The last header byte, 0x01, makes this the first pass, with the lowest bit held back. In the
    // data byte 0x7f the leading 0 is the code and the seven ones are padding.
    bytes ({0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x7f});
    // 0x10 says that one bit was held back before and none is now, so each scan supplies that same
    // bit again. A scan takes 11 bytes, so 600 of them are only 6600 bytes but 600 passes of work.
    for (int i = 0; i < refinements; ++i)
        bytes ({0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x10, 0x7f});
    bytes ({0xff, 0xd9});
    return out.getMemoryBlock ();
}
} // namespace

TEST (ZTImageCheckTest, AJpegOfEndlessScansIsRefused)
{
    // Pins the limit loosely: 400 refinements must still decode, 600 must not.
    const auto picture = ZTImageCheck::decode (progressiveJpeg (400));
    ASSERT_TRUE (picture.isValid ());
    EXPECT_EQ (picture.getWidth (), 8);
    EXPECT_FALSE (ZTImageCheck::decode (progressiveJpeg (600)).isValid ());
}

TEST (ZTImageCheckTest, MutatedPicturesDecodeOrAreRefused)
{
    using namespace zentaro::test;
    std::vector<FuzzBytes> corpus;
    const auto add = [&corpus] (const juce::MemoryBlock& block)
    {
        const auto* bytes = static_cast<const uint8_t*> (block.getData ());
        corpus.emplace_back (bytes, bytes + block.getSize ());
    };
    add (pngWithAlpha ());
    add (encoded (juce::JPEGImageFormat ()));
    add (patternedGif (12, 9).encode ());
    add (progressiveJpeg (3));
    for (auto* name : {"c0-image-gif-pixel-write.gif", "c0-image-jpeg-crash.jpg"})
        corpus.push_back (bytesOfFile (fixture (name).getFullPathName ().toStdString ()));

    ZTMutationFuzzer fuzzer (std::move (corpus), {0x70696374ULL, 3000, 64 * 1024});
    const auto result = fuzzer.run (
        [] (const FuzzBytes& input)
        {
            const auto image = ZTImageCheck::decode (input.data (), input.size (), 1024 * 1024);
            // A refusal passes too. One side is widened to 64 bits before the product, so a
            // wrongly huge size can't overflow and slip under the cap.
            if (image.isValid ())
                EXPECT_LE ((juce::int64)image.getWidth () * image.getHeight (), 1024 * 1024);
        });
    // Without this, a run that tried no input would pass.
    EXPECT_GT (result.inputsTried, 0);
}
