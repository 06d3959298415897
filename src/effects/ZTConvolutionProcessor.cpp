/*
 * Reads an impulse file, resamples it to the host's rate and blends each channel's convolution
 * with the dry signal. Loading and preparing run under builderLock and build a complete new pair
 * of convolvers, which publish swaps in through an atomic pointer. The audio side takes no lock:
 * it raises audioInside and then loads the pointer, while publish swaps the pointer and then waits
 * for the flag to fall before it frees the old pair. The costly spectra are shared between
 * processors through findOrMakeKernel.
 */
#include "effects/ZTConvolutionProcessor.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTLog.h"
#include "foundation/ZTWavChunkCheck.h"

#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

namespace
{
constexpr float inaudibleMix = 1.0e-5f;
constexpr int defaultBlockSize = 512;
constexpr int usedChannels = 2;

/** Marks the audio thread inside a range for as long as it uses a published pair. */
class InsideScope
{
public:
    // The default sequentially consistent order is needed: the flag rises before the pointer is
    // loaded, and publish swaps the pointer before it reads the flag, so either publish sees the
    // flag or the range sees the new pair. Two scopes on one flag must not overlap, as the first
    // to end would clear it for both.
    explicit InsideScope (std::atomic<bool>& flagToUse) noexcept : flag (flagToUse) { flag.store (true); }
    ~InsideScope() { flag.store (false); }

private:
    std::atomic<bool>& flag;
};
} // namespace

ZTConvolutionProcessor::ZTConvolutionProcessor (std::shared_ptr<ZTEffectSetting> effectSetting)
{
    formatManager.registerBasicFormats();
    prepareToPlay (44100.0, defaultBlockSize);
    // The constructor's prepare only sizes the buffers: the first real prepare builds.
    preparedRate = 0;
    preparedBlockSize = 0;
    attachEffectSetting (std::move (effectSetting));
}

ZTConvolutionProcessor::~ZTConvolutionProcessor()
{
    // Removed first, so that a change of the setting no longer reaches an object being taken down.
    if (setting != nullptr)
        setting->listeners.remove (this);

    // Publishing null waits for the audio thread to leave its range and frees the last pair.
    publish (nullptr);
}

int ZTConvolutionProcessor::getHeadBlockSize (int hostBlockSize) noexcept
{
    // A host block of 480 samples gives a head block of 512.
    return juce::nextPowerOfTwo (juce::jlimit (1, maxTailBlockSize, hostBlockSize));
}

int ZTConvolutionProcessor::getTailBlockSize (int impulseLength, int headBlockSize) noexcept
{
    if (impulseLength <= headBlockSize)
        return headBlockSize;

    // What lies beyond the head sets the tail block: with a head of 512 and an impulse of 1500
    // samples, the remaining 988 round up to 1024, if the cap allows it.
    return juce::jmax (headBlockSize, juce::nextPowerOfTwo (juce::jmin (maxTailBlockSize, impulseLength - headBlockSize)));
}

void ZTConvolutionProcessor::warn (const juce::String& message)
{
    ZTLog::getInstance()->logWarning (message);
}

juce::String ZTConvolutionProcessor::getCurrentPath() const
{
    // The caller gets a copy made under the lock, since a load may replace the original at any
    // time.
    const juce::ScopedLock sl (builderLock);
    return currentPath;
}

juce::AudioBuffer<float> ZTConvolutionProcessor::getResampledImpulse() const
{
    const juce::ScopedLock sl (builderLock);
    return resampledImpulse;
}

void ZTConvolutionProcessor::settingsChanged()
{
    mix.store (setting->mix);

    // The record names only files it found; a missing one is named as the preset wrote it.
    const auto written = setting->getTree()[ZTIdentifiers::irFile].toString();
    loadImpulseResponse (setting->irFile.isNotEmpty() ? setting->irFile : written);
}

