#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/*  Generated test signals and the measurements that judge them: sines of a known frequency,
    RMS levels and frequencies counted by zero crossings. */
namespace ZTTestSignals
{
/** A buffer holding the same sine on every channel, starting at phase 0. */
juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency,
                                   double sampleRate, float amplitude = 0.5f);

/** Writes a sine into a range of every channel, continuing from the given sample index. */
void fillSine (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, double frequency,
               double sampleRate, float amplitude, juce::int64 firstIndex);

/** RMS of one channel over a range. */
double rms (const juce::AudioBuffer<float>& buffer, int channel, int startSample, int numSamples);

/** RMS ratio of output to input over a range, in decibels. */
double gainDecibels (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input,
                     int channel, int startSample, int numSamples);

/** Frequency of a periodic signal from its rising zero crossings over a range. */
double zeroCrossingFrequency (const juce::AudioBuffer<float>& buffer, int channel, int startSample,
                              int numSamples, double sampleRate);

/** Amplitude of one frequency in a range of a channel (a Goertzel filter over a Hann window),
    scaled so that a sine of amplitude a at that frequency reads about a. */
double toneAmplitude (const juce::AudioBuffer<float>& buffer, int channel, int startSample,
                      int numSamples, double frequency, double sampleRate);

/** The frequency between `low` and `high` whose toneAmplitude is largest, searched in steps of
    one cent: the pitch of a tone whose partials lie outside that span. */
double strongestFrequency (const juce::AudioBuffer<float>& buffer, int channel, int startSample,
                           int numSamples, double low, double high, double sampleRate);

/** What a rendered signal must never hold: non-finite and subnormal samples, counted over the
    first `numChannels` channels, and the largest magnitude of the finite ones. */
struct SampleFaults
{
    int nonFinite = 0;
    int subnormal = 0;
    float peak = 0.0f;
};

SampleFaults findSampleFaults (const juce::AudioBuffer<float>& buffer, int numChannels);

/** True when both buffers hold exactly the same samples. */
bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
} // namespace ZTTestSignals
