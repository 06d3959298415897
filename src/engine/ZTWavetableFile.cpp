/*
 * Turns an audio file into the table of levels that an oscillator reads. load settles the frame
 * size first, because the length checks and the trimming to whole frames depend on it, then reads
 * one channel as floats for buildLevels. There level 0 is quantised directly, while lower levels
 * take an FFT round trip per frame in bandLimitFrame, on one reused scratch buffer. A refused file
 * returns null levels and an error text.
 */
#include "engine/ZTWavetableFile.h"

#include "foundation/ZTWavChunkCheck.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
constexpr int levelCount = (int) std::tuple_size<ZTWavetableLevels>::value;

bool readTag (juce::InputStream& stream, char (&tag)[4])
{
    return stream.read (tag, 4) == 4;
}

bool tagIs (const char (&tag)[4], const char* expected)
{
    return std::memcmp (tag, expected, 4) == 0;
}

/** The chunk's text up to its first zero byte, every byte beyond ASCII made a "?": only a
    marker, digits and spaces count, and a broken UTF-8 sequence must not reach the text reader. */
juce::String asciiText (const juce::MemoryBlock& bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.getSize() && bytes[i] != 0; ++i)
        text.push_back ((unsigned char) bytes[i] < 0x80 ? bytes[i] : '?');
    return juce::String (text.c_str());
}

/** The samples an uncompressed file can really hold, whatever its header declares; formats
    that compress are held by the overall limit alone. */
juce::int64 samplesTheFileCanHold (const juce::AudioFormatReader& reader, juce::int64 fileSize)
{
    const auto name = reader.getFormatName();
    // At least one byte per channel, so a low bit depth cannot make the divisor zero. 24-bit
    // stereo takes 2 * 3 = 6 bytes, so a 600000-byte file holds at most 100000; header bytes are
    // counted too, which makes this an upper bound.
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) juce::jmax (1u, reader.bitsPerSample / 8);
    if ((name.containsIgnoreCase ("WAV") || name.containsIgnoreCase ("AIFF")) && bytesPerFrame > 0)
        return fileSize / bytesPerFrame;

    return reader.lengthInSamples;
}

/** Level `level` of one frame: the frame's spectrum up to the harmonic that half the level's
    band-limit length can carry (that harmonic included), brought back to time and decimated to
    the level's stored length. */
void bandLimitFrame (juce::dsp::FFT& fft, std::vector<float>& work, const float* frame, int frameSize, int level,
                     std::int16_t* dest)
{
    // The buffer still holds the previous frame's result. The transform takes its real input from
    // the first half and works in all 2 * frameSize floats.
    std::fill (work.begin(), work.end(), 0.0f);
    std::copy (frame, frame + frameSize, work.begin());
    fft.performRealOnlyForwardTransform (work.data());

    // Bins lie as real and imaginary pairs, so bin n starts at float 2n and the + 2 keeps the top
    // harmonic itself. For 2048-sample frames at level 3 the top is 2048 >> 4 = 128, and clearing
    // starts at 258.
    const auto firstCleared = (size_t) (2 * (frameSize >> (level + 1)) + 2);
    if (firstCleared < work.size())
        std::fill (work.begin() + (std::ptrdiff_t) firstCleared, work.end(), 0.0f);

    fft.performRealOnlyInverseTransform (work.data());

    const auto length = ZTWavetableLayout::storedFrameLength (frameSize, level);
    // Exact, as both lengths are powers of two; the caller has ruled out a length of 0. With
    // 2048-sample frames, level 3 still stores 2048 (step 1) and level 5 stores 64 * 8 = 512 (step
    // 4).
    const auto step = frameSize / length;
    for (int i = 0; i < length; ++i)
        dest[i] = ZTWavetableFile::toStored (work[(size_t) (i * step)]);
}
} // namespace

std::int16_t ZTWavetableFile::toStored (float value) noexcept
{
    if (! std::isfinite (value))
        return 0;

    // Limited before the cast, since converting a float that the integer cannot hold is undefined.
    // 0.5 becomes 16383.5 and is stored as 16383; -1.0 gives -32767, so -32768 does not occur.
    return (std::int16_t) juce::jlimit (-32767.0f, 32767.0f, value * 32767.0f);
}

int ZTWavetableFile::frameSizeFromChunkText (const juce::String& text)
{
    auto rest = text;
    if (rest.startsWith ("<!>"))
        rest = rest.substring (3);
    rest = rest.trim();

    // Only a leading integer counts; digits after other text do not.
    const auto digits = rest.initialSectionContainingOnly ("0123456789");
    // Nine digits fit an int. A longer number becomes the largest int, which load then refuses as
    // a frame too long; returning 0 would make load fall back to the caller's size.
    if (digits.isEmpty() || digits.length() > 9)
        return digits.length() > 9 ? std::numeric_limits<int>::max() : 0;

    return digits.getIntValue();
}

