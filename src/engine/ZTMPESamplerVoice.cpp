/*
 * Turns note and controller events into running wave and oscillator players, and feeds those
 * players modulation until they end. Note starts and note releases both go through startSounds,
 * which asks the zone selector what the event triggers and borrows a player from the engine's
 * pools for each start. A pointer can linger in a voice's list after its player has become free or
 * moved to another voice, so rendering checks for such entries and drops them. prepare has to run
 * before the first render, because it creates the snapshot that renderPlayers fills.
 */
#include "engine/ZTMPESamplerVoice.h"

#include "engine/ZTMPESampler.h"
#include "engine/ZTNoteVelocity.h"
#include "engine/ZTOscillatorPlayer.h"
#include "engine/ZTOscillatorSound.h"
#include "engine/ZTRoundRobinSteps.h"
#include "engine/ZTMPECurveSettings.h"
#include "engine/ZTVelocityPreprocessor.h"
#include "engine/ZTSamplerSound.h"
#include "engine/ZTTuningState.h"
#include "engine/ZTWavePlayer.h"
#include "model/ZTInstrument.h"

#include <algorithm>

namespace
{
/** From the newest player to the oldest: a free one is dropped, any other is stopped (which may
    take it off the list itself). */
template <typename Player, typename Stop>
void stopEach (std::vector<Player*>& list, Stop&& stop)
{
    for (auto i = list.size(); i-- > 0;)
    {
        // One stop can remove several entries, so the index may lie past the new end. With five
        // entries, if stopping index 4 leaves only two, indices 3 and 2 are skipped and the walk
        // resumes at 1.
        if (i >= list.size())
            continue;

        auto* player = list[i];
        if (player->getNote() < 0)
            list.erase (list.begin() + (std::ptrdiff_t) i);
        else
            stop (*player);
    }
}

// Removes the last entry that points to this player and returns whether there was one. The match
// is by address, so a player known only by its base type can be looked up in either typed list.
template <typename Player>
bool eraseFromEnd (std::vector<Player*>& list, const ZTSoundPlayer& player) noexcept
{
    for (auto i = list.size(); i-- > 0;)
        if (list[i] == &player)
        {
            list.erase (list.begin() + (std::ptrdiff_t) i);
            return true;
        }

    return false;
}
} // namespace

ZTMPESamplerVoice::ZTMPESamplerVoice (ZTMPESampler& owner, int voiceNumber)
    : engine (owner),
      number (voiceNumber),
      modulators (owner.getModel(), owner.getModel().getRenderEpoch(), owner.getModulatorFactory())
{
    wavePlayers.reserve (ZTMPESampler::maxVoicesLimit);
    oscillatorPlayers.reserve (ZTMPESampler::numOscillatorPlayers);
}

ZTMPESamplerVoice::~ZTMPESamplerVoice() = default;

bool ZTMPESamplerVoice::isActive() const
{
    // A voice without players still counts as active while its key waits for release zones.
    // Otherwise it would look free and could be given another note before the key is let go.
    return holdsPlayers() || awaitingRelease;
}

bool ZTMPESamplerVoice::holdsPlayers() const noexcept
{
    return ! wavePlayers.empty() || ! oscillatorPlayers.empty();
}

//==============================================================================
void ZTMPESamplerVoice::prepare (double sampleRate, int maxBlockSize)
{
    setCurrentSampleRate (sampleRate);
    modulators.setBlockSize (maxBlockSize);
    // Comes last because it reads both the sample rate and the block size set above.
    prepareModulation();
}

void ZTMPESamplerVoice::prepareModulation()
{
    modulators.updateModulators (engine.getModel().modulatorsTree, getSampleRate(), ZTModulatorBank::voiceScope);
    readNoteIntoModulators();

    // Rounds up, so that a last, partly filled row still has room. If a row covered 32 samples, a
    // block of 100 would give (100 + 31) / 32 = 4 rows, where plain division would give 3.
    const auto rows = (modulators.getBlockSize() + ZTModulationData::samplesPerRow - 1) / ZTModulationData::samplesPerRow;
    const auto entries = engine.getGlobalModulators().getTotalNumBindings() + modulators.getTotalNumBindings();

    // A snapshot of the right shape is emptied and kept. Otherwise a new one replaces it, and
    // whoever still shares the old one keeps that object alive.
    if (modulationData != nullptr && modulationData->getNumRows() == rows && modulationData->getCapacity() == entries)
        modulationData->clear();
    else
        modulationData = std::make_shared<ZTModulationData> (rows, entries);
}

