/*
 * Turns a started note into audio. startNote takes the zone and sets up position, envelope, gains
 * and effect chain; renderNextBlock then cuts its call into pieces that pass through start delay,
 * control values, frame loop, group effects, group volume and output routing. Frames come from the
 * memory copy or from the stream source, chosen at note start. The end of a zone raises
 * stopPending, and the player is freed once that piece has been routed. Streamed zones that end
 * while a chunk is loading wait in awaitingLoader, which later render calls empty. Buffers must be
 * sized by prepareToPlay before a larger block is rendered.
 */
#include "engine/ZTWavePlayer.h"

#include "engine/ZTPanLaw.h"
#include "engine/ZTPlayerPitch.h"
#include "engine/ZTSamplerSound.h"
#include "engine/ZTSoundOutputs.h"
#include "engine/ZTTempoManager.h"
#include "engine/ZTVelocityBindingTable.h"
#include "model/ZTGroup.h"

#include <cmath>

namespace
{
namespace codes = ZTBindingCodes;
// Frames that share one modulation row. The piece length `capacity` is a multiple of it, so every
// piece of a call starts exactly on a row.
constexpr int sliceLength = ZTModulationData::samplesPerRow;


// Integer division drops the remainder: 65 to a multiple of 64 gives 128 / 64 * 64 = 128, while 64
// stays 64. Needs a non-negative value and a positive multiple.
int roundUp (int value, int multiple) noexcept
{
    return (value + multiple - 1) / multiple * multiple;
}

} // namespace

ZTWavePlayer::ZTWavePlayer (ZTPlayerHost& playerHost, ZTTempoManager& tempoManager, ZTRenderEpoch& renderEpoch,
                            int poolIndex, std::shared_ptr<ZTStreamingThreadPool> streamingPool)
    : ZTSoundPlayer (playerHost, tempoManager, poolIndex), chains (renderEpoch, &tempoManager)
{
    if (streamingPool != nullptr)
    {
        loader = std::make_unique<ZTSampleLoader> (std::move (streamingPool));
        // A plain pointer that owns nothing; the loader it points to lives as long as the player.
        streamSource = loader.get();
    }

    leftRamp.reset (rampSteps);
    rightRamp.reset (rampSteps);
    groupGain.reset (rampSteps);
    // A rate of 0 leaves the stored rate alone and just sizes the buffers, here for the default
    // block of 32 frames.
    prepareToPlay (0.0, maxBlockSize);
}

ZTWavePlayer::~ZTWavePlayer()
{
    // Comes first because it may itself park the current zone in awaitingLoader, which the loop
    // below then hands on.
    reset();

    // The loader lets go of every zone as it goes; only then may their references be dropped.
    loader.reset();
    for (int i = 0; i < numAwaitingLoader; ++i)
        queueRelease (awaitingLoader[(size_t) i]);
    numAwaitingLoader = 0;
}

//==============================================================================
void ZTWavePlayer::prepareToPlay (double newSampleRate, int newMaxBlockSize)
{
    if (newSampleRate > 0.0)
    {
        sampleRate = newSampleRate;
        ampEnvelope.setSampleRate (sampleRate);
    }

    // Render calls run in pieces of whole slices, so every buffer holds a whole number of them.
    maxBlockSize = juce::jmax (1, newMaxBlockSize);
    // At least one slice: a block of 32 gives 64, a block of 100 gives 128.
    capacity = roundUp (juce::jmax (maxBlockSize, sliceLength), sliceLength);

    outputBuffer.setSize (2, capacity);
    renderBuffer.setSize (2, capacity);
    gainBuffer.setSize (1, capacity);
    gainsLeft.assign ((size_t) capacity, 0.0f);
    gainsRight.assign ((size_t) capacity, 0.0f);
    increments.assign ((size_t) capacity, 0.0f);

    // Chains get the rounded capacity, the longest piece that finish() passes them.
    chains.prepare (sampleRate, capacity);
    prepareStreamingBuffers();
}

void ZTWavePlayer::prepareStreamingBuffers()
{
    // A block reads about ratio x n frames; the largest ratio fits at least twice, and a call
    // that needs more is read in several stretches, so the buffer never grows while playing.
    const auto frames = juce::jmax (32 * maxBlockSize, 2 * (int) ZTPlayerPitch::maxRatio) + historyFrames + 1;
    // The extra historyFrames + 1 are what renderStreamStretch keeps back from its limit. With
    // blocks of 512, and 32 x 512 the larger term, this is 16384 + 6 = 16390, rounded up to 16392.
    readBuffer.setSize (2, roundUp (frames, 4));
    readBuffer.clear();
    historyBuffer.setSize (2, historyFrames);
    historyBuffer.clear();
    // A length of 0 keeps fillReadBuffer from taking the cleared frames for real ones.
    historyStart = historyLength = 0;
}