void ZTConvolutionProcessor::loadImpulseResponse (const juce::String& path)
{
    const juce::ScopedLock sl (builderLock);

    // The path is stored only after a successful read, so a repeated change of the setting does
    // not read the same file again, while a refused file is tried anew.
    if (currentPath.isNotEmpty() && path == currentPath)
        return;

    // A relative path becomes an empty File, which does not exist and so takes the branch for
    // missing files.
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    if (path.isEmpty() || ! file.existsAsFile())
    {
        warn ("Convolution file doesn't exist: " + path);
        currentPath = {};
        impulse.clear();
        return;
    }

    // A refused file leaves the impulse, the path and the playing pair as they were.
    if (! readImpulse (file, path))
        return;

    // Before the first real prepare both values are 0: the impulse is just kept, and prepareToPlay
    // builds from it. Resampling is forced because the impulse is new even when the rate is not.
    if (preparedRate > 0 && preparedBlockSize > 0)
        buildConvolvers (preparedRate, preparedBlockSize, true);

    currentPath = path;
}

bool ZTConvolutionProcessor::readImpulse (const juce::File& file, const juce::String& path)
{
    auto reader = createCheckedReader (formatManager, file);

    if (reader == nullptr)
    {
        warn ("Unable to create a reader for Convolution file: " + path);
        return false;
    }

    const auto rate = (int) reader->sampleRate;

    // A damaged header's rate would turn the length cap below into hundreds of millions of
    // frames to read and resample; the sample reader refuses such rates too.
    if (rate <= 0 || reader->sampleRate > maxImpulseRate)
    {
        warn ("Convolution file has no usable sample rate: " + path);
        return false;
    }

    // Only the first two channels are ever heard, and an impulse longer than the cap would
    // cost memory and time out of all proportion to what is heard of it.
    const auto channels = juce::jmin ((int) reader->numChannels, usedChannels);
    const auto longest = (juce::int64) std::ceil (maxImpulseSeconds * rate);
    // The minimum is taken in 64 bits before the cast, so an overlong claim in the header is cut
    // rather than wrapped.
    const auto length = (int) juce::jmin (reader->lengthInSamples, longest);

    if ((int) reader->numChannels > usedChannels)
        warn ("Convolution file has " + juce::String (reader->numChannels)
              + " channels; only the first two are used: " + path);

    if (reader->lengthInSamples > longest)
        warn ("Convolution file is longer than " + juce::String (maxImpulseSeconds, 0)
              + " seconds; only its first " + juce::String (maxImpulseSeconds, 0)
              + " seconds are used: " + path);

    if (channels <= 0 || length <= 0)
        warn ("Convolution file holds no samples: " + path);
    else if (isTruncated (*reader, file))
        warn ("Convolution file is shorter than its header says; the missing samples are silent: " + path);

    // setSize does not promise zeroed memory; clearing it makes samples that a failed read leaves
    // out silent. A file without samples gives an empty impulse and still counts as read.
    impulse.setSize (juce::jmax (0, channels), juce::jmax (0, length));
    impulse.clear();

    if (channels > 0 && length > 0 && ! reader->read (&impulse, 0, length, 0, true, channels > 1))
        warn ("Convolution file could not be read whole: " + path);

    impulseRate = rate;
    return true;
}

bool ZTConvolutionProcessor::isTruncated (const juce::AudioFormatReader& reader, const juce::File& file)
{
    // Only the uncompressed formats say in their header how many bytes of samples follow.
    if (! file.hasFileExtension ("wav;wave;aif;aiff"))
        return false;

    // A million stereo frames at 24 bits need 6,000,000 bytes. The file's size includes its
    // headers, so a whole uncompressed file stays above this product.
    const auto sampleBytes = reader.lengthInSamples * (juce::int64) reader.numChannels
                             * (juce::int64) (reader.bitsPerSample / 8);
    return file.getSize() < sampleBytes;
}

void ZTConvolutionProcessor::resampleFor (int rate, bool force)
{
    // A change of block size alone keeps the rate, so the impulse resampled before is used again.
    if (rate == resampledRate && ! force)
        return;

    resampledImpulse = resample (impulse, impulseRate, rate);
    resampledRate = rate;
}

