/*
 * Turns a phase and a frame position into samples from 16-bit frames stored at several
 * resolutions. The constructor counts the readable levels, setFrequency picks one of them, and
 * getNextSample interpolates within one or two frames before advancing the phase. The phase is
 * counted in samples of the current level's frame, so currentLevel, levelIndex, currentFrameLength
 * and phase must change together. Modulation touches only the position, which is read afresh for
 * each sample.
 */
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
    // The smaller of the declared and the stored sample count is used, and a trailing partial
    // frame is dropped by the integer division.
    if (frameLength > 0)
        numFrames = (int) std::min<size_t> ((size_t) levels[0].totalSamples, levels[0].samples.size())
                    / frameLength;

    // Only the levels that hold every frame at their length can be read; the rest are skipped.
    // A level is never longer than level 0 nor shorter than its band limit's length.
    if (numFrames > 0)
        while (usableLevels < numLevels)
        {
            const auto& level = levels[(size_t) usableLevels];
            const int length = level.frameLength;
            // With 2048-sample frames, level 2 must store between 512 and 2048 samples per frame.
            // The first level that fails ends the count, so every index below usableLevels can be
            // read without further checks.
            if (length < 1 || length < (frameLength >> usableLevels) || length > frameLength
                || level.samples.size() < (size_t) length * (size_t) numFrames)
                break;
            ++usableLevels;
        }

    // A null pointer marks a table with nothing to read, and getNextSample then returns 0.
    currentLevel = usableLevels > 0 ? levels[0].samples.data() : nullptr;
    setPosition (startPosition);
}

void UserWavetableOscillator::setFrequency (float frequency, float sampleRate)
{
    if (! (frequency > 0.0f) || ! (sampleRate > 0.0f) || ! std::isfinite (frequency) || ! std::isfinite (sampleRate)
        || usableLevels == 0)
        return;

    if (! lastTuning.changesTo (frequency, sampleRate))
        return;

    // A 2048-sample frame at 440 Hz and 44100 Hz advances 20.4 samples per output; five halvings
    // bring that to 0.64, so level 5 is chosen if it is usable.
    float samplesPerOutput = (float) frameLength * frequency / sampleRate;
    int level = 0;
    while (samplesPerOutput > 1.0f && level < usableLevels - 1)
    {
        samplesPerOutput *= 0.5f;
        ++level;
    }

    if (level != levelIndex)
    {
        const int newLength = levels[(size_t) level].frameLength;
        // Rescaling keeps the place in the cycle: phase 1000 of 2048 becomes 500 of 1024. The
        // limit keeps the integer part a valid index in the new frame.
        phase = juce::jlimit (0.0f, (float) (newLength - 1), (float) newLength / (float) currentFrameLength * phase);
        currentLevel = levels[(size_t) level].samples.data();
        levelIndex = level;
        currentFrameLength = newLength;
    }

    // The step uses the stored length, which may be longer than the band limit's length assumed in
    // the level search.
    phaseIncrement = (float) currentFrameLength * frequency / sampleRate;
    // Dropping whole cycles leaves the sound unchanged and lets advancePhase wrap with at most one
    // subtraction.
    if (phaseIncrement >= (float) currentFrameLength)
        phaseIncrement = std::fmod (phaseIncrement, (float) currentFrameLength);
}

// The caller must pass taps already wrapped into the frame and a frame below numFrames, as nothing
// is checked here. The cubic gives y1 at t = 0 and approaches y2 as t nears 1, so neighbouring
// segments join.
float UserWavetableOscillator::frameValue (int frame, const int (&taps)[4], float t) const noexcept
{
    // Four-point, third-order Lagrange interpolation between taps[1] and taps[2].
    const auto* samples = currentLevel + (size_t) frame * (size_t) currentFrameLength;
    const float y0 = (float) samples[taps[0]], y1 = (float) samples[taps[1]];
    const float y2 = (float) samples[taps[2]], y3 = (float) samples[taps[3]];
    const float c1 = y2 - y0 * (1.0f / 3.0f) - y1 * 0.5f - y3 * (1.0f / 6.0f);
    const float c2 = 0.5f * (y0 + y2) - y1;
    const float c3 = (1.0f / 6.0f) * (y3 - y0) + 0.5f * (y1 - y2);
    return (((c3 * t + c2) * t + c1) * t + y1) * sampleScale;
}

float UserWavetableOscillator::getNextSample()
{
    if (currentLevel == nullptr)
        return 0.0f;

    const int length = currentFrameLength;
    const int last = numFrames - 1;
    // With five frames, position 0.6 gives 2.4: frame 2 blended with 40 percent of frame 3, or
    // frame 2 alone when rounding.
    const float framePosition = (float) last * position;
    const int i = (int) phase;
    const auto wrap = [length] (int k) noexcept
    {
        // Adding the length first lifts the tap at -1 to the frame's last sample.
        for (k += length; k >= length;) // frames of one or two samples wrap more than once
            k -= length;
        return k;
    };
    const int taps[4] = { wrap (i - 1), i, wrap (i + 1), wrap (i + 2) };
    const float t = phase - (float) i;

    float out;
    if (interpolateFrames)
    {
        const int lo = (int) framePosition;
        // At position 1 both indices are the last frame, which avoids reading past the table and
        // skips the second interpolation.
        const int hi = std::min (lo + 1, last);
        const float low = frameValue (lo, taps, t);
        out = lo == hi ? low : low + (frameValue (hi, taps, t) - low) * (framePosition - (float) lo);
    }
    else
    {
        const int nearest = juce::jlimit (0, last, (int) std::lrint (framePosition));
        out = frameValue (nearest, taps, t);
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
    // The negated test also catches NaN, which would otherwise stay in the phase and become an
    // invalid index.
    if (! (phase >= 0.0f && phase < length))
        phase = 0.0f;
}

void UserWavetableOscillator::skip (unsigned int numSamples)
{
    // Repeating the additions of normal playback leaves the phase exactly where rendering would,
    // rounding included.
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

    // Matching entries apply in row order, each to the result of the one before. Only the final
    // value is clamped, so intermediate ones may leave 0..1.
    float value = position;
    for (const auto& entry : *row)
        if (entry.matches (ZTBindingCodes::generalType, level, positionParameter, groupIndex, effectIndex, tags,
                           tagCount))
            value = (float) entry.applyTo (value);

    setPosition (value);
}
