#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

/**
    Turns the first note track of a standard MIDI file into a `sequence` element: its notes on a
    grid of `quantize` steps per quarter note (-1 keeps the file's own ticks as steps).

    The element comes back detached, so a file that fails halfway adds nothing to any preset; the
    caller appends it where it belongs. Message thread or any other: it touches no shared state.
*/
namespace ZTMidiFileImport
{
/** Choices of the quantize box: the steps per quarter note, or this for the file's own ticks. */
constexpr int noQuantize = -1;

struct Result
{
    juce::ValueTree sequence; // invalid when the import failed
    juce::String errorMessage;

    bool wasOk() const noexcept { return sequence.isValid(); }
};

/** Reads the file and converts it. */
Result importFile (const juce::File& file, int quantize);

/** Reads a whole standard MIDI file from the stream and converts it. */
Result importStream (juce::InputStream& in, const juce::String& name, int quantize);

/** Converts a file read already; `name` becomes the sequence's name. */
Result importMidiFile (const juce::MidiFile& midiFile, const juce::String& name, int quantize);

/** The sequence name a file gives: its name without the extension, unless nothing would be left. */
juce::String sequenceNameFor (const juce::File& file);

extern const char* const unreadableMessage;
extern const char* const timeFormatMessage;
extern const char* const noTracksMessage;
extern const char* const noNotesMessage;
extern const char* const tooLongMessage;
} // namespace ZTMidiFileImport
