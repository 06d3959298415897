/*
 * Exercises the wave cache registry against real files in a temporary folder. A test writes a
 * sample, asks the registry for the entry of a path, loads it, and then checks its facts, its
 * frames or what was printed. Loading searches the preset folder, the sample folder and the
 * library's folder in turn, and a find moves the sample folder and records "_samplePath" in the
 * state tree. Frames come from disk through a reader or from a counted memory copy, which is
 * acquired after the file has been loaded. The rest covers damaged headers, reads from several
 * threads and a file of three gigabytes.
 */
#include "engine/ZTWaveCacheRegistry.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace
{
// Gives a test its own folders, state tree and registry. Members are built in the order they are
// declared and destroyed in reverse, so the registry, which uses the folders and the tree, has to
// stay last: it is then built after them and gone before them.
struct RegistryFixture : ::testing::Test
{
    ZTScopedTempFolder temp;
    ZTTestFolders folders;
    juce::ValueTree root { "Zentaro" };
    // The lambda looks the tree up through the fixture when it is called, so the registry writes
    // to the same root that the tests read.
    ZTWaveCacheRegistry registry { folders, [this] { return root; } };

    RegistryFixture()
    {
        folders.presetFolder = temp / "presets";
        folders.sampleFolder = temp / "samples";
        // The library is searched in the folder that holds this bundle file, so a sample placed
        // beside the bundle is found without the bundle itself existing.
        folders.libraryFile = (temp / "library").getChildFile ("Library.ztbundle");
        folders.presetFolder.createDirectory();
    }

    /** Loads the path and returns what it printed. */
    std::string loadCapturingOutput (ZTWaveCacheFile* file, bool& opened)
    {
        ::testing::internal::CaptureStdout();
        // Only what load() prints is captured. The capture has to be closed again by the next call
        // before another one starts, as GoogleTest allows a single stdout capture at a time.
        opened = file->load();
        return ::testing::internal::GetCapturedStdout();
    }
};

// Counts how often a file reports that it has opened. The count is atomic because load() may run
// on a thread other than the one that reads it.
struct CountingListener : ZTWaveCacheFile::Listener
{
    void waveCacheFileLoaded (ZTWaveCacheFile*) override { ++calls; }
    std::atomic<int> calls { 0 };
};

// Returns the largest absolute error over both buffer channels, so one bad frame is enough to fail
// a caller's limit. The right side is compared with the file channel given, which is 0 for a mono
// file because that channel is copied to both sides. The buffer needs two channels; with no frames
// the result is 0.
float maxDifferenceFromSine (const juce::AudioBuffer<float>& buffer, const ZTTestSine& sine,
                             juce::int64 firstFrame, int fileChannelOfRight)
{
    float worst = 0.0f;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        worst = juce::jmax (worst, std::abs (buffer.getSample (0, i) - sine.valueAt (firstFrame + i, 0)));
        worst = juce::jmax (worst, std::abs (buffer.getSample (1, i) - sine.valueAt (firstFrame + i, fileChannelOfRight)));
    }
    return worst;
}
} // namespace

//==============================================================================
struct FormatCase
{
    const char* fileName;
    int numChannels;
    // Expected to be true for the WAV and AIFF rows and false for FLAC, whose compressed frames
    // can't be addressed in place.
    bool memoryMapped;
    // True for the WAV rows alone; the other formats are expected to report a loop of 0 to 0.
    bool loopsInMetadata;
};

// Joins the folder fixture with a format row, so a row runs with a fresh registry and an empty
// preset folder.
class WaveCacheFileFormats : public RegistryFixture, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P (WaveCacheFileFormats, OpensWithItsFactsAndReadsBothChannels)
{
    auto param = GetParam();
    ZTTestSine sine;
    sine.sampleRate = 48000.0;
    sine.numChannels = param.numChannels;
    sine.lengthInSamples = 12000;
    sine.loopStart = 1000;
    sine.loopEnd = 7999;
    // The sample is stored under a lower-case name: a path in capitals still finds its format.
    writeSineFile (folders.presetFolder.getChildFile (juce::String (param.fileName).toLowerCase()), sine);

    auto* file = registry.getOrCreate (juce::String (param.fileName).toLowerCase());
    ASSERT_TRUE (file->load());

