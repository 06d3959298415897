/*
 * Holds ZTStackBlur to a slow, direct computation of the same blur, byte for byte, and to a few
 * properties that can be checked without it. The usual path is makeTestImage, then referenceBlur,
 * which works on its own Bytes copy, then the blur under test, then countDifferences, which reads
 * the image's memory afresh. The expected bytes must be taken before the blur runs, because it
 * overwrites the image it is given. The later tests use flat, half-filled and invalid images whose
 * outcome follows from the weights alone.
 */
#include "ZTUiTestSupport.h"

#include "ui/ZTStackBlur.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The multiplier 412 suits one radius. With r = 100 the weights add up to (r + 1)^2 = 10201, and
// 10201 * 412 = 4202812 is just above 2^22 = 4194304, so multiplying and shifting comes close to
// dividing by the weight sum.
constexpr int radius = ZTStackBlur::radius;

/**
    The published stack blur written the plain way: each output is the sum of the line's pixels
    around it weighted r + 1 - |k| for offsets k = -r .. r (the "stack" of the running version),
    pixels beyond an end repeating the end pixel, times 412 and shifted right by 22 bits. Rows
    first, then columns of the result; each pass reads an unchanged copy.
*/
std::vector<std::uint8_t> referenceBlurLine (const std::vector<std::uint8_t>& line)
{
    const int n = (int) line.size();
    std::vector<std::uint8_t> out (line.size());
    for (int x = 0; x < n; ++x)
    {
        std::uint64_t sum = 0;
        // Clamping also covers lines shorter than the window: with n = 1 each offset reads pixel
        // 0, and with n = 2 at x = 0 the offsets 1 to r all read pixel 1.
        for (int k = -radius; k <= radius; ++k)
            sum += (std::uint64_t) line[(size_t) juce::jlimit (0, n - 1, x + k)] * (std::uint64_t) (radius + 1 - std::abs (k));
        out[(size_t) x] = (std::uint8_t) ((sum * 412) >> 22);
    }
    return out;
}

/** Channel c of pixel (x, y) as raw bytes of the image's memory. */
struct Bytes
{
    // The channel count is the pixel stride, so whatever bytes a pixel occupies are copied,
    // blurred and compared. Rows are packed without the padding an image may keep between them;
    // getPixelPointer has already stepped over it.
    explicit Bytes (const juce::Image& image)
        : width (image.getWidth()), height (image.getHeight()), channels (image.isValid() ? juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).pixelStride : 1)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        values.resize ((size_t) (width * height * channels));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    at (x, y, c) = pixels.getPixelPointer (x, y)[c];
    }

    std::uint8_t& at (int x, int y, int c) { return values[(size_t) ((y * width + x) * channels + c)]; }

    int width, height, channels;
    std::vector<std::uint8_t> values;
};

/** Blurs each of `lines` lines of `length` pixels, reaching pixel i of a line through `pixelAt`. */
template <typename PixelAt>
void blurEachLine (int lines, int length, PixelAt&& pixelAt)
{
    for (int line = 0; line < lines; ++line)
    {
        // The line is copied first because pixelAt refers to the storage written below; reading
        // from it directly would mix finished pixels into those still to be computed.
        std::vector<std::uint8_t> values;
        for (int i = 0; i < length; ++i)
            values.push_back (pixelAt (line, i));
        const auto blurred = referenceBlurLine (values);
        for (int i = 0; i < length; ++i)
            pixelAt (line, i) = blurred[(size_t) i];
    }
}

Bytes referenceBlur (const juce::Image& image)
{
    Bytes bytes (image);
    for (int c = 0; c < bytes.channels; ++c)
    {
        // blurEachLine passes the line index first, so this lambda takes (y, x) and the next one
        // (x, y). Row results are rounded down to bytes before the columns read them, so the order
        // of the passes can affect the outcome.
        blurEachLine (bytes.height, bytes.width, [&] (int y, int x) -> std::uint8_t& { return bytes.at (x, y, c); });
        blurEachLine (bytes.width, bytes.height, [&] (int x, int y) -> std::uint8_t& { return bytes.at (x, y, c); });
    }
    return bytes;
}

/** Noise in every byte, with some hard shapes so edges and transparency show up. For ARGB the
    colours are kept premultiplied (no channel above alpha), as the framework stores them. */
juce::Image makeTestImage (juce::Image::PixelFormat format, int width, int height, int seed)
{
    juce::Image image (format, width, height, true);
    // The same format, size and seed rebuild the same image, which the test of the single-format
    // variants relies on.
    juce::Random random (seed);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            auto* p = pixels.getPixelPointer (x, y);
            // Cells of 17 by 13 pixels, one in three of them solid. Their channels hold 40, 130
            // and 220, while alpha outside them ramps and wraps, for example 119 at (17, 0).
            const bool block = ((x / 17) + (y / 13)) % 3 == 0;
            const int alpha = block ? 255 : (x * 7 + y * 3) % 256;
            for (int c = 0; c < pixels.pixelStride; ++c)
            {
                const int value = block ? (c * 90 + 40) % 256 : random.nextInt (256);
                p[c] = (std::uint8_t) value;
            }
            if (format == juce::Image::ARGB)
            {
                p[3] = (std::uint8_t) alpha;
                for (int c = 0; c < 3; ++c)
                    p[c] = (std::uint8_t) juce::jmin ((int) p[c], alpha);
            }
        }
    return image;
}

// Counts bytes, not pixels. The expected bytes must come from an image of the same size and
// format, as only the actual size bounds the loop.
int countDifferences (const juce::Image& image, Bytes& expected)
{
    Bytes actual (image);
    int differences = 0;
    for (size_t i = 0; i < actual.values.size(); ++i)
        differences += actual.values[i] != expected.values[i] ? 1 : 0;
    return differences;
}

