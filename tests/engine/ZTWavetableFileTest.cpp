// User wavetable files as the loader meets them: frame sizes from a "clm " chunk or from the
// sound's attribute, nine band-limited levels, and files that are missing, cut short, lie about
// their sizes or are no audio at all, which are refused with a reason and never crash it.
#include "engine/ZTWavetableFile.h"

#include "support/ZTMutationFuzzer.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using Bytes = std::vector<uint8_t>;

// Lowest byte first, the order RIFF asks for on every host: 44100 (0xAC44) goes out as 44 AC 00
// 00.
void put32 (Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back ((uint8_t) (v >> (8 * i)));
}

void put16 (Bytes& b, uint16_t v)
{
    b.push_back ((uint8_t) v);
    b.push_back ((uint8_t) (v >> 8));
}

// Copies exactly four bytes and no terminator, so a tag needs at least four characters. Shorter
// ids carry their space, as in "fmt " and "clm ".
void putTag (Bytes& b, const char* tag)
{
    b.insert (b.end(), tag, tag + 4);
}

// A negative declaredSize writes the true length. Any other value goes into the header as it is
// while the content stays the same, which is how the tests build files that lie about a chunk. The
// 64-bit parameter keeps a size such as 0xfffffff0 apart from the -1 that means "not given".
void putChunk (Bytes& b, const char* tag, const std::string& content, int64_t declaredSize = -1)
{
    putTag (b, tag);
    put32 (b, (uint32_t) (declaredSize >= 0 ? declaredSize : (int64_t) content.size()));
    b.insert (b.end(), content.begin(), content.end());
    // RIFF chunks start at even offsets. The pad byte is not part of the size: "abc" declares 3
    // and takes 4 bytes, and a reader that skips only 3 lands on the padding instead of the next
    // id.
    if (content.size() % 2 == 1)
        b.push_back (0);
}

/** A 32-bit float WAV of the given channels' samples (channel 0 given, further channels get the
    negated signal), with chunks placed before its data chunk. */
struct WavContents
{
    std::vector<float> samples;
    int channels = 1;
    // Tag and content of each chunk, written in this order. They also come before the "fmt "
    // chunk.
    std::vector<std::pair<std::string, std::string>> chunksBeforeData;
    // For both declared sizes, -1 stands for the true size.
    int64_t declaredDataSize = -1;
    int64_t declaredRiffSize = -1;
};

// Builds the body first, because the RIFF size in front of it can only be written once the body's
// length is known. That size counts the "WAVE" tag but not the eight bytes of the RIFF header
// itself.
Bytes makeWav (const WavContents& wav)
{
    Bytes body;
    putTag (body, "WAVE");
    for (auto& [tag, content] : wav.chunksBeforeData)
        putChunk (body, tag.c_str(), content);

    std::string fmt;
    {
        // The six fields add up to the 16 bytes of a plain format chunk. Byte rate and block size
        // must follow the channel count: two channels give 352800 bytes a second and 8 bytes a
        // frame.
        Bytes f;
        put16 (f, 3); // IEEE float, so that full scale reads back exactly
        put16 (f, (uint16_t) wav.channels);
        put32 (f, 44100);
        put32 (f, (uint32_t) (44100 * 4 * wav.channels));
        put16 (f, (uint16_t) (4 * wav.channels));
        put16 (f, 32);
        fmt.assign (f.begin(), f.end());
    }
    putChunk (body, "fmt ", fmt);

    Bytes data;
    for (auto s : wav.samples)
        for (int c = 0; c < wav.channels; ++c)
        {
            // The negated copy makes a mix-up visible: reading the wrong channel flips the sign,
            // and averaging two channels gives silence.
            const auto value = c == 0 ? s : -s;
            uint32_t bits;
            // Copying the bytes is the defined way to get a float's bit pattern; reading it
            // through a cast pointer would break the aliasing rules.
            std::memcpy (&bits, &value, 4);
            put32 (data, bits);
        }
    putChunk (body, "data", std::string (data.begin(), data.end()), wav.declaredDataSize);

    Bytes file;
    putTag (file, "RIFF");
    put32 (file, (uint32_t) (wav.declaredRiffSize >= 0 ? wav.declaredRiffSize : (int64_t) body.size()));
    file.insert (file.end(), body.begin(), body.end());
    return file;
}

/** frames frames of frameSize samples; frame f is a sine of harmonic 1 at amplitude 0.5 plus
    harmonic `high` at amplitude 0.25, the sign of the high one alternating from frame to frame. */
