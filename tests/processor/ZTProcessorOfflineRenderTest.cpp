// A host's export starts an instance and renders at once, here on the message thread, with no
// message loop between: the samples must sound as loaded, their files' loops included, although
// the messages that bring those loops to the zones have not been dispatched.
#include "processor/ZTAudioProcessor.h"

#include "foundation/ZTFolders.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** A sample file whose loop (written in the file only, not in the preset) holds the note
    far past the file's end. */
struct LoopedFile
{
    const char* name;
    int lengthInSamples;
    int loopStart;
    int loopEnd;
};

void PrintTo (const LoopedFile& file, std::ostream* os)
{
    *os << file.name;
}

/** The default instrument of the default library folder: one zone over the whole keyboard
    that plays the file at its root key and holds its level while the key is down. */
void writeDefaultInstrument (const LoopedFile& looped)
{
    const auto bundle = getDefaultSampleLibraryFolder().getChildFile ("Tessaline.ztbundle");
    ASSERT_TRUE (bundle.getChildFile ("Samples").createDirectory());

    ZTTestSine sine; // 441 Hz at 44100 Hz: a whole period every 100 frames
    sine.lengthInSamples = looped.lengthInSamples;
    sine.loopStart = looped.loopStart;
    sine.loopEnd = looped.loopEnd;
    ASSERT_TRUE (writeSineFile (bundle.getChildFile ("Samples/looped.wav"), sine).existsAsFile());

    ASSERT_TRUE (bundle.getChildFile ("Tessaline.ztpreset")
                     .replaceWithText (
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Zentaro><groups>"
                         "<group attack=\"0\" sustain=\"1\" release=\"0.05\">"
                         "<sample path=\"Samples/looped.wav\" rootNote=\"60\" loNote=\"0\" hiNote=\"127\" />"
                         "</group></groups></Zentaro>\n"));
}

/** Renders the given seconds with one key held throughout, on this (the message) thread. */
juce::AudioBuffer<float> renderHeldKey (ZTAudioProcessor& processor, double seconds)
{
    const int total = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> recorded (1, total);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    for (int start = 0; start + blockSize <= total; start += blockSize)
    {
        juce::MidiBuffer midi;
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        processor.processBlock (buffer, midi);
        recorded.copyFrom (0, start, buffer, 0, 0, blockSize);
    }
    return recorded;
}

/** A fresh instance prepared as a host's export prepares it, declared offline or not. */
void prepareForAnExport (ZTAudioProcessor& processor, bool declaredOffline)
{
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.setNonRealtime (declaredOffline);
    processor.prepareToPlay (sampleRate, blockSize);
}

/** Renders the given seconds without notes, as a host's pre-roll before an export. */
void renderPreroll (ZTAudioProcessor& processor, double seconds)
{
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
    for (int start = 0; start + blockSize <= (int) (seconds * sampleRate); start += blockSize)
    {
        juce::MidiBuffer none;
        processor.processBlock (buffer, none);
    }
}

class ZTProcessorOfflineRender : public ::testing::TestWithParam<LoopedFile>
{
protected:
    const ZTScopedTemporaryHome home;
};
} // namespace

TEST_P (ZTProcessorOfflineRender, AFreshInstanceHoldsItsFirstNoteOnTheFilesLoop)
{
    const auto& looped = GetParam();
    writeDefaultInstrument (looped);
    ASSERT_FALSE (HasFatalFailure());

    ZTAudioProcessor processor;
    prepareForAnExport (processor, true);

    // The root key plays the file at its own pitch and speed: its last frame sounds by 1.5 s,
    // so anything heard after 2 s comes from the loop.
    const auto heard = renderHeldKey (processor, 2.5);
    ASSERT_LT (looped.lengthInSamples / 44100.0, 2.0);

    const int length = (int) (0.1 * sampleRate);
    const auto early =
        ZTTestSignals::toneAmplitude (heard, 0, (int) (0.05 * sampleRate), length, 441.0, sampleRate);
    const auto held =
        ZTTestSignals::toneAmplitude (heard, 0, (int) (2.3 * sampleRate), length, 441.0, sampleRate);
    ASSERT_GT (early, 0.05) << "the note did not sound";
    EXPECT_GT (held, 0.5 * early) << "the note ended with its file instead of looping";
}

TEST_P (ZTProcessorOfflineRender, AnExportTheHostDoesNotDeclareHoldsItsNoteAfterThePreroll)
{
    const auto& looped = GetParam();
    writeDefaultInstrument (looped);
    ASSERT_FALSE (HasFatalFailure());

    // A host that never calls its export offline sends the blocks back to back: silent ones,
    // while nothing has loaded, go through in a tiny part of the time they play for.
    ZTAudioProcessor processor;
    prepareForAnExport (processor, false);
    renderPreroll (processor, 1.0);

    const auto heard = renderHeldKey (processor, 2.5);
    const int length = (int) (0.1 * sampleRate);
    EXPECT_GT (ZTTestSignals::toneAmplitude (heard, 0, (int) (0.05 * sampleRate), length, 441.0, sampleRate), 0.05)
        << "the note did not sound";
}

// A file the zone's preload holds whole, and one that streams on past its preload.
INSTANTIATE_TEST_SUITE_P (Files, ZTProcessorOfflineRender,
                          ::testing::Values (LoopedFile{"Short", 8820, 4400, 8799},
                                             LoopedFile{"LongerThanItsPreload", 66150, 44100, 66099}),
                          [] (const auto& info) { return std::string (info.param.name); });
