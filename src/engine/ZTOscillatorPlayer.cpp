/*
 * Plays one note of an oscillator sound at a time. startNote picks and tunes the oscillator, then
 * sets up envelope, gains and effect chain. Each renderNextBlock follows changes of wavetable and
 * group, then splits the block into pieces that fit the buffers. For each piece, renderPiece first
 * has a frequency per slice and a gain per sample worked out, then runs the oscillator, the
 * group's effect chain and the output routing. A note ends when its envelope goes idle, its FM
 * oscillator finishes or a fade runs out; until then stopNote with a tail merely starts the
 * release.
 */
#include "engine/ZTOscillatorPlayer.h"

#include "engine/ZTOscillatorSound.h"
#include "engine/ZTPanLaw.h"
#include "engine/ZTPlayerPitch.h"
#include "engine/ZTSoundOutputs.h"
#include "engine/ZTVelocityBindingTable.h"

#include <cmath>

namespace
{
// A slice is as long as one modulation row, so slice n of a block reads row n of the snapshot.
constexpr int sliceLength = ZTModulationData::samplesPerRow;
constexpr int modulationLevel = ZTBindingCodes::groupLevel;


double equalTempered (double note) noexcept
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}
} // namespace

ZTOscillatorPlayer::ZTOscillatorPlayer (ZTPlayerHost& playerHost, ZTTempoManager& tempoManager,
                                        ZTRenderEpoch& renderEpoch, const ZTOscillatorTables& tables, int poolIndex)
    : ZTSoundPlayer (playerHost, tempoManager, poolIndex), chains (renderEpoch, &tempoManager), oscillators (tables)
{
    // A rate of 0 leaves sampleRate and the envelope's rate as they are; the call is here to size
    // the buffers before a real rate is known.
    prepareToPlay (0.0, 512);
}

ZTOscillatorPlayer::~ZTOscillatorPlayer()
{
    // Lets go of the held sound and clears the chain's state if a note is still playing.
    reset();
}

//==============================================================================
void ZTOscillatorPlayer::prepareToPlay (double newSampleRate, int maxBlockSize)
{
    if (newSampleRate > 0.0)
    {
        sampleRate = newSampleRate;
        ampEnvelope.setSampleRate (newSampleRate);
    }

    // At least one whole slice, whatever block size the host announces. renderNextBlock cuts
    // longer blocks into pieces of this size, so the audio thread never has to grow these buffers.
    capacity = juce::jmax (sliceLength, maxBlockSize);
    frequencies.assign ((size_t) capacity, 0.0f);
    leftGains.assign ((size_t) capacity, 0.0f);
    rightGains.assign ((size_t) capacity, 0.0f);
    renderBuffer.setSize (2, capacity);
    chains.prepare (sampleRate, capacity);
}

void ZTOscillatorPlayer::setGroupEffects (const std::vector<ZTPlayerEffectChains::GroupEffects>& groups)
{
    chains.rebuild (groups);
}

bool ZTOscillatorPlayer::canPlaySound (juce::SynthesiserSound* candidate) noexcept
{
    return dynamic_cast<ZTOscillatorSound*> (candidate) != nullptr;
}

ZTEffectChain* ZTOscillatorPlayer::getChain() const noexcept
{
    auto* entry = chains.getEntry (groupIndex);
    return entry != nullptr ? entry->chain.get() : nullptr;
}

// The sound's group index can change while a note plays. The chain is then started for the new
// index, and getChain finds it from there on.
void ZTOscillatorPlayer::followGroupIndex() noexcept
{
    const auto current = playing->getGroupIndex();
    if (current == groupIndex)
        return;

    groupIndex = current;
    chains.startChainFor (groupIndex);
}

