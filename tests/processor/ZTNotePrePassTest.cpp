/*
 * Sends short MIDI blocks through the note pre-pass and checks three results: the events left in
 * the buffer, the note-ons and note-offs the global modulators heard, and whether the mapping's
 * binding fired. A test loads a preset with one note mapping, runs a block, then compares events
 * and counts. Bindings show up only after bindingFired() delivers the pending ones, so it has to
 * follow the run it checks. Modulator counts add up over the runs that follow one load.
 */
#include "processor/ZTNotePrePass.h"

#include "model/ZTInstrument.h"
#include "modulation/ZTModulatorBank.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/*  A global modulator that counts the note-ons and note-offs it hears. */
class NoteCountingModulator : public ZTModulator
{
public:
    using ZTModulator::ZTModulator;
    void noteOn() override { ++noteOns; }
    void noteOff() override { ++noteOffs; }
    int noteOns = 0, noteOffs = 0;
};

// Ignores the element's type, so the lfo and the envelope of the test preset both become counters.
class CountingFactory : public ZTModulatorFactory
{
public:
    std::unique_ptr<ZTModulator> createModulator (const juce::ValueTree& element, ZTTagIndexSource& instrument,
                                                  ZTRenderEpoch& epoch) const override
    {
        return std::make_unique<NoteCountingModulator> (instrument, epoch, element, element.getType().toString(), 0.0, 1.0);
    }
};

struct Event
{
    juce::uint8 status, data1, data2;
    int position;
    // The position counts too, so an event that survives but moves within the block fails the
    // comparison.
    bool operator== (const Event& other) const
    {
        return status == other.status && data1 == other.data1 && data2 == other.data2 && position == other.position;
    }
};

// Lets GoogleTest print readable events when a comparison fails. The casts matter: a juce::uint8
// would otherwise print as a character.
std::ostream& operator<< (std::ostream& out, const Event& e)
{
    return out << std::hex << (int) e.status << std::dec << " " << (int) e.data1 << " " << (int) e.data2 << " @" << e.position;
}

juce::MidiBuffer toBuffer (const std::vector<Event>& events)
{
    juce::MidiBuffer buffer;
    for (const auto& e : events)
    {
        const juce::uint8 bytes[] { e.status, e.data1, e.data2 };
        buffer.addEvent (bytes, 3, e.position);
    }
    return buffer;
}

std::vector<Event> toEvents (const juce::MidiBuffer& buffer)
{
    std::vector<Event> events;
    // Reads three bytes per message without checking the length, so tests must use three-byte
    // messages only, as toBuffer() writes them.
    for (const auto m : buffer)
        events.push_back ({ m.data[0], m.data[1], m.data[2], m.samplePosition });
    return events;
}

class NotePrePassTest : public ::testing::Test
{
protected:
    // Two global modulators, and a note mapping whose binding sets the instrument's pan to a
    // fixed value, so that the tree shows when a binding fired.
    void load (const juce::String& noteAttributes)
    {
        const auto parsed = juce::ValueTree::fromXml (
            "<Zentaro><modulators><lfo/><envelope/></modulators><midi><note " + noteAttributes
            + "><binding level='instrument' type='amp' parameter='PAN' translation='fixed_value' translationValue='75'/>"
              "</note></midi></Zentaro>");
        instrument.clear();
        // Copying into presetTree keeps the node the instrument was constructed with; assigning
        // parsed to it would only point this handle at another node.
        presetTree.copyPropertiesAndChildrenFrom (parsed, nullptr);
        instrument.loadFromTree (presetTree);
        bank.updateModulators (presetTree.getChildWithName ("modulators"), 48000.0, ZTModulatorBank::globalScope);
    }

    std::vector<Event> run (const std::vector<Event>& in)
    {
        auto midi = toBuffer (in);
        {
            // The block scope covers just the pre-pass and closes before the result is read.
            const ZTRenderEpoch::ScopedBlock block (instrument.getRenderEpoch());
            prePass.process (midi, instrument, &bank);
        }
        return toEvents (midi);
    }

    // Delivers the pending bindings and reports whether the pan moved from its starting value.
    // Removing the property afterwards restores that value, so a second call in the same test
    // reports only what fired since the first.
    bool bindingFired()
    {
        instrument.getMidiMappings().deliverPendingNoteBindings();
        const auto fired = instrument.getGlobalPan() != panBefore;
        instrument.groupsTree.removeProperty ("globalPan", nullptr);
        return fired;
    }