    EXPECT_TRUE (file->isOpened());
    EXPECT_TRUE (file->isReady());
    EXPECT_EQ (file->usesMemoryMappedReader(), param.memoryMapped);
    EXPECT_EQ (file->getNumChannels(), param.numChannels);
    EXPECT_DOUBLE_EQ (file->getSampleRate(), 48000.0);
    EXPECT_EQ (file->getLengthInSamples(), 12000);
    EXPECT_EQ (file->getLoopStart(), param.loopsInMetadata ? 1000 : 0);
    EXPECT_EQ (file->getLoopEnd(), param.loopsInMetadata ? 7999 : 0);

    // A read that runs past the end: file frames, then zeros; a mono file fills both channels.
    juce::AudioBuffer<float> buffer (2, 600);
    buffer.clear();
    file->readSamples (buffer, 0, 600, 11500);
    // A view on the first 500 frames of the same memory, not a copy: the file has 12000 frames,
    // and 12000 - 11500 = 500 of those asked for exist.
    juce::AudioBuffer<float> inFile (buffer.getArrayOfWritePointers(), 2, 500);
    EXPECT_LT (maxDifferenceFromSine (inFile, sine, 11500, param.numChannels > 1 ? 1 : 0), 1.0e-4f);
    for (int i = 500; i < 600; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), 0.0f);
        EXPECT_EQ (buffer.getSample (1, i), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, WaveCacheFileFormats,
                          ::testing::Values (FormatCase { "Mono.wav", 1, true, true },
                                             FormatCase { "Stereo.WAV", 2, true, true },
                                             FormatCase { "Stereo.aif", 2, true, false },
                                             FormatCase { "Mono.AIFF", 1, true, false },
                                             FormatCase { "Stereo.flac", 2, false, false },
                                             FormatCase { "Mono.FLAC", 1, false, false }),
                          [] (const auto& info) {
                              // GoogleTest takes only letters, digits and underscores in a test
                              // name, so "Stereo.WAV" becomes "Stereo_WAV". The names also have to
                              // differ, which they do as the case of the extension is kept.
                              return juce::String (info.param.fileName).replace (".", "_").toStdString();
                          });

TEST_F (RegistryFixture, OneFilePerExactPathAndEitherSeparatorResolves)
{
    writeSineFile (folders.presetFolder.getChildFile ("Drums/Kick.wav"), {});

    auto* forward = registry.getOrCreate ("Drums/Kick.wav");
    EXPECT_EQ (registry.getOrCreate ("Drums/Kick.wav"), forward);

    // Entries are keyed by the path as spelled, so these two spellings get entries of their own.
    // Which file they mean is settled later, in load(), where both kinds of separator lead to the
    // same file.
    auto* backslashed = registry.getOrCreate ("Drums\\Kick.wav");
    auto* otherCase = registry.getOrCreate ("drums/kick.wav");
    EXPECT_NE (backslashed, forward);
    EXPECT_NE (otherCase, forward);
    EXPECT_EQ (registry.size(), 3);

    EXPECT_TRUE (forward->load());
    EXPECT_TRUE (backslashed->load());
    EXPECT_EQ (backslashed->getFile(), forward->getFile());
}

TEST_F (RegistryFixture, SearchesPresetFolderThenSampleFolderThenLibrary)
{
    struct Case
    {
        const char* where;
        // The number of folders searched in vain before the right one; a miss prints one line.
        int linesBefore;
    };
    for (auto [where, linesBefore] : { Case { "presets", 0 }, Case { "samples", 1 }, Case { "library", 2 } })
    {
        SCOPED_TRACE (where);
        // A find moves the sample folder to where the file was. Without this reset the second
        // round would still have it at "presets" and never look in "samples".
        folders.sampleFolder = temp / "samples";
        auto name = juce::String ("In-") + where + ".wav";
        auto expectedFile = (temp / where).getChildFile (name);
        writeSineFile (expectedFile, {});

        juce::String expectedOutput;
        // Taken before the load, because the load changes the sample folder and with it this list.
        auto searched = folders.getSampleSearchFolders();
        for (int i = 0; i < linesBefore; ++i)
            expectedOutput << "File " << searched[i].getChildFile (name).getFullPathName() << " does not exist!\n";

        bool opened = false;
        auto output = loadCapturingOutput (registry.getOrCreate (name), opened);
        ASSERT_TRUE (opened);
        EXPECT_EQ (registry.getOrCreate (name)->getFile(), expectedFile);
        EXPECT_EQ (folders.getSampleFolder(), expectedFile.getParentDirectory());
        // The test body runs on the message thread, so the property is there as soon as load()
        // returns.
        EXPECT_EQ (root["_samplePath"].toString(), expectedFile.getParentDirectory().getFullPathName());

        EXPECT_EQ (output, expectedOutput.toStdString());
    }
}