void ZTWavePlayer::setReadBufferSize (int frames)
{
    if (loader != nullptr)
        loader->setReadBufferSize (frames);
}

void ZTWavePlayer::setGroupEffects (const std::vector<ZTPlayerEffectChains::GroupEffects>& groups)
{
    chains.rebuild (groups);
}

bool ZTWavePlayer::canPlaySound (juce::SynthesiserSound* candidate) noexcept
{
    return dynamic_cast<ZTSamplerSound*> (candidate) != nullptr;
}

//==============================================================================
void ZTWavePlayer::startNote (int midiNote, float velocity, juce::SynthesiserSound* newSound, double bendSemitones,
                              int order, float heldSeconds)
{
    if (! isFree())
    {
        // Reused without being freed: keep the voice that has just taken the player.
        auto* newVoice = voice;
        retriggerEnabled = false;
        retriggerCountdown = -1;
        endedWaiting = 0;
        delayCountdown = 0;
        // Must run before holdSound below, since it gives up whatever sound is held, and it nulls
        // the voice, hence the copy.
        reset();
        voice = newVoice;
    }

    note = midiNote;
    startCounter = order;
    holdSound (newSound);
    stopPending = false;

    auto* newZone = dynamic_cast<ZTSamplerSound*> (newSound);
    heldZone = newZone;
    auto* file = newZone != nullptr ? newZone->getWaveCacheFile() : nullptr;
    // Returns with `playing` not set for this note; renderNextBlock frees the slot when it finds
    // it null.
    if (file == nullptr || ! file->isOpened())
        return;

    playing = newZone;
    groupIndex = newZone->getGroupIndex();

    // Set before applyVelocity, which multiplies it in. A decay of 0 keeps the full gain.
    releaseTriggerGain = 1.0f;
    if (newZone->getTrigger() == ZTSamplerSound::releaseTrigger && newZone->getReleaseTriggerDecay() > 0.0f)
        releaseTriggerGain = releaseGain (newZone->getReleaseTriggerDecay(), heldSeconds);

    // A zone set to memory overrides the engine's mode; for other zones the engine decides, and
    // whatever is not memory mode counts as streaming.
    playbackMode = newZone->getPlaybackMode() == ZTSamplerSound::memory ? ZTPlayerHost::memoryMode
                                                                       : host.getEngineMode();
    if (playbackMode != ZTPlayerHost::memoryMode)
        playbackMode = ZTPlayerHost::streamingMode;

    // Needs `playing` and playbackMode in place: it reads the zone and starts the source in
    // streaming mode.
    startFromZoneStart();

    envelopeEnabled = newZone->isAmpEnvelopeEnabled();
    if (envelopeEnabled)
    {
        ampEnvelope.setSampleRate (sampleRate);
        ampEnvelope.setParameters (newZone->getEnvelopeParameters());
        ampEnvelope.noteOn();
    }

    // Every note ramps up from silence over its first slice.
    leftRamp.setCurrentAndTargetValue (0.0f);
    rightRamp.setCurrentAndTargetValue (0.0f);
    groupGain.setCurrentAndTargetValue (0.0f);

    // The chain of the group is started first, then applyVelocity applies the velocity bindings to
    // that same chain.
    chains.startChainFor (groupIndex);
    applyVelocity (velocity);
    pitchOffset = bendSemitones;
}

void ZTWavePlayer::startFromZoneStart()
{
    auto* z = zone();
    memoryPosition = streamPosition = z->getEffectiveStart();
    // Glide time is counted from samplesPlayed, so a retrigger starts the glide again too.
    samplesPlayed = 0;
    historyStart = historyLength = 0;
    // toSamples gives -1 for no delay, which becomes 0 here. A retrigger comes through here as
    // well, so the delay applies again on every repeat.
    delayCountdown = juce::jmax (0, toSamples (z->getDelay(), z->getDelayUnit()));
    retriggerEnabled = z->isRetriggerEnabled();
    // -1 means no countdown: renderPiece counts down from values above 0 and leaves the rest
    // alone.
    retriggerCountdown = retriggerEnabled ? toSamples (z->getRetriggerInterval(), z->getRetriggerIntervalUnit()) : -1;
    endedWaiting = 0;
    streamEndWaiting = false;

    // On a retrigger the source is started again without a stop in between.
    if (playbackMode == ZTPlayerHost::streamingMode && streamSource != nullptr)
        streamSource->start (z);
}

