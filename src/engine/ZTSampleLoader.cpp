#include "engine/ZTSampleLoader.h"

ZTSampleLoader::ZTSampleLoader (std::shared_ptr<ZTStreamingThreadPool> poolToUse)
    : ZTStreamingThreadPool::Job ("SampleLoader"), pool (std::move (poolToUse))
{
}

ZTSampleLoader::~ZTSampleLoader()
{
    dropChunkInFlight();
    holdPlaying (nullptr);
}

void ZTSampleLoader::dropChunkInFlight()
{
    pool->removeJob (this);

    // A chunk that was asked for and never ran still holds its zone.
    if (loadingInProgress.exchange (false) && request.sound != nullptr)
        request.sound->endStreaming();
}

void ZTSampleLoader::setReadBufferSize (int frames)
{
    if (frames == chunkSize)
        return;

    // The players are stopped; a chunk still loading (or waiting to) is finished or dropped first.
    dropChunkInFlight();
    holdPlaying (nullptr);

    for (auto& buffer : buffers)
    {
        buffer.setSize (2, juce::jmax (0, frames));
        buffer.clear();
    }

    chunkSize = juce::jmax (0, frames);
    sound = nullptr;
    ++generation;
    requestPending = false;
    landedUsed = true;
    current[0] = current[1] = nullptr;
    currentLength = 0;
}

//==============================================================================
void ZTSampleLoader::start (ZTSamplerSound* zone) noexcept
{
    observeLandedChunk();
    holdPlaying (zone);
    sound = zone;
    ++generation;
    requestPending = false;
    chunksRequested = false;
    needsChunks = false;
    current[0] = current[1] = nullptr;
    currentOffset = 0;
    currentLength = 0;

    if (zone == nullptr)
        return;

    startPosition = zone->getEffectiveStart();

    if (auto* preload = zone->getPreloadBuffer())
    {
        current[0] = preload->getChannel (0);
        current[1] = preload->getChannel (1);
        currentLength = preload->getLength();
    }

    // A zone that its preload holds to the end never needs the disk.
    needsChunks = chunkSize > 0 && (zone->isLoopEnabled() || startPosition + currentLength <= zone->getEffectiveEnd());

    // The first chunk is asked for when the player first reads, in the same block: a player
    // that a burst of note-ons takes again before it has played (each waking a pool thread)
    // never costs a read.
    if (needsChunks)
    {
        chunksRequested = true;
        requestPending = true;
        pendingTarget = 0;
        pendingOffset = currentLength;
    }
}

void ZTSampleLoader::stop() noexcept
{
    observeLandedChunk();
    holdPlaying (nullptr);
    sound = nullptr;
    ++generation;
    requestPending = false;
    needsChunks = false;
    current[0] = current[1] = nullptr;
    currentLength = 0;
}

void ZTSampleLoader::releaseFinishedChunk() noexcept
{
    observeLandedChunk();
}

void ZTSampleLoader::holdPlaying (ZTSamplerSound* zone) noexcept
{
    if (zone != nullptr)
        zone->beginStreaming();
    if (sound != nullptr)
        sound->endStreaming();
}


//==============================================================================
void ZTSampleLoader::readFrames (juce::AudioBuffer<float>& dest, int destStart, int count, int streamPosition) noexcept
{
    observeLandedChunk();

    if (sound == nullptr || count <= 0)
        return;

    if (chunkSize > 0 && count > chunkSize)
    {
        readDirectly (dest, destStart, count, streamPosition);
        return;
    }

    while (count > 0)
    {
        auto offset = streamPosition - startPosition - currentOffset;

        if (current[0] != nullptr && offset >= 0 && offset < currentLength)
        {
            auto frames = juce::jmin (count, currentLength - offset);
            copyFrom (current, offset, dest, destStart, frames);
            destStart += frames;
            streamPosition += frames;
            count -= frames;
            continue;
        }

        if (needsChunks && offset >= currentLength && adoptLandedChunk (streamPosition - startPosition))
            continue;

        // The chunk is late (or the position is not where the stream was heading): the same
        // frames, read here without waiting.
        if (needsChunks)
            pool->countLateChunk();
        readDirectly (dest, destStart, count, streamPosition);
        return;
    }
}

