#include "foundation/ZTWavChunkCheck.h"

#include <gtest/gtest.h>

namespace
{
/** A RIFF file of the given chunks; the RIFF length is the true one unless one is given. */
juce::MemoryBlock riffOf (const char* form, std::initializer_list<std::pair<const char*, juce::uint32>> chunks,
                          juce::uint32 bodyBytesPerChunk, std::optional<juce::uint32> riffLength = {})
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (0);
    out.write (form, 4);
    for (const auto& [type, declared] : chunks)
    {
        out.write (type, 4);
        out.writeInt ((int) declared);
        out.writeRepeatedByte (0, bodyBytesPerChunk);
    }
    auto block = out.getMemoryBlock();
    const auto length = juce::ByteOrder::swapIfBigEndian (riffLength.value_or ((juce::uint32) block.getSize() - 8));
    block.copyFrom (&length, 4, 4);
    return block;
}

bool fits (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream stream (bytes, false);
    return wavChunksFitTheStream (stream);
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
        { "not a WAV file", riffOf ("AIFF", { { "smpl", 0xff00003c } }, 0), true },
        { "too short to be one", juce::MemoryBlock ("RIFF", 4), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fits (c.bytes), c.fits) << c.what;
}

TEST (ZTWavChunkCheck, TheStreamIsLeftWhereItWas)
{
    const auto bytes = riffOf ("WAVE", { { "fmt ", 16 }, { "data", 16 } }, 16);
    juce::MemoryInputStream stream (bytes, false);
    stream.setPosition (0);
    EXPECT_TRUE (wavChunksFitTheStream (stream));
    EXPECT_EQ (stream.getPosition(), 0);
}