juce::AudioBuffer<float> ZTConvolutionProcessor::resample (const juce::AudioBuffer<float>& source,
                                                           int sourceRate, int hostRate)
{
    if (sourceRate == hostRate || sourceRate <= 0 || hostRate <= 0)
        return source;

    const auto ratio = (float) sourceRate / (float) hostRate;
    // An impulse at 48000 Hz for a host at 96000 Hz has a ratio of 0.5, so 1000 samples become
    // 2000.
    const auto length = (int) std::ceil ((float) source.getNumSamples() / ratio);
    juce::AudioBuffer<float> result (source.getNumChannels(), length);
    result.clear();

    for (int channel = 0; channel < source.getNumChannels(); ++channel)
    {
        // A fresh interpolator per channel, so that no channel begins with another's last samples.
        juce::LagrangeInterpolator interpolator;
        // The final 0 turns wrap-around off: input past the end counts as silence, not as the
        // impulse's start.
        interpolator.process ((double) ratio, source.getReadPointer (channel),
                              result.getWritePointer (channel), length, source.getNumSamples(), 0);
        // Twice as many samples of the same height would double the convolution's sum; scaling by
        // the ratio, 0.5 in that case, keeps the level the same at any host rate.
        result.applyGain (channel, 0, length, ratio);
    }

    return result;
}

// Both callers hold builderLock, which guards the impulse and its resampled copy.
void ZTConvolutionProcessor::buildConvolvers (int rate, int blockSize, bool forceResampling)
{
    if (impulse.getNumSamples() == 0 || impulse.getNumChannels() == 0)
    {
        resampledImpulse.setSize (0, 0);
        return;
    }

    resampleFor (rate, forceResampling);
    const auto length = resampledImpulse.getNumSamples();
    const auto head = getHeadBlockSize (blockSize);
    const auto tail = getTailBlockSize (length, head);

    auto next = std::make_unique<Convolvers>();
    // A mono impulse serves both sides: the second lookup finds the same samples and shares the
    // kernel, while each side's convolver keeps its own signal history.
    const auto rightChannel = resampledImpulse.getNumChannels() >= 2 ? 1 : 0;
    const auto middle = (int) MultiThreadedFFTConvolver::middleBlockSizeFor (rate);
    next->left.init (findOrMakeKernel (resampledImpulse.getReadPointer (0), length, head, tail, middle));
    next->right.init (findOrMakeKernel (resampledImpulse.getReadPointer (rightChannel), length, head, tail, middle));

    builtHead = head;
    builtTail = tail;
    ready = true;
    // Published last, when both sides are complete, so the audio thread meets either the old pair
    // or the whole new one.
    publish (std::move (next));
}

std::shared_ptr<const MultiThreadedFFTConvolver::Kernel>
    ZTConvolutionProcessor::findOrMakeKernel (const float* samples, int length, int head, int tail, int middle)
{
    // Every player chain of a group runs its own processor: the impulse's spectra are made once
    // and shared, found by the samples' contents, so an edited file never meets stale spectra.
    struct Key
    {
        juce::uint64 hash;
        int length, head, tail, middle;
        bool operator< (const Key& other) const noexcept
        {
            return std::tie (hash, length, head, tail, middle)
                   < std::tie (other.hash, other.length, other.head, other.tail, other.middle);
        }
    };

    static std::mutex registryLock;
    // Weak pointers let a kernel go with the last convolver that uses it; the registry alone keeps
    // none alive.
    static std::map<Key, std::weak_ptr<const MultiThreadedFFTConvolver::Kernel>> registry;

    juce::uint64 hash = 14695981039346656037ull;
    const auto* bytes = reinterpret_cast<const juce::uint8*> (samples);
    for (size_t i = 0; i < (size_t) length * sizeof (float); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;

    // The sizes belong to the key because the same samples cut into other blocks make a different
    // kernel.
    const Key key { hash, length, head, tail, middle };
    {
        const std::lock_guard<std::mutex> guard (registryLock);
        // On a miss the lookup adds an empty entry, whose lock gives null; it is filled below or
        // swept out as expired.
        if (auto found = registry[key].lock())
            return found;
    }

    // Made outside the lock, so a long impulse does not hold up other processors. Two threads may
    // then make the same kernel, so the second lookup below keeps the one registered first and
    // drops the other.
    auto made = MultiThreadedFFTConvolver::makeKernel ((size_t) head, (size_t) tail, samples, (size_t) length,
                                                       (size_t) middle);

    const std::lock_guard<std::mutex> guard (registryLock);
    for (auto entry = registry.begin(); entry != registry.end();)
        entry = entry->second.expired() ? registry.erase (entry) : std::next (entry);

    if (auto madeMeanwhile = registry[key].lock())
        return madeMeanwhile;

    registry[key] = made;
    return made;
}

const MultiThreadedFFTConvolver::Kernel* ZTConvolutionProcessor::getBuiltKernel (int channel) const noexcept
{
    auto* convolvers = published.load();
    if (convolvers == nullptr)
        return nullptr;
    // The kernel belongs to the convolvers, so the pointer must not be used after their pair has
    // been replaced, unless another owner keeps the kernel alive.
    return (channel == 0 ? convolvers->left : convolvers->right).getKernel();
}

void ZTConvolutionProcessor::publish (std::unique_ptr<Convolvers> next)
{
    // The atomic holds a raw pointer, so ownership is released into it and the old pair goes
    // straight back into a unique_ptr. Calling this inside an InsideScope on the same thread would
    // wait forever.
    std::unique_ptr<Convolvers> previous (published.exchange (next.release()));

    // The audio thread may still be inside a range with the previous pair: it leaves within one
    // range, and no later range can find that pair any more.
    while (audioInside.load())
        std::this_thread::yield();

    previous.reset();
}

void ZTConvolutionProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    if (newSampleRate <= 0.0 || maximumBlockSize <= 0)
        return;

    const juce::ScopedLock sl (builderLock);
    const auto rate = (int) newSampleRate;

    // A repeated prepare with the same values keeps the running pair and its signal history.
    if (rate == preparedRate && maximumBlockSize == preparedBlockSize)
        return;

    silence.prepare (newSampleRate);
    wet.setSize (usedChannels, maximumBlockSize);
    buildConvolvers (rate, maximumBlockSize, false);
    preparedRate = rate;
    preparedBlockSize = maximumBlockSize;
}