int ZTWavePlayer::toSamples (float value, int unit) const noexcept
{
    // Written as a negation so that NaN gives -1 as well.
    if (! (value > 0.0f))
        return -1;

    switch (unit)
    {
        case ZTSamplerSound::beats:
        {
            // Beats per second divide the value: 1 beat at 120 bpm and 48000 Hz is 1 / 2 * 48000 =
            // 24000 samples. Without a tempo the result is -1, not a division by zero.
            const auto bpm = tempo.getBpm();
            return bpm > 0.0f ? (int) (value / (bpm / 60.0) * sampleRate) : -1;
        }
        case ZTSamplerSound::samples: return (int) value;
        // The cast truncates, so a tiny positive time can give 0 rather than -1: 0.00001 s at
        // 48000 Hz is 0.48, hence 0.
        default: return (int) (value * sampleRate);
    }
}

void ZTWavePlayer::applyVelocity (float velocity) noexcept
{
    const auto track = zone()->getAmpVelTrack();
    auto gain = releaseTriggerGain;

    // Track blends between full gain and velocity: velocity 0.5 gives 0.5 at track 1 and 0.5 * 0.5
    // + 0.5 = 0.75 at track 0.5. At track 0 velocity has no effect on the gain.
    if (track > 0.0f)
        gain = (velocity * track + (1.0f - track)) * releaseTriggerGain;

    velocityGainLeft = velocityGainRight = gain;

    const auto* table = host.getVelocityBindings();
    const auto* chain = getChain();
    if (table != nullptr && chain != nullptr)
        table->applyToChain (groupIndex, velocity, *chain);
}

//==============================================================================
void ZTWavePlayer::renderNextBlock (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* const* buses,
                                    int numBuses, int startSample, int numSamples, const ZTModulationData* snapshot)
{
    // Before the isFree test, so that zones parked by an ended note are let go even when nothing
    // plays any more.
    releaseZonesTheLoaderHasLetGo();

    if (isFree())
        return;

    // A sound that is not a playable zone takes its note but frees its slot at once.
    if (playing == nullptr)
    {
        stopPlaying();
        return;
    }

    followGroupIndex();

    // With a capacity of 128, a call of 300 frames runs as 128, 128 and 44, starting at rows 0, 2
    // and 4. The loop stops early once a piece has freed the player.
    for (int done = 0; done < numSamples && ! isFree();)
    {
        const auto piece = juce::jmin (capacity, numSamples - done);
        renderPiece (output, buses, numBuses, startSample + done, piece, done / sliceLength, snapshot);
        done += piece;
    }
}

void ZTWavePlayer::renderPiece (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* const* buses,
                                int numBuses, int startSample, int numSamples, int firstRow,
                                const ZTModulationData* snapshot)
{
    // The last argument keeps the allocation: a piece is no longer than the prepared capacity, so
    // this changes the reported length alone. finish() relies on that length to recognise a whole
    // piece.
    outputBuffer.setSize (2, numSamples, false, false, true);
    outputCleared = false;
    pieceFrames = &outputBuffer;

    auto offset = 0;
    // A delay of 100 in pieces of 64 silences the first piece whole, leaving 36; the second starts
    // playing at frame 36 and renders 28.
    if (delayCountdown >= 1)
    {
        offset = juce::jmin (numSamples, delayCountdown);
        delayCountdown -= offset;
    }

    if (offset < numSamples)
        renderFrames (offset, numSamples - offset, firstRow, snapshot);

    // renderOpening may have freed the player, and routing needs the zone, so nothing further may
    // run.
    if (isFree())
        return;

    if (retriggerEnabled && retriggerCountdown > 0)
    {
        // Counts the whole piece, delay frames included. An interval of 1000 in pieces of 128
        // reaches -24 after eight pieces; the next countdown then starts at 1000 - 24 = 976.
        retriggerCountdown -= numSamples;
        if (retriggerCountdown < 1)
        {
            // Retriggers happen at block ends; carrying the overshoot into the next interval
            // keeps them from drifting later and later against the tempo.
            const auto overshoot = retriggerCountdown;
            retrigger();
            // An interval without a usable length comes back as -1 and must not be turned into a
            // running countdown. The minimum of 1 keeps a short interval running when the
            // overshoot exceeds it.
            if (retriggerCountdown > 0)
                retriggerCountdown = juce::jmax (1, retriggerCountdown + overshoot);
        }
    }

    // Covers a piece that lies wholly in the delay or had nothing to play. If finish() has already
    // cleared and filled the buffer, the call does nothing.
    if (pieceFrames == &outputBuffer)
        clearOutputOnce();
    routeToOutputs (output, buses, numBuses, startSample, numSamples);

    // After routing, so the last frames of the zone are heard and the zone is still held while
    // they are added.
    if (stopPending)
        stopPlaying();
}

