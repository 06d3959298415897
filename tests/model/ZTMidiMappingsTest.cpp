/*
 * Drives the MIDI and control mappings against a fake instrument's tree. setMidi and setUi replace
 * elements and have them read again; the tests then play notes or move controllers and look at the
 * tree, the recorded sequence calls or the published lists. A note takes two steps: the audio side
 * handles it inside a block of the render epoch, and bindings that write the tree wait until
 * deliverPendingNoteBindings runs on the message thread. Edited lists are replaced whole, and the
 * old ones stay until the epoch can collect them.
 */
#include "support/ZTFakeInstrument.h"

#include "model/ZTMidiMappings.h"
#include "foundation/ZTLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
namespace id = ZTIdentifiers;

/** A group binding that writes `groupTuning` of the first group: a tree write. */
const char* const tuningBinding = "<binding level=\"group\" type=\"amp\" parameter=\"GROUP_TUNING\" groupIndex=\"0\"/>";

// The applier and the mappings are built from the instrument, the undo manager and the epoch, so
// these have to be declared before them.
class MappingsFixture : public ::testing::Test
{
protected:
    // The default preset has one group, so bindings with groupIndex 0 have an element to write to.
    explicit MappingsFixture (const juce::String& presetXml = "<Zentaro><groups><group/></groups></Zentaro>")
        : instrument (presetXml)
    {
        mappings.onLoadingError = [this] (const juce::String& e) { loadingErrors.add (e); };
        // Tests later edit these two elements directly and expect the lists to follow without
        // another read.
        mappings.setTrees (midi(), instrument.child (id::ui));
        applier.setSequenceControl (&sequences);
    }

    juce::ValueTree midi() const { return instrument.child (id::midi); }

    /** Replaces the MIDI elements and reads them as a load does, from empty lists. */
    void setMidi (const juce::String& xml)
    {
        mappings.clear();
        auto m = midi();
        m.removeAllChildren (nullptr);
        // Copies are appended because a node can have only one parent; moving the originals would
        // change the tree being iterated.
        for (const auto& c : juce::ValueTree::fromXml (xml))
            m.appendChild (c.createCopy(), nullptr);
        mappings.readMidiBindings();
    }

    void setUi (const juce::String& xml)
    {
        auto ui = instrument.child (id::ui);
        ui.removeAllChildren (nullptr);
        for (const auto& c : juce::ValueTree::fromXml (xml))
            ui.appendChild (c.createCopy(), nullptr);
        mappings.readControlBindings();
    }

    /** A note event as the note pre-pass raises it: inside a block of the render epoch. */
    void playNote (int note, bool on, float velocity = 1.0f, int offset = 0)
    {
        // Stays open until the handler returns, so a list the handler is reading cannot be
        // collected under it.
        ZTRenderEpoch::ScopedBlock block (epoch);
        if (on)
            mappings.handleNoteOn (note, velocity, offset);
        else
            mappings.handleNoteOff (note, velocity, offset);
    }

    bool swallowed (int note)
    {
        ZTRenderEpoch::ScopedBlock block (epoch);
        return mappings.isNoteSwallowed (note);
    }

    ZTFakeInstrument instrument;
    juce::UndoManager undoManager;
    ZTRenderEpoch epoch;
    ZTBindingApplier applier { instrument, &undoManager };
    ZTMidiMappings mappings { instrument, applier, epoch };
    ZTRecordingSequenceControl sequences;
    juce::StringArray loadingErrors;
};

// Returns a handle to the live element, so it shows later writes and can be used to change the
// group.
juce::ValueTree group0 (const ZTFakeInstrument& i)
{
    return i.child (id::groups).getChild (0);
}
} // namespace

