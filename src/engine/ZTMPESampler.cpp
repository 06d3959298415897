/*
 * Runs the sampler engine: it owns the voices, the pools of wave and oscillator players, the list
 * of zones and the output buses, and renders the host's blocks from them. Edits take engineLock,
 * while the audio callback merely tries it and, if refused, keeps the block's MIDI for later. A
 * rendered block goes from modulation to the voices, which write into the bus buffers, then
 * through bus effects, routing, main effects and volume. The zone list has a second lock, taken
 * after engineLock, so that the zone index can copy it without stopping the audio. Whatever takes
 * away players, zones or buffers has to silence their users first.
 */
#include "engine/ZTMPESampler.h"
#include "engine/LoadingError.h"

#include "engine/ZTContinuousSoundsMPESamplerVoice.h"
#include "engine/ZTMPESamplerVoice.h"
#include "engine/ZTOscillatorPlayer.h"
#include "engine/ZTPlayerPoolChoice.h"
#include "engine/ZTRoundRobinSteps.h"
#include "engine/ZTStreamingThreadPool.h"
#include "engine/ZTTuningState.h"
#include "engine/ZTWavePlayer.h"
#include "model/ZTGroup.h"
#include "model/ZTInstrument.h"
#include "foundation/ZTLog.h"
#include "foundation/ZTMidiAppender.h"
#include <utility>

namespace
{
constexpr int controllerDispatchIntervalMs = 10;
constexpr int reservedPieceMidiBytes = 8192;
// The events of the blocks the engine lock keeps from rendering wait here until a block renders.
// On a loaded machine an edit can hold the lock for many blocks, and the audio thread must not
// grow the buffer then: room for about 29,000 events (9 bytes each) is kept from the start.
constexpr int reservedCarriedMidiBytes = 256 * 1024;
// A zone set to memory playback is prepared with this value, whatever mode the engine is in.
constexpr int engineModeInMemory = ZTPlayerHost::memoryMode;
} // namespace

// A null factory selects the engine's own programModulators. The order of the steps in the body
// matters, because several of them call methods that use what earlier ones built.
ZTMPESampler::ZTMPESampler (ZTInstrument& instrumentToPlay, ZTEngineCounts& statusToWrite, ZTTuningState& tuning,
                            ZTTempoManager& tempo, const ZTModulatorFactory* factory)
    : juce::MPESynthesiser (noteState),
      model (instrumentToPlay),
      status (statusToWrite),
      tuningState (tuning),
      tempoManager (tempo),
      modulatorFactory (factory != nullptr ? factory : &programModulators),
      streamingPool (std::make_shared<ZTStreamingThreadPool>()),
      globalModulators (instrumentToPlay, instrumentToPlay.getRenderEpoch(), modulatorFactory),
      zoneIndex ([this] {
          // Takes the list's lock alone, so building an index does not wait for a long edit under
          // the engine lock. The copy holds references, which keep the zones alive while the index
          // is built from it.
          const juce::ScopedLock sl (soundListLock);
          return sounds;
      }),
      velocityBindings (instrumentToPlay.getRenderEpoch()),
      oscillatorSounds (instrumentToPlay)
{
    const juce::ScopedLock sl (engineLock);
    noteState.setNoteListener (this);

    // Room for the largest allowed pool is reserved once, so setMaxVoices does not have to move
    // the array later.
    wavePlayers.ensureStorageAllocated (maxVoicesLimit);
    addWavePlayers (maxVoices);

    // This turns all voices off before any voice exists, which is why turnOffAllVoices and
    // updateStatus test continuousVoice for null.
    setCurrentPlaybackSampleRate (defaultSampleRate);

    for (int i = 1; i <= numOscillatorPlayers; ++i)
    {
        auto* player = oscillatorPlayers.add (new ZTOscillatorPlayer (*this, tempoManager, model.getRenderEpoch(), tables, i));
        player->prepareToPlay (defaultSampleRate, blockSize);
    }

    setVoiceStealingEnabled (true);
    // Not strict: the first sub-block of a block may be shorter than the minimum, so an event
    // close to the block's start is still on time.
    setMinimumRenderingSubdivisionSize (minimumSubBlockSize, false);

    for (int i = 1; i <= numMpeVoices; ++i)
        addVoice (new ZTMPESamplerVoice (*this, i));

    // These voices stay outside the framework's list, so notes cannot take or steal them. The
    // framework does not pass them the sample rate either, hence the call below.
    for (int i = 1; i <= numExtraVoices; ++i)
    {
        extraVoices.push_back (std::make_unique<ZTMPESamplerVoice> (*this, i));
        extraVoices.back()->setCurrentSampleRate (defaultSampleRate);
    }

    continuousVoice = std::make_unique<ZTContinuousSoundsMPESamplerVoice> (*this, 1);
    continuousVoice->setCurrentSampleRate (defaultSampleRate);

    // Has to follow the creation of continuousVoice, which stopPlayersOf uses without a null test.
    clearSounds();

    for (int b = 0; b < numBuses; ++b)
    {
        outputBuses.push_back (std::make_unique<ZTOutputBus> (model.getRenderEpoch(), &tempoManager));
        // The address stays valid while the vector grows, since each bus is allocated on its own
        // and the vector moves only the pointers.
        busBuffers[(size_t) b] = &outputBuses.back()->getBuffer();
    }

    pieceMidi.ensureSize (reservedPieceMidiBytes);
    carriedMidi.ensureSize (reservedCarriedMidiBytes);
    // Holds the carried events and the current block's together, so it is reserved larger than
    // carriedMidi.
    mergedMidi.ensureSize (reservedCarriedMidiBytes + 2 * reservedPieceMidiBytes);
    // Started last, so that the timer finds everything built.
    startTimer (controllerDispatchIntervalMs);
}

