// MIDI learn as the editor's menus drive it: the next controller is tied to a control, the global
// tuning or the global volume by a binding written into the preset, which then plays, saves and
// restores like one written by hand. Also the random-notes test mode and the preset-tree listener.
#include "processor/ZTAudioProcessor.h"
#include "processor/ZTRandomNoteTest.h"

#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"
#include "support/ZTTestSignals.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace
{
    constexpr double sampleRate = 44100.0;
    // At this rate a block lasts about 11.6 ms (512 / 44100), so the tests below express time as
    // block counts: 10 blocks are about 0.12 s and 60 about 0.7 s.
    constexpr int blockSize = 512;

    // Builds a fresh preset that the caller owns. The label comes before the knob on purpose: it
    // makes the knob child 1 of the tab, which `knob()` relies on and which a learned binding must
    // record as position "1". The knob's range of 20 to 80 is what a learn copies into its output
    // range. The sample's root is key 60, so that key plays the sine at its own frequency, and the
    // empty `midi` element is where learned controllers appear.
    std::unique_ptr<juce::XmlElement> presetWithKnob()
    {
        auto preset = std::make_unique<juce::XmlElement> ("Zentaro");
        auto* tab = preset->createNewChildElement ("ui")->createNewChildElement ("tab");
        tab->createNewChildElement ("label")->setAttribute ("text", "Title");
        auto* knob = tab->createNewChildElement ("labeledKnob");
        knob->setAttribute ("label", "Drive");
        knob->setAttribute ("minValue", 20);
        knob->setAttribute ("maxValue", 80);
        knob->setAttribute ("value", 50);
        auto* sample = preset->createNewChildElement ("groups")->createNewChildElement ("group")->createNewChildElement ("sample");
        sample->setAttribute ("path", "sine.wav");
        sample->setAttribute ("rootNote", 60);
        sample->setAttribute ("loNote", 0);
        sample->setAttribute ("hiNote", 127);
        preset->createNewChildElement ("midi");
        return preset;
    }

    float rms (const juce::AudioBuffer<float>& buffer)
    {
        return buffer.getRMSLevel (0, 0, buffer.getNumSamples());
    }

    // Counts the notifications of learn state changes. The processor outlives a counter that is
    // local to a test, so the test has to remove it as a listener before it ends.
    struct LearnCounter : ZTAudioProcessor::Listener
    {
        int changes = 0;
        void midiLearnStateChanged() override { ++changes; }
    };

    // Members are initialised in the order they are declared, so `home` must stay ahead of
    // `folder`, which is derived from it, and both exist before the processor is constructed.
    // Destruction runs the other way, which ends the processor first.
    struct MidiLearnFixture : ::testing::Test
    {
        const ZTScopedTemporaryHome home;
        juce::File folder = home.getTemporaryFolder().getChildFile ("preset");
        std::unique_ptr<ZTAudioProcessor> processor = std::make_unique<ZTAudioProcessor>();

        // The sine is written before any preset is loaded, because the presets name it by the
        // relative path "sine.wav" in this folder. It lasts two seconds (88200 samples), longer
        // than the notes the tests measure.
        MidiLearnFixture()
        {
            folder.createDirectory();
            ZTTestSine sine;
            sine.frequency = 441.0;
            sine.lengthInSamples = (int) sampleRate * 2;
            writeSineFile (folder.getChildFile ("sine.wav"), sine);
            prepare (*processor);
        }

        static void prepare (ZTAudioProcessor& p)
        {
            p.setPlayConfigDetails (0, 2, sampleRate, blockSize);
            p.prepareToPlay (sampleRate, blockSize);
        }

        // Keeps the message loop running while it waits, for at most 200 turns of 20 ms, about 4
        // s. It returns false if the load is still running then. With no load under way it returns
        // true at once, so a load that starts later has to be awaited by other means first.
        static bool waitForLoad (ZTAudioProcessor& p)
        {
            for (int wait = 0; wait < 200 && p.getFileManager().isLoadInProgress(); ++wait)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            return ! p.getFileManager().isLoadInProgress();
        }

        // The default argument is evaluated at each call, so a second `loadPreset()` loads a newly
        // built preset, free of anything an earlier learn wrote. False means the load was refused
        // or did not finish in time.
        bool loadPreset (std::unique_ptr<juce::XmlElement> preset = presetWithKnob())
        {
            if (! processor->getFileManager().loadStateFromXML (preset, {}, {}, {}, "Learn", folder.getFullPathName(), 3))
                return false;
            return waitForLoad (*processor);
        }

        // These accessors ask the processor again at each call instead of keeping a tree, so after
        // a reload they follow whatever preset it holds then.
        juce::ValueTree tree() const { return processor->getPresetTree(); }
        juce::ValueTree knob() const { return tree().getChildWithName ("ui").getChildWithName ("tab").getChild (1); }
        juce::ValueTree groups() const { return tree().getChildWithName ("groups"); }
        juce::ValueTree midi() const { return tree().getChildWithName ("midi"); }

        /** Renders one block carrying `midi`, then lets the message thread hear its controllers. */
        juce::AudioBuffer<float> renderBlock (ZTAudioProcessor& p, juce::MidiBuffer midiIn = {})
        {
            // The events arrive by value because `processBlock` may alter the buffer it is given;
            // the caller's copy stays as it was. Each call also spends 30 ms in the message loop,
            // so a loop of 60 blocks takes nearly two seconds of real time.
            juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), blockSize);
            p.processBlock (buffer, midiIn);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
            return buffer;
        }

        void sendController (int number, int value, int channel = 1)
        {
            juce::MidiBuffer buffer;
            buffer.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), 0);
            renderBlock (*processor, buffer);
        }
    };

    // Turns the properties into text so that the exact spelling can be compared, such as "-12.0"
    // against "12". An attribute that is absent reads as an empty string and so fails against any
    // of the expected values.
    juce::StringPairArray attributesOf (const juce::ValueTree& tree)
    {
        juce::StringPairArray attributes;
        for (int i = 0; i < tree.getNumProperties(); ++i)
            attributes.set (tree.getPropertyName (i).toString(), tree[tree.getPropertyName (i)].toString());
        return attributes;
    }
}

