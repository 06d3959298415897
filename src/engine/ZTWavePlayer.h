#pragma once

#include "engine/ZTPanLaw.h"
#include "engine/ZTLinearRamp.h"
#include "engine/ZTLoopCrossfade.h"
#include "engine/ZTPlayerEffectChains.h"
#include "engine/ZTPlayerPitch.h"
#include "engine/ZTSampleLoader.h"
#include "engine/ZTSoundPlayer.h"
#include "engine/ZTStreamFrameSource.h"
#include "engine/ZTWaveFrameRenderer.h"
#include "modulation/ZTModulationData.h"

#include <array>
#include <vector>

class ZTSamplerSound;

/**
    Plays one sample zone for one note: pitched by key, tuning, bend and glide, shaped by the
    amplitude envelope, velocity and pan, delayed or retriggered, through the effects of its
    group, scaled by the group and tag volumes and added to up to eight outputs.

    Control rate: pitch, glide, envelope, pan and volumes are evaluated once per 64-sample slice
    of a render call (slice k reads row k of the block's modulation snapshot); the gains reach
    their new values by 64-step linear ramps, and every note ramps up from silence.

    Frames come from the file's in-memory copy (the player wraps the loop and applies the loop
    crossfade) or from the player's stream source, in which the loop is already unrolled.

    Threads: construction, prepareToPlay, prepareStreamingBuffers, setGroupEffects,
    setDisableEffectsWhenNotInUse and setStreamSource run off the audio thread and size every
    buffer the render path uses (render calls up to the prepared block size, reads up to the
    largest pitch ratio); startNote, renderNextBlock, stopNote, reset and the queries run on the
    audio thread and never allocate, lock or log. The stream source's own start and stop may take its lock briefly.
*/
class ZTWavePlayer : public ZTSoundPlayer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ZTWavePlayer>;

    static constexpr int numOutputs = 8;
    static constexpr int numAuxOutputs = 16;
    static constexpr int historyFrames = 5;

    /** With a pool, the player streams through its own loader, whose chunks the pool's threads
        read; without one it has no stream source until one is set. */
    ZTWavePlayer (ZTPlayerHost& host, ZTTempoManager& tempo, ZTRenderEpoch& renderEpoch, int index,
                  std::shared_ptr<ZTStreamingThreadPool> streamingPool = nullptr);
    ~ZTWavePlayer() override;

    //==============================================================================
    // Off the audio thread

    /** Stores the rate (when above 0) and the largest render call, sizes every buffer and
        prepares the effect chains. */
    void prepareToPlay (double newSampleRate, int newMaxBlockSize);

    /** Sizes the read and history buffers of streaming for the prepared block size. */
    void prepareStreamingBuffers();

    /** Builds this player's effect chains, one per group with effects. */
    void setGroupEffects (const std::vector<ZTPlayerEffectChains::GroupEffects>& groups);

    /** The engine's switch for effects that would make no difference, on every chain. */
    void setDisableEffectsWhenNotInUse (bool shouldDisable) { chains.setDisableEffectsWhenNotInUse (shouldDisable); }

    /** The chunk size of the player's loader (0 in memory mode). Player free. */
    void setReadBufferSize (int frames);

    /** Another source of streamed frames in place of the loader (null: streaming zones play
        silence). Set while the player is free. */
    void setStreamSource (ZTStreamFrameSource* source) noexcept { streamSource = source; }

    /** Stops the player at once, waits for a chunk its loader still reads and hands every zone it
        held to the release queue, then empties the queue: afterwards nothing of this player reads
        a zone or its file. Message thread, under the engine lock. */
    void stopAndLetGoOfZones();

    /** The player's own disk streamer, null without a pool. */
    ZTSampleLoader* getLoader() const noexcept { return loader.get(); }

    //==============================================================================
    // Audio thread

    /** The zone the player holds (getSound() as a zone), null while free. It may hold a zone
        whose file is not open, which plays nothing. */
    const ZTSamplerSound* getHeldZone() const noexcept { return isFree() ? nullptr : heldZone; }

    /** Whether the sound is a sample zone. */
    static bool canPlaySound (juce::SynthesiserSound* candidate) noexcept;

    /** Starts the zone for a note. heldSeconds is how long the key was held before its release
        started a release-trigger zone. A sound that is not a zone with a sample file is taken
        but plays nothing. */
    void startNote (int midiNote, float velocity, juce::SynthesiserSound* newSound, double bendSemitones,
                    int order, float heldSeconds);

    /** Renders numSamples and adds them to the zone's outputs at startSample: the main output is
        bus 0, AUX_STEREO_OUTPUT_k channels 2k and 2k + 1 of `output`, BUS_k bus k. */
    void renderNextBlock (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* const* buses, int numBuses,
                          int startSample, int numSamples, const ZTModulationData* snapshot);

    /** Note-off: with allowTailOff the envelope releases (over releaseOverrideSeconds when above
        0, else the zone's release); a zone without envelope plays on to its end. Without it, or
        during the start delay, the note ends at once without sound. */
    void stopNote (bool allowTailOff, float releaseOverrideSeconds);

    /** Makes the player free. */
    void reset() override;

    /** True when free; false while retriggering or without an envelope; true once the envelope
        is idle; while it releases, the argument decides. */
    bool isFinished (bool countReleasingAsFinished) const noexcept;

    //==============================================================================
    // State, for the engine and tests
    int getPlaybackMode() const noexcept { return playbackMode; }
    int getDelayCountdown() const noexcept { return delayCountdown; }
    double getMemoryPosition() const noexcept { return memoryPosition; }
    double getStreamPosition() const noexcept { return streamPosition; }
    float getVelocityGain() const noexcept { return velocityGainLeft; }
    float getReleaseTriggerGain() const noexcept { return releaseTriggerGain; }
    const ZTLoopCrossfade& getLoopCrossfade() const noexcept { return crossfade; }
    int getReadBufferCapacity() const noexcept { return readBuffer.getNumSamples(); }
    const ZTPlayerEffectChains& getEffectChains() const noexcept { return chains; }

    /** The pan gain of one channel (0 left, 1 right) for the zone, group and instrument pans,
        the last two changed by the row's PAN entries. */
    float getPanGain (int channel, const ZTModulationData::Row* row) const noexcept;

    /** The zone, group and instrument pans of a slice; one pass over the row serves both sides. */
    using PanPositions = ZTPanLaw::Positions;
    PanPositions getPanPositions (const ZTModulationData::Row* row) const noexcept;

    /** A time in seconds, beats or samples as samples at the current rate and tempo, truncated;
        -1 for a value of 0 or less. */
    int toSamples (float value, int unit) const noexcept;

