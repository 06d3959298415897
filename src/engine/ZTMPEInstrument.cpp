/*
 * Keeps the list of sounding MPE notes and turns incoming channel messages into changes of those
 * notes, each told to one listener. A message enters through processNextMidiEvent, comes back from
 * the framework through the overridden handlers, and these take the lock, change the list and
 * report. The list has no gaps and stays in order of arrival, which the searches for the last,
 * highest and lowest key rely on. Beside it stand the last value received per channel and the
 * sustain flags, from which a new note gets its starting state. A note that ends is reported first
 * and leaves the list afterwards.
 */
#include "engine/ZTMPEInstrument.h"

namespace
{
// A note held by the pedal alone is still listed and sounding but does not count here, so last,
// highest and lowest note tracking pass it over.
bool isKeyDown (const juce::MPENote& note) noexcept
{
    return note.keyState == juce::MPENote::keyDown || note.keyState == juce::MPENote::keyDownAndSustained;
}

/** The value a note-off carries when the message that ends the note has none. */
juce::MPEValue assumedNoteOffVelocity() noexcept
{
    // 64 is the middle of the 7-bit range 0 to 127, so a forced release reads as neither very soft
    // nor very hard.
    return juce::MPEValue::from7BitInt (64);
}
} // namespace

// With a lower zone of 15 members, channel 1 is the master and channels 2 to 16 carry the notes.
ZTMPEInstrument::ZTMPEInstrument()
    : juce::MPEInstrument (juce::MPEZoneLayout (juce::MPEZone (juce::MPEZone::Type::lower, 15)))
{
    // Pressure rests at its minimum, pitch bend and timbre at the centre.
    lastValueReceivedOnChannel[pressureDimension].fill (juce::MPEValue::minValue());
    lastValueReceivedOnChannel[pitchbendDimension].fill (juce::MPEValue::centreValue());
    lastValueReceivedOnChannel[timbreDimension].fill (juce::MPEValue::centreValue());
}

// Returns a reference, so the same call serves to compare and to overwrite. The end marker and the
// default share the pitch bend case, which gives every path something to return.
juce::MPEValue& ZTMPEInstrument::valueOf (juce::MPENote& note, Dimension dimension) noexcept
{
    switch (dimension)
    {
        case pressureDimension: return note.pressure;
        case timbreDimension: return note.timbre;
        case pitchbendDimension:
        case numDimensions:
        default: return note.pitchbend;
    }
}

//==============================================================================
void ZTMPEInstrument::processNextMidiEvent (const juce::MidiMessage& message)
{
    // The framework reads the zone messages and hands notes, bends, pressure, timbre and pedals
    // to the overrides below; its own "reset all controllers" sees only its empty list.
    juce::MPEInstrument::processNextMidiEvent (message);

    // Runs after the framework has dispatched the message. Both messages end the notes in reach;
    // the stored channel values and the sustain flags stay as they are.
    if (message.isResetAllControllers() || message.isAllNotesOff())
        resetAllControllers (message.getChannel());
}

void ZTMPEInstrument::resetAllControllers (int midiChannel) noexcept
{
    // In MPE mode the reset is per zone, on its master channel; in single-channel mode it is per
    // channel of the range.
    const juce::ScopedLock sl (lock);

    // A juce::Range leaves out its end, so a range of 1 to 17 covers channels 1 to 16.
    if (isLegacyModeEnabled() && getLegacyModeChannelRange().contains (midiChannel))
    {
        // Walks from the end because releaseNoteAt closes the gap it makes. Releasing index 2 of 5
        // moves notes 3 and 4 down to 2 and 3, and both have been visited by then.
        for (int i = numNotes; --i >= 0;)
            if (notes[(size_t) i].midiChannel == midiChannel)
                releaseNoteAt (i);
    }
    else if (isMasterChannel (midiChannel))
    {
        const auto layout = getZoneLayout();
        // A master channel is either 1 or 16, so anything other than 1 means the upper zone.
        const auto zone = midiChannel == 1 ? layout.getLowerZone() : layout.getUpperZone();

        // isUsing covers the zone's master channel as well as its members, so notes played on the
        // master end too.
        for (int i = numNotes; --i >= 0;)
            if (zone.isUsing (notes[(size_t) i].midiChannel))
                releaseNoteAt (i);
    }
}

