/*
 * Reduces sample files to minimum and maximum values per bucket on a thread pool, and keeps the
 * results for reuse. A request either joins an existing entry or creates one and splits the file
 * into part jobs, which write separate fine buckets without locking. The last job to finish builds
 * the coarse buckets, publishes the summary and posts the waiting callbacks to the message thread.
 * The mutex guards the entry map, the key order and each entry's ready, partsLeft and waiting
 * fields, but isn't held while files are read or coarse buckets are built.
 */
#include "ZTWaveformPeaks.h"

#include "foundation/ZTWavChunkCheck.h"

namespace
{
constexpr int maxCachedFiles = 8;
constexpr int workerThreads = 4;
// That is 16384 * 256 = 4194304 frames. It has to stay a multiple of readBlockFrames and
// fineFrames, or buckets would straddle parts.
constexpr juce::int64 framesPerPart = (juce::int64)ZTWaveformPeaks::coarseFrames * 256; // ~95 s at 44.1 kHz
// A multiple of fineFrames, so a bucket is always filled from a single block; setFineBucket
// overwrites and can't merge two halves.
constexpr int readBlockFrames = ZTWaveformPeaks::fineFrames * 256;
} // namespace

// Bucket counts round up: 1000 frames need 4 fine buckets and 1 coarse one. The later initialisers
// use the earlier members, so the declaration order in the class matters. Both vectors get their
// full size here, so workers never cause a reallocation.
ZTWaveformPeaks::ZTWaveformPeaks (int channels, juce::int64 frames, double rate)
    : numChannels (juce::jmax (1, channels)), numFrames (juce::jmax ((juce::int64)0, frames)),
      sampleRate (rate), numFine ((numFrames + fineFrames - 1) / fineFrames),
      numCoarse ((numFine + coarseFactor - 1) / coarseFactor), fine ((size_t)(numFine * numChannels)),
      coarse ((size_t)(numCoarse * numChannels))
{
}

void ZTWaveformPeaks::setFineBucket (int channel, juce::int64 bucket, juce::Range<float> range) noexcept
{
    // Buckets outside the summary are ignored. There is no lock, so two threads must not write the
    // same bucket.
    if (juce::isPositiveAndBelow (channel, numChannels) && juce::isPositiveAndBelow (bucket, numFine))
        fine[(size_t)(bucket * numChannels + channel)] = range;
}

void ZTWaveformPeaks::finish ()
{
    // The last coarse bucket may be short: with 100 fine buckets, the first covers 0 to 63 and the
    // second 64 to 99.
    for (juce::int64 c = 0; c < numCoarse; ++c)
        for (int ch = 0; ch < numChannels; ++ch)
            coarse[(size_t)(c * numChannels + ch)] = combine (fine, numChannels, ch, c * coarseFactor,
                                                              juce::jmin (numFine, (c + 1) * coarseFactor));
}

juce::Range<float> ZTWaveformPeaks::combine (const std::vector<juce::Range<float>>& buckets, int channels,
                                             int channel, juce::int64 first, juce::int64 end) noexcept
{
    if (first >= end)
        return {};
    // Starting from the first bucket instead of zero keeps a range that doesn't touch zero, such
    // as 0.2 to 0.4, as it is.
    auto low = buckets[(size_t)(first * channels + channel)].getStart ();
    auto high = buckets[(size_t)(first * channels + channel)].getEnd ();
    for (auto b = first + 1; b < end; ++b)
    {
        const auto& range = buckets[(size_t)(b * channels + channel)];
        low = juce::jmin (low, range.getStart ());
        high = juce::jmax (high, range.getEnd ());
    }
    return {low, high};
}

