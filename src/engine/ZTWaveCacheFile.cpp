#include "engine/ZTWaveCacheFile.h"

#include "engine/ZTWaveCacheRegistry.h"
#include "foundation/ZTActualCasePath.h"
#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTWavChunkCheck.h"
#include "model/ZTPresetFolders.h"

#include <cstdio>
#include <limits>
#include <thread>

namespace
{
void printLine (const char* format, const juce::File& file)
{
    std::printf (format, file.getFullPathName().toRawUTF8());
    std::fflush (stdout);
}

void clearFrames (juce::AudioBuffer<float>& dest, int destStartSample, int numSamples)
{
    auto start = juce::jlimit (0, dest.getNumSamples(), destStartSample);
    auto end = juce::jlimit (start, dest.getNumSamples(), destStartSample + numSamples);
    if (end > start)
        dest.clear (start, end - start);
}

/** A FLAC stream's header may claim any length. Each of the stream's blocks takes at least
    eight bytes (its header, one subframe and its checksum) and holds at most 65535 samples per
    channel, which bounds what the file can really hold. */
juce::int64 mostFlacFramesIn (juce::int64 fileBytes)
{
    constexpr juce::int64 smallestBlockBytes = 8, mostFramesPerBlock = 65535;
    return (juce::jmax ((juce::int64) 0, fileBytes) / smallestBlockBytes + 1) * mostFramesPerBlock;
}

/** The bytes of one frame as the mapped reader computes positions with. A damaged header can
    make it 0 (no channels, or fewer than eight bits), and the reader divides by it. */
int bytesPerFrameOf (const juce::MemoryMappedAudioFormatReader& reader)
{
    struct Access : juce::MemoryMappedAudioFormatReader
    {
        // Names the protected member through this class; reading it needs no object of it.
        static int of (const juce::MemoryMappedAudioFormatReader& r) { return r.*(&Access::bytesPerFrame); }
    };
    return Access::of (reader);
}

std::unique_ptr<juce::AudioFormat> formatForExtension (const juce::String& extension)
{
    if (extension == ".wav")
        return std::make_unique<juce::WavAudioFormat>();
    if (extension == ".aif" || extension == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    if (extension == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();
    return {};
}

/** A reader that reads the file through a stream: FLAC files, and WAV or AIFF files that cannot
    be mapped into memory whole (a file of several gigabytes in a 32-bit process). */
std::unique_ptr<juce::AudioFormatReader> createStreamReader (const juce::File& candidate)
{
    auto format = formatForExtension (candidate.getFileExtension().toLowerCase());
    auto stream = std::make_unique<juce::FileInputStream> (candidate);
    if (format == nullptr || ! stream->openedOk())
        return {};

    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.get(), false));
    if (reader != nullptr)
        stream.release(); // the reader owns it now

    return reader;
}
} // namespace

// Counts a read in progress so that the destructor can wait for it; a read that begins once the
// file is being destroyed reads nothing.
struct ZTWaveCacheFile::ReadGuard
{
    explicit ReadGuard (ZTWaveCacheFile& f) : file (f)
    {
        file.readsInFlight.fetch_add (1);
        valid = ! file.released.load();
    }

    ~ReadGuard() { file.readsInFlight.fetch_sub (1); }

    ZTWaveCacheFile& file;
    bool valid = false;
};

ZTWaveCacheFile::ZTWaveCacheFile (ZTWaveCacheRegistry& registry, const juce::String& pathToUse)
    : owner (registry), path (pathToUse)
{
    auto presetFolder = owner.getFolders().getPresetFolder();
    file = presetFolder.getChildFile (ZTPresetFolders::withPlatformSeparators (path));
}