//==============================================================================
void ZTMPEInstrument::noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOnVelocity)
{
    if (! isUsingChannel (midiChannel))
        return;

    // The starting values are read while a retriggered note is still listed. In MPE mode, striking
    // a key that is still down therefore starts the new note from the resting values.
    juce::MPENote newNote (midiChannel, midiNoteNumber, midiNoteOnVelocity,
                           initialValueForNewNote (midiChannel, pitchbendDimension),
                           initialValueForNewNote (midiChannel, pressureDimension),
                           initialValueForNewNote (midiChannel, timbreDimension),
                           isMemberChannelSustained[(size_t) midiChannel - 1] ? juce::MPENote::keyDownAndSustained
                                                                             : juce::MPENote::keyDown);

    const juce::ScopedLock sl (lock);
    // The total must be ready before the note is listed and reported, so that the listener starts
    // it at the right pitch, master bend included.
    updateNoteTotalPitchbend (newNote);

    // A second note-on of a playing channel and key retriggers it, so the list never holds more
    // than one note per channel and key.
    if (const auto playing = indexOf (midiChannel, midiNoteNumber); playing >= 0)
        releaseNoteAt (playing);

    // The release above has to come first: with one note per channel and key, at most 2047 of the
    // 2048 slots are taken here. The assertion is gone in release builds, so this rule alone keeps
    // the write in bounds.
    jassert (numNotes < maxNotes);
    notes[(size_t) numNotes++] = newNote;

    // Told after the note is listed, so a listener that queries the list finds it there.
    if (noteListener != nullptr)
        noteListener->noteAdded (newNote);
}

void ZTMPEInstrument::noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOffVelocity)
{
    const juce::ScopedLock sl (lock);

    // A note-off without a listed note does nothing, as when the note has already been ended by a
    // reset.
    if (numNotes == 0 || ! isUsingChannel (midiChannel))
        return;

    const auto index = indexOf (midiChannel, midiNoteNumber);
    if (index < 0)
        return;

    auto& note = notes[(size_t) index];
    // With the pedal down, keyDownAndSustained becomes sustained and the note stays listed;
    // without it, keyDown becomes off and keyStateChanged removes the note.
    note.keyState = note.keyState == juce::MPENote::keyDownAndSustained ? juce::MPENote::sustained : juce::MPENote::off;
    note.noteOffVelocity = midiNoteOffVelocity;

    // A member channel without a key down starts its next note from the resting values.
    if (! isLegacyModeEnabled() && indexOfLastNotePlayed (midiChannel) < 0)
    {
        // The test above has to follow the change of key state, or this note would still count as
        // the channel's key down. The ending note keeps its own values; what changes is where the
        // next one starts.
        lastValueReceivedOnChannel[pressureDimension][(size_t) midiChannel - 1] = juce::MPEValue::minValue();
        lastValueReceivedOnChannel[pitchbendDimension][(size_t) midiChannel - 1] = juce::MPEValue::centreValue();
        lastValueReceivedOnChannel[timbreDimension][(size_t) midiChannel - 1] = juce::MPEValue::centreValue();
    }

    // Comes last because it may remove the note, after which the reference above would point at
    // another note's slot.
    keyStateChanged (index);
}

//==============================================================================
void ZTMPEInstrument::pitchbend (int midiChannel, juce::MPEValue value)
{
    // The lock is taken here because updateDimension and the methods below it expect their caller
    // to hold it.
    const juce::ScopedLock sl (lock);
    updateDimension (midiChannel, pitchbendDimension, value);
}

void ZTMPEInstrument::pressure (int midiChannel, juce::MPEValue value)
{
    const juce::ScopedLock sl (lock);
    updateDimension (midiChannel, pressureDimension, value);
}

void ZTMPEInstrument::timbre (int midiChannel, juce::MPEValue value)
{
    const juce::ScopedLock sl (lock);
    updateDimension (midiChannel, timbreDimension, value);
}

void ZTMPEInstrument::polyAftertouch (int midiChannel, int midiNoteNumber, juce::MPEValue value)
{
    const juce::ScopedLock sl (lock);

    // Addresses one key directly, whatever the tracking mode, and reaches a note held by the pedal
    // too. The value is not stored for the channel, so later notes do not start from it.
    for (int i = numNotes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];
        if (note.midiChannel == midiChannel && note.initialNote == midiNoteNumber && note.pressure != value)
        {
            note.pressure = value;
            tellDimensionChanged (note, pressureDimension);
        }
    }
}

