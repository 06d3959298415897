/*
 * Measures rendered audio for the tests and builds impulse and noise buffers to feed them. Tone
 * lag and tone amplitude both rest on one correlation of a buffer with a complex exponential, the
 * first reading its phase and the second its magnitude. The other measurements make a single pass
 * over a range of samples, except the spectral peak, which goes through an FFT. Nothing is kept
 * between calls, and ranges are not checked against the buffer's length, so callers must pass ones
 * that fit.
 */
#include "ZTEffectMeasurements.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <vector>

namespace ZTEffectMeasurements
{
namespace
{
// The exponential's phase counts from sample 0 of the buffer, not from startSample. Two buffers
// measured over the same window therefore share one phase reference, which toneLagSeconds relies
// on.
std::complex<double> toneCorrelation (const juce::AudioBuffer<float>& buffer, int channel, int startSample,
                                      int numSamples, double frequency, double sampleRate)
{
    std::complex<double> sum;
    const auto* samples = buffer.getReadPointer (channel);
    const auto step = juce::MathConstants<double>::twoPi * frequency / sampleRate;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[startSample + i] * std::polar (1.0, -step * (startSample + i));

    // A real tone of amplitude A puts A/2 into this one-sided sum per sample, so 2/N brings the
    // magnitude back to A. Over a window of broken periods the mirror term no longer cancels and
    // the result is slightly off.
    return sum * (2.0 / numSamples);
}
} // namespace

double fftPeakFrequency (const juce::AudioBuffer<float>& buffer, int channel, int startSample,
                         int numSamples, double sampleRate, double low, double high)
{
    // Four times zero padding, so that the parabola sits on a smooth peak.
    const auto order = juce::jmax (4, (int) std::ceil (std::log2 ((double) numSamples)) + 2);
    // For 4096 samples log2 gives 12, the padding adds 2, and the size becomes 16384.
    const auto size = 1 << order;
    juce::dsp::FFT fft (order);
    // JUCE's frequency-only transform works in place and needs twice the FFT size; the zeros after
    // the samples are the padding.
    std::vector<float> data ((size_t) size * 2, 0.0f);
    const auto* samples = buffer.getReadPointer (channel, startSample);

    // The Hann window divides by numSamples - 1, so the range must hold at least two samples.
    for (int i = 0; i < numSamples; ++i)
        data[(size_t) i] = samples[i] * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (numSamples - 1)));

    fft.performFrequencyOnlyForwardTransform (data.data());

    const auto binWidth = sampleRate / size;
    // The limits stay at least one bin inside the spectrum, because the interpolation below reads
    // the neighbours best - 1 and best + 1.
    const auto first = juce::jmax (1, (int) (low / binWidth));
    const auto last = juce::jmin (size / 2 - 2, (int) (high / binWidth));
    int best = first;

    for (int bin = first; bin <= last; ++bin)
        if (data[(size_t) bin] > data[(size_t) best])
            best = bin;

    // The tiny constant keeps the logarithm finite when a bin is exactly zero.
    const auto a = std::log (data[(size_t) best - 1] + 1.0e-20);
    const auto b = std::log (data[(size_t) best] + 1.0e-20);
    const auto c = std::log (data[(size_t) best + 1] + 1.0e-20);
    // Vertex of the parabola through the three log magnitudes, in bins from the strongest one.
    // With a = 1, b = 3, c = 2 it is 0.5 * -1 / -3, about 0.17, a shift towards the larger
    // neighbour c.
    const auto offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (best + offset) * binWidth;
}