void ZTMPESamplerVoice::readNoteIntoModulators()
{
    auto& state = modulators.getMidiState();
    const auto note = getCurrentlyPlayingNote();
    state.timbre = shapedTimbre();
    state.pressure = shapedPressure();
    // A voice that has not been given a note has channel 0 in JUCE's default MPENote, which
    // becomes 1 here.
    state.channel = juce::jlimit (1, 16, (int) note.midiChannel);
    state.velocity = velocity;
}

void ZTMPESamplerVoice::sendModulatorsNoteOn()
{
    for (auto& modulator : modulators.getModulators())
        modulator->noteOn();
}

//==============================================================================
void ZTMPESamplerVoice::markNoteOff() noexcept
{
    currentlyPlayingNote.noteOffVelocity = juce::MPEValue::centreValue();
    currentlyPlayingNote.keyState = juce::MPENote::off;
}

void ZTMPESamplerVoice::noteStarted()
{
    // Opens the way for this note's release zones, which noteStopped starts only while this flag
    // is false.
    noteStoppedOnce = false;
    const auto note = getCurrentlyPlayingNote();
    const auto* preprocessor = engine.getVelocityPreprocessor();
    velocity = preprocessor != nullptr ? ZTNoteVelocity::fromNoteOn (note.noteOnVelocity, *preprocessor, engine.getRandom()).scaled
                                       : note.noteOnVelocity.asUnsignedFloat();

    // Stores the velocity after preprocessing, together with the start time. noteStopped reads
    // both back for the release zones, so the velocity must not be shaped a second time there.
    engine.getNoteStarts().record (note.initialNote, velocity, engine.getAudioClockMilliseconds());

    const auto started = startSounds (noteOnEvent, note.midiChannel, note.initialNote, velocity, -1, -1,
                                      getPitchBendSemitones(), 0.0f);
    // Set only after the sounds have started, because their glide begins at the previous value.
    // With 60 played before 64, the start of 64 glides from 60; setting this earlier would make it
    // glide from 64 to itself.
    if (started)
        engine.setLastStartedNote (note.initialNote);
    // A voice that sounds is kept by its players; one whose key only has release zones (a
    // release noise mapped on its own) must be kept by its key, or the release never reaches it.
    awaitingRelease = ! started && hasReleaseZones (note.initialNote);

    sendModulatorsNoteOn();
    readNoteIntoModulators();
}

bool ZTMPESamplerVoice::hasReleaseZones (int note) const noexcept
{
    const auto index = engine.getZoneIndex().read();
    if (index.get() == nullptr)
        return false;
    // The table is indexed by the selection note, as zone selection is, and not by the key itself.
    // The range check matters because selectionNoteOf passes notes outside 0..127 through
    // unchanged.
    const auto selected = selectionNoteOf (note);
    return juce::isPositiveAndBelow (selected, 128) && index.get()->releaseOnKey[(size_t) selected];
}

int ZTMPESamplerVoice::selectionNoteOf (int note) const noexcept
{
    // Zones can be chosen by the sounding pitch instead of the key. A key 60 tuned to 61.4 selects
    // as 61, and a key tuned to 128.3 is held at 127.
    if (engine.getSelectSamplesBasedOnAdjustedTuning() && juce::isPositiveAndBelow (note, 128))
        return juce::jlimit (0, 127, juce::roundToInt (engine.getTuningState().getTunedNote (note)));
    return note;
}