ZTMPESampler::~ZTMPESampler()
{
    // The timer goes first, before anything its callback could use is taken down.
    stopTimer();
    const juce::ScopedLock sl (engineLock);

    for (auto& bus : outputBuses)
        bus->getChain().clear();

    // Voices let go of their players before the pools go.
    turnOffAllVoices (false);
    continuousVoice.reset();
    extraVoices.clear();

    // A zone can outlive the engine through references held elsewhere, and must not be left with a
    // listener that no longer exists.
    for (auto* sound : sounds)
        sound->removeListener (this);
    takeAllSounds();

    globalModulators.clear();
    wavePlayers.clear();
    oscillatorPlayers.clear();
    clearVoices();
}

//==============================================================================
void ZTMPESampler::prepareToPlay (double sampleRate, int newBlockSize)
{
    const juce::ScopedLock sl (engineLock);

    blockSize = juce::jmax (1, newBlockSize);
    // A rate of zero or less keeps the previous one, which is why the steps below ask
    // getSampleRate() instead of using the parameter. Setting the rate also cuts all voices.
    if (sampleRate > 0.0)
        setCurrentPlaybackSampleRate (sampleRate);

    globalModulators.setBlockSize (blockSize);

    for (auto* player : wavePlayers)
        prepareWavePlayer (*player);

    for (auto* player : oscillatorPlayers)
        player->prepareToPlay (getSampleRate(), blockSize);

    for (int i = 0; i < voices.size(); ++i)
        getMpeVoice (i)->prepare (getSampleRate(), blockSize);
    for (auto& voice : extraVoices)
        voice->prepare (getSampleRate(), blockSize);
    continuousVoice->prepare (getSampleRate(), blockSize);

    updateAutoEngineMode();

    for (auto& bus : outputBuses)
        bus->prepare (getSampleRate(), blockSize);

    // Allocated at full size here, so renderOversizedBlock can shrink it on the audio thread
    // without allocating.
    pieceOutput.setSize (2 * numBuses, blockSize, false, true, false);

    // Compared in whole hertz, so preparing again at the same rate leaves the global modulators
    // alone.
    if ((int) getSampleRate() != globalModulatorRate)
    {
        globalModulatorRate = (int) getSampleRate();
        for (auto& modulator : globalModulators.getModulators())
            modulator->setSampleRate (globalModulatorRate);
    }

    // Needs the block size given to globalModulators above, from which the number of rows is
    // worked out.
    sizeSnapshot();
}

void ZTMPESampler::prepareWavePlayer (ZTWavePlayer& player)
{
    player.prepareToPlay (getSampleRate(), blockSize);
}

void ZTMPESampler::rebuildEffectChains()
{
    const juce::ScopedLock sl (engineLock);

    // Output bus 0 is the main mix and carries the global effects. The preset's buses follow one
    // place later, so preset bus 0 plays through output bus 1.
    outputBuses[0]->getChain().updateFromSettings (&model.getGlobalEffects());

    const auto& buses = model.getBuses();
    for (int b = 0; b < juce::jmin ((int) buses.size(), ZTOutputRouting::numPresetBuses); ++b)
        if (buses[(size_t) b] != nullptr)
            outputBuses[(size_t) b + 1]->getChain().updateFromSettings (&buses[(size_t) b]->getEffects());

    // Comes after the chains are updated, so that effects just created get the setting as well.
    for (auto& bus : outputBuses)
        bus->getChain().setDisableEffectsWhenNotInUse (disableEffectsWhenNotInUse);

    applyGroupEffectsToPlayers();
    zoneIndex.watch (model.groupsTree); // key ranges and trigger windows edited in the preset
    oscillatorSounds.watch (model.groupsTree);
    oscillatorSounds.rebuild();

    // The number of bindings may change here, so the snapshot is sized again right after.
    globalModulators.updateModulators (model.modulatorsTree, getSampleRate(), ZTModulatorBank::globalScope);
    sizeSnapshot();

    // The voices build their modulators here, off the audio thread, rather than at each note.
    for (int i = 0; i < voices.size(); ++i)
        getMpeVoice (i)->prepareModulation();
    for (auto& voice : extraVoices)
        voice->prepareModulation();
    continuousVoice->prepareModulation();
}

void ZTMPESampler::groupsRenumbered()
{
    const juce::ScopedLock sl (engineLock);
    // The players' chains are given by group index, so new numbers mean handing the groups over
    // again.
    applyGroupEffectsToPlayers();
}

void ZTMPESampler::applyGroupEffectsToPlayers()
{
    // The entries point into the groups' own settings. They are collected once and shared by the
    // wave players and the velocity binding table, so both use the same group indices.
    std::vector<ZTPlayerEffectChains::GroupEffects> groups;

    for (const auto& group : model.getGroups())
        if (group != nullptr)
            groups.push_back ({ group->getGroupIndex(), &group->getEffectSettings(), group->getTagIndices(),
                                group->getTagCount() });

    for (auto* player : wavePlayers)
    {
        player->setDisableEffectsWhenNotInUse (disableEffectsWhenNotInUse); // a new player's too
        player->setGroupEffects (groups);
    }

    // Oscillator players carry chains only for the groups that hold oscillators: a group's delay
    // costs its line in every player that has the chain.
    std::vector<ZTPlayerEffectChains::GroupEffects> oscillatorGroups;
    for (const auto& group : model.getGroups())
        if (group != nullptr && ! group->getOscillatorSounds().isEmpty())
            oscillatorGroups.push_back ({ group->getGroupIndex(), &group->getEffectSettings(), group->getTagIndices(),
                                          group->getTagCount() });

    for (auto* player : oscillatorPlayers)
    {
        player->setDisableEffectsWhenNotInUse (disableEffectsWhenNotInUse);
        player->setGroupEffects (oscillatorGroups);
    }

    // The velocity bindings that drive group filters, resolved for these groups.
    std::vector<const ZTBinding*> bindings;
    // Without a list the table is still published, built from no bindings, so the previous
    // preset's bindings do not linger.
    if (const auto* list = model.getVelocityBindings())
        for (const auto& binding : *list)
            bindings.push_back (&binding);
    velocityBindings.publish (ZTVelocityBindingTable::build (bindings, groups));
}