ZTWaveCacheFile::~ZTWaveCacheFile()
{
    const juce::ScopedLock sl (fileLock);
    released.store (true);
    waitForReadsToFinish();

    memoryMappedReader.reset();
    {
        const juce::ScopedLock streamLock (streamReaderLock);
        streamReader.reset();
    }
    {
        const juce::ScopedLock audioLock (audioThreadStreamReaderLock);
        audioThreadStreamReader.reset();
    }
    {
        const juce::ScopedLock copyLock (memoryCopyLock);
        memoryCopy.reset();
    }
    // Zones that outlive their file (the preset is unloaded before its zones go) must not keep a
    // pointer to it.
    listeners.call ([this] (Listener& l) { l.waveCacheFileReleased (this); });
    listeners.clear();
}

void ZTWaveCacheFile::waitForReadsToFinish()
{
    while (readsInFlight.load() > 0)
        std::this_thread::yield();
}

//==============================================================================
bool ZTWaveCacheFile::load()
{
    const juce::ScopedLock sl (fileLock);

    if (isOpened())
        return true;

    auto portablePath = ZTPresetFolders::withPlatformSeparators (path);

    for (auto& base : owner.getFolders().getSampleSearchFolders())
    {
        auto candidate = juce::File::isAbsolutePath (portablePath) ? juce::File (portablePath)
                                                                    : base.getChildFile (portablePath);
        if (openFile (candidate))
        {
            owner.sampleFolderFound (base);
            return true;
        }

        printLine ("File %s does not exist!\n", candidate);
    }

    return openIgnoringCase (portablePath);
}

bool ZTWaveCacheFile::openIgnoringCase (const juce::String& portablePath)
{
    // Presets made where file names ignore case often spell a folder or a file otherwise than
    // the disk does; only once no folder holds the exact path is each part matched ignoring case.
    // A file found under its exact name has been tried already.
    const auto isNewMatch = [&portablePath] (const juce::File& base, const ZTActualCasePath& onDisk) {
        return onDisk.found && base.getChildFile (onDisk.path) != base.getChildFile (portablePath);
    };

    if (juce::File::isAbsolutePath (portablePath))
    {
        const juce::File root ("/");
        const auto onDisk = ZTActualCasePath::find (root, portablePath);
        return isNewMatch (root, onDisk) && openFile (root.getChildFile (onDisk.path));
    }

    for (auto& base : owner.getFolders().getSampleSearchFolders())
    {
        const auto onDisk = ZTActualCasePath::find (base, portablePath);
        if (isNewMatch (base, onDisk) && openFile (base.getChildFile (onDisk.path)))
        {
            owner.sampleFolderFound (base);
            return true;
        }
    }
    return false;
}

bool ZTWaveCacheFile::openFile (const juce::File& candidate)
{
    const juce::ScopedLock sl (fileLock);

    if (isOpened())
        return true;

    if (path.isEmpty() || ! candidate.existsAsFile())
        return false;

    bool isMemoryMapped = false;
    auto reader = createReader (candidate, isMemoryMapped);
    if (reader == nullptr)
    {
        printLine ("File %s is an unrecognizable format.\n", candidate);
        return false;
    }

    if (! hasPlayableFormat (*reader))
        return false;

    if (! isMemoryMapped)
    {
        audioThreadStreamReader = createStreamReader (candidate);
        if (audioThreadStreamReader == nullptr)
            return false;
    }

    adoptReader (std::move (reader), isMemoryMapped, candidate.getSize());
    file = candidate;
    opened.store (true, std::memory_order_release);

    listeners.call ([this] (Listener& l) { l.waveCacheFileLoaded (this); });
    ready.store (true, std::memory_order_release);
    return true;
}