void ZTConvolutionProcessor::processRange (juce::AudioBuffer<float>& buffer, int startSample,
                                           int numSamples)
{
    if (! isEnabled() || (getDisableEffectsWhenNotInUse() && mix.load() < inaudibleMix))
        return;

    const InsideScope inside (audioInside);
    // Loaded once for the whole range; a pair published meanwhile is picked up by the next range.
    auto* convolvers = published.load();

    if (convolvers == nullptr)
        return;

    if (silence.shouldSkip (buffer, startSample, numSamples))
        return;

    // A range longer than the prepared block runs in pieces of the wet buffer's length.
    for (int done = 0; done < numSamples;)
    {
        // With a wet buffer of 512 samples, a range of 1200 runs as 512, 512 and 176. The buffer's
        // length must not be 0, or the loop would not advance; prepareToPlay refuses such sizes.
        const auto piece = juce::jmin (numSamples - done, wet.getNumSamples());
        convolve (buffer, startSample + done, piece, *convolvers);
        done += piece;
    }

    silence.countOutput (buffer, startSample, numSamples);
}

void ZTConvolutionProcessor::clearSignalState()
{
    // Resetting may wait for background blocks, and the flag keeps the pair from being freed
    // during that time.
    const InsideScope inside (audioInside);

    if (auto* convolvers = published.load())
    {
        convolvers->left.reset();
        convolvers->right.reset();
    }

    silence.reset();
}

void ZTConvolutionProcessor::convolve (juce::AudioBuffer<float>& buffer, int startSample,
                                       int numSamples, Convolvers& convolvers) noexcept
{
    // Read once, so both channels and both shares use the same mix even if the setting changes
    // meanwhile.
    const auto wetShare = mix.load();
    const auto dryShare = 1.0f - wetShare;
    const auto channels = juce::jmin (buffer.getNumChannels(), usedChannels);

    for (int channel = 0; channel < channels; ++channel)
    {
        auto& convolver = channel == 0 ? convolvers.left : convolvers.right;
        auto* wetSamples = wet.getWritePointer (channel);
        auto* samples = buffer.getWritePointer (channel, startSample);
        // The result goes to a separate buffer because the dry samples are still needed for the
        // blend. They are then scaled in place before the wet signal is added; the other order
        // would scale the wet signal by the dry share too.
        convolver.process (samples, wetSamples, (size_t) numSamples);

        juce::FloatVectorOperations::multiply (samples, dryShare, numSamples);
        juce::FloatVectorOperations::addWithMultiply (samples, wetSamples, wetGain * wetShare, numSamples);
    }
}