void ZTMPESampler::sizeSnapshot()
{
    // Rounds up, so a partly filled last row counts: if a row held 32 samples, a block of 100
    // would need (100 + 31) / 32 = 4 rows.
    const auto rows = (globalModulators.getBlockSize() + ZTModulationData::samplesPerRow - 1) / ZTModulationData::samplesPerRow;
    const auto entries = globalModulators.getTotalNumBindings();

    // A snapshot that already fits is cleared in place; a new one is allocated only when the rows
    // or bindings differ. Both callers hold the engine lock, so no block is reading it meanwhile.
    if (modulationData != nullptr && modulationData->getNumRows() == rows && modulationData->getCapacity() == entries)
        modulationData->clear();
    else
        modulationData = std::make_shared<ZTModulationData> (rows, entries);
}

//==============================================================================
ZTSamplerSound::Ptr ZTMPESampler::addSound (ZTSamplerSound::Ptr sound)
{
    if (sound == nullptr)
        return sound;

    {
        const juce::ScopedLock sl (engineLock);
        // The table grows before the zone is listed, so it has room by the time a note can find
        // the zone.
        ZTRoundRobinSteps::growFor (roundRobinTable, *sound);
    }

    // Done without the engine lock, so blocks go on rendering while the zone is prepared. Nothing
    // can play the zone yet, as it is not in the list.
    prepareSoundOrReport (*sound);

    {
        // The engine listens to a zone exactly while the zone is in its list.
        const juce::ScopedLock sl (engineLock);
        sound->addListener (this);
        // The engine lock keeps blocks and other edits out, and the list's lock keeps the index
        // from copying a half-changed list. They are taken in this order wherever both are held.
        const juce::ScopedLock listLock (soundListLock);
        sounds.add (sound);
    }

    soundListChanged();
    return sound;
}

void ZTMPESampler::soundListChanged()
{
    // On the message thread at once, so that a note right after an edit finds its zones; from
    // the loading thread the index follows on the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        zoneIndex.rebuild();
    else
        zoneIndex.rebuildSoon();
}

void ZTMPESampler::removeSound (ZTSamplerSound* sound)
{
    // Held over both the search and the removal, so the index cannot go out of date in between;
    // the lock may be taken again by the same thread. An unknown zone gives -1, for which the
    // other overload finds nothing to remove.
    const juce::ScopedLock sl (engineLock);
    removeSound (sounds.indexOf (sound));
}

void ZTMPESampler::removeSound (int index)
{
    const juce::ScopedLock sl (engineLock);

    // Held here, so that a last reference is never dropped under the list's lock.
    if (const auto sound = sounds[index])
    {
        stopPlayersOf (sound.get());
        sound->removeListener (this);
        {
            const juce::ScopedLock listLock (soundListLock);
            sounds.remove (index);
        }
        soundListChanged();
    }
}

void ZTMPESampler::clearSounds()
{
    const juce::ScopedLock sl (engineLock);
    stopPlayersOf (nullptr);

    for (auto* sound : sounds)
        sound->removeListener (this);

    // Keeps the zones alive until the method returns, so the oscillator list, the round robin
    // table and the index are dealt with before any zone can be destroyed.
    const auto removed = takeAllSounds();
    oscillatorSounds.clear();
    roundRobinTable.reset();
    soundListChanged();
}

void ZTMPESampler::removeOscillatorSounds (const ZTGroup& group, const juce::SynthesiserSound* sound)
{
    // A null sound stands for all oscillators of the group. The same test picks the players to
    // fade and the sounds that leave, so the steps below agree.
    const auto leaves = [&group, sound] (const ZTOscillatorSound& candidate) {
        return candidate.getGroup() == &group && (sound == nullptr || sound == &candidate);
    };

    const juce::ScopedLock sl (engineLock);

    for (auto* player : oscillatorPlayers)
        if (const auto* playing = player->getOscillatorSound(); playing != nullptr && leaves (*playing))
            player->fadeOutAndEnd();

    oscillatorSounds.rebuild (leaves);

    // Comes last because the test above compares the sound's group, which leaveGroup may change.
    for (auto* candidate : group.getOscillatorSounds())
        if (auto* oscillator = dynamic_cast<ZTOscillatorSound*> (candidate);
            oscillator != nullptr && leaves (*oscillator))
            oscillator->leaveGroup();
}

void ZTMPESampler::stopPlayersOf (ZTSamplerSound* zone)
{
    // A zone that leaves the list may lose its memory copy, its file and its group right after:
    // no player may still render it, and no chunk job may still read it, when this returns.
    // Chunks of other zones in flight are waited for too (a loader may name a zone it no longer
    // plays); that is a wait for one disk read at most.
    if (zone == nullptr)
        continuousVoice->noteStopped (false);
    else if (continuousVoice->isPlayingContinuousSound (*zone))
        continuousVoice->stopContinuousSound (*zone);

    for (auto* player : wavePlayers)
    {
        // A null zone matches each player. A player on another zone keeps sounding and gives up
        // just the chunk its loader has in flight.
        if (zone == nullptr || player->getSound() == zone)
            player->stopAndLetGoOfZones();
        else if (auto* loader = player->getLoader())
            loader->dropChunkInFlight();
    }
}

