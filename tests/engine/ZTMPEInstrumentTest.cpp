/*
 * Plays one seeded stream of MIDI messages into juce::MPEInstrument and ZTMPEInstrument side by
 * side. After each message the playing notes are compared field by field, and at the end the two
 * NoteAccount listeners must have written the same lines in the same order. Both instruments go
 * through the same configure template, so a StreamCase describes one setup for the pair. A
 * separate test fills ZTMPEInstrument with its maximum of notes and counts allocations while they
 * start, are held and end.
 */
#include "engine/ZTMPEInstrument.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <gtest/gtest.h>

// The engine's note state must play every MIDI stream exactly as the framework's MPE instrument
// does: the same notes, bends, pressure, timbre and key states, told in the same order. Random
// streams of every message the instrument reads are played into both and the two accounts
// compared, for each layout and tracking rule the engine uses.

namespace
{
/** Writes down every note change it hears, one line each. */
struct NoteAccount : juce::MPEInstrument::Listener
{
    juce::StringArray lines;

    // Compares the fields one by one because the equality operator of juce::MPENote looks at the
    // note ID alone. The floating-point total must match exactly.
    static bool same (const juce::MPENote& a, const juce::MPENote& b)
    {
        return a.noteID == b.noteID && a.midiChannel == b.midiChannel && a.initialNote == b.initialNote
               && a.noteOnVelocity == b.noteOnVelocity && a.pitchbend == b.pitchbend && a.pressure == b.pressure
               && a.initialTimbre == b.initialTimbre && a.timbre == b.timbre && a.noteOffVelocity == b.noteOffVelocity
               && a.totalPitchbendInSemitones == b.totalPitchbendInSemitones && a.keyState == b.keyState;
    }

    // Serves both as the text of a failure and as the content of an account. The total bend is
    // written with four decimals, so the accounts compare it less finely than same does.
    static juce::String describe (const juce::MPENote& n)
    {
        return juce::String (n.noteID) + " ch" + juce::String (n.midiChannel) + " key" + juce::String (n.initialNote)
               + " vel" + juce::String (n.noteOnVelocity.as14BitInt()) + " bend" + juce::String (n.pitchbend.as14BitInt())
               + " pres" + juce::String (n.pressure.as14BitInt()) + " timb" + juce::String (n.initialTimbre.as14BitInt())
               + "/" + juce::String (n.timbre.as14BitInt()) + " off" + juce::String (n.noteOffVelocity.as14BitInt())
               + " total" + juce::String (n.totalPitchbendInSemitones, 4) + " state" + juce::String ((int) n.keyState);
    }

