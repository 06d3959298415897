/*
 * Each tick reads the delay line one loop delay back, mixes that value with the one read before
 * it, scales the result by the loop gain and writes it back together with the burst, so the ring
 * fades and darkens as it circulates. setFrequency and setDamping move only the target delay,
 * which tick approaches gradually while pluck jumps to it. pluck also sets active; until then tick
 * returns 0 and leaves the line untouched.
 */
#include "engine/PluckedString.h"

#include "engine/ZTOscillatorMath.h"

#include <cmath>

PluckedString::PluckedString()
{
    noise.setSeedRandomly();
}

void PluckedString::setSampleRate (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
}

void PluckedString::setFrequency (float newFrequency) noexcept
{
    if (! (newFrequency > 0.0f) || ! ((double) newFrequency < sampleRate / 2.0))
        return;

    frequency = newFrequency;
    periodSamples = (float) (sampleRate / newFrequency);
    updateTargetDelay();
}

void PluckedString::updateTargetDelay() noexcept
{
    if (periodSamples <= 0.0f)
        return;

    // The loop filter y = (v + b v[-1]) / (1 + b) delays the wave by its phase delay at the
    // string's frequency; the delay line makes up the rest of the period.
    const double omega = juce::MathConstants<double>::twoPi / periodSamples;
    const double b = brightness;
    const double filterDelay = std::atan2 (b * std::sin (omega), 1.0 + b * std::cos (omega)) / omega;
    // At 44100 Hz, a 441 Hz note has a period of 100 samples; with brightness 0.5 the filter
    // delays it by about 0.33, leaving about 99.67 for the line. The lower limit of 2 keeps the
    // interpolator's nearest tap on a sample already written.
    targetDelay = juce::jlimit (2.0f, longestDelay, (float) (periodSamples - filterDelay));
}

void PluckedString::setDamping (float damping) noexcept
{
    const float d = std::isnan (damping) ? 0.0f : juce::jlimit (0.0f, 1.0f, damping);
    brightness = juce::jlimit (0.05f, 0.95f, d * 0.95f + 0.05f);
    // High notes pass the loop more often per second, so the exponent shrinks with frequency: at
    // damping 0, 82.5 Hz gives 0.93 and 165 Hz about 0.964.
    loopGain = juce::jlimit (0.93f, 0.99999f, std::pow (d * 0.0699f + 0.93f, 165.0f / std::max (1.0f, frequency) * 0.5f));
    updateTargetDelay();
}

void PluckedString::setNoiseMix (float mix) noexcept
{
    noiseMix = std::isnan (mix) ? 0.0f : juce::jlimit (0.0f, 1.0f, mix);
}

void PluckedString::pluck (float amplitude) noexcept
{
    const float a = std::isnan (amplitude) ? 0.0f : juce::jlimit (0.0f, 1.0f, amplitude);
    burstLength = juce::jlimit (10, excitationLength, (int) (1.5f * targetDelay));

    for (int i = 0; i < excitationLength; ++i)
    {
        if (i >= burstLength)
        {
            excitation[(size_t) i] = 0.0f;
            continue;
        }

        const float e = (float) i / (float) burstLength;
        const float triangle = (e < 0.5f ? 2.0f * e : 2.0f - 2.0f * e) * a;
        const float white = ((float) noise.nextInt (32768) / 32767.0f * 2.0f - 1.0f) * a * (1.0f - e) * 2.0f;
        excitation[(size_t) i] = (1.0f - noiseMix) * triangle + noiseMix * white;
    }

    currentDelay = targetDelay;
    // The burst reaches the output only after one delay; starting from 0, the next silence check
    // could end the note before it sounds.
    energy = a;
    excitationIndex = 0;
    excitationActive = true;
    active = true;
}

float PluckedString::readDelay (float delay) const noexcept
{
    const int k = (int) delay;
    const float f = delay - (float) k;
    // The mask also wraps negative indices: write index 1 with offset 3 gives 32766.
    auto at = [this] (int offset) { return delayLine[(size_t) ((writeIndex - offset) & (delayLength - 1))]; };

    const float q0 = at (k - 1), q1 = at (k), q2 = at (k + 1), q3 = at (k + 2);
    constexpr float sixth = 1.0f / 6.0f;
    return -f * (f - 1.0f) * (f - 2.0f) * sixth * q0 + (f + 1.0f) * (f - 1.0f) * (f - 2.0f) * 0.5f * q1
           - (f + 1.0f) * f * (f - 2.0f) * 0.5f * q2 + (f + 1.0f) * f * (f - 1.0f) * sixth * q3;
}

float PluckedString::tick (float input) noexcept
{
    if (! active)
        return 0.0f;

    currentDelay += (targetDelay - currentDelay) * 0.001f;

    float burst = 0.0f;
    if (excitationActive)
    {
        burst = excitation[(size_t) excitationIndex++];
        excitationActive = excitationIndex < excitationLength;
    }

    const float v = readDelay (currentDelay);
    // Dividing by brightness + 1 keeps the two weights summing to 1, so brightness changes the
    // tone and loopGain the decay.
    const float y = ZTOscillatorMath::sanitise ((brightness * filterState + v) * loopGain / (brightness + 1.0f));
    filterState = v;

    delayLine[(size_t) writeIndex] = ZTOscillatorMath::sanitise (burst + input + y * 0.9995f);
    writeIndex = (writeIndex + 1) & (delayLength - 1);

    energy = std::abs (y) * 0.001f + energy * 0.999f;
    if ((writeIndex & 1023) == 0 && energy < 1.0e-5f)
        active = false;

    return y;
}

void PluckedString::reset() noexcept
{
    delayLine.fill (0.0f);
    excitation.fill (0.0f);
    writeIndex = 0;
    filterState = 0.0f;
    excitationIndex = 0;
    energy = 0.0f;
    excitationActive = false;
    active = false;
}