juce::ReferenceCountedArray<ZTSamplerSound> ZTMPESampler::takeAllSounds()
{
    // The caller lets go of the zones after the list's lock, so no zone dies under it.
    juce::ReferenceCountedArray<ZTSamplerSound> removed;
    const juce::ScopedLock listLock (soundListLock);
    // The swap exchanges the storage without touching single zones, so the list's lock is held
    // very briefly.
    removed.swapWith (sounds);
    return removed;
}

int ZTMPESampler::getNumSounds() const
{
    const juce::ScopedLock sl (engineLock);
    return sounds.size();
}

juce::ReferenceCountedArray<ZTSamplerSound> ZTMPESampler::copySounds() const
{
    const juce::ScopedLock sl (engineLock);
    // The copy holds its own references, so the caller can walk it after the lock is released even
    // if zones are removed meanwhile.
    return sounds;
}

void ZTMPESampler::prepareSound (ZTSamplerSound& sound)
{
    auto* file = sound.getWaveCacheFile();
    // A zone without an opened file is left as it is; there is nothing to read from yet.
    if (file == nullptr || ! file->isOpened())
        return;

    // A zone's own choice of memory playback wins over the engine's mode; other zones follow the
    // engine.
    const auto mode = sound.getPlaybackMode() == ZTSamplerSound::memory ? engineModeInMemory : engineMode.load();
    const auto inMemory = mode == engineModeInMemory;

    // A zone held whole in memory needs no preloaded start. Otherwise the larger setting counts,
    // so with a preload of 4096 and a read buffer of 8192 the start holds 8192 samples and covers
    // one full read.
    sound.setPreloadSize (inMemory ? 0 : juce::jmax (preloadBufferSize.load(), readBufferSize.load()));
    sound.setHoldsMemoryCopy (inMemory);
}

void ZTMPESampler::soundNeedsPreparing (ZTSamplerSound* sound)
{
    // This reference keeps the zone alive while it is prepared, even if another thread takes it
    // out of the list. A null pointer is ignored.
    const ZTSamplerSound::Ptr held (sound);
    if (held != nullptr)
        prepareSoundOrReport (*held);
}

void ZTMPESampler::prepareSoundOrReport (ZTSamplerSound& sound)
{
    // The error ends here, so one unreadable file is logged and the loop over all zones in
    // initPreloadBuffers carries on.
    try
    {
        prepareSound (sound);
    }
    catch (const LoadingError& error)
    {
        ZTLog::getInstance()->logWarning (error.fileName + ": " + error.message);
    }
}

void ZTMPESampler::initPreloadBuffers()
{
    // Every zone whose file has opened is in the engine's list (zones still loading are prepared
    // when they are added). The blocks stay silent meanwhile: a zone's memory copy may only come
    // or go while nothing plays it, and a mode change has turned every voice off already.
    const juce::ScopedLock sl (engineLock);

    for (auto* sound : sounds)
    {
        if (sound != nullptr)
            prepareSoundOrReport (*sound);
        else
            ZTLog::getInstance()->log (600, "Init preload buffers was called, but one of the sounds in `synth` was nullptr. "
                                            "This should never happen.");
    }
}

void ZTMPESampler::initStreamingBuffers()
{
    const juce::ScopedLock sl (engineLock);

    for (auto* player : wavePlayers)
    {
        // The player is reset before its buffer size changes, and the size is set before the
        // buffers are prepared from it.
        player->reset();
        player->setReadBufferSize (streamReadBufferSize());
        player->prepareStreamingBuffers();
    }
}

int ZTMPESampler::streamReadBufferSize() const noexcept
{
    // Outside streaming mode the players get a size of 0, since they do not read chunks from disk.
    return engineMode.load() == ZTPlayerHost::streamingMode ? readBufferSize.load() : 0;
}

void ZTMPESampler::rebuildBuffersIfNeeded()
{
    if (! buffersNeedRebuild)
        return;

    // The setters merely mark the buffers, so changing mode, preload and read size in a row costs
    // one rebuild here.
    initStreamingBuffers();
    initPreloadBuffers();
    buffersNeedRebuild = false;
}

//==============================================================================
void ZTMPESampler::setEngineMode (int mode)
{
    // updateAutoEngineMode calls this on each prepareToPlay. Without the early return, that alone
    // would mark the buffers for a rebuild.
    if (mode == engineMode.load())
        return;

    const juce::ScopedLock sl (engineLock);
    // The mode changes under the engine lock, so no block renders between the new mode and the end
    // of the old voices.
    engineMode = mode;
    markBuffersForRebuild();
    turnOffAllVoices (false);
}

void ZTMPESampler::setAutoEngineMode (bool automatic)
{
    autoEngineMode = automatic;
    markBuffersForRebuild();
    updateAutoEngineMode();
}

void ZTMPESampler::updateAutoEngineMode()
{
    if (! autoEngineMode)
        return;

    // Each of these three setters returns without effect when the value is unchanged, so repeating
    // them is cheap.
    setEngineMode (ZTPlayerHost::streamingMode);
    setPreloadBufferSize (automaticBufferSize);
    setReadBufferSize (automaticBufferSize);
}

void ZTMPESampler::setPreloadBufferSize (int samples)
{
    if (samples != preloadBufferSize)
    {
        preloadBufferSize = samples;
        markBuffersForRebuild();
    }
}

void ZTMPESampler::setReadBufferSize (int samples)
{
    if (samples != readBufferSize)
    {
        readBufferSize = samples;
        markBuffersForRebuild();
    }
}

void ZTMPESampler::setMaxVoices (int numPlayers)
{
    // Limited before the comparison, so a request for 0 becomes 1 and does nothing if the pool
    // already has one player.
    numPlayers = juce::jlimit (1, maxVoicesLimit, numPlayers);
    if (numPlayers == maxVoices)
        return;

    const juce::ScopedLock sl (engineLock);
    // Voices hold on to players, so they have to let go before the pool shrinks.
    turnOffAllVoices (false);

    if (numPlayers > maxVoices)
        addWavePlayers (numPlayers - maxVoices);
    else
        removeWavePlayersFrom (numPlayers);

    // Updated last, because the lines above still need the old count to work out how many players
    // to add.
    maxVoices = numPlayers;
    updateStatus();
}

