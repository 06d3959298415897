/*
 * Turns a sequence into note-ons and note-offs placed on exact samples, one block at a time.
 * Starting sets the step length and a fractional sample counter; rendering then jumps from step
 * boundary to step boundary and, at each, ends the notes that are due, plays the step and picks
 * the next one. Sounding notes live in a table of steps left per key, so a note-off does not
 * depend on the sequence, which may change between blocks. A reset has no MIDI buffer to write to,
 * so it copies that table for the next render to end.
 */
#include "engine/ZTSequencePlayer.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int sequenceChannel = 1;
}

ZTSequencePlayer::ZTSequencePlayer (ZTTempoManager& tempo) : tempoManager (tempo)
{
    tempoManager.addListener (this);
}

ZTSequencePlayer::~ZTSequencePlayer()
{
    reset();
    tempoManager.removeListener (this);
}

void ZTSequencePlayer::start (int index, const ZTSequenceSnapshot& sequence, float rate, int semitones,
                              float velocity, int mode, int startOffset, bool shouldFollowTempo) noexcept
{
    sequenceIndex = index;
    currentStep = 0;
    playbackRate = rate;
    transpose = semitones;
    loopMode = mode;
    followTempo = shouldFollowTempo;
    sequenceRate = sequence.rate;
    velocityFactor = juce::jlimit (0.0f, 1.0f, velocity);
    // Needs the rates and followTempo set above, and must precede stepCounter, which is derived
    // from its result. With 6000 samples a step and startOffset 10 the counter starts at 5991 and
    // reaches 6001 ten samples later.
    updateSamplesPerStep (tempoManager.getSamplesPerBeat());

    // One sample past a step boundary less the offset: the first step falls on sample startOffset.
    state = playing;
    stepCounter = samplesPerStep + 1.0f - (float) startOffset;
}

void ZTSequencePlayer::stop() noexcept
{
    if (state == playing)
        state = stopping;
}

void ZTSequencePlayer::reset() noexcept
{
    sequenceIndex = -1;
    loopMode = forwardLoop;
    playbackRate = 1.0f;
    currentStep = 0;
    transpose = 0;
    velocityFactor = 1.0f;
    state = idle;
    name = {};

    // Only sounding keys are copied, so a second reset before the next render keeps the keys the
    // first one marked.
    for (size_t key = 0; key < noteOffCountdowns.size(); ++key)
    {
        if (noteOffCountdowns[key] > 0)
        {
            notesCutByReset[key] = noteOffCountdowns[key];
            hasNotesCutByReset = true;
        }
    }

    noteOffCountdowns.fill (0);
}

void ZTSequencePlayer::tempoChanged (float, float samplesPerBeat)
{
    updateSamplesPerStep (samplesPerBeat);
}

void ZTSequencePlayer::updateSamplesPerStep (float samplesPerBeat) noexcept
{
    // At 48000 Hz and 120 BPM a beat is 24000 samples; with playbackRate 1 and sequenceRate 4 a
    // step lasts 6000. stepCounter is left alone, so the step under way ends by the new length.
    const auto beat = followTempo ? samplesPerBeat : tempoManager.getFixedTempoSamplesPerBeat();
    samplesPerStep = beat / (playbackRate * sequenceRate);
}

void ZTSequencePlayer::renderNextBlock (juce::MidiBuffer& midi, int numSamples,
                                        const std::vector<ZTSequenceSnapshot>* sequences) noexcept
{
    endNotesCutByReset (midi); // before anything a restart plays at sample 0

    // Checked after the cut notes are ended, because a reset leaves the player idle with note-offs
    // still owed.
    if (state == idle)
        return;

    const bool hasSequence = sequences != nullptr && sequenceIndex >= 0 && sequenceIndex < (int) sequences->size();

    if (state == stopping || ! hasSequence)
    {
        endSoundingNotes (midi, 0);
        state = idle;
        return;
    }

    const auto& sequence = (*sequences)[(size_t) sequenceIndex];

    if (sequence.rate != sequenceRate)
    {
        sequenceRate = sequence.rate;
        updateSamplesPerStep (tempoManager.getSamplesPerBeat());
    }

    int i = 0;
    while (i < numSamples && state != idle)
    {
        // The counter grows by one a sample until it passes samplesPerStep: skip to that sample.
        if (stepCounter <= samplesPerStep)
        {
            // A counter equal to samplesPerStep has not passed it yet, hence the added 1: from 2
            // to beyond 6000 takes 5999 samples. The minimum is taken before the cast, since a
            // very long step may exceed int.
            const auto samplesToBoundary = std::floor ((double) samplesPerStep - (double) stepCounter) + 1.0;
            const auto skipped = (int) std::min (samplesToBoundary, (double) (numSamples - i));
            stepCounter += (float) skipped;
            i += skipped;
            continue;
        }

        // Ending comes before playing: otherwise a note of length 1 started at this step would be
        // counted down and ended on the same sample.
        countDownNotes (midi, i);
        playStep (midi, i, sequence);
        advanceStep (sequence.length);

        // The fraction of a step carries over, so steps lie samplesPerStep apart on average.
        stepCounter -= samplesPerStep - 1.0f;
        ++i;
    }
}

