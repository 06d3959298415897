#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <mutex>

/**
    The drawing summary of one sample file: the smallest and largest value of every channel over
    each stretch of frames, at two resolutions. It is computed once per file, off the message
    thread, and never changes afterwards, so painting reads it without locks and never touches
    the file.
*/
class ZTWaveformPeaks
{
public:
    static constexpr int fineFrames = 256;  // frames per fine bucket
    static constexpr int coarseFactor = 64; // fine buckets per coarse bucket
    static constexpr int coarseFrames = fineFrames * coarseFactor;

    ZTWaveformPeaks (int numChannels, juce::int64 numFrames, double sampleRate);

    int getNumChannels () const noexcept { return numChannels; }
    juce::int64 getNumFrames () const noexcept { return numFrames; }
    double getSampleRate () const noexcept { return sampleRate; }
    double getLengthInSeconds () const noexcept
    {
        return sampleRate > 0 ? (double)numFrames / sampleRate : 0.0;
    }

    /** The value range of a channel over frames [first, last), from the summary. */
    juce::Range<float> getRange (int channel, juce::int64 firstFrame, juce::int64 endFrame) const noexcept;

    /** Filling in, before the summary is published: one fine bucket of one channel. */
    void setFineBucket (int channel, juce::int64 bucket, juce::Range<float> range) noexcept;
    juce::int64 getNumFineBuckets () const noexcept { return numFine; }

    /** Builds the coarse buckets from the fine ones; called once, after the last fine bucket. */
    void finish ();

private:
    static juce::Range<float> combine (const std::vector<juce::Range<float>>& buckets, int channels,
                                       int channel, juce::int64 first, juce::int64 end) noexcept;

    int numChannels;
    juce::int64 numFrames;
    double sampleRate;
    juce::int64 numFine, numCoarse;
    std::vector<juce::Range<float>> fine;   // [bucket * numChannels + channel]
    std::vector<juce::Range<float>> coarse; // the same, coarseFactor fine buckets each
};

/**
    Computes and keeps the summaries of the files the editor shows, shared by every waveform
    view of the process: a file asked for again (the same path, size and modification time)
    answers from the cache. Long files are read in parts by several workers at once.

    request() and the callbacks run on the message thread; the reading runs on the cache's own
    worker threads, each part with its own reader.
*/
class ZTWaveformPeakCache
{
public:
    using Peaks = std::shared_ptr<const ZTWaveformPeaks>;
    using Callback = std::function<void (Peaks)>;

    /** What a file's header says, read at once so a view can draw its frame before the summary. */
    struct FileFacts
    {
        int numChannels = 0;
        juce::int64 numFrames = 0;
        double sampleRate = 0.0;
        bool isValid () const noexcept { return numChannels > 0 && numFrames > 0 && sampleRate > 0.0; }
    };

    ZTWaveformPeakCache ();
    ~ZTWaveformPeakCache ();

    /** Starts (or joins) the summary of a file. The callback runs on the message thread once it is
        ready, unless the returned ticket has been dropped by then; an unreadable file gives no
        callback and invalid facts. */
    std::shared_ptr<void> request (const juce::File& file, FileFacts& facts, Callback callback);

    /** A summary already made for the file, or null. */
    Peaks find (const juce::File& file);

    /** Blocks until every summary asked for so far is done (tests and benchmarks). */
    void waitUntilIdle ();

private:
    struct Entry;
    struct PartJob;
    static juce::String keyFor (const juce::File& file);
    void partDone (const std::shared_ptr<Entry>& entry);
    void trimCache ();

    juce::AudioFormatManager formats;
    std::mutex lock;
    std::map<juce::String, std::shared_ptr<Entry>> entries;
    juce::StringArray recentKeys;
    juce::ThreadPool pool;

    JUCE_DECLARE_NON_COPYABLE (ZTWaveformPeakCache)
};