std::unique_ptr<juce::AudioFormatReader> ZTWaveCacheFile::createReader (const juce::File& candidate,
                                                                        bool& isMemoryMapped) const
{
    auto extension = candidate.getFileExtension().toLowerCase();
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped;

    if (! chunksFitTheFile (candidate))
        return {};

    if (extension == ".wav")
        mapped.reset (juce::WavAudioFormat().createMemoryMappedReader (candidate));
    else if (extension == ".aif" || extension == ".aiff")
        mapped.reset (juce::AiffAudioFormat().createMemoryMappedReader (candidate));

    // A damaged header can make a frame 0 bytes long; the readers divide by it.
    if (mapped != nullptr && bytesPerFrameOf (*mapped) <= 0)
        return {};

    if (mapped != nullptr && mapped->mapEntireFile())
    {
        isMemoryMapped = true;
        return mapped;
    }

    // Not mappable whole (FLAC, or no room for the file in the address space): read it as a stream.
    return createStreamReader (candidate);
}

bool ZTWaveCacheFile::hasPlayableFormat (const juce::AudioFormatReader& reader)
{
    // Every comparison is false for a rate that is not a number, so such a rate fails too.
    return reader.numChannels > 0 && reader.numChannels <= maxChannels && reader.sampleRate > 0.0
           && reader.sampleRate <= maxSampleRate && reader.lengthInSamples >= 0 && hasReadableSampleDepth (reader);
}

void ZTWaveCacheFile::adoptReader (std::unique_ptr<juce::AudioFormatReader> reader, bool isMemoryMapped,
                                   juce::int64 fileBytes)
{
    numChannels = (int) reader->numChannels;
    sampleRate = reader->sampleRate;

    // A header may promise more frames than the file holds; a mapped reader knows what is there.
    auto frames = reader->lengthInSamples;
    if (isMemoryMapped)
        frames = juce::jmin (frames, static_cast<juce::MemoryMappedAudioFormatReader&> (*reader).getMappedSection().getEnd());
    else
        frames = juce::jmin (frames, mostFlacFramesIn (fileBytes));
    lengthInSamples = (int) juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<int>::max(), frames);
    loopStart = reader->metadataValues.getValue ("Loop0Start", "0").getIntValue();
    loopEnd = reader->metadataValues.getValue ("Loop0End", "0").getIntValue();
    memoryMapped = isMemoryMapped;

    if (isMemoryMapped)
        memoryMappedReader.reset (static_cast<juce::MemoryMappedAudioFormatReader*> (reader.release()));
    else
        streamReader = std::move (reader);
}

//==============================================================================
void ZTWaveCacheFile::readFromReader (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& dest,
                                      int destStartSample, int numSamples, juce::int64 fileStartSample) const
{
    // Only the overlap with the file touches the reader; everything else is silence.
    auto firstInFile = juce::jmax ((juce::int64) 0, fileStartSample);
    auto endInFile = juce::jmin ((juce::int64) lengthInSamples, fileStartSample + numSamples);

    if (endInFile <= firstInFile)
    {
        clearFrames (dest, destStartSample, numSamples);
        return;
    }

    auto leading = (int) (firstInFile - fileStartSample);
    auto count = (int) (endInFile - firstInFile);
    clearFrames (dest, destStartSample, leading);
    clearFrames (dest, destStartSample + leading + count, numSamples - leading - count);

    // The reader fills at most two channels; a view of the first two keeps it on its stereo path.
    juce::AudioBuffer<float> firstTwo (dest.getArrayOfWritePointers(), juce::jmin (2, dest.getNumChannels()),
                                       dest.getNumSamples());
    reader.read (&firstTwo, destStartSample + leading, count, firstInFile, true, true);
}

void ZTWaveCacheFile::readSamples (juce::AudioBuffer<float>& dest, int destStartSample, int numSamples,
                                   juce::int64 fileStartSample)
{
    if (numSamples <= 0 || dest.getNumChannels() == 0)
        return;

    ReadGuard guard (*this);

    if (guard.valid && isOpened())
    {
        if (memoryMapped)
        {
            readFromReader (*memoryMappedReader, dest, destStartSample, numSamples, fileStartSample);
            return;
        }

        const juce::ScopedLock sl (streamReaderLock);
        readFromReader (*streamReader, dest, destStartSample, numSamples, fileStartSample);
        return;
    }

    clearFrames (dest, destStartSample, numSamples);
}

