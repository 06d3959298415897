#pragma once

#include "engine/ZTControllerQueue.h"
#include "engine/ZTControllerTable.h"
#include "engine/ZTEngineCounts.h"
#include "engine/ZTInstrumentVolume.h"
#include "engine/ZTMPEInstrument.h"
#include "engine/ZTNoteStarts.h"
#include "engine/ZTOscillatorSoundList.h"
#include "engine/ZTOscillatorTables.h"
#include "engine/ZTOutputBus.h"
#include "engine/ZTOutputRouting.h"
#include "engine/ZTPlayerHost.h"
#include "engine/ZTRoundRobinTable.h"
#include "engine/ZTSamplerSound.h"
#include "engine/ZTVelocityBindingTable.h"
#include "engine/ZTZoneKeyIndex.h"
#include "engine/ZTZoneSelector.h"
#include "engine/ZTEngineModulatorFactory.h"
#include "modulation/ZTModulatorBank.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class ZTContinuousSoundsMPESamplerVoice;
class ZTGroup;
class ZTInstrument;
class ZTMPESamplerVoice;
class ZTMPECurveSettings;
class ZTOscillatorPlayer;
class ZTStreamingThreadPool;
class ZTVelocityPreprocessor;
class ZTTempoManager;
class ZTTuningState;
class ZTWavePlayer;

