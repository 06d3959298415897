/*
 * Moves a logarithmic level through its stages in steps of 64 samples and turns it into a linear
 * gain. On entering a stage, advance derives target, direction, hold and increment from the level
 * reached so far; step then spends the hold or moves the level, and calls advance again on
 * arrival. A release can cut into a running stage because advance replaces those values.
 */
#include "engine/ZTRateLevelEnvelope.h"

#include <algorithm>
#include <cmath>

namespace
{
// How far up the log scale each of the lowest twenty levels sits; from 20 on a level is itself
// plus 28.
constexpr std::array<int, 20> levelScale { 0, 5, 9, 13, 17, 20, 23, 25, 27, 29, 31, 33, 35, 37, 39, 41, 42, 43, 45, 46 };

// Samples at 44100 Hz that a stage which does not move waits before the next begins, for rates
// 0..76; faster rates wait 20 * (99 - rate).
constexpr std::array<int, 77> holdCounts {
    1764000, 1764000, 1411200, 1411200, 1190700, 1014300, 992250, 882000, 705600, 705600, 584325, 507150, 502740,
    441000,  418950,  352800,  308700,  286650,  253575,  220500, 220500, 176400, 145530, 145530, 125685, 110250,
    110250,  88200,   88200,   74970,   61740,   61740,   55125,  48510,  44100,  37485,  31311,  30870,  27562,
    27562,   22050,   18522,   17640,   15435,   14112,   13230,  11025,  9261,   9261,   7717,   6615,   6615,
    5512,    5512,    4410,    3969,    3969,    3439,    2866,   2690,   2249,   1984,   1896,   1808,   1411,
    1367,    1234,    1146,    926,     837,     837,     705,    573,    573,    529,    441,    441
};

constexpr std::int64_t unity = std::int64_t (1) << 24;

int limitValue (int v) noexcept
{
    return std::clamp (v, 0, 99);
}
} // namespace

void ZTRateLevelEnvelope::start (const Values& newRates, const Values& newLevels, double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? std::min (sampleRate, 1.0e9) : 44100.0;
    // A rate below 1 truncates to 0, so the lower bound keeps the divisor from being zero.
    srMultiplier = (std::int64_t (44100) << 24) / std::max<std::int64_t> (1, (std::int64_t) rate);

    for (size_t i = 0; i < 4; ++i)
    {
        rates[i] = limitValue (newRates[i]);
        levels[i] = limitValue (newLevels[i]);
    }

    level = 0;
    keyDown = true;
    stepCounter = 63; // the first sample takes a step
    advance (0);
    updateGain();
}

void ZTRateLevelEnvelope::release() noexcept
{
    // Without this, a repeated release would send an ended envelope back into stage 3.
    if (! keyDown)
        return;

    keyDown = false;
    advance (3);
}

void ZTRateLevelEnvelope::reset() noexcept
{
    stage = 4;
    level = targetLevel = holdCount = 0;
    stepCounter = 0;
    keyDown = false;
    gain = 0.0f;
}

void ZTRateLevelEnvelope::advance (int newStage) noexcept
{
    stage = newStage;
    if (newStage >= 4)
        return;

    const auto s = (size_t) newStage;
    const int scaled = levels[s] < 20 ? levelScale[(size_t) levels[s]] : levels[s] + 28;
    // Level 50 gives (39 - 17) * 64 = 1408, which is 5.5 in 8.24, and level 99 gives 11.5.
    const int target = std::max (16, ((scaled >> 1) - 17) * 64);
    targetLevel = std::int64_t (target) << 16;
    rising = targetLevel > level;

    const int qrate = std::min ((rates[s] * 41) >> 6, 63);

    // The level starts at 0, below even the lowest target of 16, so the equality test alone would
    // miss a first level of 0.
    const bool silentStart = newStage == 0 && levels[0] == 0;
    if (targetLevel == level || silentStart)
    {
        const int r = std::min (rates[s], 99);
        std::int64_t hold = r < 77 ? holdCounts[(size_t) r] : 20 * (99 - r);
        if (r < 77 && silentStart)
            hold /= 20;
        holdCount = (hold * srMultiplier) >> 24;
    }
    else
    {
        holdCount = 0;
    }

    // Four steps of qrate double the increment: 63 gives 7 << 23, or 3.5 octaves per 64 samples at
    // 44100 Hz.
    increment = ((std::int64_t (4 + (qrate & 3)) << ((qrate >> 2) + 8)) * srMultiplier) >> 24;
}

void ZTRateLevelEnvelope::step() noexcept
{
    if (holdCount != 0)
    {
        holdCount -= 64;
        if (holdCount <= 0)
        {
            holdCount = 0;
            advance (stage + 1);
        }
    }

    // A hold that has just ended falls through to here, so the next stage can move in the same
    // step.
    if (holdCount == 0 && (stage < 3 || (stage == 3 && ! keyDown)))
    {
        if (rising)
        {
            // The rise starts no lower than 1716 / 256, about 6.7 octaves. Each move is scaled by
            // the whole octaves left to 17, from 10 there down to 5 near the top, so the attack
            // slows as it climbs.
            level = std::max (level, std::int64_t (1716) << 16);
            level += ((17 * unity - level) >> 24) * increment;
            if (level >= targetLevel)
            {
                level = targetLevel;
                advance (stage + 1);
            }
        }
        else
        {
            level -= increment;
            if (level <= targetLevel)
            {
                level = targetLevel;
                advance (stage + 1);
            }
        }
    }

    updateGain();
}

void ZTRateLevelEnvelope::updateGain() noexcept
{
    // Subtracting 11.5 makes level 99 a gain of 1, while level 50 gives 2^-6.
    gain = std::exp2 ((float) ((double) (level - (unity * 23) / 2) / (double) unity));
}
