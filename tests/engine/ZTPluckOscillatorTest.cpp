#include "ZTSpectrum.h"

#include "engine/GayageumPluckOscillator.h"

#include <gtest/gtest.h>

namespace
{
/** A pluck started the way the player starts one. */
struct Pluck
{
    Pluck (float frequency, float rate, float damping, float pluckType, float velocity)
        : frequency (frequency), rate (rate)
    {
        string.setDamping (damping);
        string.setNoiseMix (pluckType);
        string.setFrequency (frequency, rate);
        string.resetPhase();
        string.noteOn (velocity);
    }

    std::vector<float> render (int n) { return renderOscillator (string, frequency, rate, n); }

    float frequency, rate;
    GayageumPluckOscillator string;
};

/** Level in decibels of consecutive blocks of 1024 samples. */
std::vector<double> blockLevels (const std::vector<float>& signal)
{
    std::vector<double> levels;
    for (size_t start = 0; start + 1024 <= signal.size(); start += 1024)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + 1024; ++i)
            sum += (double) signal[i] * signal[i];
        levels.push_back (10.0 * std::log10 (sum / 1024.0 + 1e-30));
    }
    return levels;
}

/** Decibels per second of a least-squares line through the block levels from `fromBlock` on. */
double decayRate (const std::vector<double>& levels, size_t fromBlock, size_t toBlock, double rate)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t k = fromBlock; k < toBlock; ++k)
    {
        const double x = (double) k * 1024.0 / rate;
        n += 1;
        sx += x;
        sy += levels[k];
        sxx += x * x;
        sxy += x * levels[k];
    }
    return -(n * sxy - sx * sy) / (n * sxx - sx * sx);
}

double rms (const std::vector<float>& signal)
{
    double sum = 0.0;
    for (float s : signal)
        sum += (double) s * s;
    return std::sqrt (sum / (double) signal.size());
}
} // namespace

TEST (ZTPluckOscillatorTest, PlaysInTuneAtLowAndHighNotes)
{
    for (float rate : { 44100.0f, 96000.0f })
        for (float frequency : { 55.0f, 110.0f, 440.0f, 1318.5f, 3520.0f })
            for (float damping : { 0.0f, 0.5f, 1.0f })
            {
                SCOPED_TRACE (std::to_string (frequency) + " Hz at " + std::to_string (rate) + ", damping "
                              + std::to_string (damping));
                Pluck pluck (frequency, rate, damping, 0.0f, 1.0f);
                const auto signal = pluck.render (rate > 50000 ? 65536 : 32768);
                const ZTSpectrum spectrum (signal, rate);
                EXPECT_NEAR (centsBetween (spectrum.peakFrequency (frequency, frequency * 0.05), frequency), 0.0, 3.0);
            }
}