TEST_F (MappingsFixture, ControllerNumbersAndTheirErrors)
{
    setMidi ("<midi>"
             "<cc><binding parameter='A'/></cc>"                           // no number: controller 0
             "<cc number='64.7'><binding/><binding/></cc>"                 // controller 64
             "<cc number='200'><binding/></cc>"
             "<cc number='1'><binding/></cc><cc number='1'><binding/><binding/><binding/></cc>"
             "<other/>"
             "</midi>");

    EXPECT_EQ (mappings.getCCBindings (0, false)->size(), 1u);
    EXPECT_EQ (mappings.getCCBindings (64, false)->size(), 2u);
    EXPECT_EQ (mappings.getCCBindings (1, false)->size(), 3u); // the later element wins
    EXPECT_TRUE (mappings.getCCBindings (200, false)->empty());
    // Only the number outside the range is an error. A missing number means 0 and 64.7 is cut to
    // 64, both without a message.
    EXPECT_EQ (loadingErrors, juce::StringArray ("Invalid CC Number 200 in MIDI bindings."));

    // Asking for an unbound controller stores nothing unless told to.
    EXPECT_TRUE (mappings.getCCBindings (7, false)->empty());
    // Passing true stores the empty list, so the next call returns the same object. Without it
    // each call makes a new one; both results in the last line are alive at once, so their
    // addresses have to differ.
    const auto stored = mappings.getCCBindings (7, true);
    EXPECT_EQ (mappings.getCCBindings (7, false), stored);
    EXPECT_NE (mappings.getCCBindings (8, false), mappings.getCCBindings (8, false));
}

TEST_F (MappingsFixture, NoteMappingErrorsSkipOnlyTheirElement)
{
    setMidi ("<midi>"
             "<note note='128'><binding/></note>"
             "<note note='60' eventType='NOTE_ON'><binding/></note>"
             "<note note='36-47'><binding/></note>"
             "</midi>");

    // The messages quote the text as written and come in document order.
    EXPECT_EQ (loadingErrors, juce::StringArray ({ "Invalid MIDI Note 128 in MIDI bindings.",
                                                    "Invalid eventType NOTE_ON in MIDI bindings." }));
    const auto set = mappings.getNoteMappingsShared();
    ASSERT_EQ (set->size(), 1u);
    EXPECT_EQ ((*set)[0]->loNote, 36);
    EXPECT_EQ ((*set)[0]->hiNote, 47);
    // The two refused elements leave no gap: the third element is the first mapping in the set.
    // The check for a non-empty uid is needed because two missing ones would also be equal.
    EXPECT_EQ ((*set)[0]->uid, midi().getChild (2)[id::_uid].toString());
    EXPECT_TRUE ((*set)[0]->uid.isNotEmpty());
}

TEST_F (MappingsFixture, SwallowedNotesApplyTheirBindingsOnTheMessageThread)
{
    struct Case
    {
        const char* eventType;
        bool appliesOnNoteOn;
        bool appliesOnNoteOff;
        bool swallows;
    };
    const Case cases[] {
        { "any", true, true, true },
        { "note_on", true, false, true },
        { "note_off", false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.eventType);
        setMidi (juce::String ("<midi><note note='36-47' swallowNotes='true' eventType='") + c.eventType + "'>"
                 + "<binding level='group' type='amp' parameter='GROUP_TUNING' groupIndex='0' translation='linear'"
                   " translationOutputMin='0' translationOutputMax='10'/></note></midi>");
        auto group = group0 (instrument);

        // Removed before each event, so that its presence afterwards shows that this very event
        // wrote it.
        group.removeProperty (id::groupTuning, nullptr);
        playNote (40, true, 0.5f);
        EXPECT_FALSE (group.hasProperty (id::groupTuning)); // not written by the audio path
        mappings.deliverPendingNoteBindings();
        EXPECT_EQ (group.hasProperty (id::groupTuning), c.appliesOnNoteOn);

        group.removeProperty (id::groupTuning, nullptr);
        playNote (40, false, 0.2f);
        mappings.deliverPendingNoteBindings();
        EXPECT_EQ (group.hasProperty (id::groupTuning), c.appliesOnNoteOff);
        if (c.appliesOnNoteOff)
        {
            // The velocity 0.2 on an output range of 0 to 10 gives 2. The tolerance covers the
            // rounding of 0.2f.
            EXPECT_NEAR ((double) group[id::groupTuning], 2.0, 1.0e-6);
        }

        // A mapping that answers only note-offs does not swallow. 35 and 48 lie just outside the
        // range.
        EXPECT_EQ (swallowed (40), c.swallows);
        EXPECT_FALSE (swallowed (35));
        EXPECT_FALSE (swallowed (48));
    }
}