juce::MPEValue ZTMPEInstrument::initialValueForNewNote (int midiChannel, Dimension dimension) const noexcept
{
    // In MPE mode a note that joins a channel with a key down starts from the resting value.
    if (! isLegacyModeEnabled() && indexOfLastNotePlayed (midiChannel) >= 0)
        return dimension == pressureDimension ? juce::MPEValue::minValue() : juce::MPEValue::centreValue();

    // A controller may send its bend, pressure or timbre just ahead of the note-on, and the note
    // then starts with them. In single-channel mode this applies to each new note, so a wheel held
    // off centre bends it from the start.
    return lastValueReceivedOnChannel[(size_t) dimension][(size_t) midiChannel - 1];
}

//==============================================================================
void ZTMPEInstrument::updateDimension (int midiChannel, Dimension dimension, juce::MPEValue value) noexcept
{
    // Stored even when nothing plays, since the next note-on reads it. It must also precede the
    // master update below, which takes the master's bend from this table.
    lastValueReceivedOnChannel[(size_t) dimension][(size_t) midiChannel - 1] = value;

    if (numNotes == 0)
        return;

    if (isMemberChannel (midiChannel))
    {
        // This mode also reaches notes held by the pedal alone, while the other modes pick one
        // note whose key is down.
        if (tracking[(size_t) dimension] == allNotesOnChannel)
        {
            for (int i = numNotes; --i >= 0;)
                if (notes[(size_t) i].midiChannel == midiChannel)
                    updateDimensionForNote (notes[(size_t) i], dimension, value);
        }
        else if (const auto tracked = indexOfTrackedNote (midiChannel, tracking[(size_t) dimension]); tracked >= 0)
        {
            updateDimensionForNote (notes[(size_t) tracked], dimension, value);
        }
    }
    else if (isMasterChannel (midiChannel))
    {
        updateDimensionMaster (midiChannel == 1, dimension, value);
    }
}

void ZTMPEInstrument::updateDimensionMaster (bool isLowerZone, Dimension dimension, juce::MPEValue value) noexcept
{
    const auto layout = getZoneLayout();
    const auto zone = isLowerZone ? layout.getLowerZone() : layout.getUpperZone();

    if (! zone.isActive())
        return;

    for (int i = numNotes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];
        if (! zone.isUsing (note.midiChannel))
            continue;

        // The bend is not compared with an old value here, so the listener hears of each note in
        // the zone at every master bend.
        if (dimension == pitchbendDimension)
        {
            // A master bend leaves the note's own bend alone and moves its total.
            updateNoteTotalPitchbend (note);
            if (noteListener != nullptr)
                noteListener->notePitchbendChanged (note);
        }
        else if (valueOf (note, dimension) != value)
        {
            // Master pressure and timbre replace the note's own value; unlike bend, they are not
            // added to it.
            valueOf (note, dimension) = value;
            tellDimensionChanged (note, dimension);
        }
    }
}

void ZTMPEInstrument::updateDimensionForNote (juce::MPENote& note, Dimension dimension, juce::MPEValue value) noexcept
{
    // Repeated values stop here, so a controller that resends its position causes no work in the
    // listener.
    if (valueOf (note, dimension) == value)
        return;

    valueOf (note, dimension) = value;
    // The total follows the note's own bend and has to be current before the listener is told.
    if (dimension == pitchbendDimension)
        updateNoteTotalPitchbend (note);

    tellDimensionChanged (note, dimension);
}

void ZTMPEInstrument::tellDimensionChanged (const juce::MPENote& note, Dimension dimension) noexcept
{
    if (noteListener == nullptr)
        return;

    if (dimension == pressureDimension)
        noteListener->notePressureChanged (note);
    else if (dimension == timbreDimension)
        noteListener->noteTimbreChanged (note);
    else
        noteListener->notePitchbendChanged (note);
}