void ZTMPESampler::addWavePlayers (int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Players are numbered from 1, so the next number is the pool's present size plus one.
        auto* player = wavePlayers.add (new ZTWavePlayer (*this, tempoManager, model.getRenderEpoch(),
                                                          wavePlayers.size() + 1, streamingPool));
        player->setReadBufferSize (streamReadBufferSize());
        // In the constructor no rate is set yet, so the first players are prepared later, by
        // prepareToPlay.
        if (getSampleRate() > 0.0)
            prepareWavePlayer (*player);
    }

    // New players come without effect chains. This gives them theirs, and hands the groups to the
    // existing players again.
    applyGroupEffectsToPlayers();
}

void ZTMPESampler::removeWavePlayersFrom (int firstRemoved)
{
    // From the end down, so the indices still to be visited stay right. The pool owns its players,
    // so remove also destroys the player.
    for (int i = wavePlayers.size() - 1; i >= firstRemoved; --i)
    {
        auto player = wavePlayers[i];
        // Cut without a tail, reset, and then made to let go of its released zones, all before the
        // player is destroyed.
        player->stopNote (false, 0.0f);
        player->reset();
        player->collectReleasedSounds();
        wavePlayers.remove (i);
    }
}

void ZTMPESampler::setDisableEffectsWhenNotInUse (bool shouldDisable)
{
    const juce::ScopedLock sl (engineLock);
    // Kept as well as passed on, since applyGroupEffectsToPlayers reads it for players added
    // later.
    disableEffectsWhenNotInUse = shouldDisable;

    for (auto& bus : outputBuses)
        bus->getChain().setDisableEffectsWhenNotInUse (shouldDisable);

    for (auto* player : wavePlayers)
        player->setDisableEffectsWhenNotInUse (shouldDisable);
    for (auto* player : oscillatorPlayers)
        player->setDisableEffectsWhenNotInUse (shouldDisable);
}

void ZTMPESampler::setMpeZoneLayout (const juce::MPEZoneLayout& layout)
{
    const juce::ScopedLock sl (engineLock);
    noteState.releaseAllNotes(); // the framework's setter releases only its own (empty) list
    setZoneLayout (layout);
    // In MPE mode a note normally has its channel to itself, so following the last note played is
    // enough.
    setPitchbendTracking (juce::MPEInstrument::lastNotePlayedOnChannel);
}

void ZTMPESampler::setLegacyMidiMode (int pitchBendRange, juce::Range<int> channelRange)
{
    const juce::ScopedLock sl (engineLock);
    noteState.releaseAllNotes(); // the framework's setters release only their own (empty) list

    // The framework ignores a second switch into single-channel mode, so a change of channel
    // or range while the mode is on goes to the mode's own settings.
    if (isLegacyModeEnabled())
    {
        // Setting the range releases every note, so only a change does it: the end of each
        // preset load applies the settings again, and a note played by then must ring on.
        if (getLegacyModeChannelRange() != channelRange)
            setLegacyModeChannelRange (channelRange);
        if (getLegacyModePitchbendRange() != pitchBendRange)
            setLegacyModePitchbendRange (pitchBendRange);
    }
    else
    {
        enableLegacyMode (pitchBendRange, channelRange);
    }
    // In single-channel mode a whole chord may share one channel, and the wheel has to bend all of
    // its notes.
    setPitchbendTracking (juce::MPEInstrument::allNotesOnChannel);
}

//==============================================================================
void ZTMPESampler::renderNextBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int numSamples)
{
    // Tried and not waited for: an edit may hold the lock for long, and the audio thread must not
    // stand still behind it.
    const juce::ScopedTryLock gate (engineLock);
    if (! gate.isLocked() || numSamples <= 0)
    {
        // The block stays silent, but none of its MIDI is lost: a note-off dropped here would
        // leave its note hanging. The events are played at the start of the next block.
        ZTMidiAppender carry (carriedMidi);
        // The events all move to sample 0 but keep their order, so a note-on still comes before
        // its note-off.
        for (const auto metadata : midi)
            carry.add (metadata.data, metadata.numBytes, 0);
        return;
    }

    const juce::ScopedNoDenormals noDenormals;
    const ZTStreamingThreadPool::WakeBatch chunkRequests (*streamingPool); // one wake-up for the block's chunks
    const auto& events = withCarriedEvents (midi);

    // The buses were prepared for a fixed number of samples, and a longer block has to be cut into
    // pieces that fit.
    if (numSamples > outputBuses[0]->getCapacity())
        renderOversizedBlock (output, events, numSamples);
    else
        renderPiece (output, events, numSamples);
}

const juce::MidiBuffer& ZTMPESampler::withCarriedEvents (const juce::MidiBuffer& midi) noexcept
{
    // The usual case: the host's buffer is passed through without a copy.
    if (carriedMidi.isEmpty())
        return midi;

    // The skipped blocks' events, in their order, at the first sample; then this block's own.
    mergedMidi.clear();
    ZTMidiAppender merge (mergedMidi);
    for (const auto metadata : carriedMidi)
        merge.add (metadata.data, metadata.numBytes, 0);
    merge.addEvents (midi, 0, -1, 0);
    // Emptied once the events are merged, so they are played a single time. The returned buffer
    // stays valid until the next merge clears it.
    carriedMidi.clear();
    return mergedMidi;
}

