/*
 * Shifts pitch by moving the read delay a little with each sample: a shrinking delay reads faster
 * and raises the pitch.
 */
#include "effects/ZTPitchShifter.h"

#include <cmath>

ZTPitchShifter::ZTPitchShifter()
{
    prepare (44100.0);
}

void ZTPitchShifter::prepare (double sampleRate)
{
    for (auto& line : lines)
    {
        line.setMaximumDelayInSamples (maxDelay);
        line.prepare ({ sampleRate, 512, 1 });
    }
}

void ZTPitchShifter::reset() noexcept
{
    for (auto& line : lines)
        line.reset();
}

void ZTPitchShifter::setPitch (float semitones) noexcept
{
    // +12 semitones give -1, -12 give 0.5, and 0 leaves the taps still.
    rate = 1.0f - std::exp2 (semitones / 12.0f);
}

float ZTPitchShifter::wrapDelay (float delay) noexcept
{
    // Keeps the delay within 12 .. 5012: 5012.5 becomes 12.5.
    while (delay > (float) (maxDelay - margin))
        delay -= (float) delayLength;

    while (delay < (float) margin)
        delay += (float) delayLength;

    return delay;
}

float ZTPitchShifter::process (float x) noexcept
{
    delay0 = wrapDelay (delay0 + rate);
    const auto delay1 = wrapDelay (delay0 + (float) halfLength);

    // Tap 1 weighs most where tap 0 is near an end of the line and jumps.
    const auto env1 = (float) std::abs ((double) (delay0 - (float) halfLength + (float) margin)
                                        * (1.0 / (halfLength + margin)));
    const auto env0 = 1.0f - env1;

    // Each pop advances its line's read position, so each tap needs a line of its own, with one
    // push and one pop per sample.
    lines[0].pushSample (0, x);
    lines[1].pushSample (0, x);
    const auto shifted = lines[0].popSample (0, delay0) * env0 + lines[1].popSample (0, delay1) * env1;
    return shifted * mix + (1.0f - mix) * x;
}
