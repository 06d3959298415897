#include "dialogs/ZTMidiFileImport.h"

#include "foundation/ZTIdentifiers.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace ZTMidiFileImport
{
const char* const unreadableMessage = "Unable to read from this MIDI file.";
const char* const timeFormatMessage = "MIDI file's time is not in a compatible format.";
const char* const noTracksMessage = "This MIDI file does not contain any tracks.";
const char* const noNotesMessage = "This MIDI file does not contain any note data.";
// Steps are whole numbers of the preset's int range; a track that reaches beyond it cannot be
// placed on the grid without wrapping around to a wrong position.
const char* const tooLongMessage = "This MIDI file is too long to be imported as a sequence.";

namespace
{
namespace ids = ZTIdentifiers;

bool isNoteOn (const juce::MidiMessage& m) noexcept
{
    return m.getRawDataSize() >= 3 && (m.getRawData()[0] & 0xf0) == 0x90;
}

bool isNoteOff (const juce::MidiMessage& m) noexcept
{
    return m.getRawDataSize() >= 3 && (m.getRawData()[0] & 0xf0) == 0x80;
}

bool holdsAnAudibleNote (const juce::MidiMessageSequence& track)
{
    for (const auto* event : track)
        if (isNoteOn (event->message) && event->message.getRawData()[2] > 0)
            return true;
    return false;
}

const juce::MidiMessageSequence* firstNoteTrack (const juce::MidiFile& file)
{
    for (int i = 0; i < file.getNumTracks(); ++i)
        if (auto* track = file.getTrack (i); track != nullptr && holdsAnAudibleNote (*track))
            return track;
    return nullptr;
}

/** Halves away from zero, as the grid has always rounded. */
int roundToStep (double steps) noexcept
{
    return (int) std::round (steps);
}

/** Walks one track and writes its notes as they end. */
class NoteCollector
{
public:
    NoteCollector (juce::ValueTree& sequenceToFill, double ticksPerQuarter, int stepsPerQuarter)
        : sequence (sequenceToFill), tpq (ticksPerQuarter), quantize (stepsPerQuarter)
    {
        sounding.fill (false);
    }

    void add (const juce::MidiMessage& m)
    {
        const bool on = isNoteOn (m), off = isNoteOff (m);
        if (! on && ! off)
            return;

        const double t = m.getTimeStamp();
        lastTime = juce::jmax (lastTime, t);

        // Data bytes with the top bit set only come from broken files; no key lies there.
        const int n = m.getRawData()[1];
        if (n > 127)
            return;

        const int velocity = m.getRawData()[2];
        if (on && velocity > 0)
        {
            if (sounding[(size_t) n])
                finish (n, t);
            const float velocityFactor = 1.0f / 127.0f;
            pending.push_back ({ n, juce::jmin (1.0f, (float) velocity * velocityFactor), t });
            sounding[(size_t) n] = true;
        }
        else
        {
            finish (n, t);
            sounding[(size_t) n] = false;
        }
    }

    /** Ends what still sounds at the last note event, key by key. */
    void finishAll()
    {
        for (int n = 0; n < 128; ++n)
            if (sounding[(size_t) n])
            {
                finish (n, lastTime);
                sounding[(size_t) n] = false;
            }
    }

    double getLastTime() const noexcept { return lastTime; }

private:
    struct Pending
    {
        int note;
        float velocity;
        double start;
    };

    void finish (int n, double t)
    {
        for (auto it = pending.begin(); it != pending.end(); ++it)
        {
            if (it->note != n)
                continue;

            juce::ValueTree note (ids::note);
            note.setProperty (ids::position, roundToStep (it->start / tpq * quantize), nullptr);
            note.setProperty (ids::velocity, it->velocity, nullptr);
            note.setProperty (ids::note, n, nullptr);
            note.setProperty (ids::length, roundToStep ((t - it->start) / tpq * quantize), nullptr);
            sequence.appendChild (note, nullptr);
            pending.erase (it);
            return;
        }
    }

    juce::ValueTree& sequence;
    const double tpq;
    const int quantize;
    std::vector<Pending> pending; // at most one per key: a second note-on ends the first
    std::array<bool, 128> sounding;
    double lastTime = 0.0;
};

bool fitsTheGrid (const juce::MidiMessageSequence& track, double tpq, int quantize)
{
    constexpr auto limit = (double) std::numeric_limits<int>::max();
    const double lastTick = track.getEndTime();
    return lastTick >= 0.0 && lastTick <= limit && lastTick / tpq * quantize <= limit;
}

Result failure (const char* message)
{
    return { {}, message };
}
} // namespace

juce::String sequenceNameFor (const juce::File& file)
{
    const auto component = file.getFileName();
    const int dot = component.lastIndexOfChar ('.');
    return dot > 0 ? component.substring (0, dot) : component;
}

Result importMidiFile (const juce::MidiFile& midiFile, const juce::String& name, int quantize)
{
    const int tpq = midiFile.getTimeFormat();
    // Frames per second (negative) have no quarter notes; 0 ticks per quarter has no grid.
    if (tpq <= 0)
        return failure (timeFormatMessage);

    if (quantize == noQuantize)
        quantize = tpq;
    if (quantize <= 0)
        return failure (timeFormatMessage);

    if (midiFile.getNumTracks() == 0)
        return failure (noTracksMessage);

    const auto* track = firstNoteTrack (midiFile);
    if (track == nullptr)
        return failure (noNotesMessage);

    if (! fitsTheGrid (*track, tpq, quantize))
        return failure (tooLongMessage);

    juce::ValueTree sequence (ids::sequence);
    sequence.setProperty (ids::name, name, nullptr);

    NoteCollector collector (sequence, tpq, quantize);
    for (const auto* event : *track)
        collector.add (event->message);
    collector.finishAll();

    sequence.setProperty (ids::length, (double) roundToStep (quantize * (collector.getLastTime() / tpq)), nullptr);
    sequence.setProperty (ids::rate, quantize, nullptr);
    return { sequence, {} };
}

Result importStream (juce::InputStream& in, const juce::String& name, int quantize)
{
    juce::MidiFile midiFile;
    // Event times stay in ticks: the grid counts quarter notes, whatever the file's tempo map.
    if (! midiFile.readFrom (in, false))
        return failure (unreadableMessage);

    return importMidiFile (midiFile, name, quantize);
}

Result importFile (const juce::File& file, int quantize)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return failure (unreadableMessage);

    return importStream (in, sequenceNameFor (file), quantize);
}
} // namespace ZTMidiFileImport
