// Sample files come from anywhere: a mutated WAV, AIFF or FLAC must open or be refused, and an
// opened one must read and copy into memory within what it holds, never crash or ask for
// memory its bytes cannot fill. The seeds are small files of each format and the file once found
// to end the program; ZENTARO_FUZZ_RUNS raises the count for a long run.
#include "engine/ZTWaveCacheRegistry.h"
#include "support/ZTMutationFuzzer.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zentaro::test;

namespace
{
constexpr double mostFramesCopied = 4.0 * 1024 * 1024;

struct Seed
{
    const char* name;
    ZTTestSine sine;
};

/** The extension a reader would be chosen by: the format the bytes begin like. */
juce::String extensionFor (const FuzzBytes& input, int index)
{
    const auto startsWith = [&input] (const char* magic) {
        return input.size() >= 4 && std::equal (magic, magic + 4, input.begin());
    };
    if (startsWith ("RIFF") || startsWith ("RF64"))
        return ".wav";
    if (startsWith ("FORM"))
        return ".aiff";
    if (startsWith ("fLaC"))
        return ".flac";
    const char* any[] = { ".wav", ".aiff", ".flac" };
    return any[index % 3];
}
} // namespace

TEST (ZTSampleFileFuzz, MutatedSampleFilesOpenOrAreRefusedAndReadWithinThemselves)
{
    const ZTScopedTempFolder temp;
    ZTTestFolders folders;
    folders.presetFolder = temp / "presets";
    folders.sampleFolder = folders.presetFolder;
    folders.presetFolder.createDirectory();
    juce::ValueTree root ("Zentaro");
    ZTWaveCacheRegistry registry (folders, [&root] { return root; });

    ZTTestSine mono;
    mono.lengthInSamples = 300;
    mono.bitsPerSample = 16;
    ZTTestSine looped = mono;
    looped.numChannels = 2;
    looped.bitsPerSample = 24;
    looped.loopStart = 50;
    looped.loopEnd = 250;
    const Seed seeds[] = { { "mono.wav", mono }, { "looped.wav", looped }, { "mono.aiff", mono },
                           { "looped.aiff", looped }, { "mono.flac", mono }, { "looped.flac", looped } };

    std::vector<FuzzBytes> corpus;
    for (const auto& seed : seeds)
        corpus.push_back (bytesOfFile (writeSineFile (temp / seed.name, seed.sine).getFullPathName().toStdString()));
    for (const auto& fixture : juce::File (ZT_ENGINE_FIXTURES).findChildFiles (juce::File::findFiles, false, "*.wav;*.aiff;*.flac"))
        corpus.push_back (bytesOfFile (fixture.getFullPathName().toStdString()));

    juce::AudioBuffer<float> block (2, 512);
    ZTMutationFuzzer fuzzer (std::move (corpus), { 0x73616d706c6573ULL, 1200, 64 * 1024 });
    int index = 0;
    const auto result = fuzzer.run ([&] (const FuzzBytes& input) {
        SCOPED_TRACE ("input " + std::to_string (index));
        const auto name = "input" + extensionFor (input, index++);
        ASSERT_TRUE (folders.presetFolder.getChildFile (name).replaceWithData (input.data(), input.size()));

        auto* file = registry.getOrCreate (name);
        ::testing::internal::CaptureStdout(); // the refusals' lines
        const auto opened = file->load();
        ::testing::internal::GetCapturedStdout();

        if (opened)
        {
            const auto length = file->getLengthInSamples();
            EXPECT_GE (length, 0);
            EXPECT_GT (file->getNumChannels(), 0);
            EXPECT_GT (file->getSampleRate(), 0.0);
            EXPECT_LE (file->getSampleRate(), ZTWaveCacheFile::maxSampleRate);

            // Reads at the start, across the end, past it and before the start.
            for (const juce::int64 from : { (juce::int64) 0, (juce::int64) length - 100, (juce::int64) length + 10, (juce::int64) -300 })
            {
                file->readSamples (block, 0, block.getNumSamples(), from);
                file->readSamplesWithoutWaiting (block, 7, 300, from);
            }

            // A FLAC header may rightly claim a long silence that its few bytes hold; copying up
            // to 100 seconds of it at a high rate is real work, but no test of the reader. A
            // long run stays within memory by copying only what a short file can hold.
            if (std::min ((double) length, file->getSampleRate() * ZTWaveCacheFile::maxSecondsInMemory) <= mostFramesCopied)
            {
                file->acquireMemoryCopy();
                ASSERT_NE (file->getMemoryCopy(), nullptr);
                EXPECT_EQ (file->getMemoryCopy()->getNumSamples(), file->getMemoryCopyLength() + ZTWaveCacheFile::guardFrames);
                EXPECT_LE (file->getMemoryCopyLength(), length);
                file->releaseMemoryCopy();
            }
        }
        registry.remove (file);
    });

    EXPECT_GE (result.inputsTried, 1200);
}
