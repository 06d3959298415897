/*
 * Turns the bytes of a PNG, JPEG or GIF into a juce::Image, or into an invalid image once a step
 * refuses them. A file passes through readFile, which bounds its length, and then decode, which
 * picks one decoder by the leading signature. The three decoders test the declared size with
 * fitsCap before they allocate an image, then write its rows through BitmapData. PNG data is first
 * walked chunk by chunk, JPEG data runs under a setjmp escape, and GIF data is parsed and expanded
 * by hand. Nothing outlives a call but the checksum table.
 */
#include "foundation/ZTImageCheck.h"

#include <array>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace
{
// The CRC-32 that PNG stores behind a chunk, taken low bit first; the ASCII text "123456789" gives
// 0xcbf43926.
juce::uint32 crc32 (const juce::uint8* data, size_t size)
{
    // Built by the first call; a function-local static is initialised once even when several
    // threads arrive together.
    static const auto table = []
    {
        std::array<juce::uint32, 256> t{};
        for (juce::uint32 n = 0; n < 256; ++n)
        {
            auto c = n;
            // Eight steps carry one byte through the division. For n = 128, seven shifts leave 1,
            // and the eighth makes t[128] = 0xedb88320.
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

bool startsWith (const juce::uint8* data, size_t size, const char* signature, size_t length)
{
    // The length test comes first so that memcmp does not read past a short buffer.
    return size >= length && memcmp (data, signature, length) == 0;
}

bool isJpeg (const juce::uint8* data, size_t size)
{
    return size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

bool isGif (const juce::uint8* data, size_t size)
{
    return startsWith (data, size, "GIF87a", 6) || startsWith (data, size, "GIF89a", 6);
}

bool fitsCap (juce::int64 width, juce::int64 height, juce::int64 maximumPixels)
{
    // Dividing the cap avoids the overflow that width * height could cause, and the test of height
    // before it rules out division by zero. With a cap of 100 and a height of 30 the quotient is
    // 3: width 3 passes (90 pixels), width 4 does not (120).
    return width > 0 && height > 0 && width <= maximumPixels / height;
}

// Expects four-byte ARGB pixels, because of the cast; RGB images must not come here.
void premultiplyRows (juce::Image::BitmapData& pixels)
{
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply ();
}

//==============================================================================
// PNG: libpng's simplified reader keeps its error handling to itself and reports a damaged file
// as a failed call.

juce::Image decodePng (const juce::uint8* data, size_t size, juce::int64 maximumPixels)
{
    // Checksums and the size cap are settled before libpng sees the data.
    const auto declared = ZTImageCheck::inspectPng (data, size);
    if (!declared.intact || !fitsCap (declared.width, declared.height, maximumPixels))
        return {};

    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};
    // The image is allocated from libpng's size, so that must be the very size that passed the
    // cap.
    if ((juce::int64)png.width != declared.width || (juce::int64)png.height != declared.height)
    {
        // A successful begin leaves libpng holding a read state, which has to be released on this
        // way out.
        png_image_free (&png);
        return {};
    }

    // Read before the format is overwritten below, since afterwards it describes the wanted output
    // and no longer the file.
    const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // The framework's pixels lie in memory as B, G, R (, A) on this platform's byte order.
    static_assert (juce::PixelARGB::indexB == 0 && juce::PixelRGB::indexB == 0);
    // Choosing an output format makes libpng convert palette, grey and 16-bit pictures to 8-bit
    // channels in this order.
    png.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int)png.width, (int)png.height, false,
                       juce::SoftwareImageType ());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    // The stride lets libpng step over padding at the end of a row. A successful finish also
    // releases the read state.
    if (png_image_finish_read (&png, nullptr, pixels.data, (png_int_32)pixels.lineStride, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }
    // libpng delivers straight alpha in this format, while PixelARGB holds colours already
    // multiplied by it.
    if (hasAlpha)
        premultiplyRows (pixels);
    return image;
}

//==============================================================================
// JPEG: libjpeg's default error handler ends the process, and one that returns lets it run on
// with broken state; ours jumps back out of the library.

struct JpegErrors
{
    // Must stay the first member: libjpeg keeps a pointer to it, and leaveJpeg casts that pointer
    // back to the whole struct.
    jpeg_error_mgr manager;
    // Filled by setjmp in runJpegDecoder and valid only until that function returns.
    std::jmp_buf escape;
};

// Installed as error_exit, which must not return to libjpeg. The jump makes setjmp in
// runJpegDecoder yield 1, and the decoder reports false.
void leaveJpeg (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->escape, 1);
}

// Takes the place of the default handler, which prints to stderr.
void ignoreJpegMessage (j_common_ptr) {}

/** A progressive JPEG may declare scan after scan over the same pixels, each decoded in full: a
    small file could keep the decoder busy for minutes. No real picture needs this many. */
constexpr int maximumJpegScans = 500;

// libjpeg calls this as its progress monitor while it works. Scan 500 still passes; scan 501
// leaves through the same jump as an error.
void limitJpegScans (j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr> (info)->input_scan_number > maximumJpegScans)
        leaveJpeg (info);
}

/** Where the decoded rows go; made once the header's size has passed the cap. */
struct JpegTarget
{
    juce::int64 maximumPixels;
    juce::Image image;
    // Points into `image`, so it is declared after it and is destroyed before it.
    std::unique_ptr<juce::Image::BitmapData> pixels;

    bool allocate (JDIMENSION width, JDIMENSION height)
    {
        if (!fitsCap (width, height, maximumPixels))
            return false;
        image = juce::Image (juce::Image::RGB, (int)width, (int)height, false, juce::SoftwareImageType ());
        pixels = std::make_unique<juce::Image::BitmapData> (image, juce::Image::BitmapData::writeOnly);
        return true;
    }
};

/** Holds nothing that needs destroying, so the jump out of libjpeg skips no destructor. */
bool runJpegDecoder (jpeg_decompress_struct& info, jpeg_progress_mgr& progress, const juce::uint8* data, size_t size,
                     JpegTarget& target)
{
    // `info.err` points at the first member of a JpegErrors, as decodeJpeg sets it up; any other
    // error manager would break this cast.
    auto& errors = *reinterpret_cast<JpegErrors*> (info.err);
    // Has to precede the first libjpeg call, since creation itself can fail and jump. The objects
    // changed after this point belong to the caller, which also destroys `info` on either result.
    if (setjmp (errors.escape) != 0)
        return false;

    jpeg_create_decompress (&info);
    info.progress = &progress; // set after creation, which clears it
    // The bytes are not copied, so `data` must stay valid until decoding ends.
    jpeg_mem_src (&info, data, (unsigned long)size);
    if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK)
        return false;
    // The size is known only after the header, and it is tested before jpeg_start_decompress sets
    // up its working buffers.
    if (!target.allocate (info.image_width, info.image_height))
        return false;
    // Belongs between reading the header, which chooses a default, and starting, which fixes the
    // choice. It gives the blue-first order of PixelRGB.
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress (&info);
    // The rows were allocated from the header's size at three bytes a pixel; a different output
    // would not fit them.
    if (info.output_width != info.image_width || info.output_height != info.image_height ||
        info.output_components != 3)
        return false;
    while (info.output_scanline < info.output_height)
    {
        // libjpeg advances output_scanline itself, so it serves as both the loop counter and the
        // target row.
        JSAMPROW row = target.pixels->getLinePointer ((int)info.output_scanline);
        if (jpeg_read_scanlines (&info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress (&info);
    return true;
}

juce::Image decodeJpeg (const juce::uint8* data, size_t size, juce::int64 maximumPixels)
{
    // A file that does not even end like a JPEG was cut short.
    if (size < 4 || data[size - 2] != 0xff || data[size - 1] != 0xd9)
        return {};

    JpegErrors errors{};
    // Zeroed so that jpeg_destroy_decompress finds a null memory manager and does nothing if
    // creation failed early.
    jpeg_decompress_struct info{};
    // Comes before creation, which already reports errors through it. jpeg_std_error fills in
    // every handler, so our own are assigned afterwards.
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = leaveJpeg;
    errors.manager.output_message = ignoreJpegMessage;

    jpeg_progress_mgr progress{};
    progress.progress_monitor = limitJpegScans;

    JpegTarget target{maximumPixels, {}, {}};
    const bool decoded = runJpegDecoder (info, progress, data, size, target);
    jpeg_destroy_decompress (&info);
    // Ends the write access before the image is handed out.
    target.pixels.reset ();
    return decoded ? target.image : juce::Image ();
}

//==============================================================================
// GIF: the first frame, read by a decoder that refuses every code its table does not hold.

class GifReader
{
public:
    // Keeps the pointer without copying, so the bytes must outlive the reader.
    GifReader (const juce::uint8* bytes, size_t length) : data (bytes), size (length) {}

    juce::Image readFirstFrame (juce::int64 maximumPixels)
    {
        if (!isGif (data, size) || size < 13)
            return {};
        // Six bytes of signature and seven of screen description.
        position = 13;
        const auto screenFlags = data[10];
        std::array<juce::PixelARGB, 256> globalPalette{};
        // The low three bits give the palette size: 0 means 2 colours and 7 means 256, which just
        // fills the array.
        if ((screenFlags & 0x80) != 0 && !readPalette (globalPalette, 2 << (screenFlags & 7)))
            return {};

        // -1 stands for no transparent colour; an extension ahead of the image may set an index.
        int transparent = -1;
        while (position < size)
        {
            const auto introducer = data[position++];
            if (introducer == 0x21)
            {
                if (!readExtension (transparent))
                    return {};
            }
            else if (introducer == 0x2c)
                return readImage (globalPalette, transparent, maximumPixels);
            else
                return {}; // the trailer before any image, or bytes that belong to no block
        }
        return {};
    }

private:
    static constexpr int maximumCodes = 4096;

    const juce::uint8* data;
    size_t size;
    // The next unread byte. It must not pass `size`, because the checks compute `size - position`
    // in unsigned arithmetic.
    size_t position = 0;

    bool readPalette (std::array<juce::PixelARGB, 256>& palette, int colours)
    {
        if ((size_t)colours * 3 > size - position)
            return false;
        for (int i = 0; i < colours; ++i, position += 3)
            palette[(size_t)i].setARGB (0xff, data[position], data[position + 1], data[position + 2]);
        return true;
    }

    /** Appends the data of the sub-blocks that start here to `out` (when given); false when they
        run past the end. */
    bool readSubBlocks (std::vector<juce::uint8>* out)
    {
        // A sub-block is a length byte followed by that many bytes, and a length of 0 closes the
        // series.
        for (;;)
        {
            if (position >= size)
                return false;
            const size_t length = data[position++];
            if (length == 0)
                return true;
            if (length > size - position)
                return false;
            if (out != nullptr)
                out->insert (out->end (), data + position, data + position + length);
            position += length;
        }
    }

    bool readExtension (int& transparent)
    {
        if (position >= size)
            return false;
        const auto label = data[position++];
        // `position` is at the block's length byte, with the flags one byte on and the colour
        // index four bytes on. It is not advanced here, so readSubBlocks can skip the whole block
        // from its length.
        if (label == 0xf9 && position + 5 <= size && data[position] >= 4 && (data[position + 1] & 1) != 0)
            transparent = data[position + 4];
        return readSubBlocks (nullptr);
    }

    // The palette is a copy: a local palette and the alpha changes below alter it without touching
    // the caller's.
    juce::Image readImage (std::array<juce::PixelARGB, 256> palette, int transparent, juce::int64 maximumPixels)
    {
        if (size - position < 9)
            return {};
        const int width = juce::ByteOrder::littleEndianShort (data + position + 4);
        const int height = juce::ByteOrder::littleEndianShort (data + position + 6);
        const auto flags = data[position + 8];
        position += 9;
        if (!fitsCap (width, height, maximumPixels))
            return {};
        if ((flags & 0x80) != 0 && !readPalette (palette, 2 << (flags & 7)))
            return {};
        if (position >= size)
            return {};
        const int minimumCodeSize = data[position++];
        // With at most 8 bits there are up to 256 plain colours, so an index fits a byte and the
        // palette.
        if (minimumCodeSize < 2 || minimumCodeSize > 8)
            return {};
        // Joined first, because a code may begin in one sub-block and end in the next.
        std::vector<juce::uint8> compressed;
        if (!readSubBlocks (&compressed))
            return {};

        std::vector<juce::uint8> indices ((size_t)width * (size_t)height, (juce::uint8)0);
        if (!expand (compressed, minimumCodeSize, indices))
            return {};

        // Without transparency all entries become opaque, even those no palette filled, so that
        // premultiplying leaves their colours alone.
        const bool hasAlpha = transparent >= 0;
        if (hasAlpha)
            palette[(size_t)transparent] = juce::PixelARGB (0, 0, 0, 0);
        else
            for (auto& colour : palette)
                colour.setAlpha (0xff);
        for (auto& colour : palette)
            colour.premultiply ();

        juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true,
                           juce::SoftwareImageType ());
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        const auto rows = rowOrder (height, (flags & 0x40) != 0);
        for (int row = 0; row < height; ++row)
        {
            const auto* source = indices.data () + (size_t)row * (size_t)width;
            const int y = rows[(size_t)row];
            for (int x = 0; x < width; ++x)
            {
                const auto& colour = palette[source[x]];
                if (hasAlpha)
                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->set (colour);
                else
                    reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y))->set (colour);
            }
        }
        return image;
    }

    /** The image row that each stored row fills: in order, or in the four passes of interlacing. */
    static std::vector<int> rowOrder (int height, bool interlaced)
    {
        std::vector<int> rows;
        rows.reserve ((size_t)height);
        if (!interlaced)
        {
            for (int y = 0; y < height; ++y)
                rows.push_back (y);
            return rows;
        }
        // For a height of 10 the passes give rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9, so
        // each row appears once.
        constexpr int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = starts[pass]; y < height; y += steps[pass])
                rows.push_back (y);
        return rows;
    }

    /** Expands the LZW stream into colour indices, as many as fit; false on a code the table does
        not hold yet. A stream that ends early leaves the rest of the picture at index 0. */
    static bool expand (const std::vector<juce::uint8>& stream, int minimumCodeSize, std::vector<juce::uint8>& out)
    {
        const int clearCode = 1 << minimumCodeSize, endCode = clearCode + 1;
        // An entry above the two control codes is its prefix's string plus one suffix colour.
        // `pending` has one place more than the table for the extra colour of a code not stored
        // yet.
        std::vector<juce::uint16> prefix (maximumCodes);
        std::vector<juce::uint8> suffix (maximumCodes), pending (maximumCodes + 1);
        for (int i = 0; i < clearCode; ++i)
            suffix[(size_t)i] = (juce::uint8)i;

        // With a minimum size of 2, code 4 clears, 5 ends, 6 is the first free entry, and codes
        // start 3 bits wide.
        int codeSize = minimumCodeSize + 1, nextCode = clearCode + 2, previous = -1;
        juce::uint8 first = 0;
        size_t written = 0, bit = 0;
        const size_t bits = stream.size () * 8;

        while (written < out.size () && bit + (size_t)codeSize <= bits)
        {
            int code = 0;
            // Codes are packed low bit first: with 3-bit codes, the byte 0x8c yields 4 and then 1.
            for (int i = 0; i < codeSize; ++i, ++bit)
                code |= ((stream[bit >> 3] >> (bit & 7)) & 1) << i;

            if (code == clearCode)
            {
                // Old entries need no wiping, since `nextCode` marks where the valid ones stop.
                codeSize = minimumCodeSize + 1;
                nextCode = clearCode + 2;
                previous = -1;
                continue;
            }
            if (code == endCode)
                break;
            // The first code after a clear must be a plain colour. It adds no entry, having no
            // predecessor to extend.
            if (previous < 0)
            {
                if (code > clearCode)
                    return false;
                first = (juce::uint8)code;
                out[written++] = first;
                previous = code;
                continue;
            }
            if (code > nextCode || (code == nextCode && nextCode >= maximumCodes))
                return false;

            // Every entry's prefix is an older entry, so the chain ends within the table's size.
            size_t depth = 0;
            int walk = code;
            // This code names the entry about to be made: the previous string plus that string's
            // own first colour. With codes 4, 1, 6, the 6 arrives while `nextCode` is 6 and
            // expands to 1, 1.
            if (code == nextCode)
            {
                pending[depth++] = first;
                walk = previous;
            }
            // The chain runs from the last colour to the first, so `pending` is filled backwards
            // and emptied from its top.
            while (walk >= clearCode)
            {
                pending[depth++] = suffix[(size_t)walk];
                walk = prefix[(size_t)walk];
            }
            first = (juce::uint8)walk;
            pending[depth++] = first;

            if (nextCode < maximumCodes)
            {
                prefix[(size_t)nextCode] = (juce::uint16)previous;
                suffix[(size_t)nextCode] = first;
                ++nextCode;
                // When `nextCode` reaches 8, a 3-bit code can no longer name it, so the width
                // becomes 4. It stops at 12 bits, and a full table stays as it is until a clear.
                if (nextCode == (1 << codeSize) && codeSize < 12)
                    ++codeSize;
            }
            previous = code;

            while (depth > 0 && written < out.size ())
                out[written++] = pending[--depth];
        }
        return true;
    }
};
} // namespace