TEST_F (MappingsFixture, EveryAnsweringMappingAppliesInDocumentOrder)
{
    setMidi ("<midi>"
             "<note note='36-47'><binding level='group' type='amp' parameter='GROUP_TUNING' groupIndex='0'"
             " translation='fixed_value' translationValue='1'/></note>"
             "<note note='40-50'><binding level='group' type='amp' parameter='GROUP_TUNING' groupIndex='0'"
             " translation='fixed_value' translationValue='2'/></note>"
             "<note note='40' enabled='false' swallowNotes='true'><binding level='group' type='amp'"
             " parameter='PAN' groupIndex='0'/></note>"
             "</midi>");

    // Note 40 lies in both ranges, so 1 is written first and then 2. Note 36 below meets only the
    // first mapping and gives 1.
    playNote (40, true);
    mappings.deliverPendingNoteBindings();
    EXPECT_EQ ((int) group0 (instrument)[id::groupTuning], 2); // both applied, the later last
    // The disabled mapping also covers note 40, and its PAN binding would have left this property
    // behind.
    EXPECT_FALSE (group0 (instrument).hasProperty (id::groupPan));
    EXPECT_FALSE (swallowed (40));                               // a disabled mapping swallows nothing

    playNote (36, true);
    mappings.deliverPendingNoteBindings();
    EXPECT_EQ ((int) group0 (instrument)[id::groupTuning], 1);

    // Enabling the third mapping re-reads it under the same uid, its binding held once.
    const auto uid = midi().getChild (2)[id::_uid].toString();
    midi().getChild (2).setProperty (id::enabled, true, nullptr);
    const auto set = mappings.getNoteMappingsShared();
    ASSERT_EQ (set->size(), 3u);
    EXPECT_EQ ((*set)[2]->uid, uid);
    EXPECT_EQ ((*set)[2]->bindings.size(), 1u);
    EXPECT_TRUE (swallowed (40));
}

TEST_F (MappingsFixture, NoteBindingWritesReachTheTreeOnlyOnTheMessageThread)
{
    setMidi (juce::String ("<midi><note note='60'>") + tuningBinding + "</note></midi>");

    // A ValueTree calls its listeners at once on the thread making the change, so this records
    // which thread wrote. The members are atomic because an unwanted write would arrive from the
    // audio thread.
    struct ThreadRecorder : juce::ValueTree::Listener
    {
        std::atomic<bool> writtenOffMessageThread { false };
        std::atomic<int> writes { 0 };
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            // Registered at the root, the listener hears changes from the whole preset and has to
            // pick out this one.
            if (property != id::groupTuning)
                return;
            ++writes;
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                writtenOffMessageThread = true;
        }
    } recorder;
    instrument.root.addListener (&recorder);

    std::thread audio ([this] { playNote (60, true, 0.75f, 17); });
    // Joining first means the note is fully handled before the check, so a count of 0 is not just
    // a matter of timing.
    audio.join();
    EXPECT_EQ (recorder.writes, 0);

    mappings.deliverPendingNoteBindings();
    EXPECT_EQ (recorder.writes, 1);
    EXPECT_FALSE (recorder.writtenOffMessageThread);
    // Without a translation the note's velocity reaches the property unchanged.
    EXPECT_DOUBLE_EQ ((double) group0 (instrument)[id::groupTuning], 0.75);
    // The recorder is a local and dies before the fixture's tree, so it must be taken off the
    // listeners first.
    instrument.root.removeListener (&recorder);
}

