/*
 * Checks the convolution effect against results worked out directly in the tests. Helpers write
 * impulse responses as WAV files into a temporary folder, the fixture turns a path and a mix into
 * a setting and a prepared processor, and noise or sines run through it in calls of chosen
 * lengths. The expected levels rest on the wet signal being a quarter of the true convolution.
 * Further cases cover resampling, missing and malformed files, where a warning in the log is
 * matched and the previous impulse may have to keep playing, and rebuilding during playback,
 * background thread counts and spectra shared between processors.
 */
#include "effects/ZTConvolutionProcessor.h"
#include "effects/ZTEffectChain.h"
#include "foundation/ZTRenderEpoch.h"
#include "foundation/ZTLog.h"

#include "ZTEffectTestSupport.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"
#include "support/ZTTestSignals.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <random>
#include <thread>

using namespace ZTEffectTestSupport;

namespace
{
constexpr int hostRate = 48000;

using Channels = std::vector<std::vector<float>>;

/** Writes the channels as a WAV file of 32-bit float samples (or 16-bit integers). */
juce::File writeWav (const juce::File& file, double rate, const Channels& channels, int bits = 32)
{
    // A juce::FileOutputStream opened on an existing file appends to it, so an old file has to go
    // first. Some tests write the same path twice.
    file.deleteFile();
    // The first channel sets the length of the buffer, so no other channel may be longer.
    juce::AudioBuffer<float> buffer ((int) channels.size(), channels.empty() ? 0 : (int) channels[0].size());
    for (size_t c = 0; c < channels.size(); ++c)
        buffer.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());

    juce::WavAudioFormat wav;
    // A writer that was created owns the stream and deletes it. The header gets its final length
    // when the writer is destroyed, which happens on return, so the caller finds a complete file.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) channels.size(), bits, {}, 0));
    EXPECT_NE (writer, nullptr) << file.getFullPathName();
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

juce::File copyOfFixture (const char* name, const juce::File& file)
{
    EXPECT_TRUE (juce::File (ZT_EFFECTS_FIXTURES).getChildFile (name).copyFileTo (file)) << name;
    return file;
}

// Convolving with this impulse only scales a signal by the gain and delays it by the position, so
// expected outputs can be written down by hand. The position must be below the length.
std::vector<float> delta (int length, int position, float gain)
{
    std::vector<float> samples ((size_t) length, 0.0f);
    samples[(size_t) position] = gain;
    return samples;
}

// The samples add up to peak x 0.5 x (length - 1), for example 0.02 x 0.5 x 479 = 4.79 for 480
// samples, and that sum is the impulse's gain at low frequencies. The length must be at least 2,
// as the phase is divided by length - 1.
std::vector<float> hann (int length, float peak)
{
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const auto phase = juce::MathConstants<float>::twoPi * (float) i / (float) (length - 1);
        samples[(size_t) i] = peak * 0.5f * (1.0f - std::cos (phase));
    }
    return samples;
}

// The envelope falls to exp (-3), about 5 percent, at the end, so the late parts of the impulse
// still carry sound and an error there shows in the comparison. The seed makes the impulse
// repeatable.
std::vector<float> decayingNoise (int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-0.5f, 0.5f);
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = value (random) * std::exp (-3.0f * (float) i / (float) length);
    return samples;
}

// Going through XmlElement escapes characters in the path that would break hand-written XML.
juce::String convolutionXml (const juce::File& file, float mix = 1.0f)
{
    auto element = juce::XmlElement ("effect");
    element.setAttribute ("type", "convolution");
    element.setAttribute ("irFile", file.getFullPathName());
    element.setAttribute ("mix", mix);
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// One generator fills the channels in turn, so they carry different noise and a swap of channels
// would be noticed.
juce::AudioBuffer<float> noiseBuffer (int numChannels, int numSamples, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, value (random));
    return buffer;
}

/** Direct convolution of one channel, in double, scaled. */
std::vector<double> convolve (const juce::AudioBuffer<float>& input, int channel, const std::vector<float>& impulse,
                              double scale)
{
    // The result is cut to the input's length, as the processor's output is: whatever would ring
    // on after the last input sample is dropped. Zero input samples are skipped, which makes long
    // silent stretches cost nothing.
    std::vector<double> result ((size_t) input.getNumSamples(), 0.0);
    const auto* x = input.getReadPointer (channel);
    for (int n = 0; n < input.getNumSamples(); ++n)
        if (x[n] != 0.0f)
            for (size_t j = 0; j < impulse.size() && n + (int) j < input.getNumSamples(); ++j)
                result[(size_t) n + j] += scale * x[n] * impulse[j];
    return result;
}