juce::Range<float> ZTWaveformPeaks::getRange (int channel, juce::int64 firstFrame,
                                              juce::int64 endFrame) const noexcept
{
    if (!juce::isPositiveAndBelow (channel, numChannels))
        return {};
    firstFrame = juce::jlimit ((juce::int64)0, numFrames, firstFrame);
    endFrame = juce::jlimit (firstFrame, numFrames, endFrame);
    if (endFrame <= firstFrame)
        return {};

    // Whole coarse buckets in the middle, fine buckets at the two ends.
    const auto firstFine = firstFrame / fineFrames;
    // The request widens outwards to whole fine buckets. Frames 1000 to 40000 become fine buckets
    // 3 to 156; coarse bucket 1 covers 64 to 127, and the ends 3 to 63 and 128 to 156 come from
    // the fine ones.
    const auto endFine = juce::jmax (firstFine + 1, (endFrame + fineFrames - 1) / fineFrames);
    const auto firstCoarse = (firstFine + coarseFactor - 1) / coarseFactor;
    const auto endCoarse = endFine / coarseFactor;
    // No whole coarse bucket fits, as for fine buckets 10 to 99, so the fine ones answer alone.
    if (endCoarse <= firstCoarse)
        return combine (fine, numChannels, channel, firstFine, juce::jmin (endFine, numFine));

    auto result = combine (coarse, numChannels, channel, firstCoarse, endCoarse);
    if (firstFine < firstCoarse * coarseFactor)
        result =
            result.getUnionWith (combine (fine, numChannels, channel, firstFine, firstCoarse * coarseFactor));
    if (endCoarse * coarseFactor < endFine)
        result = result.getUnionWith (
            combine (fine, numChannels, channel, endCoarse * coarseFactor, juce::jmin (endFine, numFine)));
    return result;
}

//==============================================================================
struct ZTWaveformPeakCache::Entry
{
    juce::File file;
    // Workers fill this object; ready stays null until the same object is published through it as
    // const.
    std::shared_ptr<ZTWaveformPeaks> building;
    Peaks ready;
    int partsLeft = 0;
    // Atomic because workers set it without taking the cache's lock.
    std::atomic<bool> failed{false};
    std::vector<std::pair<std::weak_ptr<void>, Callback>> waiting;
};

/** Reads one stretch of the file with a reader of its own and fills its buckets. */
struct ZTWaveformPeakCache::PartJob : public juce::ThreadPoolJob
{
    PartJob (ZTWaveformPeakCache& ownerCache, std::shared_ptr<Entry> e, juce::int64 first, juce::int64 end)
        : juce::ThreadPoolJob ("Waveform summary"), owner (ownerCache), entry (std::move (e)),
          firstFrame (first), endFrame (end)
    {
    }

    JobStatus runJob () override
    {
        // partDone has to run even if reading failed or stopped early; otherwise partsLeft would
        // never reach zero.
        readPart ();
        owner.partDone (entry);
        return jobHasFinished;
    }

    void readPart ()
    {
        auto reader = createCheckedReader (owner.formats, entry->file);
        if (reader == nullptr)
        {
            entry->failed = true;
            return;
        }
        auto& peaks = *entry->building;
        const int channels = peaks.getNumChannels ();
        juce::AudioBuffer<float> block (channels, readBlockFrames);
        for (auto position = firstFrame; position < endFrame && !shouldExit (); position += readBlockFrames)
        {
            const int frames = (int)juce::jmin ((juce::int64)readBlockFrames, endFrame - position);
            reader->read (&block, 0, frames, position, true, channels > 1);
            for (int start = 0; start < frames; start += ZTWaveformPeaks::fineFrames)
            {
                const int count = juce::jmin (ZTWaveformPeaks::fineFrames, frames - start);
                // Exact, since both position and start are multiples of fineFrames.
                const auto bucket = (position + start) / ZTWaveformPeaks::fineFrames;
                for (int ch = 0; ch < channels; ++ch)
                    peaks.setFineBucket (
                        ch, bucket,
                        juce::FloatVectorOperations::findMinAndMax (block.getReadPointer (ch, start), count));
            }
        }
    }

    ZTWaveformPeakCache& owner;
    std::shared_ptr<Entry> entry;
    juce::int64 firstFrame, endFrame;
};

ZTWaveformPeakCache::ZTWaveformPeakCache () : pool (workerThreads)
{
    formats.registerBasicFormats ();
}

ZTWaveformPeakCache::~ZTWaveformPeakCache ()
{
    // Asks running jobs to stop and waits up to ten seconds, while the mutex and formats they use
    // still exist.
    pool.removeAllJobs (true, 10000);
}

juce::String ZTWaveformPeakCache::keyFor (const juce::File& file)
{
    return file.getFullPathName () + "|" + juce::String (file.getSize ()) + "|" +
           juce::String (file.getLastModificationTime ().toMilliseconds ());
}

ZTWaveformPeakCache::Peaks ZTWaveformPeakCache::find (const juce::File& file)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = entries.find (keyFor (file));
    // Null also while the summary is still being made or after it failed.
    return found != entries.end () ? found->second->ready : nullptr;
}