bool ZTWaveCacheFile::readSamplesWithoutWaiting (juce::AudioBuffer<float>& dest, int destStartSample,
                                                 int numSamples, juce::int64 fileStartSample)
{
    if (numSamples <= 0 || dest.getNumChannels() == 0)
        return true;

    ReadGuard guard (*this);

    if (guard.valid && isOpened())
    {
        if (memoryMapped)
        {
            readFromReader (*memoryMappedReader, dest, destStartSample, numSamples, fileStartSample);
            return true;
        }

        const juce::ScopedTryLock sl (audioThreadStreamReaderLock);
        if (sl.isLocked())
        {
            readFromReader (*audioThreadStreamReader, dest, destStartSample, numSamples, fileStartSample);
            return true;
        }
    }

    clearFrames (dest, destStartSample, numSamples);
    return false;
}

//==============================================================================
void ZTWaveCacheFile::acquireMemoryCopy()
{
    const juce::ScopedLock sl (memoryCopyLock);

    // Counted only once the copy exists: a failed allocation leaves no holder behind.
    if (memoryCopyUsers == 0)
        createMemoryCopy();
    ++memoryCopyUsers;
}

void ZTWaveCacheFile::releaseMemoryCopy()
{
    const juce::ScopedLock sl (memoryCopyLock);

    if (memoryCopyUsers == 0 || --memoryCopyUsers > 0)
        return;

    inMemory.store (false);
    memoryCopyLength.store (0);
    memoryCopy.reset();
}

void ZTWaveCacheFile::createMemoryCopy()
{
    if (inMemory.load() || ! isOpened())
        return;

    // In 64 bits: the cap of a high rate does not fit the frame count's 32 bits.
    const auto cap = (juce::int64) (sampleRate * maxSecondsInMemory);
    const auto framesKept = (int) juce::jmin ((juce::int64) lengthInSamples, cap,
                                              (juce::int64) (std::numeric_limits<int>::max() - guardFrames));
    auto copy = std::make_unique<juce::AudioBuffer<float>> (juce::jmin (numChannels, 2), framesKept + guardFrames);
    readSamples (*copy, 0, framesKept + guardFrames, 0);

    memoryCopy = std::move (copy);
    memoryCopyLength.store (framesKept);
    inMemory.store (true);
}

juce::int64 ZTWaveCacheFile::getMemoryCopyBytes() const
{
    const juce::ScopedLock sl (memoryCopyLock);

    if (memoryCopy == nullptr)
        return 0;

    return (juce::int64) memoryCopy->getNumChannels() * memoryCopy->getNumSamples() * (juce::int64) sizeof (float);
}

//==============================================================================
void ZTWaveCacheFile::addListener (Listener* listener)
{
    if (! released.load())
        listeners.add (listener);
}

void ZTWaveCacheFile::removeListener (Listener* listener)
{
    if (! released.load())
        listeners.remove (listener);
}

bool ZTWaveCacheFile::isListening (Listener* listener) const
{
    return ! released.load() && listeners.contains (listener);
}

int ZTWaveCacheFile::getNumListeners() const
{
    return released.load() ? 0 : listeners.size();
}

juce::File ZTWaveCacheFile::getFile() const
{
    const juce::ScopedLock sl (fileLock);
    return file;
}

juce::NamedValueSet ZTWaveCacheFile::getFactsAsAttributes() const
{
    juce::NamedValueSet facts;
    if (! isOpened())
        return facts;

    facts.set (ZTIdentifiers::_fileLength, lengthInSamples);
    facts.set (ZTIdentifiers::_fileSampleRate, sampleRate);
    facts.set (ZTIdentifiers::_fileLoopStart, loopStart);
    facts.set (ZTIdentifiers::_fileLoopEnd, loopEnd);
    return facts;
}
