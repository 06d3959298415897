/*
 * Renders each table oscillator and compares what comes out with the Fourier series of its shape,
 * as a spectrum and sample by sample. Helpers turn a shape into an oscillator reading one shared
 * set of tables, and into the harmonics a note of given pitch and rate should contain. The
 * remaining tests cover phase handling (reset, skip, a repeated frequency, wrapping), the choice
 * of table by pitch, and the statistics of the noise oscillator. Oscillators need their frequency
 * set before samples are read, which the render calls take as arguments.
 */
#include "ZTSpectrum.h"

#include "engine/SteppedWavetableOscillator.h"
#include "engine/WavetableOscillator.h"
#include "engine/WhiteNoiseOscillator.h"
#include "engine/ZTOscillatorTables.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
enum class Shape
{
    sine,
    saw,
    square,
    triangle
};

const char* nameOf (Shape shape)
{
    switch (shape)
    {
        case Shape::sine: return "sine";
        case Shape::saw: return "saw";
        case Shape::square: return "square";
        case Shape::triangle: return "triangle";
    }
    return "";
}

// A function-local static: the tables are built at first use, and the references and the raw sine
// pointer taken from them stay valid for the rest of the run.
const ZTOscillatorTables& tables()
{
    static const ZTOscillatorTables shared;
    return shared;
}

// The three shapes with many harmonics get the stepped oscillator. The sine has one harmonic and
// nothing to limit, so it leaves the switch and gets the plain table reader.
std::unique_ptr<ZTOscillator> makeOscillator (Shape shape)
{
    switch (shape)
    {
        case Shape::saw: return std::make_unique<SteppedWavetableOscillator> (tables().getBandLimitedSaw());
        case Shape::square: return std::make_unique<SteppedWavetableOscillator> (tables().getBandLimitedSquare());
        case Shape::triangle:
            return std::make_unique<SteppedWavetableOscillator> (tables().getBandLimitedTriangle());
        case Shape::sine: break;
    }
    return std::make_unique<WavetableOscillator> (tables().getSineTable().getReadPointer (0),
                                                  ZTOscillatorTables::tableSize);
}

/** Harmonic n of each shape's Fourier series as a sine amplitude (the triangle's are cosines):
    the saw (pi - x) / 2, the square +-1, the triangle from -1 up to 1 and back. */
double harmonicAmplitude (Shape shape, int n)
{
    switch (shape)
    {
        case Shape::sine: return n == 1 ? 1.0 : 0.0;
        case Shape::saw: return 1.0 / n;
        // Harmonic 3 of the square is 4 / (3 pi) = 0.424, a third of the first (-9.5 dB); for the
        // triangle it is a ninth (-19.1 dB).
        case Shape::square: return n % 2 == 1 ? 4.0 / (M_PI * n) : 0.0;
        case Shape::triangle: return n % 2 == 1 ? 8.0 / (M_PI * M_PI * n * n) : 0.0;
    }
    return 0.0;
}

/** The harmonics a band-limited note keeps: octave steps of the limit, all below half the rate. */
int expectedHarmonics (Shape shape, double frequency, double rate)
{
    if (shape == Shape::sine)
        return 1;
    // Halving stops at the first limit whose top harmonic is strictly below half the rate. 1318.5
    // Hz at 44100 keeps 16 (21096 Hz), 55 Hz keeps 256, 0.3 of the rate keeps 1. A fundamental at
    // or above half the rate would end at 0.
    int limit = 1024;
    while (limit >= 1 && limit * frequency >= rate / 2)
        limit /= 2;
    return limit;
}

int signalLength (double rate)
{
    // Doubling the length for the higher rate keeps rate / length about equal: 0.67 Hz at 44100
    // and 0.73 Hz at 96000.
    return rate > 50000 ? 131072 : 65536;
}

struct WaveformCase
{
    Shape shape;
    double frequency;
    double rate;
};

std::vector<WaveformCase> waveformCases()
{
    std::vector<WaveformCase> cases;
    // Four shapes, two rates and four pitches give 32 cases. The pitches tied to the rate sit near
    // the top: 0.15 of it leaves room for two harmonics, 0.3 for the fundamental alone.
    for (auto shape : { Shape::sine, Shape::saw, Shape::square, Shape::triangle })
        for (double rate : { 44100.0, 96000.0 })
            for (double frequency : { 55.0, 1318.5, 0.15 * rate, 0.3 * rate })
                cases.push_back ({ shape, frequency, rate });
    return cases;
}
} // namespace