void ZTMPESampler::renderOversizedBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int numSamples)
{
    // A host that sends more than it announced: pieces of the prepared size, each with its own
    // MIDI moved to the piece's start, rendered aside and added to the host's buffer.
    const auto capacity = outputBuses[0]->getCapacity();
    const auto numChannels = juce::jmin (output.getNumChannels(), 2 * numBuses); // what pieceOutput was sized for

    // With a capacity of 512, a block of 1200 samples is rendered as 512, 512 and 176. An event at
    // sample 600 falls in the second piece, at 600 - 512 = 88.
    for (int start = 0; start < numSamples; start += capacity)
    {
        const auto length = juce::jmin (capacity, numSamples - start);

        // The last argument forbids a reallocation while the size fits what prepareToPlay
        // reserved.
        pieceOutput.setSize (numChannels, length, false, false, true);
        pieceOutput.clear();
        pieceMidi.clear();
        ZTMidiAppender (pieceMidi).addEvents (midi, start, length, -start);

        renderPiece (pieceOutput, pieceMidi, length);

        for (int channel = 0; channel < numChannels; ++channel)
            output.addFrom (channel, start, pieceOutput, channel, 0, length);
    }
}

double ZTMPESampler::getAudioClockMilliseconds() const noexcept
{
    const auto rate = getSampleRate();
    // Counts rendered samples up to the current sub-block's end: 47,000 earlier samples plus a
    // position of 1,000 at 48 kHz give 1000 ms. Before a rate is set the clock reads 0.
    return rate > 0.0 ? (double) (samplesBeforeThisPiece + positionInThisPiece) * 1000.0 / rate : 0.0;
}

void ZTMPESampler::renderPiece (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int numSamples)
{
    positionInThisPiece = 0;

    for (auto& bus : outputBuses)
        bus->beginBlock (numSamples);

    // Filled before any voice runs, because voices, bus effects and volume all read this one
    // snapshot.
    renderModulation (numSamples);
    continuousVoice->updateContinuousSounds();

    // The framework splits the piece at its MIDI events and calls renderNextSubBlock for the
    // stretches between them, with the notes handled in between.
    juce::MPESynthesiserBase::renderNextBlock (output, midi, 0, numSamples);

    const auto* snapshot = modulationData.get();
    // Starts at 1: these buses must be finished before they are routed into bus 0, whose own
    // effects run after that.
    for (int b = 1; b < numBuses; ++b)
        outputBuses[(size_t) b]->processEffects (snapshot);

    const auto* lists = model.getRenderLists();
    // The render lists may be null, in which case the routing is given no buses.
    routing.capture (lists != nullptr ? &lists->buses : nullptr);
    routing.routeBusesToMain (busBuffers, numSamples);
    outputBuses[0]->processEffects (snapshot);
    routing.mixBusesToOutputs (output, busBuffers, numSamples);

    volume.apply (output, numSamples, model.getVolume(), snapshot);

    // Reads and clears the flag in one step, so the counts are refreshed at most once a piece,
    // however many changes it saw.
    if (std::exchange (statusChanged, false))
        updateStatus();

    samplesBeforeThisPiece += numSamples;
    positionInThisPiece = 0;
}

void ZTMPESampler::renderModulation (int numSamples) noexcept
{
    auto& snapshot = *modulationData;
    snapshot.reset();

    // Whole rows at a time, so the conversion of the 2,048 values runs as one vector loop.
    auto& state = globalModulators.getMidiState();
    for (int channel = 1; channel <= ZTControllerTable::numChannels; ++channel)
    {
        const auto* values = controllerValues.getChannelRow (channel);
        auto* row = state.controllers[(size_t) channel - 1].data();
        // Scales 0 to 127 to the range 0 to 1, so a value of 64 becomes about 0.504.
        for (int controller = 0; controller < ZTControllerTable::numControllers; ++controller)
            row[controller] = (float) values[controller] / 127.0f;
    }

    globalModulators.renderModulation (snapshot, numSamples);
}

void ZTMPESampler::renderNextSubBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // The events between this sub-block and the next happen where it ends.
    positionInThisPiece = startSample + numSamples;
    const auto& snapshot = *modulationData;
    {
        // Protects the framework's own voice list. The extra voices and the continuous voice are
        // not part of it and are rendered after the lock is released.
        const juce::ScopedLock sl (voicesLock);

        for (int i = 0; i < voices.size(); ++i)
            if (auto* voice = getMpeVoice (i); voice->isActive())
                voice->renderPlayers (output, busBuffers, startSample, numSamples, snapshot);
    }

    for (auto& voice : extraVoices)
        if (voice->isActive())
            voice->renderPlayers (output, busBuffers, startSample, numSamples, snapshot);

    if (continuousVoice->isActive())
        continuousVoice->renderPlayers (output, busBuffers, startSample, numSamples, snapshot);
}

void ZTMPESampler::setPitchbendTracking (juce::MPEInstrument::TrackingMode mode)
{
    // Sets the framework's copy of the mode; noteState follows its own setting, so it needs the
    // second call.
    setPitchbendTrackingMode (mode);
    noteState.setPitchbendTracking (mode);
}