TEST_F (RegistryFixture, APathSpelledInAnotherCaseFindsTheFileOnDisk)
{
    const auto inPreset = folders.presetFolder.getChildFile ("Piano/Soft/C4.wav");
    const auto inSamples = (temp / "samples").getChildFile ("Strings/A3.wav");
    const auto absolute = (temp / "elsewhere").getChildFile ("Pads/Warm.wav");
    for (const auto& f : { inPreset, inSamples, absolute })
        writeSineFile (f, {});

    struct Case
    {
        juce::String path;
        juce::File expected; // none: nothing matches
    };
    // A match has to fit the whole path, folder by folder. "piano/C4.wav" finds nothing although
    // C4.wav lies one folder deeper, and the absolute path is matched in the same way outside the
    // search folders.
    const Case cases[] = {
        { "piano/SOFT/c4.WAV", inPreset },
        { "PIANO\\soft\\C4.wav", inPreset },
        { "strings/a3.wav", inSamples },
        { temp.get().getFullPathName() + "/ELSEWHERE/pads/warm.WAV", absolute },
        { "piano/soft/D4.wav", {} },
        { "piano/C4.wav", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        folders.sampleFolder = temp / "samples"; // a find in the preset folder moves it there
        auto* file = registry.getOrCreate (c.path);
        bool opened = false;
        loadCapturingOutput (file, opened);
        // A default juce::File stands for no match, so this one line covers rows that open and
        // rows that don't.
        EXPECT_EQ (opened, c.expected != juce::File());
        if (opened)
        {
            EXPECT_EQ (file->getFile(), c.expected);
            EXPECT_EQ (file->getLengthInSamples(), ZTTestSine {}.lengthInSamples);
        }
    }
}

TEST_F (RegistryFixture, PresetFolderWinsOverTheSampleFolder)
{
    ZTTestSine inPreset, inSamples;
    // The two files share a name, and their lengths tell which of them was opened.
    inSamples.lengthInSamples = 500;
    writeSineFile (folders.presetFolder.getChildFile ("Both.wav"), inPreset);
    writeSineFile (folders.sampleFolder.getChildFile ("Both.wav"), inSamples);

    auto* file = registry.getOrCreate ("Both.wav");
    ASSERT_TRUE (file->load());
    EXPECT_EQ (file->getLengthInSamples(), inPreset.lengthInSamples);
}

TEST_F (RegistryFixture, MissingAndUnrecognizableFilesSayWhy)
{
    // Starts as true so that the false below can only have come from load().
    bool opened = true;
    auto output = loadCapturingOutput (registry.getOrCreate ("Missing.wav"), opened);
    EXPECT_FALSE (opened);

    juce::String expected;
    for (auto& folder : folders.getSampleSearchFolders())
        expected << "File " << folder.getChildFile ("Missing.wav").getFullPathName() << " does not exist!\n";
    EXPECT_EQ (output, expected.toStdString());
    // A failed search leaves the state tree alone, so no folder is recorded for a sample that was
    // never found.
    EXPECT_FALSE (root.hasProperty ("_samplePath"));

    for (auto* name : { "Notes.txt", "Broken.wav", "Broken.flac" })
    {
        SCOPED_TRACE (name);
        auto junk = folders.presetFolder.getChildFile (name);
        junk.replaceWithText ("this is no audio");
        auto* file = registry.getOrCreate (name);
        output = loadCapturingOutput (file, opened);
        EXPECT_FALSE (opened);
        auto firstLines = "File " + junk.getFullPathName() + " is an unrecognizable format.\n"
                          + "File " + junk.getFullPathName() + " does not exist!\n";
        // Only the start of the output is compared. A file that can't be read counts as a miss
        // after its own message, so the search goes on and prints further lines for the folders
        // that follow.
        EXPECT_EQ (juce::String (output).substring (0, firstLines.length()), firstLines);

        // Without a reader a read gives silence.
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.applyGain (0.0f);
        // A leftover value in one channel: a read that returned without touching the buffer would
        // leave a magnitude of 0.75 instead of 0.
        buffer.setSample (1, 10, 0.75f);
        file->readSamples (buffer, 0, 64, 0);
        EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    }
}

TEST_F (RegistryFixture, ListenersAreToldOnceWhenTheFileOpens)
{
    writeSineFile (folders.presetFolder.getChildFile ("Told.wav"), {});
    auto* file = registry.getOrCreate ("Told.wav");

    CountingListener first, second;
    file->addListener (&first);
    ASSERT_TRUE (file->load());
    // Added after the file has opened, so the second load() returns true without calling this
    // listener or the first one again.
    file->addListener (&second);
    ASSERT_TRUE (file->load());

    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 0); // an opened file is not opened again
    EXPECT_TRUE (file->isListening (&second));
    file->removeListener (&second);
    EXPECT_FALSE (file->isListening (&second));
    // The file belongs to the registry and outlives this test body, so the local listeners have to
    // be taken off before they are destroyed.
    file->removeListener (&first);
}