double relativeRmsError (const juce::AudioBuffer<float>& output, int channel, const std::vector<double>& reference)
{
    double error = 0.0, energy = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        error += std::pow (output.getSample (channel, (int) i) - reference[i], 2.0);
        energy += reference[i] * reference[i];
    }
    // The error is relative to the energy of the reference, so 1e-5 means 100 dB below the
    // expected signal. The floor avoids dividing by zero for a silent reference.
    return std::sqrt (error / juce::jmax (energy, 1.0e-30));
}

/** Processes the buffer in calls of the given lengths, cycling through them. */
void processInCalls (ZTModulatableProcessorBase& processor, juce::AudioBuffer<float>& buffer,
                     const std::vector<int>& lengths)
{
    juce::MidiBuffer midi;
    size_t call = 0;
    // The list of lengths must not be empty and needs a positive entry, or the start would never
    // advance.
    for (int start = 0; start < buffer.getNumSamples(); ++call)
    {
        // The last call is shortened to the samples that are left.
        const auto length = juce::jmin (lengths[call % lengths.size()], buffer.getNumSamples() - start);
        // The block refers to the caller's samples from the start position on and owns none
        // itself, so the processor's output lands directly in the buffer.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processor.processBlock (block, midi);
        start += length;
    }
}

int countThreads()
{
    // Linux keeps one directory per thread of the process here, so counting directories counts
    // threads, whoever started them.
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

/** The process's thread count once it reads the expected value, or after a few seconds: a
    stopped thread leaves the process a moment after it has said it stopped. */
int countThreadsOnceAt (int expected)
{
    // At most 500 waits of 10 ms, five seconds. The count is then read again and returned even if
    // it is not the expected one, so the caller's comparison fails with the real number.
    for (int attempt = 0; attempt < 500 && countThreads() != expected; ++attempt)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return countThreads();
}

/** The thread count once threads of earlier tests have left. */
int settledThreadCount()
{
    auto count = countThreads();
    // Two equal readings 20 ms apart count as settled; after 100 rounds, about two seconds, the
    // latest reading is used anyway.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        const auto now = countThreads();
        if (now == count)
            break;
        count = now;
    }
    return count;
}

// Gives each test its own temporary home and folder, ways to build a processor or hand it another
// file, and a mark in the log that separates new lines from those already looked at.
class ZTConvolutionTest : public ::testing::Test
{
protected:
    // The setting with the file is given at construction and prepareToPlay() follows; tests query
    // the built impulse directly afterwards, without waiting.
    std::unique_ptr<ZTConvolutionProcessor> makePrepared (const juce::File& file, float mix = 1.0f,
                                                          int rate = hostRate, int block = 512)
    {
        auto processor = std::make_unique<ZTConvolutionProcessor> (makeSetting (convolutionXml (file, mix)));
        processor->prepareToPlay (rate, block);
        return processor;
    }

    // Hands a processor that is already prepared a new setting, the way a file is changed during
    // use.
    void load (ZTConvolutionProcessor& processor, const juce::File& file, float mix = 1.0f)
    {
        processor.attachEffectSetting (makeSetting (convolutionXml (file, mix)));
    }

    /** Whether a line with exactly this text was logged since the last call. */
    bool logged (const juce::String& message)
    {
        // With the newest line first, the lines added since the mark have the lowest indices: with
        // 10 lines seen and 12 present, they are 0 and 1.
        const auto lines = log->getLines(); // newest first
        bool found = false;
        for (int i = 0; i < lines.size() - linesSeen; ++i)
            found = found || lines[i].endsWith (": " + message);
        // The mark moves whether or not the text was found, so a second question about the same
        // message needs the message to be logged again.
        linesSeen = lines.size();
        return found;
    }

    /** The gain the processor gives a sine on channel 0 (after it settled), as a factor. */
    double sineGain (ZTModulatableProcessorBase& processor, int channel, double frequency, int rate)
    {
        // Half a second is rendered and only its second half measured, so an impulse shorter than
        // a quarter second has settled. That quarter holds whole periods of both tones in use, 110
        // at 440 Hz and 5 at 20 Hz, which keeps the RMS ratio steady.
        const auto input = ZTTestSignals::makeSine (2, rate / 2, frequency, rate);
        auto output = input;
        processInCalls (processor, output, { 512 });
        const auto start = rate / 4;
        const auto length = rate / 4;
        return ZTTestSignals::rms (output, channel, start, length) / ZTTestSignals::rms (input, channel, start, length);
    }