//==============================================================================
void ZTOscillatorPlayer::startNote (int midiNote, float velocity, juce::SynthesiserSound* newSound,
                                    double bendSemitones, int order, float secondsHeld)
{
    auto* sound = dynamic_cast<ZTOscillatorSound*> (newSound);
    if (sound == nullptr)
        return;

    note = midiNote;
    // The sound is held before playing points at it, because playing is a plain pointer that the
    // render code uses for the whole note.
    holdSound (newSound);
    playing = sound;
    startCounter = order;
    samplesSinceStart = 0;
    fadeRemaining = -1;
    groupIndex = sound->getGroupIndex();
    pitchOffset = bendSemitones;

    // Has to run before getCurrent below, which would otherwise return the oscillator of the
    // previous note.
    startOscillator();

    auto& oscillator = oscillators.getCurrent();
    const auto startNoteNumber = host.getTunedNote (juce::jlimit (0, 127, midiNote)) + sound->getOwnTuning();
    // A starting value for the oscillator; the first slice rendered replaces it with the one from
    // computeControlValues, which also takes in glide and key tracking.
    lastFrequency = (float) equalTempered (startNoteNumber + pitchOffset);
    oscillator.setFrequency (lastFrequency, (float) sampleRate);
    oscillator.resetPhase();

    // Comes after resetPhase, which would undo it. The random share of the frame length picks a
    // point within one cycle.
    if (auto* table = oscillators.getCurrentUserWavetable(); table != nullptr && sound->hasRandomPhase())
        table->setPhase (random.nextFloat() * (float) table->getCurrentFrameLength());

    oscillator.noteOn (velocity);

    ampEnvelope.setSampleRate (sampleRate);
    ampEnvelope.setParameters (sound->getAmpEnvelopeParameters());
    ampEnvelope.noteOn();

    releaseTriggerGain = sound->getReleaseTriggerDecay() > 0.0f ? releaseGain (sound->getReleaseTriggerDecay(), secondsHeld)
                                                                : 1.0f;
    const auto track = sound->getAmpVelTrack();
    // Velocity tracking blends between full level and the velocity: a track of 0.5 with velocity
    // 0.4 gives 0.5 * 0.4 + 1 - 0.5 = 0.7. A track of 1 gives the velocity itself.
    const auto gain = track > 0.0f ? (track * velocity + 1.0f - track) * releaseTriggerGain : releaseTriggerGain;
    velocityGainLeft = velocityGainRight = gain;

    // Every note ramps up from silence over its first slice.
    leftGain.setCurrentAndTargetValue (0.0f);
    rightGain.setCurrentAndTargetValue (0.0f);

    // The chain is started first, since the velocity bindings are then written onto that very
    // chain.
    if (auto* entry = chains.startChainFor (groupIndex))
        if (const auto* table = host.getVelocityBindings())
            table->applyToChain (groupIndex, velocity, *entry->chain);
}

void ZTOscillatorPlayer::startOscillator()
{
    // Cleared for each note; only the wavetable case sets it, to the generation that
    // followWavetable compares with later.
    wavetableInUse = 0;

    switch (playing->getWaveform())
    {
        case ZTOscillatorSound::saw: oscillators.startSaw(); return;
        case ZTOscillatorSound::square: oscillators.startSquare(); return;
        case ZTOscillatorSound::triangle: oscillators.startTriangle(); return;
        case ZTOscillatorSound::whiteNoise: oscillators.startNoise(); return;
        case ZTOscillatorSound::pluck:
        {
            auto& pluck = oscillators.startPluck();
            pluck.setDamping (playing->getDamping());
            pluck.setNoiseMix (playing->getPluckType());
            return;
        }
        case ZTOscillatorSound::wavetable:
        {
            const auto table = playing->getWavetable();
            const auto* levels = table.levels;
            // The table may be missing or empty, so the first level is checked before an
            // oscillator is pointed at it.
            if (levels != nullptr && ! (*levels)[0].samples.empty() && (*levels)[0].frameLength > 0)
            {
                oscillators.startUserWavetable (*levels, (*levels)[0].frameLength, playing->getWavetablePosition());
                wavetableInUse = table.generation;
                return;
            }
            break; // a wavetable sound without a table plays a sine
        }
        case ZTOscillatorSound::fm: startFM(); return;
        default: break;
    }

    oscillators.startSine();
}

void ZTOscillatorPlayer::startFM()
{
    auto& fm = oscillators.startFM();
    fm.setAlgorithm (playing->getFmAlgorithm());

    // Sets each operator as a whole. During the note, applySliceParameters updates just ratio,
    // level, feedback and fixed frequency.
    for (int op = 0; op < FM6OperatorOscillator::numOperators; ++op)
        fm.setOperator (op, playing->getOperator (op));
}