TEST_F (RegistryFixture, SamplePathIsWrittenOnTheMessageThreadOnly)
{
    writeSineFile (folders.presetFolder.getChildFile ("Threaded.wav"), {});
    auto* file = registry.getOrCreate ("Threaded.wav");

    std::thread loader ([file] { file->load(); });
    // The load has finished here, yet the property must still be missing, since the write is left
    // to the message thread, which has not run its loop.
    loader.join();
    EXPECT_FALSE (root.hasProperty ("_samplePath")); // not from the loading thread

    // Runs the message loop in slices of 10 ms until the pending write arrives, and gives up after
    // about 5 seconds rather than hanging.
    for (int waited = 0; waited < 5000 && ! root.hasProperty ("_samplePath"); waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (root["_samplePath"].toString(), folders.presetFolder.getFullPathName());
}

//==============================================================================
TEST_F (RegistryFixture, DamagedHeadersAreRefusedOrCutToTheFramesThere)
{
    // A plain 16-bit mono WAV of 600 frames whose header once declared 30 MHz and made the
    // memory copy ask for exabytes; the other rows patch its header further.
    juce::MemoryBlock original;
    ASSERT_TRUE (juce::File (ZT_ENGINE_FIXTURES).getChildFile ("wav-sample-rate-30MHz.wav").loadFileAsData (original));
    // 44 bytes of header and 600 frames of 2 bytes. The offsets below rely on this plain layout.
    ASSERT_EQ (original.getSize(), 44u + 1200u);

    struct Case
    {
        const char* what;
        size_t offset; // a little-endian field of the header, or 0 for none
        int bytes;
        uint32_t value;
        bool opens;
        int length;
    };
    // Offset 22 holds the channel count, 24 the sample rate and 40 the size of the data chunk. The
    // first row changes nothing and is refused for its 30 MHz; the last one promises about 2 GB
    // and is cut to the 600 frames that exist.
    const Case cases[] = {
        { "a rate of 30 MHz", 0, 0, 0, false, 0 },
        { "the highest rate taken", 24, 4, 1536000, true, 600 },
        { "a rate above it", 24, 4, 1536001, false, 0 },
        { "a rate read as negative", 24, 4, 0x80000000u, false, 0 },
        { "no channels", 22, 2, 0, false, 0 },
        { "a channel count read as negative", 22, 2, 0xffff, false, 0 },
        { "more channels than any file has", 22, 2, 257, false, 0 },
        { "more frames promised than there are", 40, 4, 0x7ffffff0u, true, 600 },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock bytes (original);
        // Writes the value lowest byte first: 1536000 is 0x177000 and becomes 00 70 17 00. With 0
        // bytes the loop does nothing, which leaves the header as it was.
        for (int i = 0; i < c.bytes; ++i)
            bytes[c.offset + (size_t) i] = (char) ((c.value >> (8 * i)) & 0xff);
        // The fixture's own rate would get the file refused before its length mattered, so this
        // row needs a normal rate as well: 44100 is 0xac44.
        if (c.offset == 40)
            bytes[24] = 0x44, bytes[25] = 0xac, bytes[26] = 0, bytes[27] = 0; // at 44.1 kHz

        // A new name per row gives a new entry, as an entry that has opened once is not opened
        // again.
        const auto name = "header" + juce::String (index++) + ".wav";
        ASSERT_TRUE (folders.presetFolder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()));
        auto* file = registry.getOrCreate (name);
        bool opened = false;
        loadCapturingOutput (file, opened);
        ASSERT_EQ (opened, c.opens);
        if (! opened)
            continue;

        EXPECT_EQ (file->getLengthInSamples(), c.length);
        file->acquireMemoryCopy();
        ASSERT_NE (file->getMemoryCopy(), nullptr);
        EXPECT_EQ (file->getMemoryCopyLength(), c.length);
        // The buffer is longer than the frames it reports: 600 frames plus the guard frames after
        // them.
        EXPECT_EQ (file->getMemoryCopy()->getNumSamples(), c.length + ZTWaveCacheFile::guardFrames);
        // The frames are the file's: a rising ramp of 16-bit steps, none of them garbage.
        EXPECT_LE (file->getMemoryCopy()->getMagnitude (0, 0, c.length + ZTWaveCacheFile::guardFrames), 1.0f);
        // Guards against a copy of the right size that was never filled.
        EXPECT_GT (file->getMemoryCopy()->getMagnitude (0, 0, c.length), 0.0f);
        file->releaseMemoryCopy();
    }
}