void ZTWavePlayer::renderFrames (int offset, int numFrames, int firstRow, const ZTModulationData* snapshot)
{
    if (! renderOpening (offset, numFrames))
        return;

    prepareRenderBuffers (numFrames);

    if (playbackMode == ZTPlayerHost::memoryMode)
        renderFromMemory (offset, numFrames, firstRow, snapshot);
    else
        renderFromStream (offset, numFrames, firstRow, snapshot);
}

// Returns false when there are no frames to play in this piece. It may free the player on the way,
// which callers check with isFree().
bool ZTWavePlayer::renderOpening (int offset, int numFrames)
{
    if (! retriggerEnabled && (endedWaiting == 1 || retriggerCountdown > 0))
    {
        clearOutputOnce();
        stopPlaying();
        return false;
    }

    // The zone has ended and waits for its next retrigger: the piece is silent, time keeps
    // counting and the player stays taken. startFromZoneStart ends the wait.
    if (endedWaiting == 1)
    {
        clearOutputOnce();
        samplesPlayed += numFrames;
        return false;
    }

    return true;
}

void ZTWavePlayer::prepareRenderBuffers (int numFrames)
{
    // The frame loops write every frame they play and finish() silences the rest; the group
    // gains are filled whole: clearing either first would only be written over.
    renderBuffer.setSize (2, numFrames, false, false, true);
    gainBuffer.setSize (1, numFrames, false, false, true);
}

ZTWaveFrameRenderer::Window ZTWavePlayer::getWindow() const noexcept
{
    auto* z = zone();
    return { z->getEffectiveEnd(), z->getEffectiveLoopStart(), z->getEffectiveLoopEnd(), z->isLoopEnabled() };
}

ZTWaveFrameRenderer::Window ZTWavePlayer::withinFrames (ZTWaveFrameRenderer::Window window, int numFrames) noexcept
{
    // Ends are inclusive, so a copy of 1000 frames caps them at 999. The loop start is capped
    // last, by the already capped loop end, and cannot pass it: a loop from 1200 to 1500 becomes
    // 999 to 999.
    const auto last = juce::jmax (0, numFrames - 1);
    window.effectiveEnd = juce::jmin (window.effectiveEnd, last);
    window.loopEnd = juce::jmin (window.loopEnd, last);
    window.loopStart = juce::jmin (window.loopStart, window.loopEnd);
    return window;
}

void ZTWavePlayer::renderFromMemory (int offset, int numFrames, int firstRow, const ZTModulationData* snapshot)
{
    auto* z = zone();
    auto* file = z->getWaveCacheFile();
    const auto* copy = file != nullptr ? file->getMemoryCopy() : nullptr;

    // Without an in-memory copy there is nothing to play: the player frees its slot.
    if (copy == nullptr || copy->getNumChannels() < 1)
    {
        stopPending = true;
        return;
    }

    // A file longer than the copy plays only what the copy holds: the zone ends where the copy
    // does, instead of holding its player through silence to the file's own end.
    const auto window = withinFrames (getWindow(), file->getMemoryCopyLength());
    // Loop points and crossfade are read from the zone again for every piece, not stored at note
    // start.
    crossfade.update (window.looping, window.effectiveEnd, z->getLoopStart(), z->getLoopEnd(), z->getLoopCrossfade(),
                      z->getLoopCrossfadeMode());

    computeControlValues (numFrames, firstRow, snapshot);

    // A mono copy serves both sides: min(1, 1 - 1) picks channel 0 for the right as well.
    const ZTWaveFrameRenderer::Frames frames { copy->getReadPointer (0),
                                               copy->getReadPointer (juce::jmin (1, copy->getNumChannels() - 1)),
                                               (juce::int64) file->getMemoryCopyLength() };
    const auto result = ZTWaveFrameRenderer::renderFromMemory (frames, crossfade, window, memoryPosition,
                                                               { increments.data(), gainsLeft.data(), gainsRight.data(),
                                                                 sliceLength },
                                                               renderBuffer, 0, numFrames);
    samplesPlayed += result.frames;

    finish (offset, result.frames, firstRow, snapshot);
    endOfZone (result.ended);
}