    // The log may already hold lines when a test begins; starting the mark at its present length
    // keeps them from matching.
    void SetUp() override { linesSeen = log->getLines().size(); }

    // Members are built in this order, so the temporary home is in place before the log is
    // fetched.
    ZTScopedTemporaryHome home;
    ZTLog::Ptr log = ZTLog::getInstance();
    int linesSeen = 0;
    ZTScopedTempFolder folder;
};
} // namespace

TEST_F (ZTConvolutionTest, OutputIsAQuarterOfTheConvolutionAtFullMixForEveryHostBlock)
{
    const auto impulse = decayingNoise (20000, 1);
    const auto file = writeWav (folder / "room.wav", hostRate, { impulse });
    auto input = noiseBuffer (2, 36000, 2);
    // The first burst ends at 4000 and its response 20000 samples later at the latest, just before
    // the input resumes at 24000.
    input.clear (0, 4000, 20000); // silence between, so the tail rings out on its own
    input.clear (1, 4000, 20000);
    const std::vector<std::vector<double>> references { convolve (input, 0, impulse, 0.25),
                                                        convolve (input, 1, impulse, 0.25) };

    struct Case
    {
        int preparedBlock;
        std::vector<int> callLengths;
    };

    // The last case cuts the sound into uneven calls after preparing for 512, so calls start and
    // end inside the processor's internal blocks. The others repeat the length they were prepared
    // for.
    const Case cases[] = { { 1, { 1 } },       { 7, { 7 } },       { 32, { 32 } },     { 64, { 64 } },
                           { 256, { 256 } },   { 1024, { 1024 } }, { 4096, { 4096 } },
                           { 512, { 1, 511, 37, 512, 200, 3, 480, 64 } } };

    for (const auto& c : cases)
    {
        // A new processor for each case starts without the history of the one before.
        auto processor = makePrepared (file, 1.0f, hostRate, c.preparedBlock);
        ASSERT_TRUE (processor->isReady());
        EXPECT_EQ (processor->getBuiltHeadBlockSize(), ZTConvolutionProcessor::getHeadBlockSize (c.preparedBlock));
        EXPECT_EQ (processor->getBuiltTailBlockSize(), 8192);

        auto output = input;
        processInCalls (*processor, output, c.callLengths);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_LT (relativeRmsError (output, channel, references[(size_t) channel]), 1.0e-5)
                << "block " << c.preparedBlock << " channel " << channel;
    }
}

TEST_F (ZTConvolutionTest, TheMiddleStagesBlockLastsAsLongAtEveryRateAndTheSoundStaysTheConvolution)
{
    // A background block's deadline is its length: counted in samples it would shrink with the
    // rate, below what a woken thread on a loaded machine is sure to meet.
    struct Case
    {
        int rate;
        // The first size grows with the rate to keep its duration: 1024 at 48 kHz, 2048 at 96 kHz
        // and 4096 at 192 kHz all last 21.3 ms, and 1024 at 44.1 kHz lasts 23.2 ms. The second
        // stays at 8192, still 42.7 ms at 192 kHz.
        std::vector<std::size_t> backgroundBlocks;
    };

    const auto impulse = decayingNoise (40000, 5);
    auto input = noiseBuffer (2, 70000, 6);
    for (int channel = 0; channel < 2; ++channel)
    {
        input.clear (channel, 3000, 27000); // bursts at the start and at 30000
        input.clear (channel, 33000, 37000);
    }
    const std::vector<std::vector<double>> references { convolve (input, 0, impulse, 0.25),
                                                        convolve (input, 1, impulse, 0.25) };

    for (const auto& c : { Case { 44100, { 1024, 8192 } }, Case { 48000, { 1024, 8192 } }, Case { 96000, { 2048, 8192 } },
                           Case { 192000, { 4096, 8192 } } })
    {
        SCOPED_TRACE (c.rate);
        // The file is written at the rate the processor runs at, so no resampling takes place and
        // the same samples serve as the reference for all four rates.
        const auto file = writeWav (folder / ("room" + juce::String (c.rate) + ".wav"), c.rate, { impulse });
        auto processor = makePrepared (file, 1.0f, c.rate, 256);
        ASSERT_TRUE (processor->isReady());
        ASSERT_NE (processor->getBuiltKernel (0), nullptr);

        std::vector<std::size_t> blocks;
        for (const auto& stage : processor->getBuiltKernel (0)->stages)
            blocks.push_back (stage.first);
        EXPECT_EQ (blocks, c.backgroundBlocks);

        auto output = input;
        processInCalls (*processor, output, { 256 });
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_LT (relativeRmsError (output, channel, references[(size_t) channel]), 1.0e-5) << channel;
    }
}