void ZTMPESamplerVoice::noteStopped (bool allowTailOff)
{
    awaitingRelease = false;
    for (auto& modulator : modulators.getModulators())
        modulator->noteOff();

    // Must come before the release zones start. Those join the same player lists, so stopping
    // afterwards would stop them as well.
    stopPlayers (allowTailOff);

    // A hard stop uses up the first stop too: if a note is cut without tail-off, a later stop with
    // tail-off starts no release zones.
    const auto firstStop = ! noteStoppedOnce;
    noteStoppedOnce = true;
    if (! allowTailOff || ! firstStop)
        return;

    const auto note = getCurrentlyPlayingNote();
    if (note.initialNote >= 128)
        return;

    const auto& starts = engine.getNoteStarts();
    // Release zones play with the velocity of the note's start, not with the note-off velocity.
    // startSounds also writes it back into the voice's velocity field.
    startSounds (releaseEvent, note.midiChannel, note.initialNote, starts.get (note.initialNote).velocity, -1, -1,
                 getPitchBendSemitones(), starts.secondsHeld (note.initialNote, engine.getAudioClockMilliseconds()));
}

void ZTMPESamplerVoice::stopPlayers (bool allowTailOff)
{
    stopEach (wavePlayers, [allowTailOff] (ZTWavePlayer& player) { player.stopNote (allowTailOff, 0.0f); });
    stopEach (oscillatorPlayers, [allowTailOff] (ZTOscillatorPlayer& player) { player.stopNote (allowTailOff); });
}

void ZTMPESamplerVoice::notePitchbendChanged()
{
    const auto bend = getPitchBendSemitones();

    // Counting down means an erase shifts only entries that have already been handled.
    for (auto i = wavePlayers.size(); i-- > 0;)
    {
        if (wavePlayers[i]->getNote() < 0)
            wavePlayers.erase (wavePlayers.begin() + (std::ptrdiff_t) i);
        else
            wavePlayers[i]->setPitchOffset (bend);
    }

    for (auto* player : oscillatorPlayers)
        player->setPitchOffset (bend);
}

void ZTMPESamplerVoice::notePressureChanged()
{
    // Written at once on a change, and read again from the note at the start of each renderPlayers
    // call.
    modulators.getMidiState().pressure = shapedPressure();
}

void ZTMPESamplerVoice::noteTimbreChanged()
{
    modulators.getMidiState().timbre = shapedTimbre();
}

int ZTMPESamplerVoice::shapedTimbre() const noexcept
{
    // The 14-bit value runs from 0 to 16383. Without curve settings it reaches the modulators
    // unshaped.
    const auto value = getCurrentlyPlayingNote().timbre.as14BitInt();
    const auto* curves = engine.getMpeCurves();
    return curves != nullptr ? curves->applyTimbreCurve14 (value) : value;
}

int ZTMPESamplerVoice::shapedPressure() const noexcept
{
    const auto value = getCurrentlyPlayingNote().pressure.as14BitInt();
    const auto* curves = engine.getMpeCurves();
    return curves != nullptr ? curves->applyPressureCurve14 (value) : value;
}

double ZTMPESamplerVoice::getPitchBendSemitones() const noexcept
{
    // JUCE's total already combines the note's own bend with that of the master channel, so
    // nothing needs adding here.
    return getCurrentlyPlayingNote().totalPitchbendInSemitones;
}

//==============================================================================
void ZTMPESamplerVoice::renderPlayers (juce::AudioBuffer<float>& output, const ZTOutputRouting::BusBuffers& buses,
                                       int startSample, int numSamples, const ZTModulationData& globalSnapshot)
{
    auto& snapshot = *modulationData;
    // The global entries go in before the voice's modulators render into the same snapshot.
    // prepareModulation sizes it for the sum of both, so a change in the number of bindings calls
    // for preparing again.
    snapshot.reset();
    snapshot.addEntriesFrom (globalSnapshot);

    modulators.getMidiState().mpeActive = engine.isMpeEnabled();
    readNoteIntoModulators();
    modulators.renderModulation (snapshot, numSamples);

    for (auto i = wavePlayers.size(); i-- > 0;)
    {
        if (i >= wavePlayers.size())
            continue;

        auto* player = wavePlayers[i];
        // A busy player can be taken over by another voice while its pointer is still listed here.
        // Without the voice check both voices would render it, and it would sound twice in one
        // block.
        if (player->getNote() < 0 || player->getVoice() != this)
            wavePlayers.erase (wavePlayers.begin() + (std::ptrdiff_t) i);
        else
            player->renderNextBlock (output, buses.data(), (int) buses.size(), startSample, numSamples, &snapshot);
    }

    // Same walk as for the wave players, except that these receive the shared pointer to the
    // snapshot, where wave players get a plain one.
    for (auto i = oscillatorPlayers.size(); i-- > 0;)
    {
        if (i >= oscillatorPlayers.size())
            continue;

        auto* player = oscillatorPlayers[i];
        if (player->getNote() < 0 || player->getVoice() != this)
            oscillatorPlayers.erase (oscillatorPlayers.begin() + (std::ptrdiff_t) i);
        else
            player->renderNextBlock (output, buses.data(), (int) buses.size(), startSample, numSamples, modulationData);
    }
}