void ZTWavePlayer::renderFromStream (int offset, int numFrames, int firstRow, const ZTModulationData* snapshot)
{
    // Filled for the whole piece before the loop, because each stretch works out its read length
    // from the increments.
    computeControlValues (numFrames, firstRow, snapshot);

    auto done = 0;
    auto ended = false;
    while (done < numFrames && ! ended)
        done += renderStreamStretch (done, numFrames - done, ended);

    samplesPlayed += done;
    streamEndWaiting = ended && retriggerEnabled;

    finish (offset, done, firstRow, snapshot);
    endOfZone (ended);
}

// Plays one stretch that a single read can feed: finds how many frames fit, borrows or copies the
// source frames, renders them and keeps the tail of the read for the next stretch. Returns the
// frames played and sets `ended` at the zone's end.
int ZTWavePlayer::renderStreamStretch (int first, int numFrames, bool& ended)
{
    // The read begins at the whole frame below the position, so index 0 of the block is source
    // frame `a`.
    const auto a = (int) streamPosition;
    const auto limit = readBuffer.getNumSamples();

    // As many frames as keep this stretch's read (plus the history it leaves) inside the buffer.
    const auto stretch = ZTWaveFrameRenderer::fitStretch (streamPosition, increments.data(), first, numFrames,
                                                          sliceLength, limit - historyFrames - 1);
    const auto count = stretch.frames;

    const auto window = getWindow();
    auto* file = zone()->getWaveCacheFile();
    auto need = stretch.span + historyFrames;

    // An unlooped zone reads no further than its inclusive end: at frame 990 with the end at 999,
    // at most 999 - 990 + 1 = 10 frames. Past the end `need` drops to 0 or below, which skips the
    // read. A looped zone is not cut, since its source goes on past the loop end.
    if (! window.looping && ! (file != nullptr && file->isReady() && a + need < window.effectiveEnd))
        need = juce::jmin (need, window.effectiveEnd - a + 1);

    const float* left = readBuffer.getReadPointer (0);
    const float* right = readBuffer.getReadPointer (1);

    if (need >= 1)
    {
        // Frames the source holds in one piece are read where they lie; a stretch that crosses
        // into the next chunk, or a source that cannot lend, is copied into the read buffer.
        const auto lent = streamSource != nullptr ? streamSource->lendFrames (a) : ZTStreamFrameSource::Span {};
        // A loan must cover the whole read; a shorter one is not combined with a copy.
        if (lent.numFrames >= need)
        {
            left = lent.left;
            right = lent.right;
        }
        else
        {
            fillReadBuffer (a, need);
        }
    }

    const ZTWaveFrameRenderer::Frames block { left, right, (juce::int64) juce::jmax (0, need) };
    const ZTWaveFrameRenderer::Controls controls { increments.data(), gainsLeft.data(), gainsRight.data(), sliceLength };
    const auto result = ZTWaveFrameRenderer::renderFromStream (block, a, window, streamPosition, controls.from (first),
                                                               renderBuffer, first, count);
    ended = result.ended;

    // Too short a read to keep a tail from: the history is emptied so that stale frames cannot
    // match a later position.
    if (need < historyFrames + 1)
    {
        historyBuffer.clear();
        historyStart = historyLength = 0;
    }
    else
    {
        // Taken through left and right, not from the read buffer, because the frames may have been
        // lent. A read of 205 frames from frame 1000 leaves frames 1200 to 1204.
        historyBuffer.copyFrom (0, 0, left + need - historyFrames, historyFrames);
        historyBuffer.copyFrom (1, 0, right + need - historyFrames, historyFrames);
        historyStart = a + need - historyFrames;
        historyLength = historyFrames;
    }

    return result.frames;
}

// Puts `need` frames from source frame `a` into the read buffer, first what the history still
// holds, then the rest from the source, or silence without one.
void ZTWavePlayer::fillReadBuffer (int a, int need) noexcept
{
    auto fromHistory = 0;
    // With history 1200 to 1204 and `a` at 1202, three frames are copied and the source is asked
    // from 1205 on. A start outside the history takes nothing from it.
    if (historyLength > 0 && historyStart <= a && a < historyStart + historyLength)
    {
        fromHistory = juce::jmin (historyStart + historyLength - a, need);
        for (int channel = 0; channel < 2; ++channel)
            readBuffer.copyFrom (channel, 0, historyBuffer, channel, a - historyStart, fromHistory);
    }

    if (need > fromHistory)
    {
        if (streamSource != nullptr)
            streamSource->readFrames (readBuffer, fromHistory, need - fromHistory, a + fromHistory);
        else
            readBuffer.clear (fromHistory, need - fromHistory);
    }
}