TEST_F (ZTConvolutionTest, MixBlendsDryAndAQuarterOfTheWetSignal)
{
    // The impulse has gain 2, so the wet path alone has a gain of 0.25 x 2 = 0.5.
    const auto file = writeWav (folder / "gain.wav", hostRate, { delta (100, 0, 2.0f) });

    struct Case
    {
        float mix;
        double expectedGain; // (1 - mix) + 0.25 x mix x 2
    };

    // A mix of 2 is not limited to 1: the dry part becomes -1, the wet part 0.25 x 2 x 2 = 1, and
    // they cancel. Limited to 1 it would give 0.5.
    for (const auto& c : { Case { 0.0f, 1.0 }, Case { 1.0f, 0.5 }, Case { 0.5f, 0.75 }, Case { 2.0f, 0.0 } })
    {
        auto processor = makePrepared (file, c.mix);
        EXPECT_NEAR (sineGain (*processor, 0, 440.0, hostRate), c.expectedGain, 1.0e-4) << "mix " << c.mix;
    }
}

TEST_F (ZTConvolutionTest, AnInaudibleMixIsSkippedWhenEffectsAreDisabledWhenNotInUse)
{
    const auto file = writeWav (folder / "ir.wav", hostRate, { delta (100, 3, 2.0f) });

    // A mix just below the threshold still scales the dry signal a little when it is processed.
    for (bool disableWhenNotInUse : { true, false })
    {
        auto processor = makePrepared (file, 5.0e-6f);
        processor->setDisableEffectsWhenNotInUse (disableWhenNotInUse);
        const auto input = noiseBuffer (2, 2048, 5);
        auto output = input;
        processInCalls (*processor, output, { 512 });
        // The same mix is tried with the flag on and off, so the identical output is shown to come
        // from the flag, not from a mix too small to alter the samples.
        EXPECT_EQ (ZTTestSignals::bitIdentical (output, input), disableWhenNotInUse)
            << "flag " << disableWhenNotInUse;
    }
}

TEST_F (ZTConvolutionTest, AMonoImpulseFeedsBothChannelsAndAStereoOneEachItsOwn)
{
    const auto mono = writeWav (folder / "mono.wav", hostRate, { delta (200, 0, 1.0f) });
    const auto stereo = writeWav (folder / "stereo.wav", hostRate, { delta (200, 0, 1.0f), delta (200, 100, 0.5f) });
    const auto input = noiseBuffer (2, 4096, 3);

    auto processMono = makePrepared (mono);
    auto monoOutput = input;
    processInCalls (*processMono, monoOutput, { 512 });

    auto processStereo = makePrepared (stereo);
    auto stereoOutput = input;
    processInCalls (*processStereo, stereoOutput, { 512 });

    // Starts after the whole impulse length, which also keeps the index i - 100 inside the buffer.
    // The second stereo channel expects 0.25 x 0.5 = 0.125 of the input, 100 samples late.
    for (int i = 200; i < 4096; ++i)
    {
        ASSERT_NEAR (monoOutput.getSample (0, i), 0.25f * input.getSample (0, i), 1.0e-6f) << i;
        ASSERT_NEAR (monoOutput.getSample (1, i), 0.25f * input.getSample (1, i), 1.0e-6f) << i;
        ASSERT_NEAR (stereoOutput.getSample (0, i), 0.25f * input.getSample (0, i), 1.0e-6f) << i;
        ASSERT_NEAR (stereoOutput.getSample (1, i), 0.125f * input.getSample (1, i - 100), 1.0e-6f) << i;
    }
}