TEST_F (MidiLearnFixture, ALearnWritesOneBindingInsideTheControllersElement)
{
    ASSERT_TRUE (loadPreset());

    // `kind` is the number handed to `startMidiLearn`: 0 learns the control in the given tree, -1
    // the global tuning and -2 the global volume, as the expected bindings show.
    struct Case
    {
        int kind;
        int controller;
        std::map<juce::String, juce::String> binding;
    };
    const Case cases[] = {
        { 0, 7, { { "level", "ui" }, { "type", "control" }, { "parameter", "VALUE" }, { "position", "1" },
                  { "translation", "linear" }, { "translationOutputMin", "20" }, { "translationOutputMax", "80" } } },
        { -1, 21, { { "level", "instrument" }, { "type", "amp" }, { "parameter", "GLOBAL_TUNING" }, { "translation", "linear" },
                    { "translationOutputMin", "-12.0" }, { "translationOutputMax", "12" } } },
        { -2, 11, { { "level", "instrument" }, { "type", "amp" }, { "parameter", "AMP_VOLUME" }, { "translation", "linear" },
                    { "translationOutputMin", "0" }, { "translationOutputMax", "1" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        // Only kind 0 is given the knob's own tree; the two global kinds are given the `groups`
        // element.
        processor->startMidiLearn (c.kind == 0 ? knob() : groups(), c.kind);
        EXPECT_TRUE (processor->isMidiLearnActive());
        sendController (c.controller, 64, 3); // any channel completes a learn
        EXPECT_FALSE (processor->isMidiLearnActive());

        const auto cc = midi().getChildWithProperty ("number", c.controller);
        ASSERT_TRUE (cc.hasType ("cc"));
        ASSERT_EQ (cc.getNumChildren(), 1);
        const auto binding = cc.getChild (0);
        EXPECT_TRUE (binding.hasType ("binding"));
        const auto attributes = attributesOf (binding);
        // The loop below checks only the attributes that are expected, so comparing the sizes is
        // what catches one too many.
        EXPECT_EQ (attributes.size(), (int) c.binding.size());
        for (const auto& [name, value] : c.binding)
            EXPECT_EQ (attributes[name], value) << name;

        // Learning the same controller again reuses the binding.
        processor->startMidiLearn (c.kind == 0 ? knob() : groups(), c.kind);
        sendController (c.controller, 10);
        EXPECT_EQ (midi().getChildWithProperty ("number", c.controller).getNumChildren(), 1);
    }
    // Controllers 7, 21 and 11 were each learned twice, yet there is one element for each of them.
    EXPECT_EQ (midi().getNumChildren(), 3);
}

TEST_F (MidiLearnFixture, ALearnUndoesAsOneStepAndTellsTheListeners)
{
    ASSERT_TRUE (loadPreset());
    LearnCounter counter;
    processor->addListener (&counter);

    processor->startMidiLearn (knob(), 0);
    EXPECT_EQ (counter.changes, 1);
    processor->cancelMidiLearn();
    EXPECT_EQ (counter.changes, 2);
    sendController (7, 1);
    EXPECT_EQ (midi().getNumChildren(), 0) << "a cancelled learn writes nothing";

    processor->startMidiLearn (knob(), 0);
    sendController (7, 1);
    // Two changes came from the first start and its cancel, the third from this second start and
    // the fourth from the controller that completed it.
    EXPECT_EQ (counter.changes, 4);
    ASSERT_EQ (midi().getNumChildren(), 1);
    // Controller value 1 on a linear range of 20 to 80 lies near 20.5 (20 + 60 / 127), well away
    // from the initial 50, so a knob that had not moved would show here.
    EXPECT_NE ((double) knob()["value"], 50.0) << "the controller that completed the learn moved the knob";

    // The knob's move is the newest step, the learn itself the one before.
    processor->getUndoManager().undo();
    EXPECT_DOUBLE_EQ ((double) knob()["value"], 50.0);
    EXPECT_EQ (midi().getNumChildren(), 1);
    processor->getUndoManager().undo();
    EXPECT_EQ (midi().getNumChildren(), 0);
    processor->removeListener (&counter);
}

// Both bindings point at the same knob, but only the second one drives its value. A learn must
// skip the `MIN_VALUE` binding, although it comes first, and fill in the second, while the search
// for mappings has to list both.
TEST_F (MidiLearnFixture, HandWrittenBindingsAreReusedOrListedAsTheirParameterSays)
{
    auto preset = presetWithKnob();
    auto* cc = preset->getChildByName ("midi")->createNewChildElement ("cc");
    cc->setAttribute ("number", 7);
    auto* other = cc->createNewChildElement ("binding");
    other->setAttribute ("level", "ui");
    other->setAttribute ("type", "labeled_knob");
    other->setAttribute ("position", "1");
    other->setAttribute ("parameter", "MIN_VALUE");
    auto* handWritten = cc->createNewChildElement ("binding");
    handWritten->setAttribute ("level", "ui");
    handWritten->setAttribute ("type", "labeled_knob");
    handWritten->setAttribute ("position", "1");
    handWritten->setAttribute ("parameter", "value");
    ASSERT_TRUE (loadPreset (std::move (preset)));

    processor->startMidiLearn (knob(), 0);
    sendController (7, 100);
    const auto controller = midi().getChild (0);
    ASSERT_EQ (controller.getNumChildren(), 2) << "the lower-case VALUE binding is reused";
    EXPECT_EQ (controller.getChild (1)["translation"].toString(), "linear");
    EXPECT_EQ (controller.getChild (1)["translationOutputMax"].toString(), "80");

    const auto found = processor->findMidiMappingsForControl (0, knob());
    ASSERT_EQ (found.size(), 2);
    // The three numbers are the index of the controller element within `midi`, the index of the
    // binding within that element, and the controller number.
    EXPECT_TRUE ((found[0] == ZTAudioProcessor::MidiMappingLocation { 0, 0, 7 }));
    EXPECT_TRUE ((found[1] == ZTAudioProcessor::MidiMappingLocation { 0, 1, 7 }));
    EXPECT_TRUE (processor->findMidiMappingsForControl (-2, groups()).isEmpty());
    // A control that is not part of the preset has no position in it, so no mapping can match,
    // even though its type is that of the knob.
    EXPECT_TRUE (processor->findMidiMappingsForControl (0, juce::ValueTree ("labeledKnob")).isEmpty());

    processor->removeMidiMapping (found[0]);
    EXPECT_EQ (midi().getNumChildren(), 1);
    EXPECT_EQ (midi().getChild (0).getNumChildren(), 1);
    // Locations are indices, so they go stale after a removal: the remaining binding has moved
    // from index 1 to 0. It is looked up again here because `found[1]` would no longer point at
    // it.
    processor->removeMidiMapping (processor->findMidiMappingsForControl (0, knob())[0]);
    EXPECT_EQ (midi().getNumChildren(), 1) << "the cc element stays, empty";
    EXPECT_EQ (midi().getChild (0).getNumChildren(), 0);
    processor->getUndoManager().undo();
    // One undo reverts only the latest removal, so one binding is back and not both.
    EXPECT_EQ (midi().getChild (0).getNumChildren(), 1);
}

TEST_F (MidiLearnFixture, ALearnedVolumeControllerSilencesTheNoteAndSurvivesTheHostState)
{
    ASSERT_TRUE (loadPreset());
    processor->startMidiLearn (groups(), -2);
    // Completing the learn with 127 also leaves the volume at the top of its range of 0 to 1, so
    // the note that follows can be heard.
    sendController (11, 127);

    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    renderBlock (*processor, noteOn);
    for (int b = 0; b < 4; ++b)
        renderBlock (*processor);
    EXPECT_GT (rms (renderBlock (*processor)), 0.01f);

    sendController (11, 0);
    EXPECT_FLOAT_EQ (processor->getInstrument().getVolume(), 0.0f);
    for (int b = 0; b < 10; ++b)
        renderBlock (*processor); // past the volume ramp
    EXPECT_LT (rms (renderBlock (*processor)), 1.0e-4f);

    // The mapping is part of the preset: a second instance restored from the host state obeys it.
    sendController (11, 127);
    // The volume is back at full when the state is saved. A volume of zero in the second instance
    // can therefore come only from its own handling of controller 11, not from a restored value.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    ZTAudioProcessor restored;
    prepare (restored);
    restored.setStateInformation (state.getData(), (int) state.getSize());
    for (int wait = 0; wait < 100 && ! restored.isPastStartupDelay(); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // This pause has to come before `waitForLoad`, which would succeed at once if the restored
    // state had not yet begun to load.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (700); // the file manager's first tick applies it
    ASSERT_TRUE (waitForLoad (restored));
    ASSERT_EQ (restored.getPresetTree().getChildWithName ("midi").getNumChildren(), 1);

    juce::MidiBuffer down;
    down.addEvent (juce::MidiMessage::controllerEvent (1, 11, 0), 0);
    renderBlock (restored, down);
    EXPECT_FLOAT_EQ (restored.getInstrument().getVolume(), 0.0f);
}

TEST_F (MidiLearnFixture, ALearnOfAVanishedControlWaitsAndAReloadCancelsIt)
{
    ASSERT_TRUE (loadPreset());

    // This handle keeps the knob's data alive after it leaves the tab, so the pending learn refers
    // to a control that still exists but has no place in the preset.
    auto removed = knob();
    processor->startMidiLearn (removed, 0);
    tree().getChildWithName ("ui").getChildWithName ("tab").removeChild (removed, nullptr);
    sendController (7, 5);
    EXPECT_TRUE (processor->isMidiLearnActive()) << "the learn waits for its control";
    EXPECT_EQ (midi().getNumChildren(), 0);

    // The reloaded preset has a knob at the same position again. A learn that survived the reload
    // could bind to it, so the controller sent afterwards must write nothing.
    ASSERT_TRUE (loadPreset());
    EXPECT_FALSE (processor->isMidiLearnActive());
    sendController (7, 5);
    EXPECT_EQ (midi().getNumChildren(), 0);
}

TEST_F (MidiLearnFixture, AControllerStormWhileLearningNeitherAllocatesNorCorruptsThePreset)
{
    ASSERT_TRUE (loadPreset());

    // The host's audio thread plays every controller on 16 channels in every block, for ten
    // seconds of audio, while the message thread starts and cancels learns.
    const int blocks = (int) (10.0 * sampleRate / blockSize);
    std::atomic<int> blocksDone { 0 };
    std::atomic<size_t> allocations { 0 };
    std::thread audioThread ([&] {
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer storm;
        storm.ensureSize (16 * 128 * 8);
        for (int b = 0; b < blocks; ++b)
        {
            // The events are put together before the allocation counter exists, so any growth of
            // this buffer is not charged to the processor. A block holds 2048 events (16 channels
            // of 128 controllers), and the values shift by 7 from block to block so that the
            // controllers keep changing.
            storm.clear();
            for (int channel = 1; channel <= 16; ++channel)
                for (int number = 0; number < 128; ++number)
                    storm.addEvent (juce::MidiMessage::controllerEvent (channel, number, (b * 7 + number) % 128),
                                    (channel * 31 + number) % blockSize);
            {
                // The inner scope limits the counter to `processBlock` alone; the sum over all the
                // blocks has to stay zero.
                const ZTAllocationCounter counter;
                processor->processBlock (buffer, storm);
                allocations += counter.getCount();
            }
            blocksDone = b + 1;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // The rounds repeat in fours: learn the knob, cancel, learn the volume, cancel. Each is
    // followed by 15 ms of message loop, in which a controller from the storm can complete the
    // learn before the cancel comes.
    for (int round = 0; blocksDone < blocks; ++round)
    {
        if (round % 2 == 0)
            processor->startMidiLearn (round % 4 == 0 ? knob() : groups(), round % 4 == 0 ? 0 : -2);
        else
            processor->cancelMidiLearn();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (15);
    }
    audioThread.join();
    // Lets work the audio thread left for the message thread finish before the tree is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (allocations.load(), 0u);
    EXPECT_GT (midi().getNumChildren(), 0) << "learns completed during the storm";
    for (const auto& cc : midi())
    {
        EXPECT_TRUE (cc.hasType ("cc"));
        const int number = cc["number"];
        EXPECT_TRUE (juce::isPositiveAndBelow (number, 128));
        EXPECT_LE (cc.getNumChildren(), 2) << "a control and the volume at most, each once";
    }
}

TEST_F (MidiLearnFixture, RandomNotesHoldFifteenScaleNotesAndStopWithoutHangingOne)
{
    ASSERT_TRUE (loadPreset());
    auto& keyboard = processor->getKeyboardState();

    processor->setRandomNoteTestEnabled (true);
    // Seven degrees of the major scale over four octaves from 36 give 28 notes, the highest being
    // 83 (36 + 36 + 11).
    std::set<int> allowed;
    for (int octave = 0; octave < 4; ++octave)
        for (int degree : { 0, 2, 4, 5, 7, 9, 11 })
            allowed.insert (36 + 12 * octave + degree);

    int mostHeld = 0;
    for (int tick = 0; tick < 18; ++tick)
    {
        // The extra 20 ms gives the timer some slack, so a tick that comes slightly late still
        // falls within its pass.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ZTRandomNoteTest::tickIntervalMs + 20);
        int held = 0;
        for (int note = 0; note < 128; ++note)
            if (keyboard.isNoteOn (1, note))
            {
                ++held;
                EXPECT_TRUE (allowed.count (note)) << note;
            }
        mostHeld = std::max (mostHeld, held);
    }
    EXPECT_GT (mostHeld, 3);
    EXPECT_LE (mostHeld, ZTRandomNoteTest::numHeldNotes);

    processor->setRandomNoteTestEnabled (false);
    // No message loop runs between switching the mode off and this check, so the call itself has
    // to release the notes.
    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE (keyboard.isNoteOn (1, note)) << note;

    // The notes released on the keyboard reach the engine: it falls silent.
    for (int b = 0; b < 60; ++b)
        renderBlock (*processor);
    EXPECT_LT (rms (renderBlock (*processor)), 1.0e-4f);
}

TEST_F (MidiLearnFixture, TheInstrumentsPitchBendRangeReachesTheEngine)
{
    ASSERT_TRUE (loadPreset());
    groups().setProperty ("pitchBendRange", 12, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    juce::MidiBuffer start;
    // The bend is at sample 0 and the note at sample 1, so the note starts out bent. 16383 is the
    // highest pitch wheel value, a full bend upwards.
    start.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
    start.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 1);
    renderBlock (*processor, start);
    // Of the 30 blocks rendered below, the first five (about 58 ms) are dropped to leave out the
    // start of the note, and the other 25 fill this buffer. Even an octave up, the 31 blocks from
    // the note's start use only about 31700 of the sample's 88200 samples, so it does not run out.
    juce::AudioBuffer<float> played (1, 25 * blockSize);
    for (int b = 0; b < 30; ++b)
    {
        const auto block = renderBlock (*processor);
        if (b >= 5)
            played.copyFrom (0, (b - 5) * blockSize, block, 0, 0, blockSize);
    }
    EXPECT_NEAR (ZTTestSignals::zeroCrossingFrequency (played, 0, 0, played.getNumSamples(), sampleRate), 882.0, 8.0)
        << "a full bend is an octave up";
}

// Each pass needs a processor of its own, since the startup delay and the schedule belong to one
// instance. A scheduled delay of 0 stands for nothing scheduled yet, which is how the loop below
// knows when to stop waiting.
TEST (ProcessorTimer, TheLoginRestoreIsScheduledOnceAfterTheStartupDelay)
{
    const ZTScopedTemporaryHome home;
    for (bool toggleRandomNotesEarly : { false, true })
    {
        SCOPED_TRACE (toggleRandomNotesEarly);
        ZTAudioProcessor processor;
        if (toggleRandomNotesEarly)
        {
            // Switching the test mode on and off before the delay has passed keeps the schedule.
            processor.setRandomNoteTestEnabled (true);
            processor.setRandomNoteTestEnabled (false);
        }
        EXPECT_EQ (processor.getScheduledLoginRestoreDelayMs(), 0);

        for (int wait = 0; wait < 200 && processor.getScheduledLoginRestoreDelayMs() == 0; ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_TRUE (processor.isPastStartupDelay());
        const int delay = processor.getScheduledLoginRestoreDelayMs();
        EXPECT_GE (delay, 5000);
        EXPECT_LE (delay, 9999);

        // Gives the timer time to run again; a second scheduling that drew another delay would
        // show as a changed value.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_EQ (processor.getScheduledLoginRestoreDelayMs(), delay) << "scheduled once";
    }
}

TEST (RandomNoteTest, EveryCandidateHeldAndUnmappedStillEndsTheDraw)
{
    // The user may hold all 28 notes of the scale on the keyboard while no sound answers them:
    // the draw once looked for a free note for ever.
    juce::MidiKeyboardState keyboard;
    std::set<int> candidates;
    for (int octave = 0; octave < 4; ++octave)
        for (int degree : { 0, 2, 4, 5, 7, 9, 11 })
            candidates.insert (36 + 12 * octave + degree);
    for (int note : candidates)
        keyboard.noteOn (ZTRandomNoteTest::channel, note, 1.0f);

    // The fixed seed makes the draws the same on every run.
    juce::Random random (7);
    // The callback answers false for every note, which stands for a preset where no key has a
    // sound.
    ZTRandomNoteTest test (keyboard, random, [] (int) { return false; });
    test.reset();
    // Until the oldest remembered note is one of the test's own, no tick releases a note.
    for (int tick = 0; tick < ZTRandomNoteTest::numHeldNotes; ++tick)
        test.tick();

    // The keyboard has to look exactly as the user left it: all 28 candidates still down and no
    // other note added.
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ (keyboard.isNoteOn (ZTRandomNoteTest::channel, note), candidates.count (note) > 0) << note;
}