void ZTMPEInstrument::updateNoteTotalPitchbend (juce::MPENote& note) noexcept
{
    if (isLegacyModeEnabled())
    {
        // asSignedFloat runs from -1 to 1, so a wheel halfway up (0.5) with a range of 2 gives 1
        // semitone.
        note.totalPitchbendInSemitones = note.pitchbend.asSignedFloat() * (float) getLegacyModePitchbendRange();
        return;
    }

    const auto layout = getZoneLayout();
    auto zone = layout.getLowerZone();

    if (! zone.isActive() || ! zone.isUsing (note.midiChannel))
    {
        zone = layout.getUpperZone();
        if (! zone.isActive() || ! zone.isUsing (note.midiChannel))
            return; // a note of no zone keeps its total
    }

    // Stays zero for a note on the master channel itself, whose bend is already the master's and
    // would otherwise count twice.
    auto notePitchbendInSemitones = 0.0f;
    if (zone.isUsingChannelAsMemberChannel (note.midiChannel))
        notePitchbendInSemitones = note.pitchbend.asSignedFloat() * (float) zone.perNotePitchbendRange;

    // With a note range of 48 and a master range of 2, a note bend of 0.25 gives 12 semitones, a
    // master bend of 0.5 gives 1, and the total is 13.
    const auto masterPitchbendInSemitones =
        lastValueReceivedOnChannel[pitchbendDimension][(size_t) zone.getMasterChannel() - 1].asSignedFloat()
        * (float) zone.masterPitchbendRange;

    note.totalPitchbendInSemitones = notePitchbendInSemitones + masterPitchbendInSemitones;
}

//==============================================================================
void ZTMPEInstrument::sustainPedal (int midiChannel, bool isDown)
{
    const juce::ScopedLock sl (lock);
    handleSustainOrSostenuto (midiChannel, isDown, false);
}

void ZTMPEInstrument::sostenutoPedal (int midiChannel, bool isDown)
{
    const juce::ScopedLock sl (lock);
    handleSustainOrSostenuto (midiChannel, isDown, true);
}

void ZTMPEInstrument::handleSustainOrSostenuto (int midiChannel, bool isDown, bool isSostenuto) noexcept
{
    // In MPE mode the pedals are per zone, on its master channel; in single-channel mode they are
    // per channel of the range.
    const auto legacy = isLegacyModeEnabled();
    if (legacy ? ! getLegacyModeChannelRange().contains (midiChannel) : ! isMasterChannel (midiChannel))
        return;

    const auto layout = getZoneLayout();
    const auto zone = midiChannel == 1 ? layout.getLowerZone() : layout.getUpperZone();

    for (int i = numNotes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];
        if (legacy ? note.midiChannel != midiChannel : ! zone.isUsing (note.midiChannel))
            continue;

        // A key pressed before the pedal goes from keyDown to keyDownAndSustained, then to
        // sustained at its note-off, and to off when the pedal rises.
        if (note.keyState == juce::MPENote::keyDown && isDown)
            note.keyState = juce::MPENote::keyDownAndSustained;
        else if (note.keyState == juce::MPENote::sustained && ! isDown)
            note.keyState = juce::MPENote::off;
        else if (note.keyState == juce::MPENote::keyDownAndSustained && ! isDown)
            note.keyState = juce::MPENote::keyDown;

        // May remove note i, which is why the loop runs downwards. It is called for each note in
        // reach, even one whose state did not change.
        keyStateChanged (i);
    }

    // Sostenuto holds the notes it finds and leaves no flag behind, so later notes are not caught
    // by it.
    if (isSostenuto)
        return;

    // noteOn reads this flag, so a note struck while the pedal is down starts as
    // keyDownAndSustained.
    isMemberChannelSustained[(size_t) midiChannel - 1] = isDown;

    if (! legacy)
    {
        // The lower zone's members count up from 2 and the upper zone's count down from 15: three
        // upper members are 15, 14 and 13.
        if (zone.isLowerZone())
            for (int channel = zone.getFirstMemberChannel(); channel <= zone.getLastMemberChannel(); ++channel)
                isMemberChannelSustained[(size_t) channel - 1] = isDown;
        else
            for (int channel = zone.getFirstMemberChannel(); channel >= zone.getLastMemberChannel(); --channel)
                isMemberChannelSustained[(size_t) channel - 1] = isDown;
    }
}

