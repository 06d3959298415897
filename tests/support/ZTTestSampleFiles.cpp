/*
 * Writes audio files for tests. writeSineFile() chooses the format by file extension and fills the
 * file from ZTTestSine::valueAt(), which a test can call again for the expected value at a frame.
 * writeFloatWavFile() stores samples the caller supplies, and ZTScopedTempFolder keeps a folder
 * for as long as the object lives.
 */
#include "support/ZTTestSampleFiles.h"

#include <cmath>

float ZTTestSine::valueAt (juce::int64 frame, int channel) const
{
    // The phase comes from the absolute frame, so no rounding error builds up. Each channel runs
    // 0.5 radians ahead of the one before, which tells them apart: at frame 0, channel 0 is 0 and
    // channel 1 about 0.48 times the amplitude.
    auto phase = juce::MathConstants<double>::twoPi * frequency * (double) frame / sampleRate;
    return amplitude * (float) std::sin (phase + 0.5 * channel);
}

namespace
{
std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".wav")
        return std::make_unique<juce::WavAudioFormat>();
    if (extension == ".aif" || extension == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    if (extension == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();
    return {};
}

juce::StringPairArray loopMetadata (const ZTTestSine& sine)
{
    juce::StringPairArray values;
    // A negative start or end means no loop, and the metadata stays empty.
    if (sine.loopStart >= 0 && sine.loopEnd >= 0)
    {
        values.set ("NumSampleLoops", "1");
        values.set ("Loop0Identifier", "0");
        values.set ("Loop0Type", "0");
        values.set ("Loop0Start", juce::String (sine.loopStart));
        values.set ("Loop0End", juce::String (sine.loopEnd));
    }
    return values;
}
} // namespace

juce::File writeSineFile (const juce::File& file, const ZTTestSine& sine)
{
    auto format = formatFor (file);
    jassert (format != nullptr);

    file.getParentDirectory().createDirectory();
    // JUCE's output stream appends to an existing file, so the old one has to go first.
    file.deleteFile();

    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sine.sampleRate, (unsigned int) sine.numChannels,
                                 sine.bitsPerSample, loopMetadata (sine), 0));
    jassert (writer != nullptr);
    stream.release(); // the writer owns it now

    constexpr int blockSize = 65536;
    juce::AudioBuffer<float> block (sine.numChannels, blockSize);

    // 100000 samples are written as blocks of 65536 and 34464; adding the frames already written
    // keeps the sine unbroken across the join.
    for (int written = 0; written < sine.lengthInSamples; written += blockSize)
    {
        auto count = juce::jmin (blockSize, sine.lengthInSamples - written);
        for (int ch = 0; ch < sine.numChannels; ++ch)
            for (int i = 0; i < count; ++i)
                block.setSample (ch, i, sine.valueAt (written + i, ch));

        writer->writeFromAudioSampleBuffer (block, 0, count);
    }

    return file;
}

juce::File writeFloatWavFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat wav;
    // At 32 bits JUCE's WAV writer stores floats, so values beyond -1 to 1 are kept.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, (unsigned int) samples.getNumChannels(), 32, {}, 0));
    jassert (writer != nullptr);
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    return file;
}

ZTScopedTempFolder::ZTScopedTempFolder()
{
    // Test processes run side by side: a random name keeps their folders apart.
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("zentaro-test-" + juce::Uuid().toString());
    folder.createDirectory();
}

ZTScopedTempFolder::~ZTScopedTempFolder()
{
    folder.deleteRecursively();
}
