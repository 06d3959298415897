#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

class ZTWaveCacheRegistry;

/**
    One open sample file (WAV, AIFF or FLAC), shared by every zone whose `path` names it.

    Threads:
    - load, openFile, the memory copy and the destructor run on the message thread or the
      sample-loading thread, never on the audio thread.
    - readSamples may be called from the loading threads and the streaming pool at once; it may
      wait for another read of the same FLAC file.
    - readSamplesWithoutWaiting is the audio thread's read: it never waits for a lock that another
      thread holds, and reports instead that it could not read.
    - The facts of an opened file (channels, rate, length, loop points) are published before
      isOpened() turns true and never change afterwards.

    The registry owns the files; zones keep plain pointers and are listeners. A file is deleted
    only once no zone names it any more.
*/
class ZTWaveCacheFile
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The file has opened; called on the thread that opened it. */
        virtual void waveCacheFileLoaded (ZTWaveCacheFile* file) = 0;

        /** The file is being deleted: a listener still holding it must forget it now. */
        virtual void waveCacheFileReleased (ZTWaveCacheFile* file) { juce::ignoreUnused (file); }
    };

    /** Longest stretch of a file that its memory copy holds. */
    static constexpr double maxSecondsInMemory = 100.0;

    /** Frames after the copied audio, for the interpolating player to read past the end. */
    static constexpr int guardFrames = 4;

    /** Highest rate a file may declare: twice the fastest converters'. A header beyond it is
        damaged, and its rate would scale every length computed from it. */
    static constexpr double maxSampleRate = 1536000.0;

    /** Most channels a file may declare; more is a damaged header (a count read as negative). */
    static constexpr unsigned int maxChannels = 256;

    ZTWaveCacheFile (ZTWaveCacheRegistry& owner, const juce::String& path);
    ~ZTWaveCacheFile();

    /** Opens the file, searching the preset folder, the sample folder and the library's folder in
        turn, then the same folders again matching each part of the path ignoring case; true at
        once when it is already open. */
    bool load();

    /** Opens one candidate; on success the listeners are told. A file opens only once: later calls
        on an opened file return true without replacing its reader. A file whose header declares
        no channels, more than maxChannels, a sample depth outside 1..64 bits or a rate outside 0..maxSampleRate
        does not open; a length beyond the file's bytes is cut to the frames the file can hold. */
    bool openFile (const juce::File& candidate);

    /** Reads frames into the first two channels of dest (a mono file fills both). Frames outside
        the file read as zeros; without a reader the whole of dest is cleared. */
    void readSamples (juce::AudioBuffer<float>& dest, int destStartSample, int numSamples,
                      juce::int64 fileStartSample);

    /** The same read for the audio thread: never waits for a lock. Returns false, leaving the
        frames cleared, when the file could not be read without waiting. */
    bool readSamplesWithoutWaiting (juce::AudioBuffer<float>& dest, int destStartSample, int numSamples,
                                    juce::int64 fileStartSample);

    //==============================================================================
    /** A zone that plays from memory holds the copy; the copy is made for the first holder and
        freed with the last. Acquiring throws std::bad_alloc, holding nothing, when the copy
        cannot be allocated. */
    void acquireMemoryCopy();
    void releaseMemoryCopy();

    /** The copy: min(channels, 2) channels of getMemoryCopyLength() + guardFrames frames, or null.
        Players read it in place; it changes only while no zone of this file plays. */
    const juce::AudioBuffer<float>* getMemoryCopy() const noexcept { return memoryCopy.get(); }

    /** Frames of audio in the copy: the file's length, at most maxSecondsInMemory. */
    int getMemoryCopyLength() const noexcept { return memoryCopyLength.load(); }

    bool isInMemory() const noexcept { return inMemory.load(); }

    /** Bytes held by the copy, guard frames included. */
    juce::int64 getMemoryCopyBytes() const;

    //==============================================================================
    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    bool isListening (Listener* listener) const;

    /** How many zones are bound to this file (each zone listens while it names the file). */
    int getNumListeners() const;

    //==============================================================================
    /** The registry key: the path exactly as the zone wrote it. */
    const juce::String& getPath() const noexcept { return path; }

    /** The preset folder joined with the path; after a successful open, the file that opened. */
    juce::File getFile() const;

    bool isOpened() const noexcept { return opened.load (std::memory_order_acquire); }
    bool isReady() const noexcept { return ready.load (std::memory_order_acquire); }
    bool usesMemoryMappedReader() const noexcept { return memoryMapped; }

    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** The file's whole length in frames (32 bits): a capped memory copy does not shorten it. */
    int getLengthInSamples() const noexcept { return lengthInSamples; }

    /** Loop points of the file's metadata ("Loop0Start", "Loop0End"); 0 when absent. */
    int getLoopStart() const noexcept { return loopStart; }
    int getLoopEnd() const noexcept { return loopEnd; }

    /** What a zone records of its file on its `sample` element: `_fileLength`, `_fileSampleRate`,
        `_fileLoopStart` and `_fileLoopEnd`, in that order. Empty while the file is not opened. */
    juce::NamedValueSet getFactsAsAttributes() const;

private:
    bool openIgnoringCase (const juce::String& portablePath);
    struct ReadGuard;

    std::unique_ptr<juce::AudioFormatReader> createReader (const juce::File& candidate, bool& isMemoryMapped) const;
    static bool hasPlayableFormat (const juce::AudioFormatReader& reader);
    void adoptReader (std::unique_ptr<juce::AudioFormatReader> reader, bool isMemoryMapped, juce::int64 fileBytes);
    void readFromReader (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& dest, int destStartSample,
                         int numSamples, juce::int64 fileStartSample) const;
    void createMemoryCopy();
    void waitForReadsToFinish();

    ZTWaveCacheRegistry& owner;
    const juce::String path;

    mutable juce::CriticalSection fileLock;
    juce::File file;

    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;

    std::atomic<bool> ready { false };
    std::atomic<bool> opened { false };
    std::atomic<bool> released { false };
    std::atomic<int> readsInFlight { 0 };

    int numChannels = 0;
    double sampleRate = 0.0;
    int lengthInSamples = 0;
    int loopStart = 0;
    int loopEnd = 0;
    bool memoryMapped = false;

    // WAV and AIFF: one memory-mapped reader, safe to read from several threads at once.
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> memoryMappedReader;

    // FLAC keeps a read position, so its reads are serialised: the loading threads share one
    // reader, and the audio thread has a second one that no other thread touches for long.
    std::unique_ptr<juce::AudioFormatReader> streamReader;
    std::unique_ptr<juce::AudioFormatReader> audioThreadStreamReader;
    juce::CriticalSection streamReaderLock;
    juce::CriticalSection audioThreadStreamReaderLock;

    mutable juce::CriticalSection memoryCopyLock;
    std::unique_ptr<juce::AudioBuffer<float>> memoryCopy;
    std::atomic<int> memoryCopyLength { 0 };
    std::atomic<bool> inMemory { false };
    int memoryCopyUsers = 0;

    JUCE_DECLARE_NON_COPYABLE (ZTWaveCacheFile)
};