// Chooses by rank: the oldest voice on the same key, then released voices, then those held by the
// pedal alone, then any other. From the second rank on, the lowest and highest held notes are
// spared. The voices are sorted on the stack, so stealing allocates nothing.
juce::MPESynthesiserVoice* ZTMPESampler::findVoiceToSteal (juce::MPENote noteToStealVoiceFor) const
{
    // The voices by age, oldest first: an insertion sort into a list on the stack.
    std::array<juce::MPESynthesiserVoice*, numMpeVoices> byAge {};
    int count = 0;
    juce::MPESynthesiserVoice* low = nullptr; // the lowest held note (sustained or not, never released)
    juce::MPESynthesiserVoice* top = nullptr; // the highest

    for (auto* voice : voices)
    {
        if (count == (int) byAge.size())
            break;

        // Later voices shift up until the new one fits: with start times 5 and 9 in the list, a
        // voice started at 7 moves 9 up and lands between them. Equal times keep the order of the
        // voice list.
        auto position = count++;
        for (; position > 0 && byAge[(size_t) position - 1]->noteOnTime > voice->noteOnTime; --position)
            byAge[(size_t) position] = byAge[(size_t) position - 1];
        byAge[(size_t) position] = voice;

        if (! voice->isPlayingButReleased())
        {
            const auto note = voice->getCurrentlyPlayingNote().initialNote;
            if (low == nullptr || note < low->getCurrentlyPlayingNote().initialNote)
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote().initialNote)
                top = voice;
        }
    }

    // With one held note, only the lowest is protected.
    if (top == low)
        top = nullptr;

    const auto oldest = [&] (auto&& condition) -> juce::MPESynthesiserVoice* {
        for (int i = 0; i < count; ++i)
            if (condition (byAge[(size_t) i]))
                return byAge[(size_t) i];
        return nullptr;
    };
    const auto unprotected = [&] (const juce::MPESynthesiserVoice* voice) { return voice != low && voice != top; };

    // The same key comes first and ignores the protection, since the new note takes that voice's
    // place anyway.
    if (noteToStealVoiceFor.isValid())
        if (auto* voice = oldest ([&] (auto* v) { return v->getCurrentlyPlayingNote().initialNote == noteToStealVoiceFor.initialNote; }))
            return voice;

    if (auto* voice = oldest ([&] (auto* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return voice;

    // Released voices were tried above, so this finds notes whose key is up but which a pedal
    // still holds.
    if (auto* voice = oldest ([&] (auto* v) {
            const auto keyState = v->getCurrentlyPlayingNote().keyState;
            return unprotected (v) && keyState != juce::MPENote::keyDown && keyState != juce::MPENote::keyDownAndSustained;
        }))
        return voice;

    // With keys 40, 52 and 64 all held, 40 and 64 are protected and 52 is taken, whatever their
    // ages.
    if (auto* voice = oldest (unprotected))
        return voice;

    // Reached when nothing but the protected notes is left. The highest goes before the lowest, so
    // the bass is the last to be lost.
    return top != nullptr ? top : low;
}

//==============================================================================
void ZTMPESampler::turnOffAllVoices (bool allowTailOff)
{
    const juce::ScopedLock sl (engineLock);

    // The extra voices and the continuous voice are cut at once; allowTailOff applies to the
    // voices that play notes.
    for (auto& voice : extraVoices)
    {
        voice->markNoteOff();
        voice->noteStopped (false);
    }
    if (continuousVoice != nullptr)
        continuousVoice->noteStopped (false);

    {
        const juce::ScopedLock voicesSl (voicesLock);
        for (int i = 0; i < voices.size(); ++i)
        {
            auto* voice = getMpeVoice (i);
            voice->markNoteOff();
            voice->noteStopped (allowTailOff);
        }
    }

    // Follows the stopping of the voices, because the engine itself is told of these releases and
    // should find its voices already dealt with.
    noteState.releaseAllNotes();
    updateStatus();
}

void ZTMPESampler::setCurrentPlaybackSampleRate (double newRate)
{
    const juce::ScopedLock sl (engineLock);
    turnOffAllVoices (false);
    // Goes past MPESynthesiser to its base class; passing the rate to the voices is done by the
    // loop below.
    juce::MPESynthesiserBase::setCurrentPlaybackSampleRate (newRate);

    const juce::ScopedLock voicesSl (voicesLock);
    for (int i = 0; i < voices.size(); ++i)
        voices.getUnchecked (i)->setCurrentSampleRate (newRate);
}

void ZTMPESampler::handleController (int channel, int controllerNumber, int value)
{
    // Listeners hear of each message, while zones start only when the table's update returns true.
    reportController (channel, controllerNumber, value);

    if (controllerValues.update (channel, controllerNumber, value))
        startControllerZones (channel, controllerNumber, value);
}

// GCC 12 mistakes the framework's listener iteration for a dangling pointer.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")

void ZTMPESampler::reportController (int channel, int controller, int value)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Queued changes are delivered first, so listeners on the message thread hear of
        // controllers in the order they were reported.
        dispatchPendingChanges();
        listeners.call ([&] (Listener& l) { l.controllerChanged (channel, controller, value); });
        return;
    }

    // Other threads, the audio thread among them, do not call listeners; the message waits until
    // dispatchPendingChanges drains the queue.
    controllerQueue.push ({ channel, controller, value });
}

void ZTMPESampler::startControllerZones (int channel, int controller, int value) noexcept
{
    const auto index = zoneIndex.read();
    // Asked before a voice is chosen, so a controller that triggers no zone does not disturb the
    // extra voices. Without an index nothing can start.
    if (index.get() == nullptr || ! ZTZoneSelector::anyTriggeredByController (*index.get(), channel, controller, value, &roundRobins))
        return;

    if (auto* voice = findFreeExtraVoice())
        voice->startSounds (ZTMPESamplerVoice::controllerEvent, channel, -1, -1.0f, controller, value, 0.0, 0.0f);
}

