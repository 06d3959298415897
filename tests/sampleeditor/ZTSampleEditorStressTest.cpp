// A thousand random edits through the editor's panes, with undo and redo, while another thread
// renders notes through processBlock as a host's audio thread would: the sound never stops
// for good, no note hangs, and no block allocates or frees. Also edits made while a load runs.
#include "ZTSampleEditorTestSupport.h"

#include "support/allocation/ZTAllocationCounter.h"

#include <atomic>
#include <thread>

using namespace ZTSampleEditorTest;

namespace
{
// Drives the editor's lists, stage and sliders from the message thread through randomEdit, while
// startRendering's thread sends notes to the same processor and records what each block did. The
// two threads share the processor and the atomic fields below, which carry stop requests one way
// and measurements the other. stopNotes has to be set well before stopRendering, so that releases
// are rendered before the last block is measured. The second test starts no thread and sends its
// edits into a running load instead. No desktop window is made here, so edits call the components
// directly and not through the fixture's click.
class EditingWhilePlaying : public EditorFixture
{
public:
    void SetUp () override
    {
        EditorFixture::SetUp ();
        // Six half-second files at 220 Hz to 1320 Hz, each looped from 2000 to 20000; even ones
        // are mono and odd ones stereo, so edits mix both layouts. They must exist before
        // loadPreset, which would otherwise write its own files at the zones' frequency of 0.
        for (int i = 0; i < 6; ++i)
            sampleFiles.add (
                writeSine ("s" + juce::String (i) + ".wav", 220.0 * (i + 1), 22050, 2000, 20000, 1 + i % 2)
                    .getFullPathName ());
        std::vector<std::vector<Zone>> groups;
        for (int g = 0; g < 3; ++g)
        {
            std::vector<Zone> zones;
            // Four zones side by side per group: keys 30-45, 46-61, 62-77 and 78-93. Each group
            // starts one file further on, so a key in this range sounds three different files, one
            // per group.
            for (int z = 0; z < 4; ++z)
                zones.push_back ({"s" + juce::String ((g + z) % 6) + ".wav", 0.0,
                                  "loNote='" + juce::String (30 + 16 * z) + "' hiNote='" +
                                      juce::String (45 + 16 * z) + "' loopEnabled='1'"});
            groups.push_back (zones);
        }
        loadPreset (groups);
        editor = std::make_unique<ZTSampleEditor> (processor, host, host.overlay);
        host.show (*editor);
        editor->refresh ();
    }

    /** Renders on its own thread until told to stop, playing and letting go of random notes. */
    void startRendering ()
    {
        // The seed is fixed, so the sequence of random draws repeats from run to run, but how
        // blocks fall between the edits does not.
        audioThread = std::thread (
            [this]
            {
                juce::Random random (7);
                juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels (), blockSize);
                juce::MidiBuffer midi;
                // Reserved before the loop, as are the block and the held table, so the loop
                // reuses its storage from block to block.
                midi.ensureSize (4096);
                std::array<bool, 128> held{};
                while (!stopRendering.load ())
                {
                    midi.clear ();
                    if (!stopNotes.load () && random.nextInt (4) == 0)
                    {
                        // Keys 24 to 113 reach past both ends of the preset's zones. A key drawn a
                        // second time is let go, since held remembers which ones are down.
                        const int note = 24 + random.nextInt (90);
                        midi.addEvent (held[(size_t)note] ? juce::MidiMessage::noteOff (1, note)
                                                          : juce::MidiMessage::noteOn (1, note, 0.7f),
                                       random.nextInt (blockSize));
                        held[(size_t)note] = !held[(size_t)note];
                    }
                    if (stopNotes.load ())
                    {
                        for (int note = 0; note < 128; ++note)
                            if (held[(size_t)note])
                                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
                        held.fill (false);
                    }
                    {
                        // The counter's scope holds processBlock alone, so building the MIDI above
                        // and measuring below stay out of the totals. Both counts are read before
                        // the scope ends.
                        const ZTAllocationCounter counter;
                        processor.processBlock (block, midi);
                        allocations += counter.getCount ();
                        frees += counter.getFreeCount ();
                    }
                    // The peak of the left channel over the whole run, kept to show that something
                    // was heard. The next line is overwritten by every block and covers all
                    // channels, so after the join it describes the final block.
                    loudest = juce::jmax (loudest.load (), block.getMagnitude (0, 0, blockSize));
                    lastMagnitude = block.getMagnitude (0, blockSize);
                    // Counted last, so a block that a waiting test sees in this number has already
                    // been measured.
                    ++blocksRendered;
                }
            });
    }

    // May be called twice, or with no thread started: joinable is false in both cases and the join
    // is skipped.
    void stopAndJoin ()
    {
        stopRendering = true;
        if (audioThread.joinable ())
            audioThread.join ();
    }