TEST (ZTTableOscillatorsTest, EveryWaveformPlaysItsSeriesInTuneWithoutAliasing)
{
    for (const auto& c : waveformCases())
    {
        SCOPED_TRACE (std::string (nameOf (c.shape)) + " at " + std::to_string (c.frequency) + " Hz, rate "
                      + std::to_string (c.rate));
        auto oscillator = makeOscillator (c.shape);
        oscillator->resetPhase();
        const auto signal = renderOscillator (*oscillator, (float) c.frequency, (float) c.rate, signalLength (c.rate));
        const ZTSpectrum spectrum (signal, c.rate);

        const double fundamental = spectrum.amplitudeAt (c.frequency);
        // One cent at 55 Hz is about 0.03 Hz, far finer than rate / length, so the peak has to be
        // located between the spectrum's steps. The search spans 2 percent around the wanted
        // pitch.
        EXPECT_NEAR (centsBetween (spectrum.peakFrequency (c.frequency, c.frequency * 0.02), c.frequency), 0.0, 1.0);
        EXPECT_NEAR (ZTSpectrum::dB (fundamental), ZTSpectrum::dB (harmonicAmplitude (c.shape, 1)), 0.05);

        // The series, harmonic by harmonic, up to the note's limit; nothing above it.
        const int harmonics = expectedHarmonics (c.shape, c.frequency, c.rate);
        // At 0.15 of the rate, harmonic 3 still lies below half the rate but above the limit of 2,
        // so it must be absent. At 0.3 of the rate the loop has nothing to check.
        for (int n = 2; n * c.frequency < c.rate / 2 && n <= 16; ++n)
        {
            SCOPED_TRACE ("harmonic " + std::to_string (n));
            const double measured = ZTSpectrum::dB (spectrum.amplitudeAt (n * c.frequency) / fundamental);
            // Relative to the fundamental, so an error in overall level shows up once above and
            // not again here. A wanted 0 (even harmonics of square and triangle, the sine's
            // overtones) has no finite dB value and takes the silence branch.
            const double wanted = harmonicAmplitude (c.shape, n) / harmonicAmplitude (c.shape, 1);
            if (n <= harmonics && wanted > 0.0)
                EXPECT_NEAR (measured, ZTSpectrum::dB (wanted), 0.1);
            else
                EXPECT_LT (measured, -80.0);
        }

        // Whatever is neither a harmonic nor DC is aliasing.
        const double lobe = 5.0 * spectrum.resolutionHz();
        // Rounding to multiple 0 makes DC count as expected. On a 55 Hz note, 140 Hz is nearest to
        // 3 x 55 = 165 Hz and 25 Hz away from it, so it is aliasing unless the lobe is that wide.
        // A multiple at or above half the rate is not accepted.
        auto isHarmonic = [&] (double hz)
        {
            const double nearest = std::round (hz / c.frequency);
            return std::abs (hz - nearest * c.frequency) < lobe && nearest * c.frequency < c.rate / 2;
        };
        EXPECT_LT (ZTSpectrum::dB (spectrum.largestOther (isHarmonic) / fundamental), -60.0);
    }
}