void ZTOscillatorPlayer::followWavetable() noexcept
{
    // A table loaded while the note plays replaces the old one, which lives until this block
    // ends. The load's number tells it, since the new table may sit where a freed one was.
    const auto loaded = playing->getWavetable();
    const auto* levels = loaded.levels;
    auto* table = oscillators.getCurrentUserWavetable();
    // A wavetable sound that started as a sine for want of a table has no current user wavetable,
    // so it stays a sine until its next note.
    if (table == nullptr || loaded.generation == wavetableInUse || levels == nullptr || (*levels)[0].frameLength < 1
        || (*levels)[0].samples.empty())
        return;

    // Read before startUserWavetable replaces the oscillator's state. The position is carried over
    // as a share of the cycle, since frame lengths may differ: phase 512 of 2048 is 0.25, which
    // becomes 256 in a frame of 1024.
    const auto phaseShare = table->getCurrentFrameLength() > 0 ? table->getPhase() / (float) table->getCurrentFrameLength() : 0.0f;
    auto& next = oscillators.startUserWavetable (*levels, (*levels)[0].frameLength, playing->getWavetablePosition());
    next.setFrequency (lastFrequency, (float) sampleRate);
    next.setPhase (phaseShare * (float) next.getCurrentFrameLength());
    wavetableInUse = loaded.generation;
}

//==============================================================================
void ZTOscillatorPlayer::stopNote (bool allowTailOff)
{
    if (isFree())
        return;

    // Without a tail the note is cut at once. With one, only the release starts, and the render
    // calls end the note later.
    if (! allowTailOff || playing == nullptr)
    {
        detachFromVoice();
        return;
    }

    releaseEnvelope();
}

void ZTOscillatorPlayer::releaseEnvelope() noexcept
{
    if (ampEnvelope.isActive())
        ampEnvelope.noteOff();

    // The FM oscillator needs its own note-off: renderPiece ends the note once it reports being
    // finished, even if the amp envelope is still running.
    if (auto* fm = oscillators.getCurrentFM())
        fm->noteOff();
}

void ZTOscillatorPlayer::setPitchOffset (double semitones) noexcept
{
    // Stored even when no note sounds; computeControlValues reads it for each slice.
    pitchOffset = semitones;

    if (playing == nullptr || note < 0)
        return;

    const auto tuned = host.getTunedNote (juce::jlimit (0, 127, note)) + playing->getOwnTuning() + semitones;
    // Kept in step with the oscillator, because a fade-out and a wavetable swap take their pitch
    // from lastFrequency.
    lastFrequency = (float) equalTempered (tuned);
    oscillators.getCurrent().setFrequency (lastFrequency, (float) sampleRate);
}

void ZTOscillatorPlayer::reset()
{
    // Has to come first: getChain looks the chain up by groupIndex, which is set to -1 below.
    if (auto* chain = getChain())
        chain->resetAll();

    note = -1;
    playing = nullptr;
    wavetableInUse = 0;
    groupIndex = -1;
    fadeRemaining = -1;
    releaseSound();
    ampEnvelope.reset();
    voice = nullptr;
}

void ZTOscillatorPlayer::fadeOutAndEnd() noexcept
{
    // A second call during a fade is ignored, so the countdown does not start again and the note
    // still ends on time.
    if (isFree() || note < 0 || isFadingOut())
        return;

    leftGain.setTargetValue (0.0f);
    rightGain.setTargetValue (0.0f);
    fadeRemaining = rampSteps;
}

void ZTOscillatorPlayer::endNote()
{
    detachFromVoice();
}

//==============================================================================
double ZTOscillatorPlayer::frequencyOf (double soundingNote) const noexcept
{
    const auto root = (double) playing->getRootNote();
    // Key tracking scales the distance from the root note. With root 60, note 72 sounds an octave
    // up at a track of 1, as note 66 at 0.5, and at the root's own pitch at 0.
    return equalTempered (root) * std::pow (2.0, (soundingNote - root) * (double) playing->getPitchKeyTrack() / 12.0);
}

float ZTOscillatorPlayer::getPanGain (int channel, const ZTModulationData::Row* row) const noexcept
{
    if (playing == nullptr)
        return 0.0f;

    return ZTPanLaw::getModulatedGain (channel, playing->getPan(), playing->getGroupPan(), host.getGlobalPan(), row,
                                       groupIndex, playing->getGroupTags(), playing->getGroupTagCount());
}

