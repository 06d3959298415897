/*
 * Makes sines in audio buffers and measures buffers after processing, so that tests can compare
 * level, pitch and raw sample content with known values. makeSine goes through fillSine,
 * gainDecibels through two rms calls, and strongestFrequency through repeated toneAmplitude calls.
 * The functions share no state. Ranges must lie within the buffer, since nothing here clamps them.
 */
#include "support/ZTTestSignals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZTTestSignals
{
juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency,
                                   double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    fillSine (buffer, 0, numSamples, frequency, sampleRate, amplitude, 0);
    return buffer;
}

void fillSine (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double frequency,
               double sampleRate, float amplitude, juce::int64 firstIndex)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel, startSample);

        for (int i = 0; i < numSamples; ++i)
        {
            // The phase comes from the absolute index instead of a running sum, so rounding does
            // not build up and blocks join without a jump: 64 samples from index 0 and then 64
            // from index 64 equal one fill of 128.
            const auto phase = juce::MathConstants<double>::twoPi * frequency
                               * (double) (firstIndex + i) / sampleRate;
            samples[i] = amplitude * (float) std::sin (phase);
        }
    }
}

double rms (const juce::AudioBuffer<float>& buffer, int channel, int startSample, int numSamples)
{
    double sum = 0.0;
    const auto* samples = buffer.getReadPointer (channel, startSample);

    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * (double) samples[i];

    // An empty range reads as 0 instead of dividing by zero. Whole periods of a sine of amplitude
    // 0.5 read about 0.354.
    return numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
}

double gainDecibels (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input,
                     int channel, int startSample, int numSamples)
{
    // The input range must not be silent, as its level is the divisor. Halving the signal gives
    // about -6.02 dB, and a silent output gives minus infinity.
    return 20.0 * std::log10 (rms (output, channel, startSample, numSamples)
                              / rms (input, channel, startSample, numSamples));
}

double zeroCrossingFrequency (const juce::AudioBuffer<float>& buffer, int channel, int startSample,
                              int numSamples, double sampleRate)
{
    const auto* samples = buffer.getReadPointer (channel, startSample);
    int first = -1, last = -1, crossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            // The first crossing only opens the span, so `crossings` counts whole periods:
            // crossings at 100, 200 and 300 make 2 periods in 200 samples, which is 441 Hz at
            // 44100.
            if (first < 0)
                first = i;
            else
                ++crossings;

            last = i;
        }
    }

    // A single rising crossing spans no period, and first would equal last in the division below.
    if (crossings == 0)
        return 0.0;

    return crossings * sampleRate / (double) (last - first);
}

double toneAmplitude (const juce::AudioBuffer<float>& buffer, int channel, int startSample,
                      int numSamples, double frequency, double sampleRate)
{
    // The window divides by numSamples - 1, which is 0 for a single sample.
    if (numSamples < 2)
        return 0.0;

    const auto* samples = buffer.getReadPointer (channel, startSample);
    const auto coefficient = 2.0 * std::cos (juce::MathConstants<double>::twoPi * frequency / sampleRate);
    double previous = 0.0, beforePrevious = 0.0, windowSum = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (numSamples - 1));
        const auto current = window * samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
        windowSum += window;
    }

    const auto power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // A matching sine of amplitude a leaves a magnitude of about a * windowSum / 2, hence the
    // scaling. Rounding can push a power near zero slightly negative, which the square root must
    // not see.
    return 2.0 * std::sqrt (std::max (0.0, power)) / windowSum;
}

double strongestFrequency (const juce::AudioBuffer<float>& buffer, int channel, int startSample,
                           int numSamples, double low, double high, double sampleRate)
{
    const auto centStep = std::pow (2.0, 1.0 / 1200.0);
    // Starting below any real amplitude lets the first frequency win even in silence. Equal
    // amplitudes keep the lower frequency.
    double best = low, bestAmplitude = -1.0;

    for (auto f = low; f <= high; f *= centStep)
        if (const auto a = toneAmplitude (buffer, channel, startSample, numSamples, f, sampleRate); a > bestAmplitude)
        {
            bestAmplitude = a;
            best = f;
        }

    return best;
}

SampleFaults findSampleFaults (const juce::AudioBuffer<float>& buffer, int numChannels)
{
    SampleFaults faults;

    for (int channel = 0; channel < std::min (numChannels, buffer.getNumChannels()); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Sorting by kind first keeps NaN and infinity out of the peak.
            const auto kind = std::fpclassify (samples[i]);
            if (kind == FP_NAN || kind == FP_INFINITE)
                ++faults.nonFinite;
            else if (kind == FP_SUBNORMAL)
                ++faults.subnormal;
            else
                faults.peak = std::max (faults.peak, std::abs (samples[i]));
        }
    }

    return faults;
}

bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    // Comparing bytes is stricter than comparing values: 0.0 and -0.0 differ, while NaNs with the
    // same bits match.
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel),
                         sizeof (float) * (size_t) a.getNumSamples())
            != 0)
            return false;

    return true;
}
} // namespace ZTTestSignals