std::vector<float> harmonicFrames (int frames, int frameSize, int high)
{
    std::vector<float> samples;
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < frameSize; ++i)
        {
            const auto x = 2.0 * juce::MathConstants<double>::pi * i / frameSize;
            // The two amplitudes add up to at most 0.75, so the signal never reaches the clamp.
            // The alternating sign makes neighbouring frames differ, and a blend of two in equal
            // parts would lose the high harmonic.
            samples.push_back ((float) (0.5 * std::sin (x) + (f % 2 == 0 ? 0.25 : -0.25) * std::sin (high * x)));
        }
    return samples;
}

/** The amplitude of one harmonic of frame `frame` of a level. */
double harmonicAmplitude (const ZTWavetableLevel& level, int frame, int harmonic)
{
    // Correlates the frame with a cosine and a sine of the harmonic, so the result does not depend
    // on phase or sign. A sine of amplitude 0.5 over 64 samples sums to 16 in im and 0 in re, and
    // 2 * 16 / 64 gives 0.5 again. This holds for harmonics above 0 and below half the frame
    // length.
    double re = 0.0, im = 0.0;
    const auto n = level.frameLength;
    for (int i = 0; i < n; ++i)
    {
        // Stored samples are integers with 32767 as full scale.
        const auto v = level.samples[(size_t) (frame * n + i)] / 32767.0;
        const auto x = 2.0 * juce::MathConstants<double>::pi * harmonic * i / n;
        re += v * std::cos (x);
        im += v * std::sin (x);
    }
    return 2.0 * std::hypot (re, im) / n;
}

struct WavetableFileTest : ::testing::Test
{
    ZTScopedTempFolder folder;

    juce::File write (const juce::String& name, const Bytes& bytes)
    {
        auto file = folder / name;
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }
};
} // namespace

TEST_F (WavetableFileTest, FrameSizeComesFromTheChunkElseFromTheAttribute)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> chunks;
        int attribute;
        int samples;
        int expectedFrameSize;
        int expectedFrames;
    };
    // An expected size equal to the attribute means the chunk gave no usable number. Frame counts
    // round down: 5000 samples hold two frames of 2048 and leave 904 over, 1050 hold ten of 100
    // and leave 50.
    const Case cases[] = {
        { "marked chunk with more text", { { "clm ", "<!>256     10000000 wavetable" } }, 1024, 1024, 256, 4 },
        { "plain chunk", { { "clm ", " 512 " } }, 2048, 2048, 512, 4 },
        { "no chunk", {}, 512, 2048, 512, 4 },
        { "chunk of 0", { { "clm ", "0" } }, 1024, 2048, 1024, 2 },
        { "negative chunk", { { "clm ", "-256" } }, 1024, 2048, 1024, 2 },
        { "chunk without a leading number", { { "clm ", "frames 256" } }, 1024, 2048, 1024, 2 },
        { "walk stops at the first clm", { { "clm ", "x" }, { "clm ", "256" } }, 1024, 2048, 1024, 2 },
        { "odd chunk padded before clm", { { "junk", "abc" }, { "clm ", "256" } }, 1024, 1024, 256, 4 },
        { "samples after the last frame ignored", {}, 2048, 5000, 2048, 2 },
        { "frame size that is no power of two", { { "clm ", "100" } }, 2048, 1050, 100, 10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WavContents wav;
        // One long wave over all the samples, not one per frame: only the split into frames is
        // under test here.
        wav.samples = harmonicFrames (1, c.samples, 3);
        wav.chunksBeforeData = c.chunks;
        const auto result = ZTWavetableFile::load (write ("table.wav", makeWav (wav)), c.attribute);

        ASSERT_TRUE (result.wasLoaded()) << result.error;
        EXPECT_EQ (result.frameSize, c.expectedFrameSize);
        const auto& level0 = (*result.levels)[0];
        EXPECT_EQ (level0.frameLength, c.expectedFrameSize);
        EXPECT_EQ (level0.totalSamples / level0.frameLength, c.expectedFrames);
        // Sample 1 is compared because sample 0 of a sine is zero and would match a silent table
        // too.
        EXPECT_EQ (level0.samples[1], ZTWavetableFile::toStored (wav.samples[1]));
    }
}

TEST_F (WavetableFileTest, LowerLevelsKeepOnlyTheHarmonicsTheirLengthCarries)
{
    WavContents wav;
    wav.samples = harmonicFrames (2, 2048, 7);
    const auto result = ZTWavetableFile::load (write ("table.wav", makeWav (wav)), 2048);
    ASSERT_TRUE (result.wasLoaded()) << result.error;
    const auto& levels = *result.levels;

    // Level k keeps the harmonics that 2048 >> k samples carry, stored at eight times that
    // length (at most the full 2048), so that a read between its samples stays clean.
    const int storedLengths[] = { 2048, 2048, 2048, 2048, 1024, 512, 256, 128, 64 };
    for (int level = 0; level < 9; ++level)
    {
        SCOPED_TRACE (level);
        const auto& l = levels[(size_t) level];
        ASSERT_EQ (l.frameLength, storedLengths[level]);
        // Both frames must survive at every level, each shortened to the level's stored length.
        ASSERT_EQ (l.totalSamples, 2 * l.frameLength);

        // Harmonic 7 fits below half of every band-limit length down to 16 samples (level 7);
        // level 8's limit (harmonic 4) removes it.
        for (int frame = 0; frame < 2; ++frame)
        {
            EXPECT_NEAR (harmonicAmplitude (l, frame, 1), 0.5, 0.002);
            EXPECT_NEAR (harmonicAmplitude (l, frame, 7), level <= 7 ? 0.25 : 0.0, 0.002);
        }
    }
}