// Fills one frequency per slice and one gain pair per sample, and returns how many samples the
// note still sounds. A result below numSamples tells renderPiece that the envelope has run out.
int ZTOscillatorPlayer::computeControlValues (int numSamples, int firstRow, const ZTModulationData* snapshot) noexcept
{
    const auto secondsPerSample = 1.0 / juce::jmax (sampleRate, 1.0);
    const auto target = host.getTunedNote (juce::jlimit (0, 127, note));
    const ZTModulationData::Row* row = nullptr;

    for (int first = 0; first < numSamples; first += sliceLength)
    {
        // Tested only at the start of a slice, so a note ends on a slice boundary counted from the
        // start of the piece.
        if (ampEnvelope.isIdle())
            return first;

        if (const auto* r = rowAt (snapshot, firstRow + first / sliceLength))
            row = r; // a snapshot without this slice's row keeps the previous slice's

        // The glide's time runs from the note's start across blocks: 512 samples already played
        // plus a slice starting at 128 make 640 samples, about 13.3 ms at 48 kHz.
        const auto sounding = ZTPlayerPitch::getGlidedNote (target, glideStartNote, glideTime,
                                                            (samplesSinceStart + first) * secondsPerSample);
        const auto frequency = (float) frequencyOf (sounding + playing->getTuning (row) + pitchOffset);

        const auto level = juce::jmin (1.0f, ampEnvelope.getNextSample());
        const auto last = juce::jmin (first + sliceLength, numSamples);
        // One envelope value serves the whole slice, and the rest is skipped to keep its time
        // right. A piece of 100 samples has slices of 64 and 36, which skip 63 and 35. The gain
        // ramps smooth the steps between slices.
        ampEnvelope.skip (last - first - 1);

        const auto volume = playing->getVolume (row);
        const auto leftTarget = getPanGain (ZTPanLaw::left, row) * level * velocityGainLeft * volume;
        const auto rightTarget = getPanGain (ZTPanLaw::right, row) * level * velocityGainRight * volume;
        if (! juce::approximatelyEqual (leftTarget, leftGain.getTargetValue()))
            leftGain.setTargetValue (leftTarget);
        if (! juce::approximatelyEqual (rightTarget, rightGain.getTargetValue()))
            rightGain.setTargetValue (rightTarget);

        // Only the first index of each slice is written; the entries between hold old values, so
        // readers must step by sliceLength.
        frequencies[(size_t) first] = frequency;
        fillFromRamp (leftGain, leftGains.data() + first, last - first);
        fillFromRamp (rightGain, rightGains.data() + first, last - first);
    }

    return numSamples;
}

int ZTOscillatorPlayer::computeFadeOut (int numSamples) noexcept
{
    // The gains ramp from where they are to silence; the pitch stays where the note was.
    const auto audible = juce::jmin (numSamples, fadeRemaining);
    for (int first = 0; first < audible; first += sliceLength)
        frequencies[(size_t) first] = lastFrequency;

    fillFromRamp (leftGain, leftGains.data(), audible);
    fillFromRamp (rightGain, rightGains.data(), audible);
    fadeRemaining -= audible;
    return audible;
}

// Sets the sound's present values afresh for each slice, then folds modulation on top. Changes to
// the sound thus reach a held note, and applyModulation starts from unmodulated values.
void ZTOscillatorPlayer::applySliceParameters (const std::shared_ptr<ZTModulationData>& snapshot, int row) noexcept
{
    if (auto* table = oscillators.getCurrentUserWavetable())
    {
        table->setPosition (playing->getWavetablePosition());
        table->setInterpolateFrames (playing->interpolatesFrames());
    }
    else if (auto* fm = oscillators.getCurrentFM())
    {
        fm->setAlgorithm (playing->getFmAlgorithm());
        for (int op = 0; op < FM6OperatorOscillator::numOperators; ++op)
        {
            const auto values = playing->getOperator (op);
            fm->setOperatorRatio (op, values.ratio);
            fm->setOperatorLevel (op, values.level);
            fm->setOperatorFeedback (op, values.feedback);
            fm->setOperatorFixedFrequency (op, values.fixed, values.fixedFrequency);
        }
    }
    else
    {
        // Leaving here for the other waveforms is what allows modulatable to be used below without
        // a null test.
        return;
    }

    auto* modulatable = oscillators.getCurrentModulatable();
    const auto* tags = playing->getGroupTags();
    const auto tagCount = playing->getGroupTagCount();
    // A slice past the snapshot's last row gets no modulation here, whereas computeControlValues
    // goes on with the last row it found.
    if (snapshot != nullptr && row < snapshot->getNumRows()
        && modulatable->hasModulation (snapshot, modulationLevel, groupIndex, -1, tags, tagCount))
        modulatable->applyModulation (&snapshot->getRow (row), modulationLevel, groupIndex, -1, tags, tagCount);
}

