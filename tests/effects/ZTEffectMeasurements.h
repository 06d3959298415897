#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/*  Measurements of the delay-based and stereo effects' sound: spectral peaks, the delay of a
    tone between two signals, impulse positions, channel correlation and the size of the largest
    step between neighbouring samples. */
namespace ZTEffectMeasurements
{
/** The frequency of the strongest spectral peak of a range (Hann window, zero-padded FFT,
    parabolic interpolation between bins) between `low` and `high` Hz. */
double fftPeakFrequency (const juce::AudioBuffer<float>& buffer, int channel, int startSample,
                         int numSamples, double sampleRate, double low = 20.0, double high = 20000.0);

/** How far, in seconds, a tone of frequency f in `output` lags the same tone in `input` over
    one window; read from their phases, so only lags below one period are told apart. */
double toneLagSeconds (const juce::AudioBuffer<float>& output, int outputChannel,
                       const juce::AudioBuffer<float>& input, int inputChannel, int startSample,
                       int numSamples, double frequency, double sampleRate);

/** Amplitude of a tone of frequency f over a window (a plain correlation; exact over whole
    periods). */
double toneAmplitudeOverPeriods (const juce::AudioBuffer<float>& buffer, int channel, int startSample,
                                 int numSamples, double frequency, double sampleRate);

/** Index of the sample of largest magnitude in a range. */
int peakIndex (const juce::AudioBuffer<float>& buffer, int channel, int startSample, int numSamples);

/** Pearson correlation of channels 0 and 1 over a range. */
double channelCorrelation (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

/** RMS of the side signal over RMS of the mid signal: 0 for identical channels, 1 for two
    uncorrelated channels of equal level, large for opposite ones. */
double stereoWidth (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

/** The largest |x[n] - x[n-1]| in a range. */
float largestStep (const juce::AudioBuffer<float>& buffer, int channel, int startSample, int numSamples);

/** A buffer of that many channels holding a single sample of `amplitude` at `position`. */
juce::AudioBuffer<float> makeImpulse (int numChannels, int numSamples, int position, float amplitude);

/** Uniform white noise of amplitude `amplitude`, the same on every channel. */
juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, float amplitude, juce::int64 seed);
} // namespace ZTEffectMeasurements