std::shared_ptr<void> ZTWaveformPeakCache::request (const juce::File& file, FileFacts& facts,
                                                    Callback callback)
{
    // Only the ticket's lifetime matters; its value is never read.
    auto ticket = std::make_shared<int> (0);
    const auto key = keyFor (file);

    std::unique_lock<std::mutex> guard (lock);
    // A failed entry counts as absent, so asking again starts a new attempt.
    if (auto found = entries.find (key); found != entries.end () && !found->second->failed)
    {
        auto& entry = *found->second;
        const auto& peaks = entry.ready != nullptr ? *entry.ready : *entry.building;
        facts = {peaks.getNumChannels (), peaks.getNumFrames (), peaks.getSampleRate ()};
        if (entry.ready != nullptr)
        {
            auto peaksToGive = entry.ready;
            guard.unlock ();
            std::weak_ptr<void> weakTicket = ticket;
            // Even a cached answer is posted, so the caller holds its ticket before the callback
            // can run.
            juce::MessageManager::callAsync (
                [weakTicket, callback, peaksToGive]
                {
                    if (weakTicket.lock () != nullptr)
                        callback (peaksToGive);
                });
        }
        else
            entry.waiting.emplace_back (ticket, std::move (callback));
        return ticket;
    }
    guard.unlock ();

    // The header only: the frames are read by the workers.
    auto reader = createCheckedReader (formats, file);
    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0 ||
        reader->sampleRate <= 0)
    {
        // Nothing is stored for an unreadable file, so the next request opens it again.
        facts = {};
        return ticket;
    }
    facts = {(int)reader->numChannels, reader->lengthInSamples, reader->sampleRate};
    reader.reset ();

    auto entry = std::make_shared<Entry> ();
    entry->file = file;
    entry->building =
        std::make_shared<ZTWaveformPeaks> (facts.numChannels, facts.numFrames, facts.sampleRate);
    entry->waiting.emplace_back (ticket, std::move (callback));
    // Rounds up: 10000000 frames make 3 parts. The count and the callback are set before any job
    // is queued, because a short job could finish while others are still being added.
    const auto parts = (int)((facts.numFrames + framesPerPart - 1) / framesPerPart);
    entry->partsLeft = parts;

    guard.lock ();
    // Replaces a failed entry under the same key. Removing the key before adding it keeps it
    // unique and makes it the newest.
    entries[key] = entry;
    recentKeys.removeString (key);
    recentKeys.add (key);
    trimCache ();
    guard.unlock ();

    // Every part boundary falls on a fine bucket's start, so no bucket is shared by two parts.
    for (int p = 0; p < parts; ++p)
        pool.addJob (new PartJob (*this, entry, p * framesPerPart,
                                  juce::jmin (facts.numFrames, (p + 1) * framesPerPart)),
                     true);
    return ticket;
}

void ZTWaveformPeakCache::partDone (const std::shared_ptr<Entry>& entry)
{
    std::unique_lock<std::mutex> guard (lock);
    // Only the last part goes on, so finish runs once and after every part's job has ended its
    // reading.
    if (--entry->partsLeft > 0)
        return;
    guard.unlock ();

    if (!entry->failed)
        entry->building->finish ();

    guard.lock ();
    // Publishing and taking the waiting list under one lock means a request either gets onto the
    // list in time or finds ready set.
    Peaks peaks = entry->failed ? nullptr : entry->building;
    entry->ready = peaks;
    auto waiting = std::move (entry->waiting);
    guard.unlock ();

    if (peaks == nullptr)
        return;
    // Each callback holds its own reference to the peaks, so trimming the cache can't free them
    // before delivery.
    for (auto& [weakTicket, callback] : waiting)
        juce::MessageManager::callAsync (
            [weakTicket = weakTicket, callback = std::move (callback), peaks]
            {
                if (weakTicket.lock () != nullptr)
                    callback (peaks);
            });
}

// Call with the lock held. With nine keys, the first still being made and the second ready, the
// second goes. The cache may exceed its limit while summaries are in progress; views keep the
// peaks they already hold.
void ZTWaveformPeakCache::trimCache ()
{
    // Oldest first; a summary still being made stays until it is done.
    for (int i = 0; recentKeys.size () > maxCachedFiles && i < recentKeys.size ();)
    {
        const auto found = entries.find (recentKeys[i]);
        if (found != entries.end () && found->second->ready == nullptr && !found->second->failed)
        {
            ++i;
            continue;
        }
        if (found != entries.end ())
            entries.erase (found);
        recentKeys.remove (i);
    }
}

void ZTWaveformPeakCache::waitUntilIdle ()
{
    // partDone runs inside the job, so an empty pool means results are published, though callbacks
    // may still be queued.
    while (pool.getNumJobs () > 0)
        juce::Thread::sleep (1);
}