TEST_F (RegistryFixture, FilesOnceFoundToBreakTheReadersAreRefused)
{
    // Each ended the program: a header of 0 bits per sample made the mapped reader divide by
    // a frame of no bytes.
    // A 20-byte file whose "smpl" chunk declares 4 GB made the framework's reader allocate them.
    // A 42-byte AIFF file whose comment chunk declares 218 MB and 65535 comments made the reader
    // read them all from past its end. A header of 255 channels of 32352 bits made frames larger
    // than the stream reader's buffer, and its first read never ended.
    for (const auto* name : { "aiff-zero-bits-per-sample.aiff", "wav-sample-rate-30MHz.wav", "wav-smpl-chunk-oom.wav",
                              "aiff-comment-chunk-past-the-end.aiff", "aiff-32352-bits-per-sample.aiff" })
    {
        SCOPED_TRACE (name);
        // Copied into the preset folder so that the file is found by the normal search, and a
        // refusal can't be mistaken for a missing file.
        ASSERT_TRUE (juce::File (ZT_ENGINE_FIXTURES).getChildFile (name).copyFileTo (folders.presetFolder.getChildFile (name)));
        bool opened = true;
        loadCapturingOutput (registry.getOrCreate (name), opened);
        EXPECT_FALSE (opened);
    }
}

TEST_F (RegistryFixture, MemoryCopyIsCappedWhileTheFileKeepsItsLength)
{
    ZTTestSine threeMinutes;
    threeMinutes.sampleRate = 8000.0;
    // 180 s x 8000 = 1440000 frames, well past the 100 seconds that a memory copy may hold.
    threeMinutes.lengthInSamples = 180 * 8000;
    threeMinutes.bitsPerSample = 16;
    writeSineFile (folders.presetFolder.getChildFile ("Long.wav"), threeMinutes);

    auto* file = registry.getOrCreate ("Long.wav");
    ASSERT_TRUE (file->load());
    file->acquireMemoryCopy();

    ASSERT_NE (file->getMemoryCopy(), nullptr);
    // The cap is counted in seconds at the file's own rate: 100 x 8000 = 800000 frames, with 4
    // guard frames on top in the buffer.
    EXPECT_EQ (file->getMemoryCopyLength(), 100 * 8000);
    EXPECT_EQ (file->getMemoryCopy()->getNumSamples(), 100 * 8000 + 4);
    EXPECT_EQ (file->getMemoryCopy()->getNumChannels(), 1);
    EXPECT_EQ (file->getLengthInSamples(), 180 * 8000);
    // Usage counts the buffer with its guard frames, one channel of 4-byte floats: 800004 x 4 =
    // 3200016 bytes.
    EXPECT_EQ (registry.getMemoryUsage(), (juce::int64) (100 * 8000 + 4) * 4);

    // After the copy is gone the whole file still plays from disk.
    file->releaseMemoryCopy();
    juce::AudioBuffer<float> tail (2, 100);
    // Frame 1200000 lies beyond the 800000 that the copy held, so sound here shows that the cap
    // never shortened the file itself.
    file->readSamples (tail, 0, 100, 150 * 8000);
    EXPECT_GT (tail.getMagnitude (0, 0, 100), 0.4f);
    EXPECT_EQ (file->getLengthInSamples(), 180 * 8000);
}