    // The word in front tells the callbacks apart, so comparing lines also compares which change
    // was reported and when.
    void noteAdded (juce::MPENote n) override { lines.add ("added " + describe (n)); }
    void notePressureChanged (juce::MPENote n) override { lines.add ("pressure " + describe (n)); }
    void notePitchbendChanged (juce::MPENote n) override { lines.add ("bend " + describe (n)); }
    void noteTimbreChanged (juce::MPENote n) override { lines.add ("timbre " + describe (n)); }
    void noteKeyStateChanged (juce::MPENote n) override { lines.add ("keys " + describe (n)); }
    void noteReleased (juce::MPENote n) override { lines.add ("released " + describe (n)); }
};

enum class Layout
{
    lowerZone,
    twoZones,
    singleChannel
};

struct StreamCase
{
    const char* name;
    Layout layout;
    juce::MPEInstrument::TrackingMode bendTracking;
    juce::MPEInstrument::TrackingMode pressureTracking;
};

/** A random message of the kinds the instrument reads, mostly notes, on channels 1..16. */
juce::MidiMessage randomMessage (juce::Random& random)
{
    // nextInt excludes its upper bound: this gives channels 1 to 16, and the next line keys 36 to
    // 59.
    const auto channel = 1 + random.nextInt (16);
    const auto key = 36 + random.nextInt (24); // few keys, so notes meet again and retrigger
    const auto value = random.nextInt (128);

    // Of sixteen equally likely cases, four start a note and four end one, counting the note-on
    // with velocity 0.
    switch (random.nextInt (16))
    {
        // A note-on with velocity 0 means a note-off in MIDI, so the velocity is kept at 1 or more
        // here; case 7 sends that form on purpose.
        case 0: case 1: case 2: case 3: return juce::MidiMessage::noteOn (channel, key, (juce::uint8) juce::jmax (1, value));
        case 4: case 5: case 6: return juce::MidiMessage::noteOff (channel, key, (juce::uint8) value);
        case 7: return juce::MidiMessage::noteOn (channel, key, (juce::uint8) 0);
        case 8: return juce::MidiMessage::pitchWheel (channel, random.nextInt (16384));
        case 9: return juce::MidiMessage::channelPressureChange (channel, value);
        case 10: return juce::MidiMessage::controllerEvent (channel, 74, value);
        case 11: return juce::MidiMessage::controllerEvent (channel, random.nextBool() ? 64 : 66, random.nextBool() ? 127 : 0);
        // Controllers 64 and 66 are the sustain and sostenuto pedals, sent fully down or fully up.
        case 12: return juce::MidiMessage::aftertouchChange (channel, key, value);
        // The framework's instrument takes the low bits of pressure and timbre from controllers
        // 102 and 106, and the high bits from 70 and 74. Mixing them makes the order of arrival
        // matter.
        case 13: return juce::MidiMessage::controllerEvent (channel, random.nextBool() ? 102 : 106, value);
        case 14: return juce::MidiMessage::controllerEvent (channel, random.nextBool() ? 70 : 74, value);
        default: break;
    }

    // Reached by the one case left over, so about one message in sixteen ends all notes of a
    // channel or resets its controllers.
    return random.nextBool() ? juce::MidiMessage::allNotesOff (channel) : juce::MidiMessage::controllerEvent (channel, 121, 0);
}

// A template, because the two instrument types are used only through the calls they have in
// common, enableLegacyMode and setZoneLayout.
template <typename Instrument>
void configure (Instrument& instrument, const StreamCase& c)
{
    if (c.layout == Layout::singleChannel)
    {
        // A bend range of 12 semitones. The end of a juce::Range is excluded, so { 1, 17 } means
        // channels 1 to 16.
        instrument.enableLegacyMode (12, { 1, 17 });
        return;
    }

    juce::MPEZoneLayout layout;
    if (c.layout == Layout::twoZones)
    {
        // The lower zone takes master channel 1 with members 2 to 8, the upper zone master 16 with
        // members 10 to 15. Channel 9 belongs to neither, so the streams also carry messages
        // outside both zones. The different bend ranges would show a mix-up of the zones.
        layout.setLowerZone (7, 48, 3);
        layout.setUpperZone (6, 24, 5);
    }
    else
    {
        // Fifteen members fill channels 2 to 16 under master channel 1.
        layout.setLowerZone (15);
    }
    instrument.setZoneLayout (layout);
}

class ZTMPEInstrumentStreams : public ::testing::TestWithParam<StreamCase>
{
};

// The second mode of a case drives timbre as well as pressure, so bend is the dimension that can
// be tracked differently from the others.
const StreamCase streamCases[] = {
    { "LowerZoneLastNote", Layout::lowerZone, juce::MPEInstrument::lastNotePlayedOnChannel, juce::MPEInstrument::lastNotePlayedOnChannel },
    { "TwoZonesHighestAndLowest", Layout::twoZones, juce::MPEInstrument::highestNoteOnChannel, juce::MPEInstrument::lowestNoteOnChannel },
    { "SingleChannelAllNotes", Layout::singleChannel, juce::MPEInstrument::allNotesOnChannel, juce::MPEInstrument::lastNotePlayedOnChannel },
    { "SingleChannelLastNote", Layout::singleChannel, juce::MPEInstrument::lastNotePlayedOnChannel, juce::MPEInstrument::allNotesOnChannel },
};

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P (Layouts, ZTMPEInstrumentStreams, ::testing::ValuesIn (streamCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

TEST_P (ZTMPEInstrumentStreams, RandomStreamsPlayAsTheFrameworksInstrumentDoes)
{
    const auto& c = GetParam();

    juce::MPEInstrument reference;
    NoteAccount expected;
    reference.addListener (&expected);
    reference.setPitchbendTrackingMode (c.bendTracking);
    reference.setPressureTrackingMode (c.pressureTracking);
    reference.setTimbreTrackingMode (c.pressureTracking);
    configure (reference, c);

    ZTMPEInstrument instrument;
    NoteAccount heard;
    // Set before the configuration, as on the reference, so that a note change told during the
    // setup would appear in both accounts.
    instrument.setNoteListener (&heard);
    instrument.setPitchbendTracking (c.bendTracking);
    instrument.setPressureTracking (c.pressureTracking);
    instrument.setTimbreTracking (c.pressureTracking);
    configure (instrument, c);

    // The fixed seed repeats the same stream in every run, so the message number in a failure can
    // be reached again.
    juce::Random random (1219);
    for (int i = 0; i < 4000; ++i)
    {
        const auto message = randomMessage (random);
        reference.processNextMidiEvent (message);
        instrument.processNextMidiEvent (message);

        // The counts must agree first, because the loop below indexes both instruments by the
        // count of the reference.
        ASSERT_EQ (instrument.getNumPlayingNotes(), reference.getNumPlayingNotes()) << "after message " << i;
        for (int n = 0; n < reference.getNumPlayingNotes(); ++n)
            ASSERT_TRUE (NoteAccount::same (instrument.getNote (n), reference.getNote (n)))
                << NoteAccount::describe (instrument.getNote (n)) << " where the framework has "
                << NoteAccount::describe (reference.getNote (n)) << " (note " << n << " after message " << i << ")";
    }

    // The notes still playing are released before the accounts are compared, so their release
    // lines are compared too.
    reference.releaseAllNotes();
    instrument.releaseAllNotes();
    EXPECT_EQ (instrument.getNumPlayingNotes(), 0);

    ASSERT_EQ (heard.lines.size(), expected.lines.size());
    for (int i = 0; i < expected.lines.size(); ++i)
        ASSERT_EQ (heard.lines[i], expected.lines[i]) << "change " << i;
    // Two empty accounts would also be equal; 4000 messages have to produce more than 2000 note
    // changes.
    EXPECT_GT (expected.lines.size(), 2000) << "the streams must exercise the instrument";
}

// Every channel and key held at once, pedals stamped, everything released: not one allocation.
TEST (ZTMPEInstrument, HoldsEveryChannelAndKeyWithoutAllocating)
{
    ZTMPEInstrument instrument;
    instrument.enableLegacyMode (2, { 1, 17 });

    // Starts after the instrument is built and configured, so that setup is not counted. Short
    // messages keep their bytes inside juce::MidiMessage, so making them in the loops adds
    // nothing.
    const ZTAllocationCounter allocations;
    for (int channel = 1; channel <= 16; ++channel)
        for (int key = 0; key < 128; ++key)
            instrument.processNextMidiEvent (juce::MidiMessage::noteOn (channel, key, (juce::uint8) 100));
    // 16 channels times 128 keys are 2048 notes, the full capacity.
    EXPECT_EQ (instrument.getNumPlayingNotes(), ZTMPEInstrument::maxNotes);

    for (int channel = 1; channel <= 16; ++channel)
    {
        // The pedal goes down before the note-offs of its channel; the other way round the notes
        // would end with their keys.
        instrument.processNextMidiEvent (juce::MidiMessage::controllerEvent (channel, 64, 127));
        for (int key = 0; key < 128; ++key)
            instrument.processNextMidiEvent (juce::MidiMessage::noteOff (channel, key));
    }
    EXPECT_EQ (instrument.getNumPlayingNotes(), ZTMPEInstrument::maxNotes) << "the pedal holds them";

    for (int channel = 1; channel <= 16; ++channel)
        instrument.processNextMidiEvent (juce::MidiMessage::controllerEvent (channel, 64, 0));
    // With every key already up, lifting the pedals is all it takes to end the notes.
    EXPECT_EQ (instrument.getNumPlayingNotes(), 0);
    EXPECT_EQ (allocations.getCount(), 0u);
}