/**
    The sample engine: everything that sounds. On the framework's MPE synthesiser it owns the
    zones added by the sample load, the pools of wave players (maxVoices, 1..500, 100 at first)
    and oscillator players (100), 15 MPE voices, 4 extra voices for controller-triggered zones
    and one voice for continuous zones, 17 output buses with their effect chains (bus 0 the
    instrument's global effects, buses 1..16 the preset's buses), the global modulators with the
    block's modulation snapshot, the shared oscillator tables, the controller table, the
    round-robin table and the note starts.

    Per block, on the audio thread (renderNextBlock): the bus buffers are prepared, the global
    modulators fill the snapshot in slices of at most 64 samples, continuous zones start and stop,
    the block's MIDI is applied in time order while the voices render their players in sub-blocks
    of at least 32 samples (the first sub-block excepted), the bus chains run, buses are routed to
    the main bus and the auxiliary outputs, the main bus plays through the global effects and the
    instrument's volume scales the whole output.

    Threads and the engine lock:
    - The message thread constructs and configures the engine (prepareToPlay, settings, the pool
      size, effect chains, MIDI layout); the sample-loading thread adds sounds and prepares their
      sample data. Each of these holds the engine lock while it changes what the audio thread
      reads: the sound list, the pools, the voices, the buses and the framework's note state.
    - The audio thread only try-locks the engine lock, once per block, and holds it for the whole
      block. When a configuration holds it, that block stays silent (the processor has cleared
      the output) and its MIDI is not applied. Inside the block the framework's own locks (voices,
      notes, MPE instrument) are taken by the framework, but every other thread that takes them
      holds the engine lock first, so on the audio thread they are never contended.
    - The key index's build lock comes after the engine lock: the message thread rebuilds the
      index while it holds the engine lock (a removed zone is gone from the index before the
      next block), the loading thread without it. Neither holds the build lock while it waits
      for the engine lock; the index copies the sound list under a lock of its own, innermost.
    - Controller changes go to the listeners on the message thread: from the audio thread through
      a preallocated lock-free queue that a message-thread timer empties.
    - The settings the audio thread needs ("mpeEnabled", "selectSamplesBasedOnAdjustedTuning") are
      atomics set by their setters; the engine never reads the settings file.
    - Nothing on the audio path allocates, frees or logs: buffers and lists are sized in
      prepareToPlay and setMaxVoices, players hand released sounds back to the message thread.
*/
class ZTMPESampler : private ZTMPEInstrumentHolder,
                     public juce::MPESynthesiser,
                     public ZTSamplerSound::Listener,
                     public ZTPlayerHost,
                     private juce::Timer
{
public:
    static constexpr int numMpeVoices = 15;
    static constexpr int numExtraVoices = 4;
    static constexpr int numOscillatorPlayers = 100;
    static constexpr int defaultMaxVoices = 100;
    static constexpr int maxVoicesLimit = 500;
    static constexpr int numBuses = ZTOutputRouting::numBuses;
    static constexpr int defaultBufferSize = 44000;
    static constexpr int automaticBufferSize = 16384;
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int minimumSubBlockSize = 32;
    static constexpr int defaultBlockSize = 512;

    /** Told of controller changes, always on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void noteOn (int note, float velocity) { juce::ignoreUnused (note, velocity); }
        virtual void noteOff (int note, float velocity) { juce::ignoreUnused (note, velocity); }
        virtual void controllerChanged (int channel, int controller, int value) = 0;
    };

    /** The factory builds the global and voice modulators (null: the program's own). */
    ZTMPESampler (ZTInstrument& model, ZTEngineCounts& status, ZTTuningState& tuningState,
                  ZTTempoManager& tempoManager, const ZTModulatorFactory* modulatorFactory = nullptr);
    ~ZTMPESampler() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    // Set-up (message thread)

    /** Rate and largest block for every voice, player, bus and modulator. */
    void prepareToPlay (double sampleRate, int blockSize);

    /** Rebuilds the chains of bus 0 (global effects) and of the preset's buses, the players'
        group effects, the global modulators and the snapshot. After the model is built. */
    void rebuildEffectChains();

    /** The groups were renumbered while the preset plays: the players' group chains and the
        velocity bindings of group effects are built again for the new numbers (message
        thread; the new tables are published, the old ones retired through the render epoch). */
    void groupsRenumbered();

    //==============================================================================
    // Sounds (sample-loading and message threads)

    ZTSamplerSound::Ptr addSound (ZTSamplerSound::Ptr sound);
    /** A removed zone (or every zone, for clearSounds) is silenced first: its players stop and
        every chunk job in flight has landed before it leaves the list, so its memory copy, its
        file and its group may go as soon as this returns. */
    void removeSound (ZTSamplerSound* sound);
    void removeSound (int index);
    void clearSounds();

    /** An oscillator sound of the group (every one of them, when sound is null) leaves the
        engine with its group element or its own: its players fade out over one gain ramp, reading
        nothing of the group any more, the published oscillator list drops it, and the sound
        forgets its group, so the group may go as soon as this returns. Message thread. */
    void removeOscillatorSounds (const ZTGroup& group, const juce::SynthesiserSound* sound = nullptr);
    int getNumSounds() const;
    /** The sound list as it is now, for readers off the audio thread. */
    juce::ReferenceCountedArray<ZTSamplerSound> copySounds() const;

    /** Puts the zone's sample data in the form its effective mode asks for: the file's memory
        copy held in memory mode, a preload of max(preload, read size) frames otherwise. Throws
        LoadingError when the memory for it cannot be had. */
    void prepareSound (ZTSamplerSound& sound);
    void initPreloadBuffers();
    void initStreamingBuffers();
    void rebuildBuffersIfNeeded();
    bool getBuffersNeedRebuild() const noexcept { return buffersNeedRebuild; }

    //==============================================================================
    // Engine settings (message thread)

    void setEngineMode (int mode);
    int getEngineModeSetting() const noexcept { return engineMode.load(); }
    void setAutoEngineMode (bool automatic);
    bool isAutoEngineMode() const noexcept { return autoEngineMode; }
    void updateAutoEngineMode();
    void setPreloadBufferSize (int samples);
    int getPreloadBufferSize() const noexcept { return preloadBufferSize; }
    void setReadBufferSize (int samples);
    int getReadBufferSize() const noexcept { return readBufferSize; }
    void setMaxVoices (int numPlayers);
    int getMaxVoices() const noexcept { return maxVoices; }
    /** Lets the effects of every bus chain and every wave player's group chains skip their work
        while they would make no difference; chains built later take it too. */
    void setDisableEffectsWhenNotInUse (bool shouldDisable);

    /** Settings the audio thread reads, cached here by the processor's setters. */
    void setMpeEnabled (bool enabled) noexcept { mpeEnabled.store (enabled); }
    bool isMpeEnabled() const noexcept { return mpeEnabled.load (std::memory_order_relaxed); }
    void setSelectSamplesBasedOnAdjustedTuning (bool enabled) noexcept { selectByTunedNote.store (enabled); }
    bool getSelectSamplesBasedOnAdjustedTuning() const noexcept { return selectByTunedNote.load (std::memory_order_relaxed); }

    /** MIDI layout changes, under the engine lock so that the audio thread never waits on the
        MPE instrument's own lock. An MPE zone follows the pitch bend of the last note played on
        a channel; single-channel mode follows all notes of the channel. */
    void setMpeZoneLayout (const juce::MPEZoneLayout& layout);
    void setLegacyMidiMode (int pitchBendRange, juce::Range<int> channelRange);

    //==============================================================================
    // Audio thread

    /** Renders one block into output: the main output on channels 0 and 1, auxiliary output k
        (1..16) on channels 2k and 2k + 1. The caller has cleared the buffer. */
    void renderNextBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int numSamples);

    void turnOffAllVoices (bool allowTailOff) override;

    /** Every voice turned off, then the framework's rate: in the lock order of a block (the MPE
        instrument's lock before the voices lock), never the other way round. */
    void setCurrentPlaybackSampleRate (double newRate) override;
    void handleController (int channel, int controllerNumber, int value) override;

    /** Writes the voice and player counts into the status record. */
    void updateStatus() noexcept;
    /** A player started or ended inside the block: the counts are written once, when the
        block's piece ends, not at every one of a burst of note-ons (audio thread). */
    void markStatusChanged() noexcept { statusChanged = true; }

    //==============================================================================
    // Services for voices and players (audio thread, inside the block)

    /** The first free wave player, else the least recently started (the first on a tie); null
        for an empty pool. */
    ZTWavePlayer* findWavePlayerToStart() const noexcept;
    ZTOscillatorPlayer* findOscillatorPlayerToStart() const noexcept;
    int nextStartCounter() noexcept { return ++startCounter; }
    int getStartCounter() const noexcept { return startCounter; }

    int getLastStartedNote() const noexcept { return lastStartedNote; }
    void setLastStartedNote (int note) noexcept { lastStartedNote = note; }
    ZTNoteStarts& getNoteStarts() noexcept { return noteStarts; }

    /** The time of the event being handled now, on the engine's audio clock: the samples
        rendered since it was prepared, in milliseconds. Audio thread. */
    double getAudioClockMilliseconds() const noexcept;

    /** What the zone tests of an event read: the controller row, the held notes, the tags,
        the round robins and the engine mode. */
    ZTZoneSelector::Context selectionContext (const ZTZoneSelector::HeldNotes& heldNotes, bool anotherNoteHeld) const noexcept;

    /** The zones by key and controller; the audio thread reads a snapshot of it. */
    ZTZoneKeyIndex& getZoneIndex() noexcept { return zoneIndex; }

    /** The groups' oscillator sounds in order, for note starts (audio thread: valid for the block). */
    const ZTOscillatorSoundList::List* getOscillatorSounds() const noexcept { return oscillatorSounds.get(); }
    ZTOscillatorSoundList& getOscillatorSoundList() noexcept { return oscillatorSounds; }

    ZTRoundRobinTable& getRoundRobinTable() noexcept { return roundRobinTable; }
    juce::Random& getRandom() noexcept { return random; }

    /** The processor's velocity pre-processor and MPE curves (null: velocities and MPE values
        pass unchanged). Set before the first block; both outlive the engine. */
    void setNoteShaping (const ZTVelocityPreprocessor* velocityPreprocessor, const ZTMPECurveSettings* mpeCurves) noexcept;
    const ZTVelocityPreprocessor* getVelocityPreprocessor() const noexcept { return velocityShaping; }
    const ZTMPECurveSettings* getMpeCurves() const noexcept { return mpeCurveShaping; }

    /** The first extra voice without players, else extra voice 1. */
    ZTMPESamplerVoice* findFreeExtraVoice() const noexcept;

    /** Marks the notes that MPE voices other than `except` hold (key down or sustained) and
        returns whether any is held. */
    bool collectHeldNotes (const ZTMPESamplerVoice* except, ZTZoneSelector::HeldNotes& heldNotes) const noexcept;

    const juce::ReferenceCountedArray<ZTSamplerSound>& getSounds() const noexcept { return sounds; }
    const juce::ReferenceCountedArray<ZTWavePlayer>& getWavePlayers() const noexcept { return wavePlayers; }
    const juce::ReferenceCountedArray<ZTOscillatorPlayer>& getOscillatorPlayers() const noexcept { return oscillatorPlayers; }
    ZTInstrument& getModel() const noexcept { return model; }
    ZTStreamingThreadPool& getStreamingPool() const noexcept { return *streamingPool; }
    ZTTuningState& getTuningState() const noexcept { return tuningState; }
    ZTTempoManager& getTempoManager() const noexcept { return tempoManager; }
    const ZTOscillatorTables& getTables() const noexcept { return tables; }
    const ZTControllerTable& getControllerValues() const noexcept { return controllerValues; }
    const ZTModulatorFactory* getModulatorFactory() const noexcept { return modulatorFactory; }
    juce::CriticalSection& getEngineLock() noexcept { return engineLock; }
    double getEngineSampleRate() const noexcept { return getSampleRate(); }
    int getBlockSize() const noexcept { return blockSize; }

    //==============================================================================
    // Inspection (tests, the engine-status dialog)

    int getNumMpeVoices() const noexcept { return voices.size(); }
    ZTMPESamplerVoice* getMpeVoice (int index) const noexcept;
    int getNumExtraVoices() const noexcept { return (int) extraVoices.size(); }
    ZTMPESamplerVoice* getExtraVoice (int index) const noexcept;
    ZTContinuousSoundsMPESamplerVoice& getContinuousVoice() const noexcept { return *continuousVoice; }
    int getNumOutputBuses() const noexcept { return (int) outputBuses.size(); }
    ZTOutputBus& getOutputBus (int index) noexcept { return *outputBuses[(size_t) index]; }
    const std::shared_ptr<ZTModulationData>& getModulationData() const noexcept { return modulationData; }
    ZTModulatorBank& getGlobalModulators() noexcept { return globalModulators; }
    float getAppliedVolume() const noexcept { return volume.getCurrentValue(); }

    /** Hands waiting controller changes to the listeners and lets go of sounds the players have
        released. The engine's timer calls it; tests may call it directly. Message thread. */
    void dispatchPendingChanges();

    //==============================================================================
    // ZTPlayerHost
    double getTunedNote (int key) const noexcept override;
    float getGlobalPan() const noexcept override;
    float getTagVolume (int tagIndex) const noexcept override;
    int getEngineMode() const noexcept override { return engineMode.load (std::memory_order_relaxed); }
    const ZTVelocityBindingTable* getVelocityBindings() const noexcept override { return velocityBindings.get(); }