    // The thread uses the processor, so it is joined before the fixture is taken down. This also
    // covers a test that returned early from a failed ASSERT, where destroying a joinable
    // std::thread would end the program.
    void TearDown () override
    {
        stopAndJoin ();
        EditorFixture::TearDown ();
    }

    // Does nothing when no yes/no question is on top. triggerClick posts its click as a message,
    // so the pump is needed for the answer to arrive before the next edit.
    void answerYesIfAsked ()
    {
        if (auto* question = dynamic_cast<ZTYesNoModal*> (host.overlay.getTopModal ()))
            question->getYesButton ().triggerClick ();
        ZTUiTest::DesktopWindow::pump (0);
    }

    void randomEdit (juce::Random& random)
    {
        auto& groups = editor->getGroupList ();
        auto& samples = editor->getSampleList ();
        auto& stage = samples.getMapperBox ().getStage ();
        auto& details = samples.getDetails ();
        auto& bar = samples.getMapperBox ().getRegionEditBar ();
        // Counted afresh for each edit, as undo, redo and deletes change the rows; a count of zero
        // skips the draws that need an index.
        const int numGroups = groups.getNumRows ();
        const int numSamples = samples.getNumRows ();

        switch (random.nextInt (14))
        {
        case 0:
            if (numGroups < 8)
                groups.addGroup ();
            break;
        case 1:
            if (numGroups > 0)
            {
                groups.getTable ().selectRow (random.nextInt (numGroups));
                groups.deleteKeyPressed (0);
                answerYesIfAsked ();
            }
            break;
        case 2:
            if (numGroups > 0)
                groups.getTable ().selectRow (random.nextInt (numGroups));
            break;
        case 3:
            // Keeps drops from growing the list beyond 40 rows. Pasting in case 9 has no such
            // limit, so the list can still become longer.
            if (numSamples < 40)
                samples.filesDropped ({sampleFiles[random.nextInt (sampleFiles.size ())]}, 0, 0);
            break;
        case 4:
            if (numSamples > 0)
            {
                stage.setSelectedRegions ({random.nextInt (numSamples)}, juce::sendNotification);
                samples.deleteKeyPressed (0);
                answerYesIfAsked ();
            }
            break;
        case 5:
            if (numSamples > 0)
            {
                // The region is read from one random row and written to a second, separately drawn
                // one, so whatever is not set here may move between samples.
                auto info = samples.getRegion (random.nextInt (numSamples));
                info.loNote = random.nextInt (128);
                // Keeps low at or below high and both within 127: a low note of 120 plus 25 gives
                // 145, which is held to 127. The velocities follow the same pattern from 1
                // upwards.
                info.hiNote = juce::jlimit (info.loNote, 127, info.loNote + random.nextInt (30));
                info.loVel = 1 + random.nextInt (127);
                info.hiVel = juce::jlimit (info.loVel, 127, info.loVel + random.nextInt (127));
                samples.setRegion (random.nextInt (numSamples), info);
            }
            break;
        case 6:
        {
            ZTNumericInput* fields[] = {&bar.getRootNoteInput (), &bar.getLowNoteInput (),
                                        &bar.getHiNoteInput (), &bar.getLowVelInput (),
                                        &bar.getHiVelInput ()};
            if (numSamples > 0)
                stage.setSelectedRegions ({random.nextInt (numSamples)}, juce::sendNotification);
            // Values run from -5 to 134, past both ends of the MIDI range, to exercise the field's
            // limits. The synchronous notification makes the edit happen inside this call.
            fields[random.nextInt (5)]->getSlider ().setValue (random.nextInt (140) - 5,
                                                               juce::sendNotificationSync);
            break;
        }
        case 7:
        {
            ZTNumericInput* fields[] = {&details.getRootNoteInput (),    &details.getTuningInput (),
                                        &details.getSampleStartInput (), &details.getSampleEndInput (),
                                        &details.getLengthInput (),      &details.getVolumeInput (),
                                        &details.getPanInput (),         &details.getLoopStartInput (),
                                        &details.getLoopEndInput (),     &details.getLoopLengthInput (),
                                        &details.getCrossfadeInput (),   &details.getSeqPositionInput ()};
            // With an empty list the selection step is skipped but the slider still moves, so the
            // details pane is also driven with no samples listed.
            if (numSamples > 0)
                stage.setSelectedRegions ({random.nextInt (numSamples)}, juce::sendNotification);
            auto& slider = fields[random.nextInt (12)]->getSlider ();
            // A fraction from 0 up to but not including 1 is scaled to the slider's own range, so
            // one line suits fields with very different limits.
            slider.setValue (slider.getMinimum () +
                                 random.nextDouble () * (slider.getMaximum () - slider.getMinimum ()),
                             juce::sendNotificationSync);
            break;
        }
        case 8:
            // The click is only posted here and lands when messages are next pumped, possibly
            // after later edits have changed the selection.
            details.getLoopModeButton ().triggerClick ();
            break;
        case 9:
            if (numSamples > 0)
            {
                stage.setSelectedRegions ({random.nextInt (numSamples)}, juce::sendNotification);
                samples.copySamples ();
                samples.pasteSamples ();
            }
            break;
        case 10:
        case 11:
            editor->undo ();
            break;
        case 12:
            editor->redo ();
            break;
        default:
            // Closes the current undo step, so edits that follow cannot join it. The short pump
            // lets posted clicks and refreshes run between edits.
            processor.getUndoManager ().beginNewTransaction ();
            ZTUiTest::DesktopWindow::pump (1);
            break;
        }
    }

