#include "foundation/ZTWavChunkCheck.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

namespace
{
using Chunks = std::initializer_list<std::pair<const char*, juce::uint32>>;

/** A WAV ("RIFF") or AIFF ("FORM") file of the given chunks, each declaring its length and
    holding bodyBytesPerChunk bytes, which start with `body` when given; the container's length
    is the true one unless one is given. */
juce::MemoryBlock containerOf (const char* kind, const char* form, Chunks chunks, juce::uint32 bodyBytesPerChunk,
                               std::optional<juce::uint32> length = {}, juce::MemoryBlock body = {})
{
    const bool bigEndian = juce::String (kind) == "FORM";
    juce::MemoryOutputStream out;
    const auto writeLength = [&] (juce::uint32 value)
    { bigEndian ? out.writeIntBigEndian ((int) value) : out.writeInt ((int) value); };
    out.write (kind, 4);
    writeLength (0);
    out.write (form, 4);
    for (const auto& [type, declared] : chunks)
    {
        out.write (type, 4);
        writeLength (declared);
        out.write (body.getData(), juce::jmin (body.getSize(), (size_t) bodyBytesPerChunk));
        out.writeRepeatedByte (0, bodyBytesPerChunk - juce::jmin (body.getSize(), (size_t) bodyBytesPerChunk));
    }
    auto block = out.getMemoryBlock();
    const auto total = length.value_or ((juce::uint32) block.getSize() - 8);
    const auto stored = bigEndian ? juce::ByteOrder::swapIfLittleEndian (total) : juce::ByteOrder::swapIfBigEndian (total);
    block.copyFrom (&stored, 4, 4);
    return block;
}

juce::MemoryBlock riffOf (const char* form, Chunks chunks, juce::uint32 bodyBytesPerChunk,
                          std::optional<juce::uint32> riffLength = {})
{
    return containerOf ("RIFF", form, chunks, bodyBytesPerChunk, riffLength);
}

/** An AIFF file whose chunks each begin with an entry count of a marker or comment list. */
juce::MemoryBlock aiffOf (Chunks chunks, juce::uint32 bodyBytesPerChunk, juce::uint16 entries = 0)
{
    const juce::uint8 count[] = { (juce::uint8) (entries >> 8), (juce::uint8) entries };
    return containerOf ("FORM", "AIFF", chunks, bodyBytesPerChunk, {}, juce::MemoryBlock (count, 2));
}

bool fits (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream stream (bytes, false);
    return chunksFitTheStream (stream);
}
} // namespace

TEST (ZTWavChunkCheck, ChunksThatRunPastTheEndOfTheFileAreRefusedBeforeAnyReaderAllocatesThem)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool fits;
    };
    const Case cases[] = {
        { "chunks that fit", riffOf ("WAVE", { { "fmt ", 16 }, { "data", 16 } }, 16), true },
        { "an odd chunk padded to even", riffOf ("WAVE", { { "LIST", 15 }, { "data", 16 } }, 16), true },
        { "a smpl chunk of 4 GB", riffOf ("WAVE", { { "fmt ", 16 }, { "smpl", 0xff00003c } }, 16), false },
        { "a cue chunk one byte too long", riffOf ("WAVE", { { "fmt ", 16 }, { "cue ", 17 } }, 16), false },
        { "a data chunk cut short still plays", riffOf ("WAVE", { { "fmt ", 16 }, { "data", 1000000 } }, 16), true },
        // The reader stops at the end the header declares; what follows is never read.
        { "a long chunk beyond the declared end",
          riffOf ("WAVE", { { "fmt ", 16 }, { "smpl", 0xff00003c } }, 16, 4 + 24), true },
        // Found by fuzzing the wavetable reader: a header that ends inside the first chunk's.
        { "a long chunk starting before the declared end",
          riffOf ("WAVE", { { "smpl", 0x00753c6e }, { "data", 16 } }, 16, 10), false },
        { "not a WAV file", riffOf ("AIFF", { { "smpl", 0xff00003c } }, 0), true },
        { "too short to be one", juce::MemoryBlock ("RIFF", 4), true },
        { "AIFF chunks that fit", aiffOf ({ { "COMM", 18 }, { "SSND", 16 } }, 18), true },
        { "an AIFF sound chunk cut short still plays", aiffOf ({ { "COMM", 18 }, { "SSND", 1000000 } }, 18), true },
        { "an AIFF INST chunk of 4 GB", aiffOf ({ { "COMM", 18 }, { "INST", 0xff00003c } }, 18), false },
        // Found by fuzzing the sample reader: 65535 comments in a chunk past the end of 42 bytes.
        { "an AIFF comment chunk of 218 MB", aiffOf ({ { "COMT", 0x0d000000 } }, 18, 65535), false },
        { "markers that fit their chunk", aiffOf ({ { "MARK", 18 } }, 18, 2), true },
        { "more markers than their chunk holds", aiffOf ({ { "MARK", 18 } }, 18, 3), false },
        { "more comments than their chunk holds", aiffOf ({ { "COMT", 18 } }, 18, 65535), false },
        { "an AIFF file of another form", containerOf ("FORM", "8SVX", { { "BODY", 0xff00003c } }, 0), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fits (c.bytes), c.fits) << c.what;
}

TEST (ZTWavChunkCheck, TheStreamIsLeftWhereItWas)
{
    for (const auto& bytes : { riffOf ("WAVE", { { "fmt ", 16 }, { "data", 16 } }, 16),
                               aiffOf ({ { "COMT", 0x0d000000 } }, 18, 65535),
                               juce::MemoryBlock ("not a sound file", 16) })
    {
        juce::MemoryInputStream stream (bytes, false);
        stream.setPosition (0);
        chunksFitTheStream (stream);
        EXPECT_EQ (stream.getPosition(), 0);
    }
}

TEST (ZTWavChunkCheck, TheCheckedReaderRefusesSampleDepthsNoFileHas)
{
    // A frame larger than the framework's stream buffer once made the first read loop for ever.
    const ZTScopedTempFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& [bits, opens] : { std::pair<int, bool> { 16, true }, { 64, true }, { 32352, false } })
    {
        SCOPED_TRACE (bits);
        // COMM: one channel, 16 frames, the depth, 44100 Hz as an 80-bit float.
        const juce::uint8 common[] = { 0, 1, 0, 0, 0, 16, (juce::uint8) (bits >> 8), (juce::uint8) bits,
                                       0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        const auto bytes = containerOf ("FORM", "AIFF", { { "COMM", 18 }, { "SSND", 18 } }, 18, {},
                                        juce::MemoryBlock (common, sizeof (common)));
        const auto file = folder.get().getChildFile ("depth.aiff");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto reader = createCheckedReader (formats, file);
        EXPECT_EQ (reader != nullptr, opens);
    }
}