//==============================================================================
void ZTMPEInstrument::releaseAllNotes() noexcept
{
    const juce::ScopedLock sl (lock);

    for (int i = numNotes; --i >= 0;)
    {
        auto& note = notes[(size_t) i];
        note.keyState = juce::MPENote::off;
        note.noteOffVelocity = assumedNoteOffVelocity();
        if (noteListener != nullptr)
            noteListener->noteReleased (note);
    }

    // Set after the loop, so the listener still finds the notes listed while it hears of their
    // release. The sustain flags and channel values are kept.
    numNotes = 0;
}

void ZTMPEInstrument::keyStateChanged (int index) noexcept
{
    // A note whose key and pedals have all let go ends; any other hears of its new key state.
    const auto& note = notes[(size_t) index];
    if (note.keyState == juce::MPENote::off)
    {
        // The reference points into the list, so the listener has to be told before the slot is
        // overwritten by the removal.
        if (noteListener != nullptr)
            noteListener->noteReleased (note);
        removeNoteAt (index);
    }
    else if (noteListener != nullptr)
    {
        noteListener->noteKeyStateChanged (note);
    }
}

void ZTMPEInstrument::releaseNoteAt (int index) noexcept
{
    // The listener hears of the note while it is still listed, as with a key's own note-off.
    auto& note = notes[(size_t) index];
    // Goes straight to off whatever the pedals say, which is what a retrigger and a reset need.
    note.keyState = juce::MPENote::off;
    note.noteOffVelocity = assumedNoteOffVelocity();
    if (noteListener != nullptr)
        noteListener->noteReleased (note);

    removeNoteAt (index);
}

// Moves the later notes down by one: removing B from A, B, C, D leaves A, C, D. The old last slot
// keeps stale data beyond numNotes, where no search looks.
void ZTMPEInstrument::removeNoteAt (int index) noexcept
{
    // The order of arrival is kept: the last note in the list is the last one played.
    std::move (notes.begin() + index + 1, notes.begin() + numNotes, notes.begin() + index);
    --numNotes;
}

//==============================================================================
juce::MPENote ZTMPEInstrument::getNote (int index) const noexcept
{
    // An index out of range gives a default note, whose isValid() is false.
    return juce::isPositiveAndBelow (index, numNotes) ? notes[(size_t) index] : juce::MPENote();
}

juce::MPENote ZTMPEInstrument::getNote (int midiChannel, int midiNoteNumber) const noexcept
{
    const auto index = indexOf (midiChannel, midiNoteNumber);
    return index >= 0 ? notes[(size_t) index] : juce::MPENote();
}

juce::MPENote ZTMPEInstrument::getMostRecentNote (int midiChannel) const noexcept
{
    // A note held by the pedal alone is not returned, even if it was played last.
    const auto index = indexOfLastNotePlayed (midiChannel);
    return index >= 0 ? notes[(size_t) index] : juce::MPENote();
}

int ZTMPEInstrument::indexOf (int midiChannel, int midiNoteNumber) const noexcept
{
    // There is at most one note per channel and key, so the direction of the search does not
    // matter.
    for (int i = 0; i < numNotes; ++i)
        if (notes[(size_t) i].midiChannel == midiChannel && notes[(size_t) i].initialNote == midiNoteNumber)
            return i;

    return -1;
}

int ZTMPEInstrument::indexOfLastNotePlayed (int midiChannel) const noexcept
{
    // The newest notes are at the end, so the first match from there is the last one played.
    for (int i = numNotes; --i >= 0;)
        if (notes[(size_t) i].midiChannel == midiChannel && isKeyDown (notes[(size_t) i]))
            return i;

    return -1;
}

int ZTMPEInstrument::indexOfTrackedNote (int midiChannel, TrackingMode mode) const noexcept
{
    if (mode == lastNotePlayedOnChannel)
        return indexOfLastNotePlayed (midiChannel);

    // The highest or lowest key down; on a tie, the one played last.
    int found = -1;
    for (int i = numNotes; --i >= 0;)
    {
        const auto& note = notes[(size_t) i];
        if (note.midiChannel != midiChannel || ! isKeyDown (note))
            continue;

        // The comparison is strict and the walk goes from newest to oldest, so an equal key never
        // displaces a newer one. With keys 60, 67 and 64 played in that order, highest goes from
        // 64 to 67 and stays there.
        if (found < 0 || (mode == highestNoteOnChannel ? note.initialNote > notes[(size_t) found].initialNote
                                                       : note.initialNote < notes[(size_t) found].initialNote))
            found = i;
    }

    return found;
}