void ZTWavePlayer::endOfZone (bool ended)
{
    // An envelope that has run out ends the note even while retriggering is on. The flag defers
    // the stop, as this piece has yet to be routed.
    if ((ended && ! retriggerEnabled) || (envelopeEnabled && ampEnvelope.isIdle()))
    {
        stopPending = true;
        return;
    }

    // Reached with retriggering on, since the other case returned above: renderOpening keeps later
    // pieces silent until the countdown runs out.
    if (ended)
        endedWaiting = 1;
}

void ZTWavePlayer::finish (int offset, int numFrames, int firstRow, const ZTModulationData* snapshot)
{
    // A zone that ended inside the piece is silent after its last frame.
    if (numFrames < renderBuffer.getNumSamples())
        renderBuffer.clear (numFrames, renderBuffer.getNumSamples() - numFrames);

    // Effects come before the group volume, so that volume scales their output rather than their
    // input. Both run over the whole buffer, silent tail included.
    if (auto* chain = getChain())
        chain->process (renderBuffer, emptyMidi, snapshot);

    applyGroupVolume (renderBuffer.getNumSamples(), firstRow, snapshot);

    // A piece rendered whole, from its first frame to its last, is routed from where it lies.
    if (offset == 0 && numFrames == outputBuffer.getNumSamples())
    {
        pieceFrames = &renderBuffer;
        return;
    }

    clearOutputOnce();
    for (int channel = 0; channel < 2; ++channel)
        outputBuffer.copyFrom (channel, offset, renderBuffer, channel, 0, numFrames);
}

// Must run before frames are copied in. renderPiece resets the flag, the first call clears, and
// later calls leave what was written.
void ZTWavePlayer::clearOutputOnce() noexcept
{
    // Frames before a start delay and after a zone's end stay silent.
    if (! std::exchange (outputCleared, true))
        outputBuffer.clear();
}

// Null when the group has no entry, in which case the frames stay as rendered.
ZTEffectChain* ZTWavePlayer::getChain() const noexcept
{
    auto* entry = chains.getEntry (groupIndex);
    return entry != nullptr ? entry->chain.get() : nullptr;
}

void ZTWavePlayer::followGroupIndex() noexcept
{
    const auto current = playing->getGroupIndex();
    if (current == groupIndex)
        return;

    groupIndex = current;
    chains.startChainFor (groupIndex);
}

//==============================================================================
void ZTWavePlayer::computeControlValues (int numFrames, int firstRow, const ZTModulationData* snapshot) noexcept
{
    auto* z = zone();
    const auto fileRate = z->getWaveCacheFile()->getSampleRate();
    const auto volume = z->getVolume();
    const auto secondsPerSample = 1.0 / juce::jmax (sampleRate, 1.0);

    const auto targetNote = host.getTunedNote (note); // the tuning moves between blocks, not inside one

    for (int first = 0; first < numFrames; first += sliceLength)
    {
        const auto* row = rowAt (snapshot, firstRow + first / sliceLength);
        // Glide is evaluated at the first frame of the slice; samplesPlayed is raised after the
        // frame loop, so the offset within the piece is added here.
        const auto sounding = ZTPlayerPitch::getGlidedNote (targetNote, glideStartNote, glideTime,
                                                            (samplesPlayed + first) * secondsPerSample);
        const auto ratio = (float) pitchRatio.get (z->getTuningSemitones (row), sounding, pitchOffset, z->getRootNote(),
                                                   z->getPitchKeyTrack(), fileRate, sampleRate);

        // Reads the envelope once, which moves it on by one sample; the skip below adds the rest.
        // A full slice moves 1 + 63 samples, a last slice of 20 moves 1 + 19, so the envelope
        // keeps real time.
        const auto level = envelopeEnabled ? ampEnvelope.getNextSample() : 1.0f;
        const auto pans = getPanPositions (row);
        leftRamp.setTargetValue (level * velocityGainLeft * panGains.gain (ZTPanLaw::left, pans) * volume);
        rightRamp.setTargetValue (level * velocityGainRight * panGains.gain (ZTPanLaw::right, pans) * volume);

        const auto last = juce::jmin (first + sliceLength, numFrames);
        if (envelopeEnabled)
            ampEnvelope.skip (last - first - 1);

        // Pitch holds one value for the slice, while the gains move sample by sample through their
        // ramps.
        juce::FloatVectorOperations::fill (increments.data() + first, ratio, last - first);
        leftRamp.fill (gainsLeft.data() + first, last - first);
        rightRamp.fill (gainsRight.data() + first, last - first);
    }
}