TEST_F (WavetableFileTest, OnlyTheFirstChannelCountsAndValuesAreClampedToTheStoredRange)
{
    WavContents wav;
    wav.channels = 2;
    wav.samples.assign (256, 0.25f);
    wav.samples[0] = 1.0f;
    wav.samples[1] = -1.0f;
    const auto result = ZTWavetableFile::load (write ("stereo.wav", makeWav (wav)), 256);
    ASSERT_TRUE (result.wasLoaded());
    const auto& level0 = (*result.levels)[0];
    EXPECT_EQ (level0.samples[0], 32767);
    EXPECT_EQ (level0.samples[1], -32767);
    // 0.25 is stored near 8192; the right channel would give about -8192, and a mix of both would
    // give 0.
    EXPECT_NEAR (level0.samples[2], 0.25 * 32767, 2.0); // the left channel, not the negated right

    // The stored range is symmetric, so the lower bound is -32767 and not -32768. NaN fails every
    // comparison and needs its own answer, 0.
    EXPECT_EQ (ZTWavetableFile::toStored (1.5f), 32767);
    EXPECT_EQ (ZTWavetableFile::toStored (-3.0f), -32767);
    EXPECT_EQ (ZTWavetableFile::toStored (std::nanf ("")), 0);
}

TEST_F (WavetableFileTest, FilesThatCannotServeAreRefusedWithTheirReason)
{
    WavContents good;
    good.samples = harmonicFrames (1, 1024, 3);
    const auto goodBytes = makeWav (good);

    auto truncated = goodBytes;
    // The first 30 bytes hold the RIFF header (12), the format chunk's header (8) and 10 of its 16
    // bytes.
    truncated.resize (30);

    WavContents lyingData = good;
    lyingData.declaredDataSize = 0x7ffffff0; // about 2 GB declared, 2 KB there

    WavContents hugeFrame = good;
    // The largest 32-bit int, so arithmetic on this frame size can easily overflow.
    hugeFrame.chunksBeforeData = { { "clm ", "2147483647" } };

    WavContents overflowingFrame = good;
    // Too large even for 64 bits. The attribute of 1024 would fit this file, so a number that
    // wrapped to zero or below and fell back to the attribute would load it and fail the case.
    overflowingFrame.chunksBeforeData = { { "clm ", "99999999999999999999" } };

    struct Case
    {
        const char* what;
        Bytes bytes;
        bool create;
        int attribute;
        const char* reason;
    };
    const Case cases[] = {
        { "missing", {}, false, 1024, "not found" },
        { "empty", {}, true, 1024, "not an audio file" },
        { "text", Bytes { 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'a', 'v', 'e' }, true, 1024, "not an audio file" },
        { "cut inside its header", truncated, true, 1024, "not an audio file" },
        { "frame over the file's length", goodBytes, true, 4096, "fewer samples" },
        { "huge chunk frame size", makeWav (hugeFrame), true, 1024, "fewer samples" },
        { "chunk frame size beyond int", makeWav (overflowingFrame), true, 1024, "fewer samples" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto file = folder / "bad.wav";
        // All cases share one name, so a file left by the case before would stand in for the
        // missing one.
        file.deleteFile();
        // JUCE's replaceWithData deletes the file when given zero bytes, so the empty file has to
        // come from create.
        if (c.create)
            ASSERT_TRUE (c.bytes.empty() ? file.create().wasOk() : file.replaceWithData (c.bytes.data(), c.bytes.size()));

        const auto result = ZTWavetableFile::load (file, c.attribute);
        EXPECT_FALSE (result.wasLoaded());
        EXPECT_TRUE (result.error.contains (c.reason)) << result.error;
        // The message has to name the file as well as the reason.
        EXPECT_TRUE (result.error.contains (file.getFullPathName())) << result.error;
    }

    // A data chunk that claims 2 GB loads only what the file holds.
    const auto lying = ZTWavetableFile::load (write ("lying.wav", makeWav (lyingData)), 1024);
    ASSERT_TRUE (lying.wasLoaded()) << lying.error;
    EXPECT_EQ ((*lying.levels)[0].totalSamples, 1024);
}

TEST_F (WavetableFileTest, ChunkWalkEndsAtTheFileEndWhateverItsSizesDeclare)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        int expected;
    };

    Bytes hugeChunk;
    putTag (hugeChunk, "RIFF");
    // 0x80000000 turns negative in a signed 32-bit int. The walk must still read the text that is
    // there and find 128.
    put32 (hugeChunk, 0x80000000u);
    putTag (hugeChunk, "WAVE");
    putTag (hugeChunk, "clm ");
    put32 (hugeChunk, 0x80000000u); // 2 GB of text declared, four bytes there
    putTag (hugeChunk, "128 ");

    Bytes skipPastEnd;
    putTag (skipPastEnd, "RIFF");
    put32 (skipPastEnd, 100);
    putTag (skipPastEnd, "WAVE");
    // Read as a signed 32-bit int this size is -16 and would move the walk backwards. The valid
    // "clm " chunk behind it must stay unfound, hence the expected 0.
    putChunk (skipPastEnd, "junk", "x", 0xfffffff0);
    putChunk (skipPastEnd, "clm ", "256");

    Bytes cutId;
    putTag (cutId, "RIFF");
    put32 (cutId, 100);
    putTag (cutId, "WAVE");
    cutId.push_back ('c');

    const Case cases[] = {
        { "2 GB clm chunk", hugeChunk, 128 },
        { "chunk that skips past the end", skipPastEnd, 0 },
        { "chunk id cut short", cutId, 0 },
        { "not RIFF", Bytes { 'F', 'O', 'R', 'M', 0, 0, 0, 4 }, 0 },
        { "nothing", {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The stream refers to the bytes without copying them, so they have to outlive it.
        juce::MemoryInputStream stream (c.bytes.data(), c.bytes.size(), false);
        EXPECT_EQ (ZTWavetableFile::readChunkFrameSize (stream), c.expected);
    }
}

TEST_F (WavetableFileTest, MutatedFilesNeverCrashOrHang)
{
    WavContents marked;
    marked.samples = harmonicFrames (2, 256, 5);
    marked.chunksBeforeData = { { "clm ", "<!>256" } };
    WavContents plain;
    plain.samples = harmonicFrames (1, 512, 3);
    WavContents stereo = plain;
    stereo.channels = 2;
    stereo.chunksBeforeData = { { "junk", "odd" }, { "clm ", "128" } };

    // The seeds are well-formed and cover a marked chunk, no chunk, and a padded chunk with two
    // channels, so mutations start from files that get past the first header checks.
    std::vector<zentaro::test::FuzzBytes> corpus { makeWav (marked), makeWav (plain), makeWav (stereo) };
    zentaro::test::FuzzRunOptions options;
    options.defaultRuns = 3000;
    options.maxInputSize = 1 << 16;
    zentaro::test::ZTMutationFuzzer fuzzer (corpus, options);

    const auto file = folder / "mutated.wav";
    int loaded = 0;
    // Each input must end in one of two ways: refused with a reason, or loaded with whole frames
    // and no more than maxSamples.
    const auto result = fuzzer.run ([&] (const zentaro::test::FuzzBytes& bytes) {
        file.replaceWithData (bytes.data(), bytes.size());
        const auto r = ZTWavetableFile::load (file, 256);
        if (! r.wasLoaded())
        {
            EXPECT_FALSE (r.error.isEmpty());
            return;
        }

        ++loaded;
        const auto& level0 = (*r.levels)[0];
        EXPECT_GT (r.frameSize, 0);
        EXPECT_EQ (level0.totalSamples % r.frameSize, 0);
        EXPECT_LE (level0.totalSamples, ZTWavetableFile::maxSamples);
    });

    EXPECT_GE (result.inputsTried, 1);
    // Without a single loaded input the checks on loaded tables would never have run, and the test
    // would pass on refusals alone.
    EXPECT_GT (loaded, 0);
}

TEST_F (WavetableFileTest, AChunkTextOfBrokenCharactersReadsAsNoNumber)
{
    Bytes bytes;
    putTag (bytes, "RIFF");
    put32 (bytes, 20);
    putTag (bytes, "WAVE");
    putTag (bytes, "clm ");
    put32 (bytes, 3);
    for (uint8_t b : { 0xe2, 0x82, 0xc0 }) // a UTF-8 sequence cut short, then a stray lead byte
        bytes.push_back (b);

    juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
    EXPECT_EQ (ZTWavetableFile::readChunkFrameSize (stream), 0);
    // The marker and the space after it are skipped before the number is read.
    EXPECT_EQ (ZTWavetableFile::frameSizeFromChunkText ("<!> 64"), 64);
}