TEST_F (RegistryFixture, MemoryCopyIsSharedUntilItsLastUserLetsGo)
{
    ZTTestSine mono;
    mono.lengthInSamples = 1000;
    writeSineFile (folders.presetFolder.getChildFile ("Shared.wav"), mono);
    auto* file = registry.getOrCreate ("Shared.wav");
    ASSERT_TRUE (file->load());

    file->acquireMemoryCopy();
    auto* copy = file->getMemoryCopy();
    // A second user adds to the count and gets the same buffer, so pointers handed out earlier
    // stay valid.
    file->acquireMemoryCopy();
    EXPECT_EQ (file->getMemoryCopy(), copy);

    // The copy holds the file's frames and four zero guard frames.
    juce::AudioBuffer<float> direct (1, 1004);
    // The direct read runs four frames past the end, where it gives zeros, so all 1004 frames can
    // be compared with the copy and its guard frames.
    file->readSamples (direct, 0, 1004, 0);
    for (int i = 0; i < 1004; ++i)
        ASSERT_EQ (copy->getSample (0, i), direct.getSample (0, i)) << i;
    for (int i = 1000; i < 1004; ++i)
        EXPECT_EQ (copy->getSample (0, i), 0.0f);

    file->releaseMemoryCopy();
    // One of two users has let go, so the copy stays along with its 1004 x 4 = 4016 bytes. The
    // second release frees it and brings the usage to 0.
    EXPECT_TRUE (file->isInMemory());
    EXPECT_EQ (registry.getMemoryUsage(), 1004 * 4);
    file->releaseMemoryCopy();
    EXPECT_FALSE (file->isInMemory());
    EXPECT_EQ (file->getMemoryCopy(), nullptr);
    EXPECT_EQ (registry.getMemoryUsage(), 0);
    file->releaseMemoryCopy(); // one release too many changes nothing
    EXPECT_EQ (registry.getMemoryUsage(), 0);
}

TEST_F (RegistryFixture, RemoveAndClearDeleteFiles)
{
    // Neither file exists on disk: getOrCreate() makes the entry without opening anything.
    auto* a = registry.getOrCreate ("a.wav");
    registry.getOrCreate ("b.wav");
    // Deletes the entry, so the pointer must not be used after this. Asking for the path again
    // builds a new entry, which brings the size back to 2.
    registry.remove (a);
    EXPECT_EQ (registry.size(), 1);
    EXPECT_NE (registry.getOrCreate ("a.wav"), nullptr);
    EXPECT_EQ (registry.size(), 2);
    registry.clear();
    EXPECT_EQ (registry.size(), 0);
}

TEST_F (RegistryFixture, ConcurrentReadsOfOneFileStayExact)
{
    // One format is read through a memory map and the other through a decoding stream, so both
    // kinds of reader are put under load.
    for (auto* name : { "Concurrent.wav", "Concurrent.flac" })
    {
        SCOPED_TRACE (name);
        ZTTestSine sine;
        sine.numChannels = 2;
        sine.lengthInSamples = 48000;
        sine.bitsPerSample = 16;
        writeSineFile (folders.presetFolder.getChildFile (name), sine);
        auto* file = registry.getOrCreate (name);
        ASSERT_TRUE (file->load());

        juce::AudioBuffer<float> reference (2, 48000);
        // Read before the threads start, so nothing competes with it and the blocks can be
        // compared with it bit for bit.
        file->readSamples (reference, 0, 48000, 0);

        std::atomic<int> wrongFrames { 0 }, refusedReads { 0 };
        // Captures the locals by reference, so the threads running it have to be joined before
        // this round of the loop ends. It only counts errors; the expectations are left to the
        // main thread.
        auto reader = [&] (bool audioThreadRead, int seed) {
            juce::Random random (seed);
            juce::AudioBuffer<float> block (2, 256);
            for (int n = 0; n < 300; ++n)
            {
                // The start is at most 47743, so a block ends by frame 47999 and never runs past
                // the file.
                auto start = random.nextInt (48000 - 256);
                if (audioThreadRead)
                {
                    if (! file->readSamplesWithoutWaiting (block, 0, 256, start))
                    {
                        // A refused read leaves nothing worth comparing in the block, so it is
                        // counted by itself and not as wrong frames.
                        ++refusedReads;
                        continue;
                    }
                }
                else
                {
                    file->readSamples (block, 0, 256, start);
                }

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        if (block.getSample (ch, i) != reference.getSample (ch, start + i))
                            ++wrongFrames;
            }
        };

        // Two waiting readers compete with one audio-thread reader on the same file. Different
        // seeds send them to different positions, which would show up a shared read position.
        std::thread a (reader, false, 1), b (reader, false, 2), c (reader, true, 3);
        a.join();
        b.join();
        c.join();
        EXPECT_EQ (wrongFrames, 0);
        EXPECT_EQ (refusedReads, 0); // the audio thread's read has a reader of its own
    }
}

