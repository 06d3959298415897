#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <utility>
#include <vector>

/*  One `sequence` element of the preset, read once on the message thread into plain numbers, so
    that the players step through it on the audio thread without touching the value tree.
    A changed sequence is read again whole and published in place of the old one.
*/
struct ZTSequenceSnapshot
{
    /** One `note` child that can sound: its key lies in 0..127 and its position is a step. */
    struct Note
    {
        int position = 0;
        int key = 0;
        float velocity = 1.0f; // 0..1
        int length = 1;        // steps, 1..8096
    };

    float rate = 1.0f; // steps per beat multiplier, 0.001..10000
    int length = 16;   // steps of one pass

    /** Sorted by position; notes of one position keep their child order. */
    std::vector<Note> notes;

    /** Reads a `sequence` element; children of other types and notes that never sound are left
        out. Message thread (allocates). */
    static ZTSequenceSnapshot fromTree (const juce::ValueTree& sequence);

    /** One snapshot per `sequence` child of `noteSequences`, in child order. */
    static std::vector<ZTSequenceSnapshot> fromSequencesTree (const juce::ValueTree& noteSequences);

    /** The notes at one step, as a range of `notes`. Any thread; never allocates. */
    std::pair<const Note*, const Note*> notesAt (int step) const noexcept;

    static float clampRate (double rate) noexcept;
};