//==============================================================================
bool ZTMPESamplerVoice::startSounds (int kind, int channel, int note, float noteVelocity, int controller,
                                     int controllerValue, double pitchBendSemitones, float secondsHeld)
{
    const auto index = engine.getZoneIndex().read();
    if (index.get() == nullptr)
        return false;

    ZTZoneSelector::Event event;
    event.kind = kind;
    event.channel = channel;
    event.note = note;
    event.selectionNote = note;
    event.controller = controller;
    event.controllerValue = controllerValue;

    if (kind != controllerEvent)
    {
        // The start methods below read this field and not the parameter, so it has to be set
        // before any player starts.
        velocity = noteVelocity;
        event.velocity = ZTNoteVelocity::fromScaled (noteVelocity).midi;

        event.selectionNote = selectionNoteOf (note);
    }

    // The voice's modulators restart for a new note or controller start; rebuilding them
    // (prepareModulation) belongs to the threads that change the preset's modulators.
    if (kind == noteOnEvent || kind == controllerEvent)
        sendModulatorsNoteOn();

    ZTZoneSelector::HeldNotes heldNotes;
    const auto anotherNoteHeld = engine.collectHeldNotes (this, heldNotes);
    const auto context = engine.selectionContext (heldNotes, anotherNoteHeld);

    // Steps once per event, however many zones it triggers, and before the zones are walked.
    ZTRoundRobinSteps::advance (engine.getRoundRobinTable(), kind, anotherNoteHeld);

    bool started = false;
    ZTZoneSelector::forEachTriggered (*index.get(), event, context, [&] (ZTSamplerSound& zone, const ZTZoneSelector::Start& start) {
        // Leaves only this zone out; the walk goes on. Checking before the silencing keeps a zone
        // that cannot play from cutting off others.
        if (! ZTZoneSelector::isReadyToPlay (zone, context.engineMode))
            return;

        // Set inside the walk, so a controller event that finds no playable zone leaves the
        // voice's velocity as it was.
        if (kind == controllerEvent)
            velocity = 1.0f;

        // Runs before the start, while the new player is not yet sounding and cannot be silenced
        // by its own zone's tags.
        silencePlayersFor (zone, start.note, context.tags);
        // The call stands to the left of the "or" on purpose: with started first, short-circuiting
        // would skip every zone after the first that started.
        started = startWavePlayer (zone, start.note, pitchBendSemitones, start.legato, secondsHeld) || started;
    });

    // Oscillator sounds answer note-ons alone, tested by key and velocity only.
    if (kind == noteOnEvent)
        if (const auto* oscillators = engine.getOscillatorSounds())
            for (const auto& sound : *oscillators)
                if (sound->isEnabled() && sound->appliesToNote (event.selectionNote) && sound->appliesToVelocity (velocity))
                {
                    // The key range was tested with the selection note, but the sound is started
                    // with the played one: a key 60 tuned to 61.4 is matched as 61 and started as
                    // 60.
                    limitOscillatorTags (*sound, note, context.tags);
                    started = startOscillatorPlayer (*sound, note, pitchBendSemitones, anotherNoteHeld, secondsHeld)
                              || started;
                }

    if (started)
        engine.markStatusChanged();

    return started;
}

void ZTMPESamplerVoice::silencePlayersFor (const ZTSamplerSound& zone, int startNote, const ZTZoneSelector::Tags* tags)
{
    silencer.silencePool (zone, startNote, tags, engine.getWavePlayers());
}

