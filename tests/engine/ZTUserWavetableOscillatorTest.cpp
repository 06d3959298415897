#include "ZTModulationEntries.h"
#include "ZTSpectrum.h"

#include "engine/UserWavetableOscillator.h"
#include "engine/ZTWavetableFile.h"
#include "modulation/ZTBindingCodes.h"

#include <gtest/gtest.h>

namespace
{
constexpr int frameSize = 2048;
constexpr int numFrames = 5;

// Frame k holds a fundamental of amplitude first[k] and a second harmonic of amplitude second[k],
// so a frame, or a blend of two, can be told from the spectrum.
constexpr double first[numFrames] = { 0.9, 0.7, 0.5, 0.3, 0.1 };
constexpr double second[numFrames] = { 0.0, 0.2, 0.4, 0.6, 0.8 };

/** The table as a loader leaves it: every level the same frames at frameSize >> level samples. */
ZTWavetableLevels makeTable()
{
    ZTWavetableLevels levels;
    for (int level = 0; level < 9; ++level)
    {
        auto& l = levels[(size_t) level];
        l.frameLength = frameSize >> level;
        l.totalSamples = l.frameLength * numFrames;
        l.samples.resize ((size_t) l.totalSamples);
        for (int k = 0; k < numFrames; ++k)
            for (int i = 0; i < l.frameLength; ++i)
            {
                const double x = 2.0 * M_PI * i / l.frameLength;
                const double v = first[k] * std::sin (x) + second[k] * std::sin (2.0 * x);
                l.samples[(size_t) (k * l.frameLength + i)] = (std::int16_t) std::lrint (v * 32767.0);
            }
    }
    return levels;
}

const ZTWavetableLevels& table()
{
    static const ZTWavetableLevels shared = makeTable();
    return shared;
}

/** A frequency at which the oscillator reads the given level, about three quarters of a frame
    sample per output sample there; not a simple fraction of the rate, so that the images a linear
    read folds back fall between the harmonics. */
double frequencyForLevel (int level, double rate)
{
    return 0.7313 * (1 << level) * rate / frameSize;
}

/** A cubic (four-point Lagrange) read of a frame of `length` samples keeps harmonic h at its
    kernel's response to h / length cycles per sample. */
double cubicReadGain (int harmonic, int length)
{
    const auto kernel = [] (double t) {
        t = std::abs (t);
        return t < 1.0 ? 0.5 * t * t * t - t * t - 0.5 * t + 1.0
                       : (t < 2.0 ? -t * t * t / 6.0 + t * t - 11.0 * t / 6.0 + 1.0 : 0.0);
    };
    const double x = (double) harmonic / length;
    constexpr int steps = 8000;
    double sum = 0.0;
    for (int n = 0; n < steps; ++n)
    {
        const double t = -2.0 + 4.0 * (n + 0.5) / steps;
        sum += kernel (t) * std::cos (2.0 * M_PI * x * t);
    }
    return sum * 4.0 / steps;
}
} // namespace

TEST (ZTUserWavetableOscillatorTest, ReadsAndBlendsFramesAtEveryLevel)
{
    struct Position
    {
        float position;
        bool interpolate;
        double firstWanted, secondWanted;
    };
    const Position positions[] = {
        { 0.0f, true, 0.9, 0.0 },
        { 1.0f, false, 0.1, 0.8 },
        { 0.5f, true, 0.5, 0.4 },                              // frame 2 exactly
        { 0.5f, false, 0.5, 0.4 },
        { 0.6f, false, 0.5, 0.4 },                             // 2.4 rounds to frame 2
        { 0.6f, true, 0.5 * 0.6 + 0.3 * 0.4, 0.4 * 0.6 + 0.6 * 0.4 }, // frames 2 and 3 at 0.4
        { 0.625f, false, 0.5, 0.4 },                           // 2.5 rounds to the even frame
    };

    const double rate = 44100.0;
    for (int level = 0; level < 9; ++level)
        for (const auto& p : positions)
        {
            SCOPED_TRACE ("level " + std::to_string (level) + ", position " + std::to_string (p.position)
                          + (p.interpolate ? " blended" : " nearest"));
            UserWavetableOscillator oscillator (table(), frameSize, p.position);
            oscillator.setInterpolateFrames (p.interpolate);
            const double f = frequencyForLevel (level, rate);
            const auto signal = renderOscillator (oscillator, (float) f, (float) rate, 65536);
            EXPECT_EQ (oscillator.getLevelIndex(), level);
            EXPECT_EQ (oscillator.getCurrentFrameLength(), frameSize >> level);

            const ZTSpectrum spectrum (signal, rate);
            const int length = frameSize >> level;
            EXPECT_NEAR (centsBetween (spectrum.peakFrequency (f, f * 0.02), f), 0.0, 1.0);
            EXPECT_NEAR (spectrum.amplitudeAt (f), p.firstWanted * cubicReadGain (1, length), 2.0e-3);
            EXPECT_NEAR (spectrum.amplitudeAt (2 * f), p.secondWanted * cubicReadGain (2, length), 2.0e-3);
        }
}