void ZTSequencePlayer::endNotesCutByReset (juce::MidiBuffer& midi) noexcept
{
    if (! hasNotesCutByReset)
        return;

    endNotes (notesCutByReset, midi, 0);
    hasNotesCutByReset = false;
}

void ZTSequencePlayer::endSoundingNotes (juce::MidiBuffer& midi, int samplePosition) noexcept
{
    endNotes (noteOffCountdowns, midi, samplePosition);
}

void ZTSequencePlayer::endNotes (NoteCountdowns& countdowns, juce::MidiBuffer& midi, int samplePosition) noexcept
{
    for (int key = 0; key < 128; ++key)
    {
        if (countdowns[(size_t) key] > 0)
        {
            midi.addEvent (juce::MidiMessage::noteOff (sequenceChannel, key, (juce::uint8) 0), samplePosition);
            countdowns[(size_t) key] = 0;
        }
    }
}

// Called once a step: a note of length 3 counts 3, 2, 1 and gets its note-off at the third
// boundary after its start.
void ZTSequencePlayer::countDownNotes (juce::MidiBuffer& midi, int samplePosition) noexcept
{
    bool anySounding = false;

    for (int key = 0; key < 128; ++key)
    {
        auto& countdown = noteOffCountdowns[(size_t) key];
        if (countdown <= 0)
            continue;

        anySounding = true;
        if (countdown == 1)
            midi.addEvent (juce::MidiMessage::noteOff (sequenceChannel, key, (juce::uint8) 0), samplePosition);

        --countdown;
    }

    if (state == stopping && ! anySounding)
        state = idle;
}

void ZTSequencePlayer::playStep (juce::MidiBuffer& midi, int samplePosition, const ZTSequenceSnapshot& sequence) noexcept
{
    const auto [first, last] = sequence.notesAt (currentStep);

    for (const auto* note = first; note != last; ++note)
    {
        const int key = note->key + transpose;
        if (key < 0 || key > 127)
            continue;

        // A key still sounding is ended first, so the countdown can be overwritten without losing
        // a note-off.
        auto& countdown = noteOffCountdowns[(size_t) key];
        if (countdown > 0)
            midi.addEvent (juce::MidiMessage::noteOff (sequenceChannel, key, (juce::uint8) 0), samplePosition);

        countdown = note->length;

        const auto velocity = juce::jlimit (0, 127, (int) std::lround (note->velocity * velocityFactor * 127.0f));
        midi.addEvent (juce::MidiMessage::noteOn (sequenceChannel, key, (juce::uint8) velocity), samplePosition);
    }
}

void ZTSequencePlayer::advanceStep (int sequenceLength) noexcept
{
    if (sequenceLength < 1)
    {
        currentStep = 0;
        return;
    }

    // A two-step sequence alternates in every mode, single pass included.
    if (sequenceLength == 2)
    {
        currentStep = currentStep == 1 ? 0 : 1;
        return;
    }

    switch (loopMode)
    {
        // Playback starts at step 0 in this mode too, so four steps run 0, 3, 2, 1, 0.
        case reverseLoop:
            currentStep = currentStep <= 0 ? sequenceLength - 1 : currentStep - 1;
            break;

        case randomNoRepeat:
        {
            if (sequenceLength == 1)
            {
                currentStep = 0;
                break;
            }

            // Any step but the current one, each equally likely.
            const int next = random.nextInt (sequenceLength - 1);
            // With four steps and step 1 current, the draw is 0, 1 or 2, and a 1 becomes 3.
            currentStep = next == currentStep ? sequenceLength - 1 : next;
            break;
        }

        case randomOrder:
            currentStep = random.nextInt (sequenceLength);
            break;

        case singlePass:
            ++currentStep; // past the end nothing matches: silent until stopped
            break;

        // Also catches a mode number outside the enum, which loops forward. A step beyond the end
        // of a sequence shortened meanwhile wraps to 0.
        default:
            currentStep = currentStep + 1 >= sequenceLength ? 0 : currentStep + 1;
            break;
    }
}
