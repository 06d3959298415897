#pragma once

#include "engine/ZTSequenceSnapshot.h"
#include "engine/ZTTempoManager.h"
#include "model/ZTSequenceName.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/*  Plays one note sequence step by step into the block's MIDI: a step lasts a beat divided by the
    playback rate and the sequence's own rate, following the host's tempo or a fixed 120 BPM.

    Threads: everything but construction and destruction runs on the audio thread (the sequence
    manager hands it requests from other threads). The player reads its sequence from a snapshot
    the manager passes to every render; it keeps only the sequence's index, so a sequence that was
    edited meanwhile plays on in its new form and one that was removed stops. Never allocates,
    except what adding events to a MIDI buffer without room costs.
*/
class ZTSequencePlayer : public ZTTempoManager::Listener
{
public:
    enum State
    {
        idle = 0,
        stopping = 1,
        playing = 2
    };

    enum LoopMode
    {
        singlePass = 0,
        forwardLoop = 1,
        reverseLoop = 2,
        randomOrder = 3,
        randomNoRepeat = 4
    };

    /** Registers with the tempo manager; the destructor deregisters. */
    explicit ZTSequencePlayer (ZTTempoManager& tempoManager);
    ~ZTSequencePlayer() override;

    /** Starts `sequence`, the snapshot of sequence `sequenceIndex`; its first step sounds at
        sample `startOffset` of the next block the player renders. */
    void start (int sequenceIndex, const ZTSequenceSnapshot& sequence, float playbackRate, int transpose,
                float velocityFactor, int loopMode, int startOffset, bool followTempo) noexcept;

    /** A playing player ends its notes in its next block and becomes idle. */
    void stop() noexcept;

    /** Back to idle at once, with the defaults of a new player. The notes it was sounding end at
        sample 0 of its next render, whatever it plays by then, so none is left hanging. */
    void reset() noexcept;

    /** The note-offs of the notes a reset cut, at sample 0 (none when there are none). The
        manager ends them for every player before any player renders, so no restart's note-on at
        sample 0 is followed by another player's note-off of that key. */
    void endNotesCutByReset (juce::MidiBuffer& midi) noexcept;

    /** Writes this block's notes. `sequences` is the current snapshot of every sequence (nullptr
        when there is none). */
    void renderNextBlock (juce::MidiBuffer& midi, int numSamples,
                          const std::vector<ZTSequenceSnapshot>* sequences) noexcept;

    void tempoChanged (float bpm, float samplesPerBeat) override;

    State getState() const noexcept { return state; }
    int getSequenceIndex() const noexcept { return sequenceIndex; }
    int getCurrentStep() const noexcept { return currentStep; }
    float getSamplesPerStep() const noexcept { return samplesPerStep; }

    /** The name the manager keeps this player under (empty when none). */
    const ZTSequenceName& getName() const noexcept { return name; }
    void setName (const ZTSequenceName& newName) noexcept { name = newName; }

private:
    void updateSamplesPerStep (float samplesPerBeat) noexcept;
    using NoteCountdowns = std::array<int, 128>;

    static void endNotes (NoteCountdowns& countdowns, juce::MidiBuffer& midi, int samplePosition) noexcept;
    void endSoundingNotes (juce::MidiBuffer& midi, int samplePosition) noexcept;
    void playStep (juce::MidiBuffer& midi, int samplePosition, const ZTSequenceSnapshot& sequence) noexcept;
    void countDownNotes (juce::MidiBuffer& midi, int samplePosition) noexcept;
    void advanceStep (int sequenceLength) noexcept;

    ZTTempoManager& tempoManager;
    State state = idle;
    int sequenceIndex = -1;
    ZTSequenceName name;
    float playbackRate = 1.0f;
    float sequenceRate = 1.0f;
    float samplesPerStep = 48000.0f;
    float stepCounter = 0.0f;
    int currentStep = 0;
    int transpose = 0;
    float velocityFactor = 1.0f;
    int loopMode = forwardLoop;
    bool followTempo = true;
    NoteCountdowns noteOffCountdowns {};
    NoteCountdowns notesCutByReset {}; // sounding at a reset; their note-offs go out next render
    bool hasNotesCutByReset = false;
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE (ZTSequencePlayer)
};
