/*
 * Drives preset loading through a real processor and checks what arrives in its settings, status
 * messages, audio output, saved state and undo history. The presets are built as XML and handed to
 * the file manager, which can still be busy when the call returns, so tests that need the finished
 * result run the message loop until it is done. Two tests add a second thread, one rendering
 * blocks and one saving state, while the test thread keeps loading. Those threads share only
 * atomics with the test body besides the processor, and are joined before the processor goes out
 * of scope.
 */
#include "files/ZTHostStateDocument.h"
#include "processor/ZTAudioProcessor.h"

#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

namespace
{
// Puts the given attributes on the root element and adds 32 samples whose files do not exist. A
// load thus has many zones to work through, yet none that can sound.
std::unique_ptr<juce::XmlElement> presetWith (std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    auto preset = std::make_unique<juce::XmlElement> ("Zentaro");
    for (auto& [name, value] : attributes)
        preset->setAttribute (name, value);
    auto* group = preset->createNewChildElement ("groups")->createNewChildElement ("group");
    for (int i = 0; i < 32; ++i)
        group->createNewChildElement ("sample")->setAttribute ("path", "missing" + juce::String (i) + ".wav");
    return preset;
}

// Reports whether the manager accepted the preset and does not wait for its samples. The folder is
// left empty, which is enough because the sample files are missing anyway.
bool load (ZTAudioProcessor& processor, std::unique_ptr<juce::XmlElement> preset)
{
    return processor.getFileManager().loadStateFromXML (preset, {}, {}, {}, "Test", {}, 3);
}
} // namespace

TEST (ZTProcessorPresetLoad, ThePresetsPerformanceValuesReachTheProcessorClamped)
{
    const ZTScopedTemporaryHome home;
    ZTAudioProcessor processor;

    // Two values lie above their range and one below: 300 becomes 127, 250 becomes 100 and -5
    // becomes 0. The fourth, 0.25, is within range and must pass unchanged.
    ASSERT_TRUE (load (processor, presetWith ({ { "_velocityPreprocessorOutHigh", "300" },
                                                { "_velocityPreprocessorRandom", "-5" },
                                                { "_mpeTimbreSensitivity", "250" },
                                                { "_mpePressureMin", "0.25" } })));
    // These references are kept across the second load, so the later checks read the same live
    // objects after it.
    const auto& velocity = processor.getVelocityPreprocessor();
    const auto& mpe = processor.getMpeCurveSettings();
    EXPECT_EQ (velocity.outHigh.load(), 127);
    EXPECT_EQ (velocity.random.load(), 0);
    EXPECT_EQ (mpe.timbreSensitivity.load(), 100.0f);
    EXPECT_EQ (mpe.pressureMin.load(), 0.25f);

    // A preset without them brings back the program's own settings.
    processor.getVelocityPreprocessor().outHigh = 90;
    // The high limit was moved to 90 first, because the clamped 127 left by the first preset
    // equals the expected value and would prove nothing. The timbre sensitivity has to fall from
    // 100 back to 0.
    ASSERT_TRUE (load (processor, presetWith ({})));
    EXPECT_EQ (velocity.outHigh.load(), 127);
    EXPECT_EQ (mpe.timbreSensitivity.load(), 0.0f);
    EXPECT_EQ (processor.getPresetTree().getType().toString(), "Zentaro");
}

