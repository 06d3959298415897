// A preset exported as a bundle plays, on a computer that has nothing but the bundle, exactly
// as the original did.

#include "processor/ZTAudioProcessor.h"

#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

namespace
{
// 60 blocks of 256 samples make 15360 samples, or 0.32 s at 48 kHz. The sample files written below
// last a full second, so even key 67, read about 1.5 times as fast as its root, uses only some
// 0.48 s and no note runs out of file.
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int numBlocks = 60;

// The count is checked along with the load flag, so a load that finishes with a sample missing
// does not pass as ready.
bool waitForSounds (ZTAudioProcessor& processor, int count)
{
    return ZTRunMessageLoopUntil ([&] {
        return ! processor.getFileManager().isLoadInProgress() && processor.getSampler().getNumSounds() == count;
    });
}

/** Two chords' worth of notes over the preset's zones; what the host got. */
juce::AudioBuffer<float> play (ZTAudioProcessor& processor)
{
    // JUCE's prepareToPlay does not store the rate and block size in the processor's own getters,
    // so they are set first.
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    const auto channels = processor.getTotalNumOutputChannels();
    juce::AudioBuffer<float> recorded (channels, blockSize * numBlocks), block (channels, blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        // A new buffer for each block keeps events that processBlock may leave in it from being
        // played again as input.
        juce::MidiBuffer midi;
        // Key 48 plays Low.wav at its root, 60 plays High.wav at its root and 67 the same file
        // seven semitones up. Offset 7 starts them inside a block, not on its edge.
        if (b == 0)
            for (auto note : { 48, 60, 67 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), 7);
        // Block 30 starts at sample 7680, 0.16 s in. The zone's 0.02 s release (960 samples) ends
        // well inside the recording, which thus covers held and released notes.
        if (b == numBlocks / 2)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        processor.processBlock (block, midi);
        for (int ch = 0; ch < channels; ++ch)
            recorded.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
    }
    return recorded;
}
} // namespace

TEST (ZTPresetBundleRender, AnExportedBundleOpensOnAnotherComputerAndPlaysTheSame)
{
    const ZTScopedTempFolder destination; // outside both homes: it is all the second one gets
    const auto bundle = destination.get().getChildFile ("Keys.ztbundle");
    juce::AudioBuffer<float> original;

    {
        // Home and folder are declared before the processor, so they are destroyed after it and
        // its files outlast it.
        const ZTScopedTemporaryHome home;
        const ZTScopedTempFolder origin;
        for (const auto& [name, frequency] : { std::pair { "Low.wav", 220.0 }, std::pair { "High.wav", 330.0 } })
        {
            ZTTestSine sine;
            sine.sampleRate = rate;
            sine.lengthInSamples = (int) rate;
            sine.frequency = frequency;
            writeSineFile ((origin / "Samples").getChildFile (name), sine);
        }
        ASSERT_TRUE ((origin / "Art/cover.png").create());

        const auto preset = origin / "Instruments/Keys.ztpreset";
        ASSERT_TRUE (preset.getParentDirectory().createDirectory());
        // Both sample paths climb out of Instruments, one with forward slashes and one with
        // backslashes, so the export has to resolve either form. The key ranges meet between 59
        // and 60 without overlap, giving each key one zone.
        ASSERT_TRUE (preset.replaceWithText (
            "<Zentaro><ui bgImage='../Art/cover.png'/><groups><group>"
            "<sample path='../Samples/Low.wav' rootNote='48' loNote='0' hiNote='59' attack='0' release='0.02'/>"
            "<sample path='..\\Samples\\High.wav' rootNote='60' loNote='60' hiNote='127' attack='0' release='0.02'/>"
            "</group></groups></Zentaro>"));

        ZTAudioProcessor processor;
        ASSERT_TRUE (processor.getFileManager().loadPresetFromUrl (juce::URL (preset), {}, {}, false, 3).success);
        ASSERT_TRUE (waitForSounds (processor, 2));
        original = play (processor);

        ASSERT_TRUE (processor.getFileManager().exportPresetBundle (bundle))
            << processor.getFileManager().getLastSaveError();
    } // the original preset and its samples are gone from here on

    const ZTScopedTemporaryHome otherHome;
    ZTAudioProcessor processor;
    ASSERT_TRUE (processor.getFileManager().openFile (juce::URL (bundle), false, false, 3).success);
    ASSERT_TRUE (waitForSounds (processor, 2));
    EXPECT_EQ (processor.getFileManager().getNumSamplesWaiting(), 0);
    EXPECT_TRUE (bundle.getChildFile ("Images/cover.png").existsAsFile());

    const auto copy = play (processor);
    ASSERT_EQ (copy.getNumChannels(), original.getNumChannels());
    // Two silent recordings would also match, so the original must be audible for the comparison
    // to mean something.
    EXPECT_GT (ZTTestSignals::rms (original, 0, 0, original.getNumSamples()), 0.05);
    for (int ch = 0; ch < original.getNumChannels(); ++ch)
    {
        // Tracking the maximum gives one result per channel instead of one for each of the 15360
        // samples.
        double largestDifference = 0.0;
        for (int i = 0; i < original.getNumSamples(); ++i)
            largestDifference = std::max (largestDifference, (double) std::abs (copy.getSample (ch, i) - original.getSample (ch, i)));
        EXPECT_LT (largestDifference, 1.0e-6) << "channel " << ch;
    }
}