TEST (ZTPluckOscillatorTest, MoreDampingRingsLonger)
{
    // Expected from the loop's gain per period at 220 Hz: the loop gain for the damping times
    // the write's 0.9995 times the brightness filter's gain at the string's frequency.
    struct Case
    {
        float damping;
        double decibelsPerSecond;
    };
    const Case cases[] = { { 0.0f, 53.0 }, { 0.25f, 39.8 }, { 0.5f, 26.7 }, { 0.75f, 13.9 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("damping " + std::to_string (c.damping));
        Pluck pluck (220.0f, 44100.0f, c.damping, 0.0f, 1.0f);
        const auto levels = blockLevels (pluck.render (44100));
        EXPECT_NEAR (decayRate (levels, 4, levels.size(), 44100.0), c.decibelsPerSecond, c.decibelsPerSecond * 0.05);
    }
}

TEST (ZTPluckOscillatorTest, PluckTypeBlendsAShapedPluckWithNoise)
{
    // A pure shaped pluck is the same every time; noise makes each pluck different.
    for (float pluckType : { 0.0f, 1.0f })
    {
        const auto a = Pluck (330.0f, 44100.0f, 0.5f, pluckType, 1.0f).render (2048);
        const auto b = Pluck (330.0f, 44100.0f, 0.5f, pluckType, 1.0f).render (2048);
        EXPECT_EQ (a == b, pluckType == 0.0f) << "pluckType " << pluckType;
    }

    // The more noise, the more of the first moments' sound lies above the fourth harmonic.
    double previousShare = -1.0;
    for (float pluckType : { 0.0f, 0.5f, 1.0f })
    {
        double high = 0.0, total = 0.0;
        for (int trial = 0; trial < 8; ++trial)
        {
            const auto signal = Pluck (330.0f, 44100.0f, 0.5f, pluckType, 1.0f).render (4096);
            const ZTSpectrum spectrum (signal, 44100.0);
            for (double hz = 20.0; hz < 20000.0; hz += spectrum.binHz())
            {
                const double a = spectrum.amplitudeAt (hz, 0.0);
                total += a * a;
                high += hz > 4.5 * 330.0 ? a * a : 0.0;
            }
        }
        const double share = high / total;
        EXPECT_GT (share, previousShare * 1.5) << "pluckType " << pluckType;
        previousShare = share;
    }
}

TEST (ZTPluckOscillatorTest, VelocityScalesTheLevel)
{
    const auto loud = Pluck (440.0f, 44100.0f, 0.5f, 0.0f, 1.0f).render (8192);
    for (float velocity : { 0.75f, 0.5f, 0.1f })
    {
        const auto soft = Pluck (440.0f, 44100.0f, 0.5f, 0.0f, velocity).render (8192);
        EXPECT_NEAR (rms (soft) / rms (loud), velocity, velocity * 1.0e-3);
    }

    // Velocity 0 plucks silence, and the string stops at its first check.
    Pluck silent (440.0f, 44100.0f, 0.5f, 0.5f, 0.0f);
    for (float s : silent.render (1024))
        ASSERT_EQ (s, 0.0f);
    EXPECT_FALSE (silent.string.getString().isActive());
}

TEST (ZTPluckOscillatorTest, FallsSilentByItself)
{
    Pluck pluck (440.0f, 44100.0f, 0.0f, 0.5f, 1.0f);
    int samples = 0;
    while (pluck.string.getString().isActive() && samples < 10 * 44100)
    {
        pluck.string.getNextSample();
        ++samples;
    }

    // Silent once the smoothed level fell below 1e-5 (-100 dB) at a check every 1024 samples:
    // at 440 Hz the loop loses 53 dB a second twice over (its gain was set for 220 Hz), so
    // that takes the better part of a second.
    EXPECT_EQ (samples % 1024, 0);
    EXPECT_GT (samples, 44100 / 2);
    EXPECT_LT (samples, 3 * 44100 / 2);
    for (float s : pluck.render (4096))
        ASSERT_EQ (s, 0.0f);
}

TEST (ZTPluckOscillatorTest, IgnoresFrequenciesItCannotPlayAndGlidesToNewOnes)
{
    GayageumPluckOscillator oscillator;
    const auto& string = oscillator.getString();
    // The line holds the lowest MIDI note at 192 kHz: 10 Hz at 44.1 kHz fits whole (4410
    // samples less the loop filter's own delay), and only a period beyond the line is cut.
    oscillator.setFrequency (10.0f, 44100.0f);
    EXPECT_NEAR (string.getTargetDelay(), 4410.0f, 1.0f);
    oscillator.setFrequency (8.1758f, 192000.0f); // MIDI note 0 at the highest rate
    EXPECT_NEAR (string.getTargetDelay(), 192000.0f / 8.1758f, 1.0f);
    oscillator.setFrequency (2.0f, 192000.0f);
    EXPECT_EQ (string.getTargetDelay(), PluckedString::longestDelay);

    oscillator.setFrequency (441.0f, 44100.0f);
    const float delay = string.getTargetDelay();
    EXPECT_NEAR (delay, 100.0f, 1.0f);
    for (float bad : { 0.0f, -100.0f, 22050.0f, 30000.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity() })
    {
        oscillator.setFrequency (bad, 44100.0f);
        EXPECT_EQ (string.getTargetDelay(), delay) << bad;
    }

    // A burst lasts about one and a half periods, 10 to 128 samples.
    oscillator.noteOn (1.0f);
    EXPECT_EQ (string.getBurstLength(), 128);
    oscillator.setFrequency (7000.0f, 44100.0f);
    oscillator.noteOn (1.0f);
    EXPECT_EQ (string.getBurstLength(), 10);

    // A new frequency while the string sounds is reached by a glide, not a jump.
    oscillator.setFrequency (441.0f, 44100.0f);
    oscillator.resetPhase();
    oscillator.noteOn (1.0f);
    oscillator.setFrequency (882.0f, 44100.0f);
    oscillator.getNextSample();
    EXPECT_NEAR (string.getCurrentDelay(), delay + (string.getTargetDelay() - delay) * 0.001f, 1.0e-3f);
}