TEST (ZTProcessorPresetLoad, AZoneWhoseFileHeaderIsDamagedFailsAloneWhileTheOthersPlay)
{
    // A file once found to end the program from the loading thread: its header declares 30 MHz,
    // and the memory copy it asked for could not be had.
    const ZTScopedTemporaryHome home;
    const ZTScopedTempFolder folder;
    // The damaged file is copied next to the good one, so both zones are found by plain relative
    // names in the same preset folder.
    ASSERT_TRUE (juce::File (ZT_ENGINE_FIXTURES).getChildFile ("wav-sample-rate-30MHz.wav").copyFileTo (folder / "fast.wav"));
    ZTTestSine sine;
    sine.lengthInSamples = 4800;
    writeSineFile (folder / "good.wav", sine);

    ZTAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    auto preset = std::make_unique<juce::XmlElement> ("Zentaro");
    auto* group = preset->createNewChildElement ("groups")->createNewChildElement ("group");
    // The damaged zone comes first, so the good one has to load after a failure. The expected
    // messages below follow this order.
    for (const auto* path : { "fast.wav", "good.wav" })
    {
        auto* sample = group->createNewChildElement ("sample");
        sample->setAttribute ("path", path);
        // Memory mode on both zones is what makes the load ask for a full copy of each file.
        sample->setAttribute ("playbackMode", "memory");
        sample->setAttribute ("rootNote", 60);
    }

    auto& files = processor.getFileManager();
    // The preset as a whole is accepted although one zone will fail; that failure shows up only in
    // the loading status.
    ASSERT_TRUE (files.loadStateFromXML (preset, {}, {}, {}, "Damaged", folder.get().getFullPathName(), 3));
    // Both conditions must hold before the messages are compared, since the list is complete only
    // once the initial load has been reported as finished.
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] {
        return ! files.isLoadInProgress() && files.getLoadingStatus().getCode() == ZTSampleLoadingStatus::initialLoadComplete;
    }));

    // The flag beside each text marks an error. The whole list is compared, so an extra, missing
    // or reordered message fails too.
    const std::deque<ZTSampleLoadingStatus::Entry> expected { { "fast.wav: ERROR", true }, { "good.wav: OK", false } };
    EXPECT_EQ (files.getLoadingStatus().getMessages(), expected);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    float loudest = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        processor.processBlock (buffer, midi);
        // The note-on belongs to the first block only; without clearing, every block would start
        // the note again.
        midi.clear();
        // The peak is collected over 8 blocks, 2048 samples, so the note may take a few blocks to
        // become audible.
        loudest = juce::jmax (loudest, buffer.getMagnitude (0, 256));
    }
    EXPECT_GT (loudest, 0.01f);
}

// Under the thread sanitizer: the processor's block and the preset's loads and unloads share
// nothing unguarded.
TEST (ZTProcessorPresetLoad, LoadsAndUnloadsWhileBlocksWithNotesRun)
{
    const ZTScopedTemporaryHome home;
    ZTAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    // Both values cross threads: the test body ends the loop through the first and reads the peak
    // from the second.
    std::atomic<bool> rendering { true };
    std::atomic<float> loudest { 0.0f };
    std::thread audioThread ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; rendering; ++block)
        {
            midi.clear();
            // Each block starts the next key from 36 to 83 and, halfway through, releases the key
            // of the block before, since adding 47 modulo 48 steps back by one. Block 1 starts 37
            // and releases 36; block 48 starts 36 again and releases 83.
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + block % 48, 0.8f), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (block + 47) % 48), 128);
            processor.processBlock (buffer, midi);
            // A separate load and store is enough for this maximum because this thread is the only
            // writer.
            loudest = juce::jmax (loudest.load(), buffer.getMagnitude (0, 256));
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        // The tuning alternates between 432 and 440, so successive presets differ. Nothing waits
        // for a load to finish, which lets the next load or unload meet one still in progress.
        ASSERT_TRUE (load (processor, presetWith ({ { "_tuningA69Frequency", i % 2 == 0 ? "432" : "440" } })));
        if (i % 3 == 0)
            processor.getFileManager().unloadPreset (i % 2 == 0, true);
    }

    rendering = false;
    // Joining comes before the peak is read and before the processor is destroyed, so no block can
    // still be running in it.
    audioThread.join();
    EXPECT_EQ (loudest.load(), 0.0f); // the engine plays nothing of sounds it does not hold
}