TEST_F (ZTConvolutionTest, AnImpulseIsResampledToTheHostRateWithItsLevelKept)
{
    struct Case
    {
        int fileRate, hostRate;
    };

    // A 10 ms smooth impulse: its sum is the gain at low frequencies, which resampling keeps.
    for (const auto& c : { Case { 44100, 48000 }, Case { 48000, 44100 }, Case { 8000, 48000 },
                           Case { 384000, 48000 }, Case { 48000, 8000 }, Case { 48000, 384000 } })
    {
        const auto length = c.fileRate / 100;
        const auto shape = hann (length, 0.02f);
        const auto name = "hann" + juce::String (c.fileRate) + ".wav";
        const auto file = writeWav (folder / name, c.fileRate, { shape });
        auto processor = makePrepared (file, 1.0f, c.hostRate);

        const auto ratio = (float) c.fileRate / (float) c.hostRate;
        const auto resampled = processor->getResampledImpulse();
        // Frames are rounded up: 3840 frames at 384 kHz with a ratio of 8 become 480 at 48 kHz.
        EXPECT_EQ (resampled.getNumSamples(), (int) std::ceil ((float) length / ratio)) << c.fileRate << " -> " << c.hostRate;

        double originalSum = 0.0, resampledSum = 0.0;
        for (auto s : shape)
            originalSum += s;
        for (int i = 0; i < resampled.getNumSamples(); ++i)
            resampledSum += resampled.getSample (0, i);
        // Keeping the sum means that samples are rescaled when their number changes: from 48 to
        // 384 kHz 480 frames become 3840, so each must be about an eighth as high.
        EXPECT_NEAR (resampledSum / originalSum, 1.0, 0.01) << c.fileRate << " -> " << c.hostRate;

        // The heard level: a 20 Hz sine comes out as the impulse shapes it at its own rate.
        std::complex<double> response;
        // Evaluates the impulse's frequency response at 20 Hz from the original samples and the
        // file's rate, independently of the resampled copy.
        for (size_t n = 0; n < shape.size(); ++n)
            response += (double) shape[n] * std::polar (1.0, -juce::MathConstants<double>::twoPi * 20.0 * (double) n / c.fileRate);
        EXPECT_NEAR (sineGain (*processor, 0, 20.0, c.hostRate) / (0.25 * std::abs (response)), 1.0, 0.01)
            << c.fileRate << " -> " << c.hostRate;
    }
}

TEST_F (ZTConvolutionTest, AMissingFileIsReportedAndTheSoundOfThePreviousImpulseStays)
{
    const auto first = writeWav (folder / "first.wav", hostRate, { delta (100, 0, 2.0f) });
    auto processor = makePrepared (first);
    const auto missing = folder / "missing.wav";

    load (*processor, missing);
    EXPECT_TRUE (logged ("Convolution file doesn't exist: " + missing.getFullPathName()));
    // The current path is cleared although the old impulse goes on sounding; after an unreadable
    // file the path of the old impulse stays instead.
    EXPECT_EQ (processor->getCurrentPath(), juce::String());
    EXPECT_NEAR (sineGain (*processor, 0, 440.0, hostRate), 0.5, 1.0e-4);

    load (*processor, folder.get()); // a folder is no file either
    EXPECT_TRUE (logged ("Convolution file doesn't exist: " + folder.get().getFullPathName()));

    // Without an irFile attribute the message ends right after its colon, and logged() matches
    // line ends, so an added path would fail.
    auto empty = makeSetting (R"(<effect type="convolution" mix="1"/>)");
    processor->attachEffectSetting (empty);
    EXPECT_TRUE (logged ("Convolution file doesn't exist: "));
    EXPECT_NEAR (sineGain (*processor, 0, 440.0, hostRate), 0.5, 1.0e-4);
}

TEST_F (ZTConvolutionTest, AnUnreadableFileIsReportedTriedAgainAndTheSoundStays)
{
    const auto first = writeWav (folder / "first.wav", hostRate, { delta (100, 0, 2.0f) });
    auto processor = makePrepared (first);
    const auto text = folder / "notes.wav";
    text.replaceWithText ("these are not samples");

    // The second round gives the same path again. It must be read and reported once more, so a
    // failed path must not count as the one already loaded.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        load (*processor, text);
        EXPECT_TRUE (logged ("Unable to create a reader for Convolution file: " + text.getFullPathName()))
            << "attempt " << attempt;
        EXPECT_EQ (processor->getCurrentPath(), first.getFullPathName());
        EXPECT_NEAR (sineGain (*processor, 0, 440.0, hostRate), 0.5, 1.0e-4);
    }
}