ZTStreamFrameSource::Span ZTSampleLoader::lendFrames (int streamPosition) noexcept
{
    observeLandedChunk();

    const auto offset = streamPosition - startPosition - currentOffset;
    if (sound == nullptr || current[0] == nullptr || offset < 0 || offset >= currentLength)
        return {};

    // The pool only ever writes the other buffer, so these frames stay put while they are read.
    return { current[0] + offset, current[1] + offset, currentLength - offset };
}

bool ZTSampleLoader::adoptLandedChunk (int offset) noexcept
{
    if (! chunkIsReady())
        return false;

    if (offset < landedOffset || offset >= landedOffset + chunkSize)
    {
        // The stream has moved past this chunk while it was late: ask for the one it is in now.
        landedUsed = true;
        requestChunk (landedTarget, offset);
        return false;
    }

    current[0] = buffers[landedTarget].getReadPointer (0);
    current[1] = buffers[landedTarget].getReadPointer (1);
    currentOffset = landedOffset;
    currentLength = chunkSize;
    landedUsed = true;
    requestChunk (1 - landedTarget, landedOffset + chunkSize);
    return true;
}

bool ZTSampleLoader::chunkIsReady() noexcept
{
    observeLandedChunk();
    return ! loadingInProgress.load (std::memory_order_acquire) && ! requestPending && ! landedUsed
           && landedGeneration == generation;
}

void ZTSampleLoader::requestChunk (int target, int offset) noexcept
{
    chunksRequested = true;

    if (loadingInProgress.load (std::memory_order_acquire))
    {
        requestPending = true;
        pendingTarget = target;
        pendingOffset = offset;
        return;
    }

    // The chunk holds its zone until it has landed; the job lets go of it.
    sound->beginStreaming();
    request = { sound, offset, target, generation };
    landedUsed = false;
    loadingInProgress.store (true, std::memory_order_release);
    pool->addJob (this);
}

void ZTSampleLoader::observeLandedChunk() noexcept
{
    if (loadingInProgress.load (std::memory_order_acquire))
        return;

    if (requestPending && sound != nullptr)
    {
        requestPending = false;
        requestChunk (pendingTarget, pendingOffset);
    }
}

//==============================================================================
void ZTSampleLoader::runJob()
{
    if (! loadingInProgress.load (std::memory_order_acquire))
        return;

    auto chunk = request;
    if (auto* zone = chunk.sound)
    {
        auto& back = buffers[chunk.target];
        auto position = zone->getEffectiveStart() + chunk.offset;
        auto end = zone->getEffectiveEnd();
        auto* file = zone->getWaveCacheFile();

        try
        {
            if (zone->isLoopEnabled() || (file != nullptr && file->isReady() && position + chunkSize < end))
            {
                zone->readWithLoop (back, chunkSize, position);
            }
            else
            {
                // The last chunk: the frames up to the end, then silence.
                back.clear();
                zone->readWithLoop (back, juce::jmin (chunkSize, end - position + 1), position);
            }
        }
        catch (...)
        {
            // A read that failed lands as silence, so the player is never left waiting for it.
            back.clear();
        }
    }

    landedOffset = chunk.offset;
    landedTarget = chunk.target;
    landedGeneration = chunk.generation;

    if (chunk.sound != nullptr)
        chunk.sound->endStreaming();

    loadingInProgress.store (false, std::memory_order_release);
}

//==============================================================================
void ZTSampleLoader::readDirectly (juce::AudioBuffer<float>& dest, int destStart, int count,
                                   int streamPosition) const noexcept
{
    // As the chunks do: a zone that does not loop is silent after its end.
    auto frames = count;
    if (! sound->isLoopEnabled())
        frames = juce::jlimit (0, count, sound->getEffectiveEnd() - streamPosition + 1);

    sound->readWithLoop (dest, frames, streamPosition, destStart, true);

    for (int ch = 0; ch < juce::jmin (2, dest.getNumChannels()); ++ch)
        if (count > frames)
            dest.clear (ch, destStart + frames, count - frames);
}

void ZTSampleLoader::copyFrom (const float* const* source, int sourceOffset, juce::AudioBuffer<float>& dest,
                               int destStart, int count) const noexcept
{
    for (int ch = 0; ch < juce::jmin (2, dest.getNumChannels()); ++ch)
        dest.copyFrom (ch, destStart, source[ch] + sourceOffset, count);
}