void ZTMPESamplerVoice::limitOscillatorTags (const ZTOscillatorSound& sound, int startNote,
                                             const ZTZoneSelector::Tags* tags)
{
    // Oscillator players count among themselves; one over a limit fades out at once (it has no
    // silencing release of its own). The same note of the same sound rings out instead, uncounted.
    silencer.beginCount (sound.getGroupTags(), sound.getGroupTagCount(), tags);

    // Goes through the engine's whole pool, so players of other voices count and can be faded out
    // too. Free players and those already fading are left out of the count.
    for (auto* player : engine.getOscillatorPlayers())
    {
        const auto* playing = player->getOscillatorSound();
        if (playing == nullptr || player->getNote() < 0 || player->isFadingOut()
            || (player->getNote() == startNote && playing == &sound))
            continue;

        if (silencer.countPassesLimit (playing->getGroupTags(), playing->getGroupTagCount()))
            player->fadeOutAndEnd();
    }
}

bool ZTMPESamplerVoice::startWavePlayer (ZTSamplerSound& zone, int note, double pitchBendSemitones, bool legato,
                                         float secondsHeld)
{
    auto* player = engine.findWavePlayerToStart();
    if (player == nullptr)
        return false;

    // Done before setVoice, while the player still belongs to its earlier voice, so that the stop
    // concerns that voice and not this one.
    if (player->getNote() >= 0)
        player->stopNote (false, 0.0f);

    // In legato mode a zone glides only if the selector marked this start as legato; in always
    // mode it glides regardless.
    const auto glides = zone.getGlideMode() == ZTSamplerSound::glideAlways
                        || (zone.getGlideMode() == ZTSamplerSound::glideLegato && legato);
    // Called even without a glide, with a time of 0, so that a reused player does not keep the
    // glide of its previous note.
    player->setGlide (engine.getLastStartedNote(), glides ? zone.getGlideTime() : 0.0f);
    player->setVoice (this);
    // Passes the voice's stored velocity, which a caller other than startSounds must have set
    // beforehand.
    player->startNote (note, velocity, &zone, pitchBendSemitones, engine.nextStartCounter(), secondsHeld);

    wavePlayers.push_back (player);
    return true;
}

bool ZTMPESamplerVoice::startOscillatorPlayer (ZTOscillatorSound& sound, int note, double pitchBendSemitones,
                                               bool legato, float secondsHeld)
{
    // The same note of the same sound starting again lets its earlier start ring out.
    for (auto* playing : engine.getOscillatorPlayers())
        if (playing->getNote() == note && playing->getOscillatorSound() == &sound)
            playing->releaseEnvelope();

    // Searched for only after the earlier starts were released. If none is available nothing
    // starts, but those releases stand.
    auto* player = engine.findOscillatorPlayerToStart();
    if (player == nullptr)
        return false;

    if (player->getNote() >= 0)
        player->stopNote (false);

    // Legato here means that another note is held, as startSounds found it, with no say from the
    // zone selector.
    const auto glides = sound.getGlideMode() == ZTOscillatorSound::glideAlways
                        || (sound.getGlideMode() == ZTOscillatorSound::glideLegato && legato);
    player->setGlide (engine.getLastStartedNote(), glides ? sound.getGlideTime() : 0.0f);
    player->setVoice (this);
    player->startNote (note, velocity, &sound, pitchBendSemitones, engine.nextStartCounter(), secondsHeld);

    oscillatorPlayers.push_back (player);
    return true;
}

void ZTMPESamplerVoice::removeWavePlayer (ZTWavePlayer& player)
{
    // The result is ignored: the player is reset even if it was not in this voice's list.
    eraseFromEnd (wavePlayers, player);
    player.reset();
    engine.markStatusChanged();
}

void ZTMPESamplerVoice::removePlayer (ZTSoundPlayer& player)
{
    // The base reference does not tell which kind of player it is, so both lists are searched and
    // the matching entry supplies the typed pointer. A player in neither list is left untouched.
    for (auto i = wavePlayers.size(); i-- > 0;)
        if (wavePlayers[i] == &player)
        {
            removeWavePlayer (*wavePlayers[i]);
            return;
        }

    for (auto i = oscillatorPlayers.size(); i-- > 0;)
        if (oscillatorPlayers[i] == &player)
        {
            // Copied first, because the list slot no longer holds this player once it is erased,
            // and reset still needs it.
            auto* oscillator = oscillatorPlayers[i];
            eraseFromEnd (oscillatorPlayers, player);
            oscillator->reset();
            engine.markStatusChanged();
            return;
        }
}