TEST_F (MappingsFixture, NoteSequenceBindingsActOnTheAudioThreadAtOnce)
{
    // One sequence gives the RATE binding, at index 0, an element to write. The other binding asks
    // for index 2, which has no element here, and its request is recorded all the same.
    instrument.child (id::noteSequences).appendChild (juce::ValueTree (id::sequence), nullptr);
    setMidi ("<midi><note note='60-72'>"
             "<binding level='instrument' type='note_sequence' seqIndex='2' seqTrackMidiInputVelocity='0.5'/>"
             "<binding level='instrument' type='note_sequence' parameter='RATE' seqIndex='0'"
             " translation='fixed_value' translationValue='3'/>"
             "</note></midi>");

    playNote (60, true, 0.5f, 100);
    playNote (60, false, 0.0f, 7);

    // One start and one stop; the RATE binding adds no call.
    ASSERT_EQ (sequences.calls.size(), 2u);
    const auto& start = sequences.calls[0];
    EXPECT_FALSE (start.posted);
    EXPECT_TRUE (start.request.play);
    // The name is made from the note and the sequence index, so the note-off can stop exactly what
    // the note-on started.
    EXPECT_STREQ (start.request.name.c_str(), "MIDI_NOTE_60_SEQUENCE_2");
    EXPECT_EQ (start.request.sequenceIndex, 2);
    EXPECT_EQ (start.request.startOffset, 100);
    EXPECT_FLOAT_EQ (start.request.velocityFactor, 0.75f); // 0.5 x 0.5 + (1 - 0.5)

    const auto& stop = sequences.calls[1];
    EXPECT_FALSE (stop.request.play);
    EXPECT_STREQ (stop.request.name.c_str(), "MIDI_NOTE_60_SEQUENCE_2");

    // RATE writes the tree, so it waits for the message thread.
    const auto sequence = instrument.child (id::noteSequences).getChild (0);
    EXPECT_FALSE (sequence.hasProperty (id::rate));
    mappings.deliverPendingNoteBindings();
    EXPECT_EQ ((int) sequence[id::rate], 3);
}

TEST_F (MappingsFixture, ControllerBindingsAddedLaterJoinTheirList)
{
    setMidi ("<midi><cc number='7'/><cc number='300'/></midi>");
    auto log = ZTLog::getInstance();

    juce::ValueTree binding = juce::ValueTree::fromXml (
        "<binding level='group' type='amp' parameter='GROUP_TUNING' groupIndex='0' translation='linear'"
        " translationOutputMin='0' translationOutputMax='127'/>");
    midi().getChild (0).appendChild (binding, &undoManager);
    ASSERT_EQ (mappings.getCCBindings (7, false)->size(), 1u);

    // Controller values are scaled by 127, so 64 on an output range of 0 to 127 comes out as 64
    // again.
    mappings.handleController (7, 64);
    EXPECT_DOUBLE_EQ ((double) group0 (instrument)[id::groupTuning], 64.0);

    // A bad controller number is logged as an error and the binding is not listed.
    midi().getChild (1).appendChild (binding.createCopy(), &undoManager);
    const auto lines = log->getLines();
    // Searches all lines because others may follow the error, and compares the end only because a
    // line may begin with a prefix.
    EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), [] (const juce::String& line) {
        return line.endsWith ("ZTInstrument::valueTreeChildAdded just received a call to add a <cc> element with a bad "
                              "controller number: 300");
    }));
    EXPECT_TRUE (mappings.getCCBindings (300, false)->empty());

    // Removing the binding (an undo of MIDI learn) rebuilds the lists without it.
    undoManager.undo();
    undoManager.undo();
    EXPECT_TRUE (mappings.getCCBindings (7, false)->empty());
}

