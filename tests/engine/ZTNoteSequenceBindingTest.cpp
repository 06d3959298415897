#include "support/ZTFakeInstrument.h"

#include "engine/ZTSequenceManager.h"
#include "model/ZTMidiMappings.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
namespace id = ZTIdentifiers;

// A key mapping whose binding plays the third sequence, which sounds key 64 on every step, and a
// range whose bindings write a group's tuning and keep a sequence playing through a release.
const char* const presetXml = R"(
<Zentaro>
  <groups><group/></groups>
  <midi>
    <note note="60" eventType="any" swallowNotes="true">
      <binding level="instrument" type="note_sequence" seqIndex="2" seqLoopMode="forward"/>
    </note>
    <note note="40-50"><binding level="group" type="amp" parameter="GROUP_TUNING" groupIndex="0"/>
      <binding level="instrument" type="note_sequence" seqIndex="1" seqTriggerBehavior="on"/>
    </note>
  </midi>
  <noteSequences>
    <sequence/><sequence><note position="0" note="50"/></sequence>
    <sequence length="2"><note position="0" note="64"/><note position="1" note="64"/></sequence>
  </noteSequences>
</Zentaro>)";

/** The preset's MIDI bindings and its sequence players, wired as the processor wires them. */
struct ZTNoteSequenceBinding : ::testing::Test
{
    ZTNoteSequenceBinding()
    {
        sequences.setSequencesTree (instrument.child (id::noteSequences));
        applier.setSequenceControl (&sequences);
        mappings.setTrees (instrument.child (id::midi), instrument.child (id::ui));
        mappings.readMidiBindings();
    }

    ZTFakeInstrument instrument { presetXml };
    juce::UndoManager undoManager;
    ZTRenderEpoch epoch;
    ZTTempoManager tempo;
    ZTSequenceManager sequences { tempo, epoch };
    ZTBindingApplier applier { instrument, &undoManager };
    ZTMidiMappings mappings { instrument, applier, epoch };
};
} // namespace

TEST_F (ZTNoteSequenceBinding, AKeyStartsItsSequenceInTheSameBlockAndItsReleaseStopsIt)
{
    tempo.setSampleRate (48000.0);

    // One block as the processor runs it: the note pre-pass, then the sequence players.
    const auto renderBlock = [&] (int noteOnOffset, int noteOffOffset) {
        juce::MidiBuffer midi;
        ZTRenderEpoch::ScopedBlock block (epoch);
        if (noteOnOffset >= 0)
            mappings.handleNoteOn (60, 1.0f, noteOnOffset);
        if (noteOffOffset >= 0)
            mappings.handleNoteOff (60, 0.0f, noteOffOffset);
        sequences.renderNextBlock (midi, 512);
        return midi;
    };

    const auto first = renderBlock (100, -1);
    const auto player = sequences.findPlayerIndex (ZTSequenceName::fromText ("MIDI_NOTE_60_SEQUENCE_2"));
    ASSERT_GE (player, 0);
    ASSERT_EQ (first.getNumEvents(), 1);
    const auto noteOn = *first.begin();
    EXPECT_EQ (noteOn.samplePosition, 100);
    EXPECT_TRUE (noteOn.getMessage().isNoteOn());
    EXPECT_EQ (noteOn.getMessage().getNoteNumber(), 64);

    const auto release = renderBlock (-1, 300);
    EXPECT_EQ (sequences.findPlayerIndex (ZTSequenceName::fromText ("MIDI_NOTE_60_SEQUENCE_2")), -1);
    ASSERT_EQ (release.getNumEvents(), 1);
    EXPECT_EQ ((*release.begin()).samplePosition, 0);
    EXPECT_TRUE ((*release.begin()).getMessage().isNoteOff());
    EXPECT_EQ (sequences.getPlayer (player).getState(), ZTSequencePlayer::idle);
}

TEST_F (ZTNoteSequenceBinding, TheNotePrePassAndThePlayersAllocateNothing)
{
    tempo.setSampleRate (4800.0);

    juce::MidiBuffer midi;
    midi.ensureSize (16 * 1024);
    int queued = 0;

    {
        ZTAllocationCounter counter;
        for (int block = 0; block < 40; ++block)
        {
            midi.clear();
            ZTRenderEpoch::ScopedBlock scope (epoch);
            const int note = block % 2 == 0 ? 60 : 45;
            mappings.handleNoteOn (note, 0.5f, block % 7);
            mappings.handleNoteOff (note, 0.0f, 300);
            queued += note == 45 ? 2 : 0;
            mappings.isNoteSwallowed (note);
            sequences.renderNextBlock (midi, 512);
        }
        EXPECT_EQ (counter.getCount(), 0u);
    }

    // The queued tree writes arrive on the message thread afterwards.
    ASSERT_GT (queued, 0);
    EXPECT_GE (sequences.findPlayerIndex (ZTSequenceName::forNote (45, 1)), 0); // "on": the release restarts it
    const auto group = instrument.child (id::groups).getChild (0);
    EXPECT_FALSE (group.hasProperty (id::groupTuning));
    mappings.deliverPendingNoteBindings();
    EXPECT_DOUBLE_EQ ((double) group[id::groupTuning], 0.0); // the last note-off's velocity
}