private:
    void computeControlValues (int numFrames, int firstRow, const ZTModulationData* snapshot) noexcept;
    void applyVelocity (float velocity) noexcept;
    void applyGroupVolume (int numFrames, int firstRow, const ZTModulationData* snapshot) noexcept;
    float getGroupGainTarget (const ZTModulationData::Row* row) const noexcept;
    void renderPiece (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* const* buses, int numBuses,
                      int startSample, int numSamples, int firstRow, const ZTModulationData* snapshot);
    void renderFrames (int offset, int numFrames, int firstRow, const ZTModulationData* snapshot);
    bool renderOpening (int offset, int numFrames);
    void renderFromMemory (int offset, int numFrames, int firstRow, const ZTModulationData* snapshot);
    void renderFromStream (int offset, int numFrames, int firstRow, const ZTModulationData* snapshot);
    int renderStreamStretch (int first, int numFrames, bool& ended);
    void fillReadBuffer (int firstFrame, int need) noexcept;
    void finish (int offset, int numFrames, int firstRow, const ZTModulationData* snapshot);
    void clearOutputOnce() noexcept;
    void endOfZone (bool ended);
    void prepareRenderBuffers (int numFrames);
    void routeToOutputs (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* const* buses, int numBuses,
                         int startSample, int numSamples) const noexcept;
    void retrigger();
    void startFromZoneStart();
    void stopPlaying();
    static ZTWaveFrameRenderer::Window withinFrames (ZTWaveFrameRenderer::Window window, int numFrames) noexcept;
    ZTWaveFrameRenderer::Window getWindow() const noexcept;
    ZTEffectChain* getChain() const noexcept;
    /** Takes the group's number again when the group was renumbered while the note plays (a
        group added, removed or moved before it): its chain, modulation and bindings are found
        by the new number, and the chain starts from silence. */
    void followGroupIndex() noexcept;
    ZTSamplerSound* zone() const noexcept { return playing; }
    void releaseZone() noexcept;
    void releaseZonesTheLoaderHasLetGo() noexcept;

    ZTPlayerEffectChains chains;
    std::unique_ptr<ZTSampleLoader> loader;
    ZTStreamFrameSource* streamSource = nullptr;
    ZTSamplerSound* playing = nullptr;
    const ZTSamplerSound* heldZone = nullptr; // read only while the player is not free
    int groupIndex = -1;

    // Zones of streamed notes that ended while a chunk was loading: the loader may still name
    // them, so their references are kept until it is idle again.
    static constexpr int maxAwaitingLoader = 16;
    std::array<juce::SynthesiserSound*, maxAwaitingLoader> awaitingLoader {};
    int numAwaitingLoader = 0;

    int maxBlockSize = 32;
    int capacity = 64;
    double memoryPosition = 0.0;
    int playbackMode = ZTPlayerHost::streamingMode;
    juce::AudioBuffer<float> outputBuffer;
    // The piece's frames as they are routed: the render buffer itself when it holds the whole
    // piece, else the output buffer, cleared at most once per piece before it is written.
    const juce::AudioBuffer<float>* pieceFrames = &outputBuffer;
    bool outputCleared = false;
    std::vector<float> gainsLeft, gainsRight, increments;
    float releaseTriggerGain = 1.0f;
    // The channel gains (envelope, velocity, pan, volume) and the group and tag volume.
    ZTLinearRamp leftRamp { 1.0f }, rightRamp { 1.0f }, groupGain { 1.0f };
    ZTPlayerPitch::RatioMemo pitchRatio;
    ZTPanLaw::GainMemo panGains;
    double streamPosition = 0.0;
    int samplesPlayed = 0;
    int delayCountdown = 0;
    int retriggerCountdown = -1;
    bool retriggerEnabled = false;
    int endedWaiting = 0;
    bool streamEndWaiting = false;
    bool stopPending = false;
    juce::AudioBuffer<float> readBuffer, historyBuffer;
    juce::AudioBuffer<float> renderBuffer, gainBuffer;
    int historyStart = 0, historyLength = 0;
    bool envelopeEnabled = true;
    ZTLoopCrossfade crossfade;
    juce::MidiBuffer emptyMidi;

    JUCE_DECLARE_NON_COPYABLE (ZTWavePlayer)
};
