#pragma once

// MIDI that pushes the note side of the engine hard: more notes than voices, every key held at
// once, a sustain pedal stamped many times a block. Tests play each storm through the engine or
// the processor and check that no block allocates and that the notes sound and end.

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

struct ZTNoteStorm
{
    struct Event
    {
        int position;
        juce::MidiMessage message;
    };

    const char* name;
    int length = 0; // samples, the last note-off included and a tail after it
    std::vector<Event> events;

    /** The events of the stretch [start, start + count), at their offsets within it. Call it
        outside an allocation counter: the buffer may grow. */
    void fill (juce::MidiBuffer& midi, int start, int count) const;

    /** Every storm, timed for blocks of that size, on MIDI channel 1. */
    static std::vector<ZTNoteStorm> all (int blockSize);
};