TEST_F (MappingsFixture, EditedBindingsReplaceTheirListWhole)
{
    setMidi ("<midi><velocity><binding parameter='AMP_VOLUME' factor='1'/></velocity>"
             "<note note='60'><binding parameter='PAN' factor='1'/></note></midi>");
    // Held on purpose across the edits below, in the way a reader still working with the previous
    // lists would hold them.
    const auto oldVelocity = mappings.getVelocityBindingsShared();
    const auto oldNotes = mappings.getNoteMappingsShared();

    midi().getChild (0).getChild (0).setProperty (id::factor, 2.0, nullptr);
    midi().getChild (1).getChild (0).setProperty (id::factor, 3.0, nullptr);

    // Holders of the old lists keep what they had; the published lists carry the edit.
    EXPECT_FLOAT_EQ ((*oldVelocity)[0].factor, 1.0f);
    EXPECT_FLOAT_EQ ((*oldNotes)[0]->bindings[0].factor, 1.0f);
    EXPECT_FLOAT_EQ ((*mappings.getVelocityBindingsShared())[0].factor, 2.0f);
    EXPECT_FLOAT_EQ ((*mappings.getNoteMappingsShared())[0]->bindings[0].factor, 3.0f);
    // A listed binding does not follow its element itself; an edit reaches the list by
    // replacement.
    EXPECT_FALSE ((*mappings.getVelocityBindingsShared())[0].isListening());
}

TEST_F (MappingsFixture, EachControlHasItsOwnBindings)
{
    setUi ("<ui>"
           "<tab><label/><labeled-knob minValue='2' maxValue='4'><binding/></labeled-knob><menu><binding/></menu>"
           "<labeledKnob><binding/><binding/></labeledKnob></tab>"
           "<tab><rectangle/><control><binding/><binding/><binding/></control></tab>"
           "</ui>");

    const auto ui = instrument.child (id::ui);
    const auto firstTab = ui.getChild (0);
    const auto secondTab = ui.getChild (1);

    // Positions count every child of the tab, the label included, not just the elements that carry
    // bindings.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ ((int) firstTab.getChild (p)[id::_index], p);

    // Asked by number, the lookup answers for the first tab. The label there has an empty list and
    // not a null one.
    EXPECT_TRUE (mappings.getControlBindings (0)->empty());
    ASSERT_EQ (mappings.getControlBindings (1)->size(), 1u);
    // The control's own minimum and maximum become the input range of its bindings; without them
    // the range is 0 to 1, as the last knob shows.
    EXPECT_DOUBLE_EQ ((*mappings.getControlBindings (1))[0].inputMin, 2.0);
    EXPECT_DOUBLE_EQ ((*mappings.getControlBindings (1))[0].inputMax, 4.0);
    EXPECT_TRUE (mappings.getControlBindings (2)->empty()); // a menu's bindings are its options'
    EXPECT_DOUBLE_EQ ((*mappings.getControlBindings (3))[0].inputMax, 1.0);

    // The control at position 1 of the second tab applies its own three bindings, not the
    // first tab's knob at the same position.
    EXPECT_EQ (mappings.getControlBindings (secondTab.getChild (1))->size(), 3u);
    EXPECT_EQ (mappings.getControlBindings (firstTab.getChild (1))->size(), 1u);
    // An element that is not part of the UI also gets an empty list, so callers can use the result
    // without a null check.
    EXPECT_TRUE (mappings.getControlBindings (juce::ValueTree (id::control))->empty());
}