int ZTWavetableFile::readChunkFrameSize (juce::InputStream& stream)
{
    char tag[4];
    if (! readTag (stream, tag) || ! tagIs (tag, "RIFF"))
        return 0;

    stream.readInt();    // the RIFF size: the walk trusts the stream's own length instead
    if (! readTag (stream, tag)) // the form type, any value
        return 0;

    const auto length = stream.getTotalLength();
    while (stream.getPosition() < length)
    {
        if (! readTag (stream, tag))
            return 0;

        // Through uint32 first: a size of 0x80000000 or more would otherwise be negative and send
        // the walk backwards.
        const auto size = (juce::int64) (juce::uint32) stream.readInt();
        if (tagIs (tag, "clm "))
        {
            juce::MemoryBlock text;
            stream.readIntoMemoryBlock (text, (::ssize_t) juce::jmin (size, (juce::int64) maxChunkTextBytes));
            return frameSizeFromChunkText (asciiText (text));
        }

        // Chunks are padded to an even length, so a size of 5 skips 6 bytes. Each pass moves on by
        // at least the eight header bytes, so sizes of 0 cannot stall the loop.
        const auto next = stream.getPosition() + size + (size & 1);
        if (next >= length || ! stream.setPosition (next))
            return 0;
    }

    return 0;
}

std::shared_ptr<const ZTWavetableLevels> ZTWavetableFile::buildLevels (const float* samples, int numSamples,
                                                                       int frameSize)
{
    auto levels = std::make_shared<ZTWavetableLevels>();
    if (frameSize < 1 || numSamples < frameSize)
        return levels;

    const auto frames = numSamples / frameSize;
    const auto powerOfTwo = juce::isPowerOfTwo (frameSize);
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> work;

    if (powerOfTwo && frameSize > 1)
    {
        fft = std::make_unique<juce::dsp::FFT> (juce::roundToInt (std::log2 ((double) frameSize)));
        work.assign ((size_t) frameSize * 2, 0.0f);
    }

    for (int level = 0; level < levelCount; ++level)
    {
        auto& target = (*levels)[(size_t) level];
        // For other sizes the length is set although lower levels get no samples: 1000-sample
        // frames give level 1 a frameLength of 500 but totalSamples of 0, so totalSamples tells
        // whether a level holds data.
        target.frameLength = powerOfTwo ? ZTWavetableLayout::storedFrameLength (frameSize, level) : frameSize >> level;

        if (level == 0)
        {
            target.samples.resize ((size_t) frames * (size_t) frameSize);
            for (size_t i = 0; i < target.samples.size(); ++i)
                target.samples[i] = toStored (samples[i]);
        }
        else if (fft != nullptr && target.frameLength > 0)
        {
            target.samples.assign ((size_t) frames * (size_t) target.frameLength, 0);
            for (int frame = 0; frame < frames; ++frame)
                bandLimitFrame (*fft, work, samples + (size_t) frame * (size_t) frameSize, frameSize, level,
                                target.samples.data() + (size_t) frame * (size_t) target.frameLength);
        }

        target.totalSamples = (int) target.samples.size();
    }

    return levels;
}

ZTWavetableFile::Result ZTWavetableFile::load (const juce::File& file, int attributeFrameSize)
{
    Result result;
    const auto path = file.getFullPathName();

    if (! file.existsAsFile())
    {
        result.error = "Wavetable file not found: " + path;
        return result;
    }

    auto frameSize = attributeFrameSize;
    if (auto stream = file.createInputStream())
        if (auto fromChunk = readChunkFrameSize (*stream); fromChunk > 0)
            frameSize = fromChunk;

    result.frameSize = frameSize;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto reader = createCheckedReader (formats, file);

    if (reader == nullptr || reader->numChannels < 1)
    {
        result.error = "Wavetable file is not an audio file that can be read: " + path;
        return result;
    }

    const auto available = juce::jmin (reader->lengthInSamples, samplesTheFileCanHold (*reader, file.getSize()));
    if (frameSize < 1 || available < frameSize)
    {
        result.error = "Wavetable file holds fewer samples (" + juce::String (juce::jmax ((juce::int64) 0, available))
                       + ") than one frame of " + juce::String (frameSize) + ": " + path;
        return result;
    }

    // Must come before the narrowing to int and the allocation below.
    if (available > maxSamples)
    {
        result.error = "Wavetable file is longer than " + juce::String (maxSamples) + " samples: " + path;
        return result;
    }

    // Whole frames: 5000 samples at 2048 per frame give 2 * 2048 = 4096, and the last 904 are
    // dropped.
    const auto usable = (int) (available / frameSize * frameSize);
    juce::AudioBuffer<float> buffer (1, usable); // the first channel only
    buffer.clear();
    if (! reader->read (&buffer, 0, usable, 0, true, false))
    {
        result.error = "Wavetable file could not be read: " + path;
        return result;
    }

    result.levels = buildLevels (buffer.getReadPointer (0), usable, frameSize);
    return result;
}