TEST (ZTUserWavetableOscillatorTest, ChoosesTheLevelByPitchAndKeepsThePhaseInTheCycle)
{
    UserWavetableOscillator oscillator (table(), frameSize, 0.0f);
    oscillator.setFrequency (440.0f, 44100.0f); // 20.4 frame samples per output sample: level 5
    EXPECT_EQ (oscillator.getLevelIndex(), 5);
    EXPECT_EQ (oscillator.getCurrentFrameLength(), 64);

    for (int i = 0; i < 40; ++i)
        oscillator.getNextSample();
    const float cycle = oscillator.getPhase() / 64.0f;
    oscillator.setFrequency (55.0f, 44100.0f);
    EXPECT_EQ (oscillator.getLevelIndex(), 2);
    EXPECT_NEAR (oscillator.getPhase() / 512.0f, cycle, 1.0e-5);

    // Not positive, not finite: the previous increment stays.
    for (float bad : { 0.0f, -20.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        oscillator.setFrequency (bad, 44100.0f);
        EXPECT_EQ (oscillator.getLevelIndex(), 2);
    }
    const float before = oscillator.getPhase();
    oscillator.getNextSample();
    EXPECT_GT (oscillator.getPhase(), before);
}

TEST (ZTUserWavetableOscillatorTest, AStartPhaseShiftsTheWaveWithinItsFrame)
{
    // Started a quarter of the way into the frame, the wave is the plain start's wave a quarter
    // of a cycle later.
    UserWavetableOscillator plain (table(), frameSize, 0.0f), shifted (table(), frameSize, 0.0f);
    const float frequency = 44100.0f / 64.0f; // level 5: frames of 64 samples, one per cycle
    plain.setFrequency (frequency, 44100.0f);
    shifted.setFrequency (frequency, 44100.0f);
    ASSERT_EQ (shifted.getCurrentFrameLength(), 64);
    shifted.setPhase (0.25f * 64.0f);

    std::vector<float> a, b;
    for (int i = 0; i < 256; ++i)
    {
        a.push_back (plain.getNextSample());
        b.push_back (shifted.getNextSample());
    }
    for (int i = 0; i < 200; ++i)
        ASSERT_NEAR (b[(size_t) i], a[(size_t) i + 16], 1.0e-6f) << i;

    // A phase outside the frame is brought inside it.
    shifted.setPhase (1000.0f);
    EXPECT_LT (shifted.getPhase(), 64.0f);
    shifted.setPhase (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (shifted.getPhase(), 0.0f);
}

TEST (ZTUserWavetableOscillatorTest, PositionModulationFoldsOntoTheSoundsPositionAndIsClamped)
{
    auto entry = [] (int behaviour, double value, int parameter = ZTBindingCodes::Parameter::OSCILLATOR_WAVETABLE_POSITION)
    { return oscillatorEntry (parameter, value, behaviour, 3); };

    struct Case
    {
        std::vector<ZTModulationEntry> entries;
        float expected;
    };
    const Case cases[] = {
        { { entry (ZTBindingCodes::setBehaviour, 0.25) }, 0.25f },
        { { entry (ZTBindingCodes::addBehaviour, 0.7) }, 1.0f },      // 0.5 + 0.7 clamps to 1
        { { entry (ZTBindingCodes::multiplyBehaviour, -2.0) }, 0.0f },
        { { entry (ZTBindingCodes::addBehaviour, 0.1), entry (ZTBindingCodes::multiplyBehaviour, 0.5) }, 0.3f },
        { { entry (ZTBindingCodes::setBehaviour, 0.9, ZTBindingCodes::Parameter::OSCILLATOR_FM_ALGORITHM) }, 0.5f },
    };

    for (const auto& c : cases)
    {
        const auto snapshot = oneRowSnapshot (c.entries);
        UserWavetableOscillator oscillator (table(), frameSize, 0.5f);
        EXPECT_EQ (oscillator.hasModulation (snapshot, ZTBindingCodes::groupLevel, 3, -1, nullptr, 0),
                   c.expected != 0.5f);
        oscillator.applyModulation (&snapshot->getRow (0), ZTBindingCodes::groupLevel, 3, -1, nullptr, 0);
        EXPECT_FLOAT_EQ (oscillator.getPosition(), c.expected);
    }
}

TEST (ZTUserWavetableOscillatorTest, AShortOrMissingLevelIsNeverRead)
{
    auto levels = makeTable();
    levels[6].samples.clear(); // a loader that left levels 6 on empty
    levels[7].samples.clear();
    levels[8].samples.clear();

    UserWavetableOscillator oscillator (levels, frameSize, 0.3f);
    const auto signal = renderOscillator (oscillator, 15000.0f, 44100.0f, 4096);
    EXPECT_EQ (oscillator.getLevelIndex(), 5);
    for (float s : signal)
        ASSERT_TRUE (std::isfinite (s) && std::abs (s) <= 1.0f);

    ZTWavetableLevels empty;
    UserWavetableOscillator silent (empty, frameSize, 0.0f);
    for (float s : renderOscillator (silent, 440.0f, 44100.0f, 256))
        ASSERT_EQ (s, 0.0f);
}

// A table loaded from a file, rich in harmonics (a saw frame and a square frame, every harmonic
// up to the frame's limit), played at high notes: apart from the note's own harmonics, nothing
// in the rendered output's spectrum reaches -60 dB against the fundamental: no harmonic folds
// back past the output's Nyquist frequency and no image of the read between samples is left.
TEST (ZTUserWavetableOscillatorTest, HighNotesOfALoadedTableLeaveNoImagesOrAliases)
{
    constexpr int numTableFrames = 2;
    std::vector<float> samples ((size_t) (numTableFrames * frameSize));
    for (int i = 0; i < frameSize; ++i)
        for (int h = 1; h < frameSize / 2; ++h)
        {
            const auto wave = std::sin (2.0 * M_PI * h * i / frameSize) / h;
            samples[(size_t) i] += (float) (0.5 * wave);
            if (h % 2 == 1)
                samples[(size_t) (frameSize + i)] += (float) (0.6 * wave);
        }
    const auto levels = ZTWavetableFile::buildLevels (samples.data(), (int) samples.size(), frameSize);

    struct Case
    {
        double frequency, rate;
        float position;
    };
    const Case cases[] = {
        { 659.26, 44100.0, 0.0f },  { 1318.5, 44100.0, 0.0f }, { 2637.0, 44100.0, 0.0f },
        { 2637.0, 44100.0, 0.4f },  { 2637.0, 44100.0, 1.0f }, { 5274.0, 44100.0, 0.0f },
        { 9397.3, 44100.0, 0.0f },  { 3520.0, 48000.0, 0.7f }, { 7902.1, 96000.0, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.frequency) + " Hz at " + std::to_string (c.rate) + ", position "
                      + std::to_string (c.position));
        UserWavetableOscillator oscillator (*levels, frameSize, c.position);
        const ZTSpectrum spectrum (renderOscillator (oscillator, (float) c.frequency, (float) c.rate, 32768), c.rate);

        const auto fundamental = spectrum.amplitudeAt (c.frequency);
        ASSERT_GT (fundamental, 0.1);
        const auto lobe = 6.0 * spectrum.resolutionHz();
        const auto isHarmonic = [&] (double hz) {
            const auto nearest = std::round (hz / c.frequency) * c.frequency;
            return std::abs (hz - nearest) < lobe;
        };
        EXPECT_LT (ZTSpectrum::dB (spectrum.largestOther (isHarmonic) / fundamental), -60.0);
    }
}
