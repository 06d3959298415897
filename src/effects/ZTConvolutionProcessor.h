#pragma once

#include "effects/MultiThreadedFFTConvolver.h"
#include "effects/ZTModulatableProcessorBase.h"
#include "effects/ZTSilenceSkipper.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

/*  Convolves the buffer with an impulse response read from an audio file and mixes the result
    with the dry signal: (1 - mix) x dry + 0.25 x mix x wet. A mono impulse feeds both channels;
    a stereo one gives each channel its own. Never modulated.

    Threads. settingsChanged and prepareToPlay run on a builder thread (the message thread, or
    the thread that builds the chain), never on the audio thread: they read the file, resample
    the impulse and build a new pair of convolvers there, under the builder lock, which the audio
    thread never takes. The new pair is published with one atomic exchange. processRange marks
    itself inside for the length of one range and uses whichever pair it found; the builder
    frees the replaced pair once the audio thread is outside, so it waits at most one range and
    the audio thread never waits for a build. A build replaces the convolution's history: the
    old impulse's tail ends there.

    The file read is capped (maxImpulseSeconds, the first two channels); a missing, unreadable
    or empty file is reported as a warning in the log and the sound stays as it was.
*/
class ZTConvolutionProcessor : public ZTModulatableProcessorBase
{
public:
    static constexpr int maxTailBlockSize = 8192;
    static constexpr double maxImpulseSeconds = 30.0;
    /** The highest rate a sample file may declare, as for every other sample file. */
    static constexpr double maxImpulseRate = 1536000.0;
    static constexpr float wetGain = 0.25f;

    explicit ZTConvolutionProcessor (std::shared_ptr<ZTEffectSetting> effectSetting);
    ~ZTConvolutionProcessor() override;

    const juce::String getName() const override { return "Convolution"; }
    bool canProcessMono() const override { return false; }
    bool hasModulation (const ZTModulationData&, const Address&) const override { return false; }
    void applyModulation (const ZTModulationData&, int, const Address&) override {}
    void reset() override {}

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void settingsChanged() override;
    void processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    void clearSignalState() override;

    /** The head block for a host block: the smallest power of two not below it, at most the
        largest tail block. */
    static int getHeadBlockSize (int hostBlockSize) noexcept;
    /** The tail block for an impulse of that length: the smallest power of two not below the
        part the head does not cover, at least the head block and at most maxTailBlockSize. */
    static int getTailBlockSize (int impulseLength, int headBlockSize) noexcept;

    /** The impulse at the host's rate: read at speed impulseRate / hostRate with Lagrange
        interpolation (each channel from a fresh interpolator) and scaled by that ratio, so a
        resampled impulse keeps the energy it gives a signal. */
    static juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& impulse, int impulseRate,
                                              int hostRate);

    // What the builder thread last did (builder thread).
    bool isReady() const noexcept { return ready; }
    juce::String getCurrentPath() const;
    juce::AudioBuffer<float> getResampledImpulse() const;
    int getBuiltHeadBlockSize() const noexcept { return builtHead; }
    int getBuiltTailBlockSize() const noexcept { return builtTail; }
    /** The spectra the channel's convolver runs on; processors of the same impulse, rate and
        blocks share one. */
    const MultiThreadedFFTConvolver::Kernel* getBuiltKernel (int channel) const noexcept;

private:
    struct Convolvers
    {
        MultiThreadedFFTConvolver left, right;
    };

    void loadImpulseResponse (const juce::String& path);
    bool readImpulse (const juce::File& file, const juce::String& path);
    static std::shared_ptr<const MultiThreadedFFTConvolver::Kernel>
        findOrMakeKernel (const float* samples, int length, int head, int tail, int middle);
    static bool isTruncated (const juce::AudioFormatReader& reader, const juce::File& file);
    void buildConvolvers (int rate, int blockSize, bool forceResampling);
    void resampleFor (int rate, bool force);
    void publish (std::unique_ptr<Convolvers> next);
    void convolve (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                   Convolvers& convolvers) noexcept;
    static void warn (const juce::String& message);

    juce::AudioFormatManager formatManager;

    // Builder side, under builderLock.
    juce::CriticalSection builderLock;
    juce::AudioBuffer<float> impulse;
    int impulseRate = 0;
    juce::AudioBuffer<float> resampledImpulse;
    int resampledRate = 0;
    juce::String currentPath;
    int preparedRate = 0;
    int preparedBlockSize = 0;
    bool ready = false;
    int builtHead = 0;
    int builtTail = 0;

    // Shared with the audio thread.
    std::atomic<Convolvers*> published { nullptr };
    std::atomic<bool> audioInside { false };
    std::atomic<float> mix { 0.5f };

    // Audio thread, sized by prepareToPlay.
    juce::AudioBuffer<float> wet;
    ZTSilenceSkipper silence;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTConvolutionProcessor)
};