TEST_F (ZTConvolutionTest, TheSamePathGivenAgainReadsNothing)
{
    const auto file = writeWav (folder / "ir.wav", hostRate, { delta (100, 0, 2.0f) });
    auto processor = makePrepared (file);
    // The file now holds gain 4, which would give a factor of 1.0 if it were read; the 0.5 below
    // shows that the first impulse is still in use.
    writeWav (file, hostRate, { delta (100, 0, 4.0f) });

    load (*processor, file);
    EXPECT_NEAR (sineGain (*processor, 0, 440.0, hostRate), 0.5, 1.0e-4);
}

TEST_F (ZTConvolutionTest, AnImpulseNeverBuiltPassesTheBufferThrough)
{
    auto processor = makePrepared (folder / "missing.wav");
    EXPECT_FALSE (processor->isReady());

    const auto input = noiseBuffer (2, 2048, 4);
    auto output = input;
    processInCalls (*processor, output, { 512 });
    // At mix 1 the dry share is zero, so the input can only come through if processing is skipped
    // while there is no impulse.
    EXPECT_TRUE (ZTTestSignals::bitIdentical (output, input));
}

TEST_F (ZTConvolutionTest, BadFilesGiveAWarningAndAWorkingChain)
{
    const auto first = writeWav (folder / "first.wav", hostRate, { delta (100, 0, 2.0f) });

    // The bytes of a WAV header that announces no channels.
    auto writeNoChannels = [] (const juce::File& file) {
        // The integers are written in little-endian order, as WAV expects. The format chunk names
        // PCM and then a channel count of 0; the outer length of 36 covers the 44 bytes less the
        // first 8.
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt (36);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (0);
        out.writeInt (48000);
        out.writeInt (0);
        out.writeShort (0);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt (0);
        file.replaceWithData (out.getData(), out.getDataSize());
        return file;
    };

    auto writeTruncated = [] (const juce::File& file) {
        writeWav (file, hostRate, { decayingNoise (48000, 5) });
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // The header still announces 48000 samples, but only about 16000 are left in the file.
        file.replaceWithData (bytes.getData(), bytes.getSize() / 3);
        return file;
    };

    struct Case
    {
        const char* name;
        std::function<juce::File (const juce::File&)> write;
        juce::String warning; // followed by the file's path
        // Whether the previous impulse still plays; otherwise the file's readable part replaced it.
        bool soundStays;
    };

    // Files that give no reader or no usable rate leave the previous impulse playing. Files with
    // too many channels, too much sound or missing samples are used in part, and their warnings
    // say which part.
    const Case cases[] = {
        { "empty.wav", [] (const juce::File& f) { f.create(); return f; },
          "Unable to create a reader for Convolution file: ", true },
        { "nochannels.wav", writeNoChannels, "Unable to create a reader for Convolution file: ", true },
        { "eight.wav",
          [] (const juce::File& f) { return writeWav (f, hostRate, Channels (8, delta (100, 0, 1.0f))); },
          "Convolution file has 8 channels; only the first two are used: ", false },
        { "tenminutes.wav",
          [] (const juce::File& f) { return writeWav (f, 8000, { std::vector<float> (8000 * 600, 0.001f) }, 16); },
          "Convolution file is longer than 30 seconds; only its first 30 seconds are used: ", false },
        { "truncated.wav", writeTruncated,
          "Convolution file is shorter than its header says; the missing samples are silent: ", false },
        { "text.wav", [] (const juce::File& f) { f.replaceWithText ("RIFF and then nothing of use"); return f; },
          "Unable to create a reader for Convolution file: ", true },
        // A header rate of 30 MHz once made the 30-second cap hundreds of millions of frames.
        { "30MHz.wav", [] (const juce::File& f) { return copyOfFixture ("wav-ir-30MHz-timeout.wav", f); },
          "Convolution file has no usable sample rate: ", true },
        { "rate-above-limit.wav",
          [] (const juce::File& f) { return writeWav (f, ZTConvolutionProcessor::maxImpulseRate * 2, { delta (100, 0, 1.0f) }); },
          "Convolution file has no usable sample rate: ", true },
        // A chunk that declares 4 GB in a file of a few bytes: the reader would allocate it.
        { "hugechunk.wav",
          [] (const juce::File& f) {
              writeWav (f, hostRate, { delta (100, 0, 1.0f) });
              juce::MemoryBlock wav;
              f.loadFileAsData (wav);
              const juce::uint8 chunk[] = { 's', 'm', 'p', 'l', 0x3c, 0x00, 0x00, 0xff };
              wav.append (chunk, sizeof (chunk));
              // The RIFF length covers the chunk, so a reader goes on to read it.
              const auto riffLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) wav.getSize() - 8);
              // The RIFF length sits at byte 4 and counts what follows it, so it is the file's
              // size less 8.
              wav.copyFrom (&riffLength, 4, 4);
              f.replaceWithData (wav.getData(), wav.getSize());
              return f;
          },
          "Unable to create a reader for Convolution file: ", true },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a working impulse with a factor of 0.5, so a rejected file has
        // something to leave in place.
        auto processor = makePrepared (first);
        const auto file = c.write (folder / c.name);
        load (*processor, file);

        EXPECT_TRUE (logged (c.warning + file.getFullPathName())) << c.name;

        if (c.soundStays)
        {
            EXPECT_NEAR (sineGain (*processor, 0, 440.0, hostRate), 0.5, 1.0e-4) << c.name;
        }

        // Runs for accepted and rejected files alike: whatever impulse is in use now, the output
        // must be finite and bounded.
        auto output = noiseBuffer (2, 8192, 6);
        processInCalls (*processor, output, { 512 });
        const auto faults = ZTTestSignals::findSampleFaults (output, 2);
        EXPECT_EQ (faults.nonFinite, 0) << c.name;
        EXPECT_LT (faults.peak, 100.0f) << c.name;
    }
}