    // Filled in SetUp and used by the message thread alone, so it needs no guard.
    juce::StringArray sampleFiles;
    std::thread audioThread;
    std::atomic<bool> stopRendering{false}, stopNotes{false};
    std::atomic<size_t> allocations{0}, frees{0};
    std::atomic<float> loudest{0.0f}, lastMagnitude{0.0f};
    std::atomic<int> blocksRendered{0};
};
} // namespace

TEST_F (EditingWhilePlaying, AThousandRandomEditsWithUndoAndRedoKeepTheSoundSafe)
{
    startRendering ();
    juce::Random random (2026);
    for (int i = 0; i < 1000; ++i)
        randomEdit (random);

    // Everything undone, then redone, while the notes go on.
    for (int i = 0; i < 200 && processor.getUndoManager ().canUndo (); ++i)
        editor->undo ();
    for (int i = 0; i < 200 && processor.getUndoManager ().canRedo (); ++i)
        editor->redo ();
    ZTUiTest::DesktopWindow::pump (50);

    // Let every note go and render the releases away: nothing keeps sounding.
    stopNotes = true;
    const int stopAt = blocksRendered.load ();
    // More than 400 further blocks of 256 samples is over 2.3 seconds of audio, far longer than
    // the 0.005 second release loadPreset gives its zones. The message loop keeps running during
    // the wait.
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return blocksRendered.load () > stopAt + 400; }));
    // Joined before the results are read, and before loudnessOf below calls processBlock from this
    // thread.
    stopAndJoin ();

    // Without this check, a run that was silent throughout would pass the test for silence that
    // follows.
    EXPECT_GT (loudest.load (), 0.01f);
    EXPECT_EQ (lastMagnitude.load (), 0.0f) << "a note still sounds after every note was let go";
    EXPECT_EQ (allocations.load (), 0u);
    EXPECT_EQ (frees.load (), 0u);

    // The preset still plays: a group with a zone answers its keys.
    editor->refresh ();
    // The history is emptied first because the removal below passes no undo manager; older steps
    // would otherwise refer to groups that had vanished without a record.
    processor.getUndoManager ().clearUndoHistory ();
    groupsTree ().removeAllChildren (nullptr);
    editor->refresh ();
    editor->getGroupList ().addGroup ();
    editor->refresh ();
    editor->getSampleList ().filesDropped ({sampleFiles[0]}, 0, 0);
    EXPECT_GT (loudnessOf (48), audible);
}

TEST_F (EditingWhilePlaying, EditsMadeWhileALoadRunsLeaveBothPresetsWhole)
{
    // A preset of many zones, so its load is still running when the edits come.
    juce::String xml = "<Zentaro><groups><group name='Big'>";
    // Zone i sits on key i alone, from 0 to 119, and takes its turn among the six files SetUp
    // wrote.
    for (int i = 0; i < 120; ++i)
        xml << "<sample path='s" << (i % 6) << ".wav' loNote='" << i << "' hiNote='" << i << "' rootNote='"
            << i << "'/>";
    xml << "</group></groups></Zentaro>";
    auto document = juce::parseXML (xml);
    auto& files = processor.getFileManager ();
    // Returns with the load started; unlike loadPreset, the test does not wait here, so the edits
    // below can meet it midway.
    ASSERT_TRUE (files.loadStateFromXML (document, {}, {}, {}, "Big", folder.getFullPathName (), 3));
    editor->refresh ();

    juce::Random random (99);
    for (int i = 0; i < 200; ++i)
        randomEdit (random);
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return !files.isLoadInProgress (); }));
    editor->refresh ();
    ZTUiTest::DesktopWindow::pump (50);

    // The editor shows the loaded preset as it is now; every sample shown is an element of it.
    EXPECT_EQ (editor->getGroupList ().getNumRows (), groupsTree ().getNumChildren ());
    // An element removed from its group has no parent, so a row still showing a deleted sample
    // fails here.
    for (const auto& shown : editor->getSampleList ().getShownSamples ())
        EXPECT_TRUE (shown.getParent ().isValid ());

    // And the next preset loads and plays.
    loadPreset ({{{"s0.wav", 220.0, "loNote='40' hiNote='50'"}}});
    EXPECT_EQ (editor->getSampleList ().getNumRows (), 1);
    EXPECT_GT (loudnessOf (45), audible);
}