protected:
    void renderNextSubBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;

    /** The framework's rule (the same note's oldest voice, else the oldest released voice, else
        the oldest voice without a key down, else the oldest unprotected one; the lowest and the
        highest held notes are protected, the highest first given up), on a list of fixed size. */
    juce::MPESynthesiserVoice* findVoiceToSteal (juce::MPENote noteToStealVoiceFor) const override;
    using juce::MPESynthesiser::renderNextSubBlock;

private:
    /** prepareSound for the paths that have no load to fail: a zone without memory for its
        audio stays silent, and the log says why. */
    void prepareSoundOrReport (ZTSamplerSound& sound);

    // ZTSamplerSound::Listener
    void soundNeedsPreparing (ZTSamplerSound* sound) override;
    // juce::Timer
    void timerCallback() override { dispatchPendingChanges(); }

    void setPitchbendTracking (juce::MPEInstrument::TrackingMode mode);
    void renderPiece (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int numSamples);
    const juce::MidiBuffer& withCarriedEvents (const juce::MidiBuffer& midi) noexcept;
    void renderOversizedBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int numSamples);
    void renderModulation (int numSamples) noexcept;
    void reportController (int channel, int controller, int value);
    void startControllerZones (int channel, int controller, int value) noexcept;
    void addWavePlayers (int count);
    void removeWavePlayersFrom (int firstRemoved);
    void prepareWavePlayer (ZTWavePlayer& player);
    int streamReadBufferSize() const noexcept;
    void sizeSnapshot();
    void applyGroupEffectsToPlayers();
    void markBuffersForRebuild() { buffersNeedRebuild = true; }
    void soundListChanged();
    juce::ReferenceCountedArray<ZTSamplerSound> takeAllSounds();
    void stopPlayersOf (ZTSamplerSound* zone);

    juce::ListenerList<Listener> listeners;
    ZTRoundRobinTable roundRobinTable;
    int startCounter = 0;
    const ZTOscillatorTables tables;
    ZTInstrument& model;
    ZTEngineCounts& status;
    ZTTuningState& tuningState;
    ZTTempoManager& tempoManager;
    ZTControllerTable controllerValues;
    const ZTEngineModulatorFactory programModulators { tables, controllerValues };
    const ZTModulatorFactory* modulatorFactory;
    std::shared_ptr<ZTStreamingThreadPool> streamingPool;
    juce::ReferenceCountedArray<ZTWavePlayer> wavePlayers;
    juce::ReferenceCountedArray<ZTOscillatorPlayer> oscillatorPlayers;
    ZTModulatorBank globalModulators;
    std::shared_ptr<ZTModulationData> modulationData;
    bool disableEffectsWhenNotInUse = false;
    // Set on the message thread, read by the sample-loading thread as a load prepares its zones.
    std::atomic<bool> buffersNeedRebuild { true };
    bool autoEngineMode = false;
    std::atomic<int> engineMode { ZTPlayerHost::streamingMode };
    std::atomic<int> preloadBufferSize { defaultBufferSize };
    std::atomic<int> readBufferSize { defaultBufferSize };
    int maxVoices = defaultMaxVoices;
    bool statusChanged = false; // audio thread: counts to write when the piece ends
    int lastStartedNote = -1;
    juce::CriticalSection engineLock;
    juce::ReferenceCountedArray<ZTSamplerSound> sounds;
    // Innermost: held only to change the sound list (with the engine lock) or to copy it for the
    // key index (without it), so a rebuild may run with or without the engine lock held.
    juce::CriticalSection soundListLock;
    ZTInstrumentVolume volume;
    std::vector<std::unique_ptr<ZTOutputBus>> outputBuses;
    ZTOutputRouting::BusBuffers busBuffers {};
    ZTOutputRouting routing;
    ZTControllerQueue controllerQueue;
    ZTNoteStarts noteStarts;
    juce::int64 samplesBeforeThisPiece = 0; // the audio clock: rendered samples up to the piece
    int positionInThisPiece = 0;            // and the end of its last sub-block
    std::vector<std::unique_ptr<ZTMPESamplerVoice>> extraVoices;
    std::unique_ptr<ZTContinuousSoundsMPESamplerVoice> continuousVoice;
    std::atomic<bool> mpeEnabled { false };
    std::atomic<bool> selectByTunedNote { false };
    juce::Random random;
    ZTZoneSelector::TableRoundRobins<ZTRoundRobinTable> roundRobins { roundRobinTable, random };
    ZTZoneKeyIndex zoneIndex;
    ZTPublished<ZTVelocityBindingTable> velocityBindings;
    ZTOscillatorSoundList oscillatorSounds;
    const ZTVelocityPreprocessor* velocityShaping = nullptr;
    const ZTMPECurveSettings* mpeCurveShaping = nullptr;
    int blockSize = defaultBlockSize;
    int globalModulatorRate = 0;

    // Host blocks longer than the prepared size are rendered in pieces through these.
    juce::AudioBuffer<float> pieceOutput;
    juce::MidiBuffer pieceMidi;
    juce::MidiBuffer carriedMidi, mergedMidi; // the events of blocks the engine lock kept from rendering

    JUCE_DECLARE_NON_COPYABLE (ZTMPESampler)
};
