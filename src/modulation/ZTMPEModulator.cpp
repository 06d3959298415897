/*
 * Turns the fed pressure or timbre into a 0..1 value that glides over one time upwards and another
 * downwards. In each slice readBankState() gives both smoothers the target; advance() then moves
 * value one sample with the smoother for the present direction and pins the other to the result.
 * New times and rates wait behind a flag until the next readBankState() with MPE active.
 */
#include "modulation/ZTMPEModulator.h"

#include "foundation/ZTIdentifiers.h"
#include "modulation/ZTModulatorAttributes.h"

#include <cmath>
#include <limits>

namespace ids = ZTIdentifiers;

namespace
{
float readSeconds (const juce::ValueTree& element, const juce::Identifier& name)
{
    return (float) juce::jmax (0.0, ZTModulatorAttributes::readNumber (element, name, 0.0) / 1000.0);
}

int lengthInSamples (float seconds, float rate) noexcept
{
    // The count is in samples: an absurd time from a hand-edited preset is cut to the longest
    // an int counts (over twelve hours at 48 kHz), never wrapped and never shortened below it.
    const auto samples = (double) rate * (double) seconds;
    // A time of 0.25 s at 44100 Hz gives 11025. NaN is replaced first because the limiter would
    // let it through, and its conversion to int is undefined.
    return (int) std::floor (juce::jlimit (0.0, (double) std::numeric_limits<int>::max(), std::isnan (samples) ? 0.0 : samples));
}
} // namespace

ZTMPEModulator::ZTMPEModulator (ZTTagIndexSource& tagSource, ZTRenderEpoch& renderEpoch,
                                const juce::ValueTree& element, Source followed)
    : ZTModulator (tagSource, renderEpoch, element, followed == Source::pressure ? "mpePressure" : "mpeTimbre", 0.0, 1.0),
      source (followed)
{
    readAllAttributes();
    advance();
}

ZTMPEModulator::~ZTMPEModulator() = default;

void ZTMPEModulator::readAllAttributes()
{
    readAttribute (ids::fallingSmoothingTime);
    readAttribute (ids::modAmount);
    readAttribute (ids::risingSmoothingTime);
}

void ZTMPEModulator::readAttribute (const juce::Identifier& name)
{
    if (name == ids::fallingSmoothingTime)
        fallSeconds = readSeconds (tree, name);
    else if (name == ids::risingSmoothingTime)
        riseSeconds = readSeconds (tree, name);
    else if (name == ids::modAmount)
        modAmount = ZTModulatorAttributes::readAmount (tree, name);
    else
        return;

    timesChanged = true;
}

void ZTMPEModulator::setSampleRate (double rate)
{
    if (rate > 0.0 && std::isfinite (rate))
        sampleRate = (float) rate;

    timesChanged = true;
}

void ZTMPEModulator::takeChangedTimes() noexcept
{
    // The flag is lowered before the times are loaded: a change landing in between raises it again
    // and is taken at the next slice.
    if (! timesChanged.exchange (false))
        return;

    const auto rate = sampleRate.load();
    rising.setLength (lengthInSamples (riseSeconds.load(), rate));
    falling.setLength (lengthInSamples (fallSeconds.load(), rate));
}

bool ZTMPEModulator::readBankState (const ZTModulatorMidiState& state) noexcept
{
    if (! state.mpeActive)
        return false;

    // Has to come before setTarget() below: setLength() stops a ramp where it is, and setTarget()
    // then starts one of the new length from there.
    takeChangedTimes();
    const auto fourteenBit = source == Source::pressure ? state.pressure : state.timbre;
    target = juce::jlimit (0.0f, 1.0f, (float) fourteenBit / ZTModulatorMidiState::fourteenBitMaximum);

    if (! started)
    {
        started = true;
        rising.settle (target);
        falling.settle (target);
        return true;
    }

    rising.setTarget (target);
    falling.setTarget (target);
    return true;
}

void ZTMPEModulator::advance()
{
    // A rise of 4 samples from 0 to 1 gives 0.25, 0.5, 0.75, 1. Since the falling smoother is
    // pinned to each of these, a target of 0 arriving at 0.5 falls from 0.5, not from an older
    // level.
    if (target > value)
    {
        value = rising.getNextValue();
        falling.settle (value);
    }

    if (value > target)
    {
        value = falling.getNextValue();
        rising.settle (value);
    }

    if (value == target)
    {
        rising.settle (value);
        falling.settle (value);
    }
}

void ZTMPEModulator::skip (int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        advance();
}