float ZTWavePlayer::getPanGain (int channel, const ZTModulationData::Row* row) const noexcept
{
    return getPanPositions (row).gain (channel);
}

ZTWavePlayer::PanPositions ZTWavePlayer::getPanPositions (const ZTModulationData::Row* row) const noexcept
{
    auto* z = zone();
    auto* group = z->getGroup();
    // A zone without a group counts as having a centred group pan of 0.
    return ZTPanLaw::getModulatedPositions (z->getPan(), group != nullptr ? group->getPan() : 0.0, host.getGlobalPan(),
                                            row, groupIndex, z->getGroupTagIndices(), z->getGroupTagCount());
}

float ZTWavePlayer::getGroupGainTarget (const ZTModulationData::Row* row) const noexcept
{
    auto* z = zone();
    auto* group = z->getGroup();
    double gain = group != nullptr ? group->getGain() : 1.0;

    // Matching entries work in row order, each on the result of the one before, so their order can
    // matter.
    if (row != nullptr)
        for (auto& entry : *row)
            if (entry.matches (codes::ampType, codes::groupLevel, codes::Parameter::AMP_VOLUME, groupIndex, -1,
                               z->getGroupTagIndices(), z->getGroupTagCount()))
                gain = entry.applyTo (gain);

    return (float) gain;
}

void ZTWavePlayer::applyGroupVolume (int numFrames, int firstRow, const ZTModulationData* snapshot) noexcept
{
    auto tagGain = 1.0f;
    // Tag volumes multiply: two tags at 0.5 give 0.25, and a zone without tags keeps 1.
    const auto& tags = zone()->getTags();
    for (int i = 0, n = tags.size(); i < n; ++i)
        tagGain *= host.getTagVolume (tags.data()[i]);

    auto* gains = gainBuffer.getWritePointer (0);

    // While the gain rests on one value (the usual case) no run of gains is written: the frames
    // at rest so far are filled only if a later slice starts to move.
    const auto resting = groupGain.getCurrentValue();
    auto restingFrames = 0;

    for (int first = 0; first < numFrames; first += sliceLength)
    {
        groupGain.setTargetValue (getGroupGainTarget (rowAt (snapshot, firstRow + first / sliceLength)) * tagGain);

        const auto last = juce::jmin (first + sliceLength, numFrames);
        // restingFrames equals `first` as long as every earlier slice rested; once one slice has
        // moved, it stays behind and all later slices write their gains.
        if (restingFrames == first && ! groupGain.isSmoothing() && groupGain.getTargetValue() == resting)
        {
            restingFrames = last;
            continue;
        }

        // If slices 0 and 1 rested and slice 2 moves, the first 128 gains are filled now, then the
        // ramp goes on from there. When the very first slice moves, this fills nothing.
        if (restingFrames == first)
            juce::FloatVectorOperations::fill (gains, resting, restingFrames);
        groupGain.fill (gains + first, last - first);
    }

    if (numFrames < 1)
        return;

    // Must return before the gains are examined: nothing has been written to them for this piece.
    if (restingFrames == numFrames)
    {
        if (resting != 1.0f)
            renderBuffer.applyGain (0, numFrames, resting);
        return;
    }

    // One gain for the whole piece scales it in one step.
    const auto range = juce::FloatVectorOperations::findMinAndMax (gains, numFrames);
    if (range.getStart() == range.getEnd())
    {
        if (gains[0] != 1.0f)
            renderBuffer.applyGain (0, numFrames, gains[0]);
        return;
    }

    for (int channel = 0; channel < renderBuffer.getNumChannels(); ++channel)
        juce::FloatVectorOperations::multiply (renderBuffer.getWritePointer (channel), gains, numFrames);
}

//==============================================================================
void ZTWavePlayer::routeToOutputs (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* const* buses,
                                   int numBuses, int startSample, int numSamples) const noexcept
{
    ZTSoundOutputs::add (*zone(), *pieceFrames, output, buses, numBuses, startSample, numSamples);
}

//==============================================================================
void ZTWavePlayer::retrigger()
{
    startFromZoneStart();

    if (envelopeEnabled)
        ampEnvelope.noteOn();
}