// Under the thread sanitizer: a host saving on its own thread reads nothing that the message
// thread edits while presets load and their zones write their files' facts.
TEST (ZTProcessorPresetLoad, AHostThreadSavesWhileLoadsEditTheTree)
{
    const ZTScopedTemporaryHome home;
    ZTScopedTempFolder temp;
    ZTAudioProcessor processor;

    auto preset = std::make_unique<juce::XmlElement> ("Zentaro");
    auto* group = preset->createNewChildElement ("groups")->createNewChildElement ("group");
    for (int i = 0; i < 24; ++i)
    {
        ZTTestSine sine;
        sine.lengthInSamples = 2000;
        const auto name = "s" + juce::String (i) + ".wav";
        writeSineFile (temp / name, sine);
        group->createNewChildElement ("sample")->setAttribute ("path", name);
    }

    // Accepts a saved state only if its first group holds 24 samples that all carry the length
    // 2000 read from their files. A null document or a missing element gives false, and a sample
    // without the attribute counts as 0.
    auto hasEveryFilesFacts = [] (const juce::XmlElement* state) {
        auto* groups = state != nullptr ? state->getChildByName ("groups") : nullptr;
        auto* saved = groups != nullptr ? groups->getChildByName ("group") : nullptr;
        if (saved == nullptr)
            return false;
        int samples = 0;
        for (auto* sample : saved->getChildWithTagNameIterator ("sample"))
            samples += sample->getIntAttribute ("_fileLength") == 2000 ? 1 : 0;
        return samples == 24;
    };

    std::atomic<bool> saving { true };
    std::atomic<bool> lastSaveComplete { false };
    std::thread host ([&] {
        while (saving)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            // The document returned by readBlock is a temporary that lives until the end of this
            // statement, long enough for the check to use its raw pointer.
            lastSaveComplete = hasEveryFilesFacts (ZTHostStateDocument::readBlock (block.getData(), (int) block.getSize()).get());
        }
    });

    for (int round = 0; round < 3; ++round)
    {
        // The load is given the owning pointer itself, so every round passes a copy and the
        // original stays as built. The round number makes each document different.
        auto document = std::make_unique<juce::XmlElement> (*preset);
        document->setAttribute ("round", round);
        ASSERT_TRUE (processor.getFileManager().loadStateFromXML (document, {}, {}, {}, "Saved", temp.get().getFullPathName(), 3));

        // Once the load has completed on the message thread, the host's saves hold it whole.
        EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return ! processor.getFileManager().isLoadInProgress(); }));
        // Cleared after the load has finished, so that a success recorded in an earlier round
        // cannot satisfy the wait. A save reporting after this point has to set it.
        lastSaveComplete = false;
        EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return lastSaveComplete.load(); })) << round;
    }
    saving = false;
    host.join();
}

// Every way a preset arrives starts a clean history: undoing after it leaves the preset that was
// loaded, whatever was edited before, and nothing the load created can be taken away.
TEST (ZTProcessorPresetLoad, UndoAfterALoadKeepsThePresetThatWasLoaded)
{
    const ZTScopedTemporaryHome home;
    ZTScopedTempFolder temp;
    const auto presetFile = temp / "Lead.ztpreset";
    presetFile.replaceWithText ("<?xml version=\"1.0\"?><Zentaro><groups><group name=\"Lead\"/></groups></Zentaro>");

    ZTAudioProcessor processor;
    auto& files = processor.getFileManager();
    // The state below is taken, and the cases are run, only after the startup delay has passed.
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return processor.isPastStartupDelay(); }));

    // Taken before any edit, so the host case restores the state of an untouched processor.
    juce::MemoryBlock hostState;
    processor.getStateInformation (hostState);

    struct Case
    {
        const char* what;
        std::function<void()> load;
    };
    // All cases run in turn on the same processor, so each starts from the preset and history the
    // one before left behind. The label also becomes part of the file names.
    const Case cases[] = {
        { "a new preset", [&] { files.createNewPreset(); } },
        { "a preset file", [&] { files.loadPresetFromUrl (juce::URL (presetFile), juce::URL (presetFile), {}, false, 3); } },
        { "a preset without its elements", [&] { load (processor, presetWith ({})); } },
        { "a host's saved state", [&] { processor.setStateInformation (hostState.getData(), (int) hostState.getSize()); } },
    };

    for (const auto& c : cases)
    {
        // The user edits the preset before: a group added and a volume changed, as the editors do.
        auto& undo = processor.getUndoManager();
        // Created without the undo manager if missing, so that only the two edits below enter the
        // history.
        auto groups = processor.getPresetTree().getOrCreateChildWithName ("groups", nullptr);
        // A new transaction before each edit makes them two separate undo steps instead of one.
        undo.beginNewTransaction();
        groups.appendChild (juce::ValueTree ("group"), &undo);
        undo.beginNewTransaction();
        groups.setProperty ("volume", "-3dB", &undo);

        c.load();
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return ! files.isLoadInProgress(); }, 120000)) << c.what;
        const auto loaded = temp / (juce::String (c.what) + " loaded.ztpreset");
        ASSERT_TRUE (files.savePresetAs (loaded)) << c.what;

        // Ten steps are more than the two edits made here, so anything the load itself had
        // recorded would be undone as well. Further calls with an empty history do nothing.
        for (int step = 0; step < 10; ++step)
            undo.undo();
        const auto afterUndo = temp / (juce::String (c.what) + " after undo.ztpreset");
        ASSERT_TRUE (files.savePresetAs (afterUndo)) << c.what;

        EXPECT_TRUE (afterUndo.hasIdenticalContentTo (loaded)) << c.what << "\n" << afterUndo.loadFileAsString();
        // Two empty presets would also be identical, so the comparison above counts only if the
        // saved preset still has content.
        EXPECT_GT (juce::parseXML (afterUndo)->getNumChildElements(), 0) << c.what;
    }
}