const char* formatName (juce::Image::PixelFormat format)
{
    return format == juce::Image::ARGB ? "ARGB" : format == juce::Image::RGB ? "RGB" : "single channel";
}
} // namespace

TEST (ZTStackBlur, EqualsThePlainAlgorithmPixelForPixel)
{
    struct Case
    {
        int width, height;
    };
    // With a radius of 100 the window spans 201 pixels, so these lines lie on both sides of it,
    // and 101 and 102 sit right after the radius.
    const Case sizes[] = { { 1, 1 }, { 1, 37 }, { 37, 1 }, { 1, 300 }, { 300, 1 }, { 60, 45 },
                           { 101, 102 }, { 230, 170 }, { 2, 2 } };

    for (auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
        for (const auto& size : sizes)
        {
            auto image = makeTestImage (format, size.width, size.height, size.width * 1000 + size.height);
            auto expected = referenceBlur (image);
            ZTStackBlur::stackBlurImage (image);
            EXPECT_EQ (countDifferences (image, expected), 0)
                << formatName (format) << " " << size.width << " x " << size.height;
        }
}

TEST (ZTStackBlur, TheVariantsBlurOnlyTheirOwnFormat)
{
    for (auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
    {
        auto image = makeTestImage (format, 50, 40, 7);
        auto expected = referenceBlur (image);
        // Bytes owns its values, whereas a copied juce::Image would share the pixels about to be
        // blurred.
        const Bytes untouched (image);
        switch (format)
        {
            case juce::Image::ARGB: ZTStackBlur::stackBlurARGB (image); break;
            case juce::Image::RGB: ZTStackBlur::stackBlurRGB (image); break;
            default: ZTStackBlur::stackBlurSingleChannel (image); break;
        }
        EXPECT_EQ (countDifferences (image, expected), 0) << formatName (format);

        // A variant given another format leaves the image alone.
        auto other = makeTestImage (format, 50, 40, 7);
        // The RGB and single-channel images go to the ARGB variant, and the ARGB image to the RGB
        // one.
        if (format != juce::Image::ARGB)
            ZTStackBlur::stackBlurARGB (other);
        else
            ZTStackBlur::stackBlurRGB (other);
        Bytes original = untouched;
        EXPECT_EQ (countDifferences (other, original), 0) << formatName (format);
    }
}

TEST (ZTStackBlur, UniformImagesStayTheSameForEveryByteValue)
{
    // A flat value v survives only if the scale (r + 1)^2 * 412 / 2^22 is at least 1, or 1 would
    // drop to 0, and below 256 / 255, or 255 would wrap. With r = 100 it is about 1.002.
    for (int value = 0; value < 256; ++value)
    {
        juce::Image image (juce::Image::SingleChannel, 7, 5, false);
        // A single-channel image stores the colour's alpha, so the value under test goes there.
        image.clear (image.getBounds(), juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) value));
        ZTStackBlur::stackBlurImage (image);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ (pixels.getPixelPointer (x, y)[0], value) << "at " << x << ", " << y;
    }
}

TEST (ZTStackBlur, OneRowOrColumnIsLeftAloneAlongItsShortSide)
{
    // A one-pixel-wide image only blurs down its column, a one-pixel-high one along its row.
    auto column = makeTestImage (juce::Image::SingleChannel, 1, 250, 3);
    auto columnExpected = referenceBlur (column);
    ZTStackBlur::stackBlurImage (column);
    EXPECT_EQ (countDifferences (column, columnExpected), 0);

    auto single = makeTestImage (juce::Image::ARGB, 1, 1, 4);
    Bytes before (single);
    ZTStackBlur::stackBlurImage (single);
    EXPECT_EQ (countDifferences (single, before), 0) << "a single pixel is its own average";
}

TEST (ZTStackBlur, TransparentEdgesFadeAndStayPremultiplied)
{
    juce::Image image (juce::Image::ARGB, 300, 60, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::orange);
        g.fillRect (0, 0, 150, 60);
    }
    ZTStackBlur::stackBlurImage (image);

    const auto alphaAt = [&image] (int x) { return (int) image.getPixelAt (x, 30).getAlpha(); };
    EXPECT_GT (alphaAt (0), 200);
    // With r = 100, offsets -100 to -1 reach the opaque half and weigh 5050 together: 255 * 5050 *
    // 412 >> 22 = 126. The columns are flat, so the second pass keeps it.
    EXPECT_NEAR (alphaAt (150), 128, 10);
    EXPECT_LT (alphaAt (299), 40);
    for (int x = 0; x < 300; x += 5)
    {
        // Raw bytes are needed here because getPixelAt returns colours with the premultiplication
        // undone. Channels and alpha get the same weights and rounding, so a channel that starts
        // no higher than alpha stays so.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const auto* p = pixels.getPixelPointer (x, 30);
        for (int c = 0; c < 3; ++c)
            EXPECT_LE (p[c], p[3]) << "channel " << c << " above alpha at x " << x;
    }
}

TEST (ZTStackBlur, ImagesWithoutPixelsOrOfOtherKindsAreLeftAsTheyAre)
{
    juce::Image none;
    ZTStackBlur::stackBlurImage (none);
    EXPECT_FALSE (none.isValid());

    ZTStackBlur::stackBlurARGB (none);
    ZTStackBlur::stackBlurRGB (none);
    ZTStackBlur::stackBlurSingleChannel (none);
    EXPECT_FALSE (none.isValid());
}