TEST (ZTTableOscillatorsTest, ResetPhaseStartsEachShapeAtTheStartOfItsCycle)
{
    for (const auto& c : waveformCases())
    {
        SCOPED_TRACE (std::string (nameOf (c.shape)) + " at " + std::to_string (c.frequency) + " Hz, rate "
                      + std::to_string (c.rate));
        auto oscillator = makeOscillator (c.shape);
        // 1234 samples of 333 Hz are 9.3 cycles at 44100 and 4.3 at 96000, so the phase is well
        // away from 0 when it is reset.
        renderOscillator (*oscillator, 333.0f, (float) c.rate, 1234); // somewhere else in a cycle first
        oscillator->resetPhase();
        const auto signal = renderOscillator (*oscillator, (float) c.frequency, (float) c.rate, 512);

        const int harmonics = expectedHarmonics (c.shape, c.frequency, c.rate);
        // A linear read near the jump of a series of hundreds of harmonics misses its curve a little.
        const double tolerance = harmonics > 64 ? 0.06 : 2.0e-3;
        for (int i = 0; i < 512; ++i)
        {
            // Sample 0 is x = 0: sine, saw and square start at 0, the triangle at its lowest
            // point, which is -0.81 when one harmonic is left and approaches -1 with many. The
            // wider tolerance applies to the 55 Hz cases of the three stepped shapes.
            const double x = 2.0 * M_PI * c.frequency * i / c.rate;
            double expected = 0.0;
            for (int n = 1; n <= harmonics; ++n)
                expected += c.shape == Shape::triangle ? -harmonicAmplitude (c.shape, n) * std::cos (n * x)
                                                       : harmonicAmplitude (c.shape, n) * std::sin (n * x);
            ASSERT_NEAR (signal[(size_t) i], expected, tolerance) << "sample " << i;
        }
    }
}

TEST (ZTTableOscillatorsTest, SkipLeavesThePhaseWhereAsManyReadsWould)
{
    for (auto shape : { Shape::sine, Shape::saw, Shape::square, Shape::triangle })
    {
        auto read = makeOscillator (shape);
        auto skipped = makeOscillator (shape);
        for (auto* o : { read.get(), skipped.get() })
        {
            // Both start from identical frequency and phase, so the way they advance is the one
            // difference between them.
            o->setFrequency (2345.6f, 48000.0f);
            o->resetPhase();
        }

        for (int i = 0; i < 1000; ++i)
            read->getNextSample();
        skipped->skip (1000);

        // 1000 samples are 48.9 cycles, so skip has to wrap many times. The comparison is exact: a
        // phase that merely comes close would fail within these three cycles.
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (read->getNextSample(), skipped->getNextSample()) << nameOf (shape) << " sample " << i;
    }
}

TEST (ZTTableOscillatorsTest, SteppedLevelsKeepTheHarmonicsBelowHalfTheRate)
{
    struct Case
    {
        double frequency, rate;
        int level;     // table in use
        int harmonics; // harmonics heard
    };
    const Case cases[] = {
        { 20.0, 44100.0, 0, 1024 },  { 100.0, 44100.0, 3, 128 },  { 1000.0, 44100.0, 6, 16 },
        { 1000.0, 96000.0, 5, 32 },  { 5000.0, 44100.0, 8, 4 },   { 8000.0, 44100.0, 9, 2 },
        { 15000.0, 44100.0, 10, 1 }, { 30000.0, 96000.0, 10, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.frequency) + " Hz at " + std::to_string (c.rate));
        SteppedWavetableOscillator saw (tables().getBandLimitedSaw());
        const auto signal = renderOscillator (saw, (float) c.frequency, (float) c.rate, signalLength (c.rate));
        // Level 0 holds 1024 harmonics and each level halves that: level 6 holds 1024 / 64 = 16.
        // The index is read after rendering because the frequency selects the table.
        EXPECT_EQ (saw.getTableIndex(), c.level);

        const ZTSpectrum spectrum (signal, c.rate);
        int heard = 0;
        // Multiplying by n cancels the saw's 1 / n fall, so a harmonic that is present measures
        // near 0 dB whatever its number. Counting stops at the first gap: for 100 Hz at 44100,
        // harmonic 129 ends it.
        for (int n = 1; n * c.frequency < c.rate / 2; ++n)
            if (ZTSpectrum::dB (spectrum.amplitudeAt (n * c.frequency) * n) > -20.0)
                heard = n;
            else
                break;
        EXPECT_EQ (heard, c.harmonics);
    }
}

TEST (ZTTableOscillatorsTest, TheSameFrequencyTwiceChangesNothing)
{
    SteppedWavetableOscillator square (tables().getBandLimitedSquare());
    square.setFrequency (440.0f, 44100.0f);
    // 77 samples of 440 Hz are 0.77 of a cycle, so a phase put back to 0 by the second call would
    // show.
    for (int i = 0; i < 77; ++i)
        square.getNextSample();
    const float phase = square.getPhase();
    const float increment = square.getPhaseIncrement();
    square.setFrequency (440.0f, 44100.0f);
    EXPECT_EQ (square.getPhase(), phase);
    EXPECT_EQ (square.getPhaseIncrement(), increment);
}