TEST_F (ZTConvolutionTest, TheReadIsCappedToThirtySeconds)
{
    const auto file = writeWav (folder / "long.wav", 8000, { std::vector<float> (8000 * 40, 0.001f) }, 16);
    // The processor runs at the file's own rate, so the impulse is not resampled and its length
    // can be compared with 8000 x 30 = 240000 frames.
    auto processor = makePrepared (file, 1.0f, 8000);
    EXPECT_EQ (processor->getResampledImpulse().getNumSamples(), 8000 * 30);
}

TEST_F (ZTConvolutionTest, RebuildingWhilePlayingLosesNoBlockAndNeverAllocatesOrFreesOnTheAudioThread)
{
    // Two impulses that differ only in gain, with tails long enough for the background threads.
    const auto softer = writeWav (folder / "softer.wav", hostRate, { delta (20000, 0, 1.0f) });
    const auto louder = writeWav (folder / "louder.wav", hostRate, { delta (20000, 0, 2.0f) });
    auto processor = makePrepared (softer, 1.0f, hostRate, 64);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, wrongBlocks { 0 };
    std::atomic<size_t> allocations { 0 }, frees { 0 };

    std::thread audio ([&] {
        // Each block gets the same input, so a correct output depends only on which impulse was in
        // use.
        const auto input = noiseBuffer (2, 64, 7);
        juce::AudioBuffer<float> block (2, 64);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            // Processing overwrites the block, so it is refilled each time, outside the counter's
            // scope and without reallocating.
            block.makeCopyOf (input, true);
            {
                // Lives only around processBlock(), so the test's own work is not counted. The
                // main thread allocates during its rebuilds, so the counts can be zero only if the
                // counter leaves other threads out.
                const ZTAllocationCounter counter;
                processor->processBlock (block, midi);
                allocations += counter.getCount();
                frees += counter.getFreeCount();
            }

            // Every sample of a block comes from one impulse: a quarter or a half of the input.
            const auto gain = block.getSample (0, 0) / input.getSample (0, 0);
            // The first sample fixes the gain, 0.25 x 1 or 0.25 x 2, and the other samples of both
            // channels must match it. A switch in the middle of a block would leave samples with
            // the other gain.
            bool whole = std::abs (gain - 0.25f) < 1.0e-4f || std::abs (gain - 0.5f) < 1.0e-4f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    whole = whole && std::abs (block.getSample (c, i) - gain * input.getSample (c, i)) < 1.0e-5f;
            wrongBlocks += whole ? 0 : 1;
            ++blocks;
        }
    });

    for (int rebuild = 0; rebuild < 20; ++rebuild)
        load (*processor, rebuild % 2 == 0 ? louder : softer);

    // Waits for at least 2000 blocks in total, so that the zero counts below rest on real playback
    // even if the rebuilds finish quickly.
    while (blocks.load() < 2000)
        std::this_thread::yield();

    // The thread uses the locals of this test by reference, so it has to be stopped and joined
    // before they are read or destroyed.
    stop = true;
    audio.join();

    EXPECT_EQ (wrongBlocks.load(), 0);
    EXPECT_EQ (allocations.load(), 0u);
    EXPECT_EQ (frees.load(), 0u);
}