    void expectEveryModulatorHeard (int noteOns, int noteOffs)
    {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ (bank.getModulators().size(), 2u);
        for (const auto& m : bank.getModulators())
        {
            const auto& counter = dynamic_cast<const NoteCountingModulator&> (*m);
            EXPECT_EQ (counter.noteOns, noteOns);
            EXPECT_EQ (counter.noteOffs, noteOffs);
        }
    }

    // Declaration order matters: the instrument takes the folders, undo manager and tree above it,
    // the bank takes the instrument and factory, and panBefore reads the pan before any preset is
    // loaded.
    ZTScopedTemporaryHome home;
    ZTTestFolders folders;
    juce::UndoManager undo;
    juce::ValueTree presetTree { "Zentaro" };
    ZTInstrument instrument { folders, &undo, presetTree };
    CountingFactory factory;
    ZTModulatorBank bank { instrument, instrument.getRenderEpoch(), &factory };
    ZTNotePrePass prePass;
    float panBefore = instrument.getGlobalPan();
};
} // namespace

TEST_F (NotePrePassTest, ASwallowedNoteFiresItsBindingsAndModulatorsButLeavesTheBlock)
{
    load ("note='60-64' swallowNotes='true'");
    const auto out = run ({ { 0x90, 60, 100, 3 }, { 0xb0, 7, 90, 4 }, { 0x92, 70, 80, 5 },
                            { 0x80, 60, 0, 9 }, { 0xe0, 0, 64, 10 }, { 0x82, 70, 0, 12 } });

    // The controller, the pitch wheel and the note outside the mapping keep their places.
    EXPECT_EQ (out, (std::vector<Event> { { 0xb0, 7, 90, 4 }, { 0x92, 70, 80, 5 }, { 0xe0, 0, 64, 10 }, { 0x82, 70, 0, 12 } }));
    // Two of each: the modulators hear the swallowed note 60 and also note 70, which no mapping
    // covers.
    expectEveryModulatorHeard (2, 2);
    EXPECT_TRUE (bindingFired());
}

TEST_F (NotePrePassTest, WhichMappingsSwallow)
{
    const struct
    {
        const char* mapping;
        bool swallows;
    } cases[] {
        { "note='60' swallowNotes='true'", true },
        { "note='60' swallowNotes='true' eventType='note_on'", true },
        { "note='60' swallowNotes='true' eventType='note_off'", false }, // reacts only to note-off
        { "note='60' swallowNotes='true' enabled='false'", false },
        { "note='60'", false },
        { "note='61-70' swallowNotes='true'", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mapping);
        load (c.mapping);
        // The release velocity of 64 shows that a note-off that passes keeps its data.
        const std::vector<Event> in { { 0x90, 60, 100, 0 }, { 0x80, 60, 64, 7 } };
        // A pair goes or stays as a whole: the note_on mapping swallows the note-off too.
        EXPECT_EQ (run (in), c.swallows ? std::vector<Event>() : in);
    }
}

TEST_F (NotePrePassTest, ANoteOnWithVelocityZeroIsANoteOff)
{
    // The mapping's binding fires on note-offs only: velocity 0 fires it, and the modulators
    // hear a note-off. The event itself passes unchanged.
    load ("note='60' eventType='note_off'");
    const std::vector<Event> in { { 0x90, 60, 0, 5 } };
    EXPECT_EQ (run (in), in);
    expectEveryModulatorHeard (0, 1);
    EXPECT_TRUE (bindingFired());

    EXPECT_EQ (run ({ { 0x90, 60, 1, 6 } }).size(), 1u);
    // The counts carry over from the first run: one note-off from velocity 0, now one note-on from
    // velocity 1.
    expectEveryModulatorHeard (1, 1);
    EXPECT_FALSE (bindingFired());
}

TEST_F (NotePrePassTest, WithoutAnEngineThereAreNoModulatorsToTell)
{
    load ("note='60' swallowNotes='true'");
    auto midi = toBuffer ({ { 0x90, 60, 100, 0 }, { 0x90, 61, 100, 1 } });
    {
        const ZTRenderEpoch::ScopedBlock block (instrument.getRenderEpoch());
        prePass.process (midi, instrument, nullptr);
    }
    // Swallowing works without a bank: note 60 goes, and the unmapped 61 stays at position 1.
    EXPECT_EQ (toEvents (midi), (std::vector<Event> { { 0x90, 61, 100, 1 } }));
    expectEveryModulatorHeard (0, 0);
}