// A damaged PNG returns with `isPng` set and `intact` false, so decode still sends it to the PNG
// path, where it is refused.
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
    // Read before a checksum is tested, so the size is a mere claim until `intact` is true.
    if (size >= 24 && memcmp (data + 12, "IHDR", 4) == 0)
    {
        result.width = juce::ByteOrder::bigEndianInt (data + 16);
        result.height = juce::ByteOrder::bigEndianInt (data + 20);
    }

    size_t position = 8;
    bool first = true;
    // Twelve bytes are a chunk without data: length, type and checksum. The condition also keeps
    // the subtraction below from wrapping.
    while (position + 12 <= size)
    {
        const auto length = (size_t)juce::ByteOrder::bigEndianInt (data + position);
        if (length > size - position - 12)
            return result;
        const auto* type = data + position + 4;
        const auto stored = juce::ByteOrder::bigEndianInt (data + position + 8 + length);
        // The checksum covers type and data but not the length field.
        if (crc32 (type, length + 4) != stored)
            return result;
        // Eight bytes of data put the width and height read above inside the checked chunk.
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

    if (inspectPng (data, size).isPng)
        return decodePng (data, size, maximumPixels);
    if (isJpeg (data, size))
        return decodeJpeg (data, size, maximumPixels);
    if (isGif (data, size))
        return GifReader (data, size).readFirstFrame (maximumPixels);
    return {};
}