TEST_F (MappingsFixture, ClearEmptiesEveryList)
{
    setMidi ("<midi><velocity><binding/></velocity><cc number='1'><binding/></cc><note note='1'><binding/></note></midi>");
    setUi ("<ui><tab><control><binding/></control></tab></ui>");

    mappings.clear();
    // Cleared lists are empty and still there; each of these results is dereferenced.
    EXPECT_TRUE (mappings.getVelocityBindingsShared()->empty());
    EXPECT_TRUE (mappings.getNoteMappingsShared()->empty());
    EXPECT_TRUE (mappings.getCCBindings (1, false)->empty());
    EXPECT_TRUE (mappings.getControlBindings (0)->empty());
}

// Undoing a MIDI learn removes bindings while the audio thread plays notes through the mapped
// range and reads the velocity bindings: replaced lists must outlive every block that saw them.
TEST_F (MappingsFixture, BindingEditsWhileNotesPlayStress)
{
    // The velocity and controller elements start without bindings, so each pass below takes their
    // lists from empty to filled and back, while the note mapping stays the same.
    setMidi (juce::String ("<midi><velocity/><cc number='1'/><note note='36-47' swallowNotes='true'>") + tuningBinding
             + "</note></midi>");
    const auto velocity = midi().getChild (0);
    const auto cc = midi().getChild (1);

    std::atomic<bool> running { true };
    std::atomic<long> notesPlayed { 0 };
    std::thread audio ([&] {
        // Adds up what the lists gave, so that the reads have a visible result. Each note from 36
        // to 47 is swallowed and adds 1, which makes the sum positive even while the velocity list
        // is empty.
        double sink = 0.0;
        while (running)
        {
            // Covers the whole run of notes, because the raw list pointer taken below is good only
            // inside the block that read it.
            ZTRenderEpoch::ScopedBlock block (epoch);
            for (int note = 36; note <= 47; ++note)
            {
                mappings.handleNoteOn (note, 0.5f, 0);
                if (const auto* list = mappings.getVelocityBindings())
                    for (const auto& b : *list)
                        sink += b.translateNumber (0.5, 0.0, 1.0);
                sink += mappings.isNoteSwallowed (note) ? 1.0 : 0.0;
                mappings.handleNoteOff (note, 0.5f, 0);
            }
            ++notesPlayed;
            std::this_thread::sleep_for (std::chrono::microseconds (100)); // the time between blocks
        }
        EXPECT_GT (sink, 0.0);
    });

    // Waits for the first pass of the audio loop, so that the edits really overlap with playing.
    while (notesPlayed == 0)
        std::this_thread::yield();

    for (int i = 0; i < 1000; ++i)
    {
        for (auto parent : { cc, velocity })
        {
            // Makes the append a step of its own, so the undo takes back just this binding.
            undoManager.beginNewTransaction();
            parent.appendChild (juce::ValueTree::fromXml ("<binding level='group' type='amp' parameter='PAN'"
                                                          " groupIndex='0'/>"),
                                &undoManager);
            undoManager.undo();
            // Even passes put the binding back and remove it directly; odd passes end with the
            // undo. Either way the element is empty before the next pass, so the lists do not grow
            // over the 1000 rounds.
            if (i % 2 == 0)
                undoManager.redo();
            if (parent.getNumChildren() > 0)
                parent.removeChild (0, nullptr);
        }
        // Runs on this thread in each pass, so waiting notes and retired lists are worked off
        // while new ones arrive.
        mappings.deliverPendingNoteBindings();
        epoch.collect();
        undoManager.clearUndoHistory(); // keeps the history short; its trimming is not under test
    }

    running = false;
    // The last delivery and collection come after the join. No block can be open by then, so
    // nothing holds back a retired list and the count has to reach 0.
    audio.join();
    mappings.deliverPendingNoteBindings();
    epoch.collect();

    EXPECT_GT (notesPlayed.load(), 0);
    EXPECT_TRUE (mappings.getVelocityBindingsShared()->empty());
    EXPECT_TRUE (mappings.getCCBindings (1, false)->empty());
    EXPECT_EQ (mappings.getNoteMappingsShared()->size(), 1u);
    EXPECT_EQ (epoch.getNumRetired(), 0);
}