void ZTWavePlayer::stopNote (bool allowTailOff, float releaseOverrideSeconds)
{
    if (isFree())
        return;

    // Without this a retrigger could start the zone again during its release. With it off,
    // endOfZone also frees the player when the zone runs out.
    retriggerEnabled = false;
    retriggerCountdown = -1;
    endedWaiting = 0;

    if (delayCountdown > 0 || ! allowTailOff || playing == nullptr)
    {
        delayCountdown = 0;
        detachFromVoice();
        return;
    }

    if (! envelopeEnabled)
        return;

    // Changes a copy with just the release replaced, so an override holds for this note and leaves
    // the zone's own parameters alone.
    auto parameters = ampEnvelope.getParameters();
    parameters.release = releaseOverrideSeconds > 0.0f ? releaseOverrideSeconds : zone()->getEnvelopeParameters().release;
    ampEnvelope.setParameters (parameters);

    if (ampEnvelope.isActive())
        ampEnvelope.noteOff();
}

void ZTWavePlayer::stopPlaying()
{
    retriggerEnabled = false;
    retriggerCountdown = -1;
    endedWaiting = 0;
    delayCountdown = 0;
    stopPending = false;
    detachFromVoice();
}

void ZTWavePlayer::reset()
{
    // Looks up the chain while groupIndex still names the group; it becomes -1 further down.
    if (auto* chain = getChain())
        chain->resetAll();

    // Before releaseZone, which nulls `playing`, the condition for stopping the source.
    if (playbackMode == ZTPlayerHost::streamingMode && streamSource != nullptr && playing != nullptr)
        streamSource->stop();

    memoryPosition = 0.0;
    delayCountdown = 0;
    retriggerCountdown = -1;
    retriggerEnabled = false;
    endedWaiting = 0;
    stopPending = false;
    historyStart = historyLength = 0;
    note = -1;
    groupIndex = -1;
    releaseZone();
    ampEnvelope.reset();
    voice = nullptr;
}

void ZTWavePlayer::stopAndLetGoOfZones()
{
    if (! isFree())
    {
        stopNote (false, 0.0f);
        reset();
    }

    // The order matters: with no chunk in flight the next call finds the loader idle and queues
    // the parked zones, and the last call then empties that queue.
    if (loader != nullptr)
        loader->dropChunkInFlight();

    releaseZonesTheLoaderHasLetGo();
    collectReleasedSounds();
}

void ZTWavePlayer::releaseZone() noexcept
{
    // Worked out before `playing` is cleared on the next line.
    const auto streamed = playing != nullptr && playbackMode == ZTPlayerHost::streamingMode;
    playing = nullptr;

    // The reference can go at once if the loader cannot be reading this zone: it played from
    // memory, or there is no loader, or the loader is idle.
    if (! streamed || loader == nullptr || ! loader->isBusy())
    {
        releaseSound();
        return;
    }

    if (numAwaitingLoader == maxAwaitingLoader)
    {
        // Sixteen notes ended during one chunk: the oldest has been let go by now.
        queueRelease (awaitingLoader[0]);
        // Shifts entries 1 to 15 down by one, which keeps the list in order of age and frees the
        // last place.
        std::move (awaitingLoader.begin() + 1, awaitingLoader.end(), awaitingLoader.begin());
        --numAwaitingLoader;
    }

    // The reference moves into the list; nulling `sound` keeps it from being released a second
    // time.
    awaitingLoader[(size_t) numAwaitingLoader++] = std::exchange (sound, nullptr);
}

void ZTWavePlayer::releaseZonesTheLoaderHasLetGo() noexcept
{
    // While a chunk is still loading the parked zones stay, and the next render call tries again.
    if (loader == nullptr || loader->isBusy())
        return;

    // The last chunk has landed: the loader forgets its zone, then the zones may go.
    loader->releaseFinishedChunk();

    for (int i = 0; i < numAwaitingLoader; ++i)
        queueRelease (std::exchange (awaitingLoader[(size_t) i], nullptr));
    numAwaitingLoader = 0;
}

bool ZTWavePlayer::isFinished (bool countReleasingAsFinished) const noexcept
{
    if (isFree())
        return true;

    // Tested before the envelope, so a zone waiting for its next retrigger does not count as
    // finished when its envelope is idle.
    if (retriggerEnabled || endedWaiting == 1 || ! envelopeEnabled)
        return false;

    if (ampEnvelope.isIdle())
        return true;

    // An envelope that is neither idle nor releasing gives false whatever the argument.
    return ampEnvelope.getState() == ZTCurvedADSR::State::release && countReleasingAsFinished;
}
