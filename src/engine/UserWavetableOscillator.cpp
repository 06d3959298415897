#include "engine/UserWavetableOscillator.h"

#include "modulation/ZTBindingCodes.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int positionParameter = ZTBindingCodes::Parameter::OSCILLATOR_WAVETABLE_POSITION;
constexpr float sampleScale = 3.0518509e-5f; // 1 / 32767
} // namespace

UserWavetableOscillator::UserWavetableOscillator (const ZTWavetableLevels& tableLevels, int frameSize,
                                                  float startPosition) noexcept
    : levels (tableLevels), frameLength (std::max (0, frameSize)), currentFrameLength (frameLength)
{
    if (frameLength > 0)
        numFrames = (int) std::min<size_t> ((size_t) levels[0].totalSamples, levels[0].samples.size())
                    / frameLength;

    // Only the levels that hold every frame at their length can be read; the rest are skipped.
    if (numFrames > 0)
        while (usableLevels < numLevels)
        {
            const auto& level = levels[(size_t) usableLevels];
            const int length = frameLength >> usableLevels;
            if (length < 1 || level.samples.size() < (size_t) length * (size_t) numFrames)
                break;
            ++usableLevels;
        }

    currentLevel = usableLevels > 0 ? levels[0].samples.data() : nullptr;
    setPosition (startPosition);
}

void UserWavetableOscillator::setFrequency (float frequency, float sampleRate)
{
    if (! (frequency > 0.0f) || ! (sampleRate > 0.0f) || ! std::isfinite (frequency) || ! std::isfinite (sampleRate)
        || usableLevels == 0)
        return;

    // The player calls this for every sample; most calls repeat the last one.
    if (frequency == lastFrequency && sampleRate == lastSampleRate)
        return;
    lastFrequency = frequency;
    lastSampleRate = sampleRate;

    float samplesPerOutput = (float) frameLength * frequency / sampleRate;
    int level = 0;
    while (samplesPerOutput > 1.0f && level < usableLevels - 1)
    {
        samplesPerOutput *= 0.5f;
        ++level;
    }

    if (level != levelIndex)
    {
        const int newLength = frameLength >> level;
        phase = juce::jlimit (0.0f, (float) (newLength - 1), (float) newLength / (float) currentFrameLength * phase);
        currentLevel = levels[(size_t) level].samples.data();
        levelIndex = level;
        currentFrameLength = newLength;
    }

    phaseIncrement = (float) currentFrameLength * frequency / sampleRate;
    if (phaseIncrement >= (float) currentFrameLength)
        phaseIncrement = std::fmod (phaseIncrement, (float) currentFrameLength);
}

float UserWavetableOscillator::frameValue (int frame, int i, int j, float t) const noexcept
{
    const auto* samples = currentLevel + (size_t) frame * (size_t) currentFrameLength;
    const float a = (float) samples[i] * sampleScale;
    const float b = (float) samples[j] * sampleScale;
    return a + (b - a) * t;
}

float UserWavetableOscillator::getNextSample()
{
    if (currentLevel == nullptr)
        return 0.0f;

    const int length = currentFrameLength;
    const int last = numFrames - 1;
    const float framePosition = (float) last * position;
    const int i = (int) phase;
    const int j = i + 1 < length ? i + 1 : 0;
    const float t = phase - (float) i;

    float out;
    if (interpolateFrames)
    {
        const int lo = (int) framePosition;
        const int hi = std::min (lo + 1, last);
        const float low = frameValue (lo, i, j, t);
        out = lo == hi ? low : low + (frameValue (hi, i, j, t) - low) * (framePosition - (float) lo);
    }
    else
    {
        const int nearest = juce::jlimit (0, last, (int) std::lrint (framePosition));
        out = frameValue (nearest, i, j, t);
    }

    advancePhase();
    return out;
}

void UserWavetableOscillator::advancePhase() noexcept
{
    const auto length = (float) currentFrameLength;
    phase += phaseIncrement;
    while (phase >= length)
        phase -= length;
    if (! (phase >= 0.0f && phase < length))
        phase = 0.0f;
}

void UserWavetableOscillator::skip (unsigned int numSamples)
{
    for (unsigned int n = 0; n < numSamples; ++n)
        advancePhase();
}

void UserWavetableOscillator::setPosition (float newPosition) noexcept
{
    position = std::isnan (newPosition) ? 0.0f : juce::jlimit (0.0f, 1.0f, newPosition);
}

void UserWavetableOscillator::setPhase (float newPhase) noexcept
{
    phase = std::isfinite (newPhase) ? juce::jlimit (0.0f, std::max (0.0f, (float) currentFrameLength - 1.0f), newPhase)
                                     : 0.0f;
}

bool UserWavetableOscillator::hasModulation (const std::shared_ptr<ZTModulationData>& snapshot, int level,
                                             int groupIndex, int effectIndex, const int* tags, int tagCount) const
{
    return snapshot != nullptr
           && snapshot->hasTarget (ZTBindingCodes::generalType, level, positionParameter, groupIndex, effectIndex,
                                   tags, tagCount);
}

void UserWavetableOscillator::applyModulation (const ZTModulationData::Row* row, int level, int groupIndex,
                                               int effectIndex, const int* tags, int tagCount)
{
    if (row == nullptr)
        return;

    float value = position;
    for (const auto& entry : *row)
        if (entry.matches (ZTBindingCodes::generalType, level, positionParameter, groupIndex, effectIndex, tags,
                           tagCount))
            value = (float) entry.applyTo (value);

    setPosition (value);
}