//==============================================================================
void ZTOscillatorPlayer::renderNextBlock (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* const* buses,
                                          int numBuses, int startSample, int numSamples,
                                          const std::shared_ptr<ZTModulationData>& snapshot)
{
    if (isFree() || note < 0)
        return;

    if (playing == nullptr)
    {
        endNote();
        return;
    }

    followWavetable();
    followGroupIndex();

    // A note that ends inside a piece frees the player, which stops the loop. With a capacity of
    // 512, the second piece starts at row 512 / 64 = 8.
    for (int done = 0; done < numSamples && ! isFree();)
    {
        const auto piece = juce::jmin (capacity, numSamples - done);
        renderPiece (output, buses, numBuses, startSample + done, piece, done / sliceLength, snapshot);
        done += piece;
    }
}

void ZTOscillatorPlayer::renderPiece (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* const* buses,
                                      int numBuses, int startSample, int numSamples, int firstRow,
                                      const std::shared_ptr<ZTModulationData>& snapshot)
{
    const auto fading = isFadingOut();
    const auto audible = fading ? computeFadeOut (numSamples)
                                : computeControlValues (numSamples, firstRow, snapshot.get());

    // The last argument keeps the memory already allocated, which suffices because a piece never
    // exceeds capacity. Old contents are not cleared, hence the clear further down.
    renderBuffer.setSize (2, numSamples, false, false, true);
    auto* left = renderBuffer.getWritePointer (0);
    auto* right = renderBuffer.getWritePointer (1);
    auto& oscillator = oscillators.getCurrent();
    auto* fm = oscillators.getCurrentFM();
    // A fade that ends exactly at the piece's end leaves audible equal to numSamples, so the
    // countdown has to be tested as well.
    auto ended = audible < numSamples || (fading && fadeRemaining == 0);
    const auto rate = (float) sampleRate;
    auto rendered = 0;

    // The frequency holds for a whole slice, so the oscillator takes it once per slice.
    for (int first = 0; first < audible; first += sliceLength)
    {
        // During a fade the oscillator keeps the parameters of its last slice.
        if (! fading)
            applySliceParameters (snapshot, firstRow + first / sliceLength);

        if (fm != nullptr && fm->isFinished())
        {
            ended = true;
            break;
        }

        oscillator.setFrequency (frequencies[(size_t) first], rate);
        const auto last = juce::jmin (first + sliceLength, audible);
        for (int h = first; h < last; ++h)
        {
            const auto s = oscillator.getNextSample();
            left[h] = s * leftGains[(size_t) h];
            right[h] = s * rightGains[(size_t) h];
        }
        // Counts whole finished slices, so an FM oscillator that finishes early has everything
        // from that slice on cleared below.
        rendered = last;
    }

    // Whatever the note did not fill (it ended in this piece) is silence.
    if (rendered < numSamples)
        renderBuffer.clear (rendered, numSamples - rendered);

    // Steps back to the start of the last audible slice, where its frequency is stored: for 100
    // audible samples, 99 / 64 * 64 = 64.
    if (audible > 0)
        lastFrequency = frequencies[(size_t) ((audible - 1) / sliceLength * sliceLength)];

    // The chain processes the whole piece, including the silence after the note's last sample, so
    // effects can still sound there.
    if (auto* chain = getChain())
        chain->process (renderBuffer, emptyMidi, snapshot.get());

    ZTSoundOutputs::add (*playing, renderBuffer, output, buses, numBuses, startSample, numSamples);
    samplesSinceStart += numSamples;

    // Comes last, since the chain lookup and the output routing above still need the note's group
    // and sound.
    if (ended)
        endNote();
}