void ZTMPESampler::dispatchPendingChanges()
{
    controllerQueue.drain ([this] (const ZTControllerQueue::Message& m) {
        listeners.call ([&] (Listener& l) { l.controllerChanged (m.channel, m.controller, m.value); });
    });

    // A zone stays alive while a stream still reads a chunk of it.
    for (auto* player : wavePlayers)
        if (player->getLoader() == nullptr || ! player->getLoader()->isBusy())
            player->collectReleasedSounds();
    for (auto* player : oscillatorPlayers)
        player->collectReleasedSounds();
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

void ZTMPESampler::updateStatus() noexcept
{
    int active = 0;
    for (int i = 0; i < voices.size(); ++i)
        active += getMpeVoice (i)->isActive() ? 1 : 0;

    int extra = 0;
    for (auto& voice : extraVoices)
        extra += voice->isActive() ? 1 : 0;

    int busyWave = 0;
    // A player counts as busy while its note is 0 or above; a negative note marks it as idle.
    for (auto* player : wavePlayers)
        busyWave += player->getNote() >= 0 ? 1 : 0;

    int busyOscillators = 0;
    for (auto* player : oscillatorPlayers)
        busyOscillators += player->getNote() >= 0 ? 1 : 0;

    // Each count stands alone, so relaxed stores are enough. A reader may briefly see new and old
    // counts side by side.
    status.activeVoices.store (active, std::memory_order_relaxed);
    status.activeExtraVoices.store (extra, std::memory_order_relaxed);
    status.continuousSoundVoiceActive.store (continuousVoice != nullptr && continuousVoice->isActive() ? 1 : 0,
                                             std::memory_order_relaxed);
    status.wavePlayersInUse.store (busyWave, std::memory_order_relaxed);
    status.oscillatorPlayersInUse.store (busyOscillators, std::memory_order_relaxed);
}

//==============================================================================
namespace
{
// Lets both pools share one rule of choice, based on each player's note and start counter. The
// chosen index is used without a bounds check, and a negative one gives null.
template <typename Pool>
auto* choosePlayer (const Pool& pool) noexcept
{
    const auto chosen = ZTPlayerPoolChoice::choose (
        pool.size(), [&] (int i) { return pool.getObjectPointerUnchecked (i)->getNote(); },
        [&] (int i) { return pool.getObjectPointerUnchecked (i)->getStartCounter(); });
    return chosen < 0 ? nullptr : pool.getObjectPointerUnchecked (chosen);
}
} // namespace

ZTWavePlayer* ZTMPESampler::findWavePlayerToStart() const noexcept
{
    return choosePlayer (wavePlayers);
}

ZTOscillatorPlayer* ZTMPESampler::findOscillatorPlayerToStart() const noexcept
{
    return choosePlayer (oscillatorPlayers);
}

ZTZoneSelector::Context ZTMPESampler::selectionContext (const ZTZoneSelector::HeldNotes& heldNotes,
                                                        bool anotherNoteHeld) const noexcept
{
    // The context points at the engine's tables and the caller's heldNotes without copying them,
    // so it must not outlive either. Without render lists the tags are null.
    ZTZoneSelector::Context context;
    const auto* lists = model.getRenderLists();
    context.controllerValues = controllerValues.getAnyChannelRow();
    context.heldNotes = &heldNotes;
    context.anotherNoteHeld = anotherNoteHeld;
    context.tags = lists != nullptr ? &lists->tags : nullptr;
    context.roundRobins = &roundRobins;
    context.engineMode = engineMode.load (std::memory_order_relaxed);
    return context;
}

void ZTMPESampler::setNoteShaping (const ZTVelocityPreprocessor* velocityPreprocessor,
                                   const ZTMPECurveSettings* mpeCurves) noexcept
{
    // The two pointers are kept as given, so what they point to has to live until another call
    // replaces them. The lock makes sure no block is rendering during the swap.
    const juce::ScopedLock sl (engineLock);
    velocityShaping = velocityPreprocessor;
    mpeCurveShaping = mpeCurves;
}

ZTMPESamplerVoice* ZTMPESampler::findFreeExtraVoice() const noexcept
{
    for (auto& voice : extraVoices)
        if (! voice->isActive())
            return voice.get();

    // With all extra voices busy, the first is handed out again, so a controller event still gets
    // a voice. Null is returned only when there are none.
    return extraVoices.empty() ? nullptr : extraVoices.front().get();
}

bool ZTMPESampler::collectHeldNotes (const ZTMPESamplerVoice* except, ZTZoneSelector::HeldNotes& heldNotes) const noexcept
{
    // Cleared first, so the caller may pass in an array left over from an earlier note.
    heldNotes.fill (false);
    bool anyHeld = false;

    for (int i = 0; i < voices.size(); ++i)
    {
        // A key waiting only for its release zones sounds nothing yet: it is not a held note.
        const auto* voice = getMpeVoice (i);
        // The caller can leave out its own voice here, so that a note does not count itself as
        // another held note.
        if (voice == except || ! voice->holdsPlayers())
            continue;

        const auto note = voice->getCurrentlyPlayingNote();
        // A note held by the pedal still counts, as only off is ruled out. The bound keeps keys
        // above 127 from being used as an index.
        if (note.keyState != juce::MPENote::off && note.initialNote < 128)
        {
            heldNotes[(size_t) note.initialNote] = true;
            anyHeld = true;
        }
    }

    return anyHeld;
}

ZTMPESamplerVoice* ZTMPESampler::getMpeVoice (int index) const noexcept
{
    // The cast needs no check because the constructor adds voices of this one type. An index out
    // of range gives null.
    return static_cast<ZTMPESamplerVoice*> (voices[index]);
}

ZTMPESamplerVoice* ZTMPESampler::getExtraVoice (int index) const noexcept
{
    return index >= 0 && index < (int) extraVoices.size() ? extraVoices[(size_t) index].get() : nullptr;
}

//==============================================================================
double ZTMPESampler::getTunedNote (int key) const noexcept
{
    return tuningState.getTunedNote (key);
}

float ZTMPESampler::getGlobalPan() const noexcept
{
    return model.getGlobalPan();
}

float ZTMPESampler::getTagVolume (int tagIndex) const noexcept
{
    const auto* lists = model.getRenderLists();
    // Missing lists, an unknown index and an empty entry all give 1.0, which leaves the level
    // unchanged when multiplied.
    if (lists == nullptr || tagIndex < 0 || tagIndex >= (int) lists->tags.size() || lists->tags[(size_t) tagIndex] == nullptr)
        return 1.0f;

    return lists->tags[(size_t) tagIndex]->getVolume();
}