TEST_F (ZTConvolutionTest, TheChainBuildsAConvolutionAndKeepsItWhenRebuilt)
{
    const auto file = writeWav (folder / "ir.wav", hostRate, { delta (100, 0, 2.0f) });
    // Declared before the chain, so it is destroyed after it.
    ZTRenderEpoch epoch;
    ZTEffectChain chain (epoch);
    const ZTEffectChain::SettingsList settings { makeSetting (convolutionXml (file)) };
    chain.updateFromSettings (&settings);
    chain.prepare (hostRate, 512, 2, false);

    auto* processor = chain.getProcessor (0);
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->getName(), "Convolution");

    chain.updateFromSettings (&settings);
    // The same settings must keep the very same processor object, not an equal one; the old
    // pointer is used again below.
    EXPECT_EQ (chain.getProcessor (0), processor);
    EXPECT_NEAR (sineGain (*processor, 0, 440.0, hostRate), 0.5, 1.0e-4);
}

TEST_F (ZTConvolutionTest, AHundredPlayerChainsStartTwoTailThreadsEachForALongImpulseAndNoneForAShortOne)
{
    struct Case
    {
        int impulseLength;
        int threadsPerChain;
    };

    for (const auto& c : { Case { 48000, 2 }, Case { 2000, 0 } })
    {
        const auto file = writeWav (folder / ("ir" + juce::String (c.impulseLength) + ".wav"), hostRate,
                                    { decayingNoise (c.impulseLength, 8) });
        const ZTEffectChain::SettingsList settings { makeSetting (convolutionXml (file)) };
        // The starting count is taken once threads of earlier cases have left; if they ended
        // later, they would falsify the difference.
        const auto before = settledThreadCount();
        {
            ZTRenderEpoch epoch;
            std::vector<std::unique_ptr<ZTEffectChain>> players;
            for (int player = 0; player < 100; ++player)
            {
                players.push_back (std::make_unique<ZTEffectChain> (epoch));
                players.back()->updateFromSettings (&settings);
                players.back()->prepare (hostRate, 512, 2, true);
            }

            // For the long impulse 100 chains must add 200 threads, so the chains do not share
            // them; for the short one the count must not change.
            EXPECT_EQ (countThreadsOnceAt (before + 100 * c.threadsPerChain) - before, 100 * c.threadsPerChain)
                << c.impulseLength;
        }
        // The chains are gone at the end of the scope above, and the count must fall back to where
        // it began, so no thread outlives its chain.
        EXPECT_EQ (countThreadsOnceAt (before), before) << c.impulseLength;
    }
}

TEST_F (ZTConvolutionTest, ProcessorsOfTheSameImpulseShareItsSpectraAndNoOthers)
{
    const auto stereo = writeWav (folder / "stereo.wav", hostRate, { decayingNoise (30000, 1), decayingNoise (30000, 2) });
    const auto other = writeWav (folder / "other.wav", hostRate, { decayingNoise (30000, 3) });

    // The four processors exist side by side, so differing pointers really mean separate kernels.
    // Sharing needs the same file, channel and block size: otherBlock reads the same file but is
    // prepared for 64 samples.
    auto first = makePrepared (stereo);
    auto second = makePrepared (stereo);
    auto third = makePrepared (other);
    auto otherBlock = makePrepared (stereo, 1.0f, hostRate, 64);

    ASSERT_NE (first->getBuiltKernel (0), nullptr);
    EXPECT_EQ (first->getBuiltKernel (0), second->getBuiltKernel (0));
    EXPECT_EQ (first->getBuiltKernel (1), second->getBuiltKernel (1));
    EXPECT_NE (first->getBuiltKernel (0), first->getBuiltKernel (1));
    EXPECT_NE (first->getBuiltKernel (0), third->getBuiltKernel (0));
    EXPECT_NE (first->getBuiltKernel (0), otherBlock->getBuiltKernel (0));

    // Sharing changes nothing that is heard: both play the same.
    const auto input = noiseBuffer (2, 40000, 9);
    auto a = input, b = input;
    processInCalls (*first, a, { 512 });
    // The fourth processor is made after one user has gone, and its output must match the first
    // one's bit for bit.
    second.reset(); // the spectra outlive any one of their users
    auto fourth = makePrepared (stereo);
    processInCalls (*fourth, b, { 512 });
    EXPECT_TRUE (ZTTestSignals::bitIdentical (a, b));
}