TEST (ZTTableOscillatorsTest, SineTableWrapsAtItsEndAndAboveTheRate)
{
    // 1 Hz at a rate of 1024 steps through every table entry once per second.
    const auto* table = tables().getSineTable().getReadPointer (0);
    WavetableOscillator sine (table, ZTOscillatorTables::tableSize);
    sine.setFrequency (1.0f, 1024.0f);
    for (int i = 0; i < 2048; ++i)
        ASSERT_FLOAT_EQ (sine.getNextSample(), table[i % 1024]) << i;

    // About 2322 table entries per sample, more than two whole tables, so taking off one table
    // length per read would not bring the phase back into range.
    sine.setFrequency (100000.0f, 44100.0f);
    for (int i = 0; i < 1000; ++i)
    {
        const float s = sine.getNextSample();
        ASSERT_TRUE (std::abs (s) <= 1.0f);
        ASSERT_TRUE (sine.getPhase() >= 0.0f && sine.getPhase() < 1024.0f);
    }
}

TEST (ZTTableOscillatorsTest, NoiseIsFlatUniformAndDifferentForEveryOscillator)
{
    WhiteNoiseOscillator noise;
    // 262144 samples, which the band check below splits into 64 blocks of 4096.
    constexpr int length = 1 << 18;
    std::vector<float> signal ((size_t) length);
    double sum = 0.0, squares = 0.0;
    for (auto& s : signal)
    {
        noise.setFrequency (440.0f, 44100.0f); // the frequency has no effect
        s = noise.getNextSample();
        ASSERT_TRUE (s >= -1.0f && s < 1.0f);
        sum += s;
        squares += (double) s * s;
    }

    // Uniform in -1..1: mean 0, RMS 1 / sqrt 3.
    EXPECT_NEAR (sum / length, 0.0, 0.01);
    // With this many samples the chance deviation is about 0.001 for the mean and 0.0005 for the
    // RMS, so both bounds leave roughly a factor of ten.
    EXPECT_NEAR (std::sqrt (squares / length), 1.0 / std::sqrt (3.0), 0.005);

    // Flat: the power of eight equal bands agrees within half a decibel.
    std::vector<double> bandPower (8, 0.0);
    for (int block = 0; block < 64; ++block)
    {
        const std::vector<float> part (signal.begin() + block * 4096, signal.begin() + (block + 1) * 4096);
        const ZTSpectrum spectrum (part, 44100.0);
        for (int band = 0; band < 8; ++band)
            for (int k = 1; k < 256; ++k)
            {
                // The step of 10.77 Hz equals 44100 / 4096, the spacing of one block's spectrum. A
                // band is 256 steps or 2756 Hz wide. Starting k at 1 leaves out DC in band 0 and
                // the lowest step of the others, so every band sums 255 readings per block.
                const double hz = (band * 256 + k) * 22050.0 / 2048.0;
                const double a = spectrum.amplitudeAt (hz, 0.0);
                bandPower[(size_t) band] += a * a;
            }
    }
    for (int band = 1; band < 8; ++band)
        EXPECT_NEAR (10.0 * std::log10 (bandPower[(size_t) band] / bandPower[0]), 0.0, 0.5) << "band " << band;

    // Each oscillator seeds its own generator; none repeats seed 1's sequence or another's.
    WhiteNoiseOscillator later;
    juce::Random seedOne (1);
    int sameAsSeedOne = 0, sameAsFirst = 0;
    WhiteNoiseOscillator first;
    for (int i = 0; i < 100; ++i)
    {
        const float a = later.getNextSample();
        // The same mapping from 0..1 to -1..1 that a generator seeded with 1 would go through; a
        // match adds 1 to the count.
        sameAsSeedOne += a == 2.0f * seedOne.nextFloat() - 1.0f;
        sameAsFirst += a == first.getNextSample();
    }
    // Up to two equal values out of 100 are allowed as coincidence; a shared sequence would give
    // 100.
    EXPECT_LT (sameAsSeedOne, 3);
    EXPECT_LT (sameAsFirst, 3);
}