juce::Image ZTImageCheck::decode (const juce::MemoryBlock& data, juce::int64 maximumPixels)
{
    return decode (data.getData (), data.getSize (), maximumPixels);
}

juce::int64 ZTImageCheck::maximumFileBytes (juce::int64 maximumPixels)
{
    // Four bytes a pixel and 1 MiB on top; the default cap gives 257 MiB.
    return maximumPixels * 4 + 1024 * 1024;
}

bool ZTImageCheck::readFile (const juce::File& file, juce::int64 maximumPixels, juce::MemoryBlock& bytes)
{
    // A device or a pipe reports no size and never ends: only a regular file is opened.
    std::error_code error;
    const std::filesystem::path path (file.getFullPathName ().toStdString ());
    if (file == juce::File () || !std::filesystem::is_regular_file (path, error))
        return false;
    const auto limit = maximumFileBytes (maximumPixels);
    const auto length = std::filesystem::file_size (path, error);
    if (error || (juce::int64)length > limit)
        return false;

    juce::FileInputStream in (file);
    if (!in.openedOk ())
        return false;
    // Emptied because the stream appends. Asking for one byte over the limit exposes a file that
    // is too long; `bytes` counts only when true is returned.
    bytes.reset ();
    // The file may have grown since its size was read.
    return in.readIntoMemoryBlock (bytes, (ssize_t)limit + 1) <= (size_t)limit;
}

juce::Image ZTImageCheck::decodeFile (const juce::File& file, juce::int64 maximumPixels)
{
    juce::MemoryBlock bytes;
    return readFile (file, maximumPixels, bytes) ? decode (bytes, maximumPixels) : juce::Image ();
}
