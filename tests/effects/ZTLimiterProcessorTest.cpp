/*
 * Feeds the limiter extreme and non-finite input and checks that its output stays finite and
 * within full scale, then that it passes a normal signal again after a NaN. A helper scans the
 * output once for both the peak and finiteness, and the two results have to be read together. The
 * first test uses a new limiter per input, while the second deliberately keeps one limiter
 * throughout.
 */
#include "effects/ZTLimiterProcessor.h"

#include "ZTEffectTestSupport.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace ZTEffectTestSupport;

namespace
{
// Non-finite samples are left out of the peak and reported only through allFinite. A buffer full
// of NaN therefore returns 0, which would pass a check of the peak alone.
float peakOf (const juce::AudioBuffer<float>& buffer, bool& allFinite)
{
    float peak = 0.0f;
    allFinite = true;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = buffer.getSample (channel, i);
            allFinite = allFinite && std::isfinite (x);
            peak = std::isfinite (x) ? juce::jmax (peak, std::abs (x)) : peak;
        }

    return peak;
}
} // namespace

TEST (ZTLimiterProcessor, OutputNeverExceedsOneForAnyInput)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    // The fixed seed makes the noise case repeatable.
    juce::Random random (7);

    struct Case
    {
        const char* what;
        std::function<float (int)> sample;
    };

    // Samples depend only on the index, so both channels are equal, except for noise: its lambda
    // advances the shared generator at each call and gives the channels different values.
    const Case cases[] {
        { "loud sine", [] (int i) { return 40.0f * std::sin (0.05f * (float) i); } },
        { "direct current", [] (int) { return 5.0f; } },
        { "sudden full-scale step", [] (int i) { return i < 300 ? 0.0f : -1.0e6f; } },
        { "noise", [&] (int) { return (random.nextFloat() * 2.0f - 1.0f) * 1.0e3f; } },
        { "not a number", [] (int) { return nan; } },
        { "infinities", [] (int i) { return i % 2 == 0 ? inf : -inf; } },
        { "NaN among loud samples", [] (int i) { return i % 7 == 0 ? nan : 3.0f; } },
        { "largest floats", [] (int i) { return i % 2 == 0 ? std::numeric_limits<float>::max()
                                                            : -std::numeric_limits<float>::max(); } },
    };

    for (const auto& c : cases)
    {
        // A new limiter for each case keeps state left by NaN or infinite input from reaching the
        // next one.
        ZTLimiterProcessor limiter;
        limiter.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (2, 4096);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, c.sample (i));

        processInBlocks (limiter, buffer, blockSize);

        bool allFinite = false;
        EXPECT_LE (peakOf (buffer, allFinite), 1.0f) << c.what;
        EXPECT_TRUE (allFinite) << c.what;
    }
}

TEST (ZTLimiterProcessor, RecoversAfterNotANumber)
{
    ZTLimiterProcessor limiter;
    limiter.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> poison (2, blockSize);
    poison.clear();
    // A single bad sample in the left channel only; the rest of the block is silence.
    poison.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    processInBlocks (limiter, poison, blockSize);

    const auto quiet = ZTTestSignals::makeSine (2, 8192, 440.0, sampleRate, 0.1f);
    auto buffer = quiet;
    // The same limiter goes on without being prepared again, so it has to recover by itself.
    processInBlocks (limiter, buffer, blockSize);

    bool allFinite = false;
    // Called for the flag alone; the peak is not needed here.
    peakOf (buffer, allFinite);
    EXPECT_TRUE (allFinite);
    // The limiter adds a fixed make-up gain below its threshold; the signal must be there.
    EXPECT_GT (ZTTestSignals::rms (buffer, 0, 4096, 4096), 0.5 * ZTTestSignals::rms (quiet, 0, 4096, 4096));
    // The level check above would also accept noise or an offset, so the pitch is checked too, on
    // the channel that held no NaN. Both look at the second half, which leaves 4096 samples for
    // recovery.
    EXPECT_NEAR (ZTTestSignals::zeroCrossingFrequency (buffer, 1, 4096, 4096, sampleRate), 440.0, 2.0);
}
