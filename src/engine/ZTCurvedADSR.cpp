#include "engine/ZTCurvedADSR.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int lastPoint = 100;
constexpr float minimumReleaseLevel = 0.001f;

/** A stage's length, at least one sample. Clamped in samples: a stage longer than an int counts
    (about 12 hours at 48 kHz) lasts that long, where converting the larger count would be
    undefined (and gave one sample). */
int stageSamples (double samples)
{
    if (! (samples > 1.0))
        return 1;

    if (! (samples < static_cast<double> (std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();

    return static_cast<int> (samples);
}
} // namespace

ZTCurvedADSR::ZTCurvedADSR() : curveTables (&getCurveTables())
{
    parameters.attack = 0.0105f;
    parameters.decay = 0.035f;
    parameters.sustain = 0.5f;
    parameters.release = 0.3f;
    parameters.attackCurve = -100.0f;
    parameters.decayCurve = 100.0f;
    parameters.releaseCurve = 100.0f;
    recalculate();
}

const ZTCurvedADSR::CurveTables& ZTCurvedADSR::getCurveTables()
{
    // Built once on first use (an envelope's construction, never the audio thread) and read-only.
    static const CurveTables tables { makeCurveTable (1.6f, true), makeCurveTable (1.0f, false),
                                      makeCurveTable (1.6f, false) };
    return tables;
}

ZTCurvedADSR::CurveTable ZTCurvedADSR::makeCurveTable (float base, bool mirrored)
{
    CurveTable table;
    table.base = base;
    table.mirrored = mirrored;

    // v(i) = (g / b + b^g) / (9 / b + b^9) with g = i / 10 - 1: 0 at i = 0 and 1 at i = 100,
    // since the denominator is the numerator at g = 9.
    const auto b = static_cast<double> (base);
    const auto denominator = static_cast<float> (9.0 / b + static_cast<double> (std::pow (base, 9.0f)));
    auto shape = [&] (int i)
    {
        const double g = i * static_cast<double> (table.range) / 100.0 - 1.0;
        const double numerator = g / b + static_cast<double> (std::pow (base, static_cast<float> (g)));
        return static_cast<float> (numerator / denominator);
    };

    for (int i = 0; i <= lastPoint; ++i)
        table.values[(size_t) i] = mirrored ? 1.0f - shape (lastPoint - i) : shape (i);

    return table;
}

void ZTCurvedADSR::setParameters (const Parameters& newParameters)
{
    parameters = newParameters;
    recalculate();
}

void ZTCurvedADSR::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;
    recalculate();
}

int ZTCurvedADSR::secondsToSamples (float seconds, double rate)
{
    return stageSamples (static_cast<double> (seconds) * 1000.0 * (rate / 1000.0));
}

int ZTCurvedADSR::millisecondsToSamples (float milliseconds, double rate)
{
    return stageSamples (static_cast<double> (milliseconds) * rate / 1000.0);
}

void ZTCurvedADSR::recalculate()
{
    attackSamples = secondsToSamples (parameters.attack, sampleRate);
    decaySamples = secondsToSamples (parameters.decay, sampleRate);
    releaseSamples = secondsToSamples (parameters.release, sampleRate);

    parameters.sustain = std::clamp (parameters.sustain, 0.0f, 1.0f);
    activeSustain = parameters.sustain;
    activeAttackCurve = parameters.attackCurve;
    activeDecayCurve = parameters.decayCurve;
    activeReleaseCurve = parameters.releaseCurve;
}

void ZTCurvedADSR::setDecayMs (float milliseconds)
{
    parameters.decay = milliseconds / 1000.0f;
    decaySamples = millisecondsToSamples (milliseconds, sampleRate);
}

void ZTCurvedADSR::setReleaseMs (float milliseconds)
{
    parameters.release = milliseconds / 1000.0f;
    releaseSamples = millisecondsToSamples (milliseconds, sampleRate);
}

void ZTCurvedADSR::noteOn()
{
    peakLevel = 1.0f;

    if (parameters.attack > 0.0f)
    {
        // The level stays until the next sample, which starts the attack at 0.
        state = State::attack;
        counter = attackSamples;
    }
    else if (parameters.decay > 0.0f)
    {
        level = 1.0f;
        state = State::decay;
        counter = decaySamples;
    }
    else
    {
        level = parameters.sustain;
        state = State::sustain;
        counter = openEndedCounter;
    }
}

void ZTCurvedADSR::noteOff()
{
    if (state == State::idle)
        return;

    if (parameters.release > 0.0f)
    {
        // Whatever stage is running, the release falls from the level reached.
        counter = releaseSamples;
        releaseStartLevel = level;
        state = State::release;
    }
    else
    {
        reset();
    }
}

void ZTCurvedADSR::reset()
{
    counter = openEndedCounter;
    level = 0.0f;
    state = State::idle;
}

float ZTCurvedADSR::interpolate (const CurveTable& table, int i, int j, float fraction)
{
    const float a = table.values[(size_t) i];
    return a + (table.values[(size_t) j] - a) * fraction;
}

float ZTCurvedADSR::getCurveValue (float curve, float x) const
{
    const float c = std::clamp (curve, -100.0f, 100.0f);

    if (x >= 1.0f)
        return 1.0f;
    if (x <= -1.0f)
        return -1.0f;

    // Between -1 and 0 the tables would be read before their start; every shape begins at 0.
    const float position = std::max (0.0f, x) * 100.0f;
    const int i = static_cast<int> (position);
    const float fraction = position - static_cast<float> (i);
    const int j = i + 1 > lastPoint ? i : i + 1;

    const auto& tables = *curveTables;
    const float straight = interpolate (tables[1], i, j, fraction);
    if (c == 0.0f)
        return straight;

    const float amount = std::abs (c) / 100.0f;
    const float bent = interpolate (tables[c > 0.0f ? 2 : 0], i, j, fraction);
    return (1.0f - amount) * straight + amount * bent;
}

void ZTCurvedADSR::advanceAttack()
{
    if (counter <= attackSamples)
    {
        const float position = static_cast<float> (attackSamples - counter) / static_cast<float> (attackSamples);
        level = getCurveValue (activeAttackCurve, position) * peakLevel;
    }
    else
    {
        level = 1.0f;
    }

    if (level >= 1.0f || counter == 0)
    {
        level = 1.0f;
        goToNextStage();
    }
}

void ZTCurvedADSR::advanceDecay()
{
    // The position counts the part of the segment still to fall, from 1 down to 0.
    const float position = static_cast<float> (counter) / static_cast<float> (decaySamples);
    level = getCurveValue (activeDecayCurve, position) * (peakLevel - activeSustain) + activeSustain;

    if (parameters.sustain >= level || counter == 0)
    {
        level = parameters.sustain;
        goToNextStage();
    }
}

void ZTCurvedADSR::advanceRelease()
{
    const float position = static_cast<float> (counter) / static_cast<float> (releaseSamples);
    level = getCurveValue (activeReleaseCurve, position) * releaseStartLevel;

    if (level <= minimumReleaseLevel || counter == 0)
    {
        level = 0.0f;
        goToNextStage();
    }
}

float ZTCurvedADSR::getNextSample()
{
    switch (state)
    {
        case State::idle:
            return 0.0f;
        case State::attack:
            advanceAttack();
            break;
        case State::decay:
            advanceDecay();
            break;
        case State::sustain:
            level = parameters.sustain;
            break;
        case State::release:
            advanceRelease();
            break;
    }

    if (isCountingStage())
        --counter;

    level = std::min (level, 1.0f);
    return level;
}

void ZTCurvedADSR::goToNextStage()
{
    switch (state)
    {
        case State::attack:
            if (parameters.decay > 0.0f)
            {
                state = State::decay;
                counter = decaySamples;
            }
            else
            {
                state = State::sustain;
                counter = openEndedCounter;
            }
            break;
        case State::decay:
            state = State::sustain;
            counter = openEndedCounter;
            break;
        case State::sustain:
            state = State::release;
            counter = releaseSamples;
            break;
        case State::release:
            reset();
            break;
        case State::idle:
            break;
    }
}

void ZTCurvedADSR::skip (int numSamples)
{
    // Whole runs of a stage at a time: a player skips most of every slice, so the cost must not
    // grow with the slice. Each sample counts the stage down; a sample that finds it at 0 moves
    // to the next stage and counts that one down instead.
    while (numSamples > 0 && isCountingStage())
    {
        if (counter == 0)
        {
            goToNextStage();
            if (! isCountingStage())
                return;
            --counter;
            --numSamples;
            continue;
        }

        const auto run = std::min (counter, numSamples);
        counter -= run;
        numSamples -= run;
    }
}