//==============================================================================
namespace
{
    // Puts out the low bytes of the value, lowest first, as WAV headers want them: 44100 is 0xac44
    // and becomes 44 ac 00 00 in four bytes. With 2 bytes the upper half of the value is dropped.
    void writeLittleEndian (std::ofstream& out, juce::uint32 value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.put ((char) ((value >> (8 * i)) & 0xff));
    }

    /** A 16-bit stereo WAV file of `dataBytes` bytes of frames, left sparse (silent) but for its
        last `tailFrames` frames, which count up from 1 on the left and down from -1 on the right. */
    void writeSparseWav (const juce::File& file, juce::uint32 dataBytes, int tailFrames)
    {
        std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary);
        out.write ("RIFF", 4);
        // The RIFF size leaves out its own 8 bytes: 44 - 8 = 36 bytes of header plus the frames.
        // The sum has to fit 32 bits, which 3000000036 does.
        writeLittleEndian (out, 36 + dataBytes, 4);
        out.write ("WAVEfmt ", 8);
        writeLittleEndian (out, 16, 4);
        writeLittleEndian (out, 1, 2);          // PCM
        writeLittleEndian (out, 2, 2);          // stereo
        writeLittleEndian (out, 44100, 4);
        writeLittleEndian (out, 44100 * 4, 4);
        // A frame is 2 channels x 2 bytes = 4 bytes, which is also the factor in the byte rate
        // above.
        writeLittleEndian (out, 4, 2);
        writeLittleEndian (out, 16, 2);
        out.write ("data", 4);
        writeLittleEndian (out, dataBytes, 4);
        // Jumps over the silent part, which then reads as zeros. The sum is done in std::streamoff
        // because 44 + 3000000000 - 64 x 4 = 2999999788 doesn't fit a signed 32-bit int. The tail
        // must not be longer than the data, or the seek would land in the header.
        out.seekp (44 + (std::streamoff) dataBytes - (std::streamoff) tailFrames * 4);
        for (int i = 0; i < tailFrames; ++i)
        {
            writeLittleEndian (out, (juce::uint32) (juce::uint16) (i + 1), 2);
            // The cast to 16 bits keeps the two's complement pattern: -1 becomes 0xffff, which
            // reads back as -1 / 32768.
            writeLittleEndian (out, (juce::uint32) (juce::uint16) (-(i + 1)), 2);
        }
    }
}

TEST_F (RegistryFixture, AFileOfSeveralGigabytesOpensAndReadsToItsEnd)
{
    // Three gigabytes of frames: past what a signed 32-bit offset reaches, and more than a 32-bit
    // process can map at once, so there it is read as a stream.
    constexpr juce::uint32 dataBytes = 3000000000u;
    constexpr int tailFrames = 64;
    writeSparseWav (folders.presetFolder.getChildFile ("Huge.wav"), dataBytes, tailFrames);

    auto* file = registry.getOrCreate ("Huge.wav");
    ASSERT_TRUE (file->load());
    // Divided while still unsigned and only then cast: 3000000000 is too big for an int, but the
    // 750000000 frames fit.
    const int frames = (int) (dataBytes / 4);
    EXPECT_EQ (file->getLengthInSamples(), frames);

    juce::AudioBuffer<float> tail (2, tailFrames);
    file->readSamples (tail, 0, tailFrames, frames - tailFrames);
    for (int i = 0; i < tailFrames; ++i)
    {
        // The ramp gives the frames of the tail different values, from 1 / 32768 to 64 / 32768, so
        // a read that is off by a single frame fails, as does one from a wrapped offset that lands
        // in the silence.
        ASSERT_FLOAT_EQ (tail.getSample (0, i), (float) (i + 1) / 32768.0f) << i;
        ASSERT_FLOAT_EQ (tail.getSample (1, i), (float) -(i + 1) / 32768.0f) << i;
    }
}
