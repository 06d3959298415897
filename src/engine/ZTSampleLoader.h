#pragma once

#include "engine/ZTSamplerSound.h"
#include "engine/ZTStreamFrameSource.h"
#include "engine/ZTStreamingThreadPool.h"

#include <atomic>
#include <memory>

/**
    The streaming reader of one wave player: the zone's preload first, then chunks that a
    "WavePlayers" pool thread reads from disk into a double buffer while the other half plays.

    Positions count frames of the zone's playback stream from its effective start: for a zone that
    does not loop they are file positions; for a looping zone the loop is unrolled in them.

    Threads and hand-over:
    - start, stop and readFrames run on the audio thread and never wait: no lock, no allocation.
    - runJob runs on a pool thread. The audio thread writes a chunk request only while no chunk is
      loading, then sets loadingInProgress (release) and adds the job; the job reads into the back
      buffer and clears loadingInProgress (release) after the chunk is complete. The audio thread
      swaps buffers only after reading loadingInProgress false (acquire), so a swapped-in chunk is
      always whole. A restart while a chunk loads marks that chunk stale and requests anew once it
      has landed.
    - A chunk that is late is read by the audio thread itself through the zone's non-waiting read
      (the frames are the same); the pool counts it.
    - setReadBufferSize (message thread) reallocates the double buffer: the engine stops the
      players first; it waits for a chunk still loading.
    - While a chunk of a zone loads, or the loader plays it, the zone counts as streaming
      (ZTSamplerSound::beginStreaming), which keeps its replaced preloads alive; the job lets go of
      its zone when its chunk has landed. The zone itself must outlive the loader's use of it:
      after stop(), once isBusy() is false, the loader never touches the zone again.
*/
class ZTSampleLoader : public ZTStreamFrameSource,
                       private ZTStreamingThreadPool::Job
{
public:
    explicit ZTSampleLoader (std::shared_ptr<ZTStreamingThreadPool> pool);
    ~ZTSampleLoader() override;

    /** Chunk size in frames (0 in memory mode: nothing is streamed). Message thread, players stopped. */
    void setReadBufferSize (int frames);
    int getReadBufferSize() const noexcept { return chunkSize; }

    /** Streams the zone from its start: its preload first, the first chunk requested at once when
        the zone needs any. Audio thread. */
    void start (ZTSamplerSound* zone) noexcept override;

    /** Copies count frames of both channels, from stream position streamPosition on, into dest
        from destStart on. Audio thread. */
    void readFrames (juce::AudioBuffer<float>& dest, int destStart, int count, int streamPosition) noexcept override;

    /** The frames of the chunk (or preload) being played, from streamPosition on, when that
        position lies in it. Audio thread. */
    Span lendFrames (int streamPosition) noexcept override;

    /** Forgets the zone. Audio thread. */
    void stop() noexcept override;

    /** Takes note of a chunk that has landed and asks for one that had to wait (audio thread;
        cheap). Players that are not reading call it once per block. */
    void releaseFinishedChunk() noexcept;

    /** A chunk is scheduled or being read. */
    bool isBusy() const noexcept { return loadingInProgress.load (std::memory_order_acquire); }

    /** Waits until no chunk of this loader is queued or being read, so that the files of the
        zones it named may go (message thread, the player stopped under the engine lock). */
    void dropChunkInFlight();

    /** Whether any chunk was requested since the last start. */
    bool hasRequestedChunks() const noexcept { return chunksRequested; }

    ZTSamplerSound* getSound() const noexcept { return sound; }

private:
    struct Request
    {
        ZTSamplerSound* sound = nullptr;
        int offset = 0; // stream frames after the zone's start
        int target = 0;
        juce::uint32 generation = 0;
    };

    void runJob() override;

    void observeLandedChunk() noexcept;
    bool chunkIsReady() noexcept;
    bool adoptLandedChunk (int offset) noexcept;
    void requestChunk (int target, int offset) noexcept;
    void readDirectly (juce::AudioBuffer<float>& dest, int destStart, int count, int streamPosition) const noexcept;
    void holdPlaying (ZTSamplerSound* zone) noexcept;
    void copyFrom (const float* const* source, int sourceOffset, juce::AudioBuffer<float>& dest, int destStart,
                   int count) const noexcept;

    std::shared_ptr<ZTStreamingThreadPool> pool;
    int chunkSize = 0;
    juce::AudioBuffer<float> buffers[2];

    // Handed over between the audio thread and the job (see the class comment): the audio thread
    // writes `request` and the job writes the `landed` fields, each only while it owns the chunk.
    std::atomic<bool> loadingInProgress { false };
    Request request;
    int landedOffset = 0;
    int landedTarget = 0;
    juce::uint32 landedGeneration = 0;

    // The audio thread's own state. Offsets count stream frames after the zone's start.
    ZTSamplerSound* sound = nullptr;
    juce::uint32 generation = 0;
    bool requestPending = false;
    int pendingTarget = 0;
    int pendingOffset = 0;
    bool landedUsed = true;
    bool chunksRequested = false;
    bool needsChunks = false;
    int startPosition = 0;
    const float* current[2] = { nullptr, nullptr };
    int currentOffset = 0;
    int currentLength = 0;

    JUCE_DECLARE_NON_COPYABLE (ZTSampleLoader)
};
