/*
 * Copies sequence elements into flat structs whose notes are sorted by position, which lets the
 * player find a step's notes by binary search while rendering. Note values out of range are
 * clamped or the note is dropped while reading, so rendering need not check them again.
 */
#include "engine/ZTSequenceSnapshot.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTTextParsing.h"

#include <algorithm>

float ZTSequenceSnapshot::clampRate (double rate) noexcept
{
    // The lower limit keeps the player's division by the rate away from zero.
    return (float) juce::jlimit (0.001, 10000.0, rate);
}

ZTSequenceSnapshot ZTSequenceSnapshot::fromTree (const juce::ValueTree& sequence)
{
    namespace id = ZTIdentifiers;

    ZTSequenceSnapshot snapshot;
    snapshot.rate = clampRate (sequence.getProperty (id::rate, 1.0));
    snapshot.length = (int) sequence.getProperty (id::length, 16);

    for (const auto& child : sequence)
    {
        if (! child.hasType (id::note))
            continue;

        Note note;
        note.position = (int) child.getProperty (id::position, -1);
        note.key = child.hasProperty (id::note) ? parseMidiNote (child[id::note].toString()) : -1;
        note.velocity = (float) juce::jlimit (0.0, 1.0, (double) child.getProperty (id::velocity, 1.0));
        // At least 1: the player treats a countdown of 0 as not sounding, so such a note would
        // never get its note-off.
        note.length = juce::jlimit (1, 8096, (int) child.getProperty (id::length, 1));

        if (note.position >= 0 && note.key >= 0 && note.key <= 127)
            snapshot.notes.push_back (note);
    }

    std::stable_sort (snapshot.notes.begin(), snapshot.notes.end(),
                      [] (const Note& a, const Note& b) { return a.position < b.position; });
    return snapshot;
}

std::vector<ZTSequenceSnapshot> ZTSequenceSnapshot::fromSequencesTree (const juce::ValueTree& noteSequences)
{
    std::vector<ZTSequenceSnapshot> snapshots;

    for (const auto& child : noteSequences)
        if (child.hasType (ZTIdentifiers::sequence))
            snapshots.push_back (fromTree (child));

    return snapshots;
}

std::pair<const ZTSequenceSnapshot::Note*, const ZTSequenceSnapshot::Note*>
    ZTSequenceSnapshot::notesAt (int step) const noexcept
{
    const auto byPosition = [] (const Note& n, int position) { return n.position < position; };
    // With positions 0, 4, 4, 8, step 4 gives the two middle notes; step 5 gives an empty range at
    // the 8.
    const auto* first = std::lower_bound (notes.data(), notes.data() + notes.size(), step, byPosition);
    const auto* last = first;

    while (last != notes.data() + notes.size() && last->position == step)
        ++last;

    return { first, last };
}