double toneLagSeconds (const juce::AudioBuffer<float>& output, int outputChannel,
                       const juce::AudioBuffer<float>& input, int inputChannel, int startSample,
                       int numSamples, double frequency, double sampleRate)
{
    const auto out = toneCorrelation (output, outputChannel, startSample, numSamples, frequency, sampleRate);
    const auto in = toneCorrelation (input, inputChannel, startSample, numSamples, frequency, sampleRate);
    // Dividing cancels the input's own phase, and a delay turns the remaining phase negative,
    // hence the minus sign. A 100 Hz tone delayed by 7.5 ms is 1.5 pi behind; arg reports +0.5 pi,
    // lag becomes -0.5 pi, and adding two pi restores 1.5 pi, or 7.5 ms.
    auto lag = -std::arg (out / in);

    if (lag < 0.0)
        lag += juce::MathConstants<double>::twoPi;

    return lag / (juce::MathConstants<double>::twoPi * frequency);
}

double toneAmplitudeOverPeriods (const juce::AudioBuffer<float>& buffer, int channel, int startSample,
                                 int numSamples, double frequency, double sampleRate)
{
    return std::abs (toneCorrelation (buffer, channel, startSample, numSamples, frequency, sampleRate));
}

int peakIndex (const juce::AudioBuffer<float>& buffer, int channel, int startSample, int numSamples)
{
    const auto* samples = buffer.getReadPointer (channel);
    // The index counts from the start of the buffer, not of the range, and the strict comparison
    // below keeps the earliest of equal peaks.
    int best = startSample;

    for (int i = startSample; i < startSample + numSamples; ++i)
        if (std::abs (samples[i]) > std::abs (samples[best]))
            best = i;

    return best;
}

double channelCorrelation (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    double sumL = 0, sumR = 0, sumLL = 0, sumRR = 0, sumLR = 0;

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        const double l = buffer.getSample (0, i), r = buffer.getSample (1, i);
        sumL += l;
        sumR += r;
        sumLL += l * l;
        sumRR += r * r;
        sumLR += l * r;
    }

    // Covariance and variances are means of products less products of means. Both channels must
    // vary within the range, since a constant one has zero variance and leaves nothing to divide
    // by.
    const auto n = (double) numSamples;
    const auto covariance = sumLR / n - sumL / n * sumR / n;
    const auto varianceL = sumLL / n - sumL / n * sumL / n;
    const auto varianceR = sumRR / n - sumR / n * sumR / n;
    return covariance / std::sqrt (varianceL * varianceR);
}

double stereoWidth (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    double mid = 0, side = 0;

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        const double l = buffer.getSample (0, i), r = buffer.getSample (1, i);
        mid += (l + r) * (l + r);
        side += (l - r) * (l - r);
    }

    // The halves in mid and side cancel in the ratio, so they are left out above. L = 1 and R =
    // 0.5 give 0.25 / 2.25 and a width of one third.
    return std::sqrt (side / mid);
}

float largestStep (const juce::AudioBuffer<float>& buffer, int channel, int startSample, int numSamples)
{
    float largest = 0.0f;
    const auto* samples = buffer.getReadPointer (channel);

    // A range starting after sample 0 also compares its first sample with the one before it, so a
    // jump exactly at the range's start counts.
    for (int i = juce::jmax (1, startSample); i < startSample + numSamples; ++i)
        largest = juce::jmax (largest, std::abs (samples[i] - samples[i - 1]));

    return largest;
}

juce::AudioBuffer<float> makeImpulse (int numChannels, int numSamples, int position, float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // JUCE leaves the samples of a newly allocated buffer undefined, so the silence around the
    // impulse has to be written.
    buffer.clear();

    for (int channel = 0; channel < numChannels; ++channel)
        buffer.setSample (channel, position, amplitude);

    return buffer;
}

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, float amplitude, juce::int64 seed)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);

    for (int i = 0; i < numSamples; ++i)
    {
        // One draw per sample position, shared by the channels, so the same seed gives the same
        // sequence whatever the channel count. nextFloat lies in [0, 1), which maps to -amplitude
        // up to just below +amplitude.
        const auto value = (random.nextFloat() * 2.0f - 1.0f) * amplitude;

        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel, i, value);
    }

    return buffer;
}
} // namespace ZTEffectMeasurements
