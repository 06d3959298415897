#pragma once

#include "model/ZTBindingList.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

/*  One `note` element of `midi`: the range of notes whose note-on or note-off (or both) apply its
    bindings, and whether the engine hears those notes at all.

    Built on the message thread, then never changed: a re-read builds a new mapping with the same
    uid and publishes it in place of the old one. The audio thread reads published mappings. */
struct ZTMIDINoteMapping
{
    juce::String uid;
    bool enabled = true;
    bool swallowNotes = false;
    int loNote = 0;
    int hiNote = 127;
    bool onNoteOn = true;
    bool onNoteOff = true;
    ZTBindingList bindings;

    /** loNote <= note <= hiNote; a range whose low end lies above its high end answers none. */
    bool answers (int note) const noexcept { return loNote <= note && note <= hiNote; }

    /** Whether a note-on (or note-off) of this note applies the bindings. */
    bool reactsTo (int note, bool isNoteOn) const noexcept
    {
        return enabled && answers (note) && (isNoteOn ? onNoteOn : onNoteOff);
    }

    /** Whether the note pre-pass drops the note's events. A mapping that reacts only to
        note-offs swallows nothing, so the note-off of a swallowed note-on is swallowed too. */
    bool swallows (int note) const noexcept { return enabled && onNoteOn && swallowNotes && answers (note); }

    /** Reads a `note` text: one note, or "low-high" in note numbers or names. The text is split at
        every "-": further pieces are ignored, and a name with a negative octave ("C-1") splits at
        its minus sign. False when either end lies outside 0..127. */
    static bool parseNoteRange (const juce::String& text, int& loNote, int& hiNote);

    /** Reads an `eventType`: "note_on", "note_off" or "any" (exact words). False for any other. */
    static bool parseEventType (const juce::String& text, bool& onNoteOn, bool& onNoteOff);

    // The loading errors of malformed MIDI elements.
    static juce::String invalidNoteMessage (const juce::String& noteText);
    static juce::String invalidEventTypeMessage (const juce::String& eventType);
    static juce::String invalidControllerMessage (const juce::String& numberText);
    static juce::String badControllerOnAddMessage (int number);
};

using ZTMIDINoteMappingPtr = std::shared_ptr<const ZTMIDINoteMapping>;

/** Every note mapping of the preset in the order the elements were first read; published whole. */
using ZTMIDINoteMappingSet = std::vector<ZTMIDINoteMappingPtr>;
