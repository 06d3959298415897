#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class ZTInstrument;
class ZTModulatorBank;

/*  The first look at a block's notes: the instrument's note bindings and the global modulators
    hear every note-on and note-off, and the notes that an enabled swallowing note mapping covers
    are taken out of the block, so neither the sampler nor the MIDI output sees them. A note-on
    with velocity 0 is a note-off throughout. Other events pass unchanged, at their positions.

    Threads: prepare on the message thread (it sizes the pass's own MIDI buffer); process on the
    audio thread inside a block of the instrument's render epoch, which makes the mapping lists
    it reads safe. process allocates nothing while the block's MIDI fits the prepared size. */
class ZTNotePrePass
{
public:
    static constexpr size_t defaultCapacityBytes = 65536; // some 7000 three-byte events

    ZTNotePrePass();

    void prepare (size_t capacityBytes = defaultCapacityBytes);

    /** Replaces the block's MIDI with what the sampler and the MIDI output may see. A null bank
        (no engine yet) has no modulators to tell. */
    void process (juce::MidiBuffer& midi, ZTInstrument& instrument, ZTModulatorBank* globalModulators) noexcept;

private:
    static void tellModulators (ZTModulatorBank* bank, bool noteOn) noexcept;

    juce::MidiBuffer kept;
};
