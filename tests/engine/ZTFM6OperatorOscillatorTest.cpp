/*
 * Renders a six-operator FM oscillator and compares the sound with what FM theory predicts, mostly
 * line by line in its spectrum. The 32 routings are written out as text and parsed into carriers,
 * modulators and a feedback operator, and those sets tell the tests which lines must sound and
 * which must not. Two helpers set up an oscillator in a fixed order: algorithm, operators,
 * frequency, phase reset, note-on. Later tests read envelopes from the peaks of the rendered
 * signal, apply modulation from snapshot rows, and set the rate and level envelope stepped against
 * the same one skipped.
 */
#include "ZTModulationEntries.h"
#include "ZTSpectrum.h"

#include "engine/FM6OperatorOscillator.h"
#include "modulation/ZTBindingCodes.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace
{
constexpr int numOperators = FM6OperatorOscillator::numOperators;

/** The routings as written for the sound designer: OPn(x) is operator n modulated by x, a star
    marks self-feedback, + sums; the top level sums carriers. */
const char* const routingTexts[32] = {
    "OP1(OP2) + OP3(OP4(OP5(OP6*)))",
    "OP1(OP2*) + OP3(OP4(OP5(OP6)))",
    "OP1(OP2(OP3)) + OP4(OP5(OP6*))",
    "OP1(OP2(OP3)) + OP4*(OP5(OP6))",
    "OP1(OP2) + OP3(OP4) + OP5(OP6*)",
    "OP1(OP2) + OP3(OP4) + OP5*(OP6)",
    "OP1(OP2) + OP3(OP4 + OP5(OP6*))",
    "OP1(OP2) + OP3(OP4* + OP5(OP6))",
    "OP1(OP2*) + OP3(OP4 + OP5(OP6))",
    "OP1(OP2(OP3*)) + OP4(OP5 + OP6)",
    "OP1(OP2(OP3)) + OP4(OP5 + OP6*)",
    "OP1(OP2*) + OP3(OP4 + OP5 + OP6)",
    "OP1(OP2) + OP3(OP4 + OP5 + OP6*)",
    "OP1(OP2) + OP3(OP4(OP5 + OP6*))",
    "OP1(OP2*) + OP3(OP4(OP5 + OP6))",
    "OP1(OP2 + OP3(OP4) + OP5(OP6*))",
    "OP1(OP2* + OP3(OP4) + OP5(OP6))",
    "OP1(OP2 + OP3* + OP4(OP5(OP6)))",
    "OP1(OP2(OP3)) + OP4(OP6*) + OP5(OP6*)",
    "OP1(OP3*) + OP2(OP3*) + OP4(OP5 + OP6)",
    "OP1(OP3*) + OP2(OP3*) + OP4(OP6) + OP5(OP6)",
    "OP1(OP2) + OP3(OP6*) + OP4(OP6*) + OP5(OP6*)",
    "OP1 + OP2(OP3) + OP4(OP6*) + OP5(OP6*)",
    "OP1 + OP2 + OP3(OP6*) + OP4(OP6*) + OP5(OP6*)",
    "OP1 + OP2 + OP3 + OP4(OP6*) + OP5(OP6*)",
    "OP1 + OP2(OP3) + OP4(OP5 + OP6*)",
    "OP1 + OP2(OP3*) + OP4(OP5 + OP6)",
    "OP1(OP2) + OP3(OP4(OP5*)) + OP6",
    "OP1 + OP2 + OP3(OP4) + OP5(OP6*)",
    "OP1 + OP2 + OP3(OP4(OP5*)) + OP6",
    "OP1 + OP2 + OP3 + OP4 + OP5(OP6*)",
    "OP1 + OP2 + OP3 + OP4 + OP5 + OP6*",
};

/** A routing read from its text: operators 0..5. */
struct Routing
{
    std::set<int> carriers;
    // Indexed by the operator that is modulated. An operator may stand in several sets: where text
    // 19 says OP4(OP6*) + OP5(OP6*), both set 3 and set 4 hold 5.
    std::array<std::set<int>, numOperators> modulators;
    // One index is enough, since a text that repeats the star puts it on the same operator; -1
    // means no star was read.
    int feedback = -1;
};

// The top of the stack is the operator whose bracket was opened last, so a new operator modulates
// that one, or is a carrier if no bracket is open. In OP1(OP2 + OP3(OP4) + OP5(OP6*)) the bracket
// of OP3 has closed when OP5 comes, the stack holds just 0 again, and 4 joins modulators[0].
// Spaces and plus signs fall through. The text must have matching brackets, as a pop needs an open
// one.
Routing parseRouting (const std::string& text)
{
    Routing routing;
    std::vector<int> stack; // operators whose brackets are open
    int last = -1;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == 'O')
        {
            // The digit stands two characters after the O, and '1' becomes operator 0. The jump of
            // 2 and the loop's own step pass the whole name.
            last = text[i + 2] - '1';
            i += 2;
            if (stack.empty())
                routing.carriers.insert (last);
            else
                routing.modulators[(size_t) stack.back()].insert (last);
        }
        else if (c == '*')
            routing.feedback = last;
        else if (c == '(')
            stack.push_back (last);
        else if (c == ')')
            stack.pop_back();
    }
    return routing;
}

// The tests fill this by position, so the order of the fields matters: { 1.0f, 2.5f, 0.0f } is
// level, ratio, feedback. An operator left at its defaults is silent.
struct OperatorSetting
{
    float level = 0.0f;
    float ratio = 1.0f;
    float feedback = 0.0f;
    bool fixed = false;
    float fixedFrequency = 0.0f;
};

/** An oscillator started as the player starts one, every envelope held at full level. */
std::unique_ptr<FM6OperatorOscillator> startOscillator (int algorithm, const std::array<OperatorSetting, 6>& settings,
                                                        float frequency, float rate)
{
    auto fm = std::make_unique<FM6OperatorOscillator>();
    fm->setAlgorithm (algorithm);
    for (int i = 0; i < numOperators; ++i)
    {
        FM6OperatorOscillator::Operator o;
        o.level = settings[(size_t) i].level;
        o.ratio = settings[(size_t) i].ratio;
        o.feedback = settings[(size_t) i].feedback;
        o.fixed = settings[(size_t) i].fixed;
        o.fixedFrequency = settings[(size_t) i].fixedFrequency;
        fm->setOperator (i, o);
    }
    fm->setFrequency (frequency, rate);
    // Every operator starts at phase 0, which the test of six carriers relies on: its first sample
    // must be 0 and all six sines add up.
    fm->resetPhase();
    fm->noteOn (1.0f);
    return fm;
}

/** A note of operator 1 alone, at a fixed frequency, with the envelope `configure` gives it;
    the other operators are silent. */
template <typename Configure>
std::unique_ptr<FM6OperatorOscillator> startCarrierWithEnvelope (float fixedFrequency, float rate, Configure&& configure)
{
    auto fm = std::make_unique<FM6OperatorOscillator>();
    fm->setAlgorithm (32);
    for (int i = 0; i < numOperators; ++i)
    {
        FM6OperatorOscillator::Operator o;
        o.level = i == 0 ? 1.0f : 0.0f;
        o.fixed = true;
        o.fixedFrequency = fixedFrequency;
        // The silent operators get the same envelope, so all six end together and isFinished does
        // not hang on one that is held.
        configure (o);
        fm->setOperator (i, o);
    }
    fm->setFrequency (440.0f, rate);
    fm->resetPhase();
    fm->noteOn (1.0f);
    return fm;
}

/** Level of a modulator that gives a modulation index of `index` radians. */
float levelForIndex (double index)
{
    // Full level is an index of 4 pi, about 12.57, so an index of 0.3 needs a level of about
    // 0.0239.
    return (float) (index / (4.0 * M_PI));
}

// The largest absolute value among the samples from i to i + window, cut off at the end of the
// signal. The window must span a peak of the wave, or the result falls short of the envelope; a
// start past the end gives 0.
double envelopeAt (const std::vector<float>& signal, size_t i, size_t window)
{
    float peak = 0.0f;
    for (size_t k = i; k < std::min (signal.size(), i + window); ++k)
        peak = std::max (peak, std::abs (signal[k]));
    return peak;
}
} // namespace

TEST (ZTFM6OperatorOscillatorTest, ACarrierAloneIsAPureSine)
{
    std::array<OperatorSetting, 6> settings {};
    settings[0].level = 1.0f;
    auto fm = startOscillator (32, settings, 440.0f, 44100.0f);
    const ZTSpectrum spectrum (renderOscillator (*fm, 440.0f, 44100.0f, 32768), 44100.0);

    EXPECT_NEAR (spectrum.amplitudeAt (440.0), 0.5, 0.5 * 0.005);
    EXPECT_NEAR (centsBetween (spectrum.peakFrequency (440.0, 10.0), 440.0), 0.0, 1.0);
    // The lobe around 440 Hz belongs to the carrier itself; everything else must lie 90 dB below
    // it.
    const double lobe = 5.0 * spectrum.resolutionHz();
    EXPECT_LT (ZTSpectrum::dB (spectrum.largestOther ([&] (double hz) { return std::abs (hz - 440.0) < lobe; }) / 0.5),
               -90.0);

    // Six carriers in phase at full level sum to 3 sin.
    for (auto& s : settings)
        s.level = 1.0f;
    fm = startOscillator (32, settings, 440.0f, 44100.0f);
    for (int i = 0; i < 200; ++i)
        ASSERT_NEAR (fm->getNextSample(), 3.0 * std::sin (2.0 * M_PI * 440.0 * i / 44100.0), 2.0e-5) << i;

    // Operators without an envelope of their own (a release below 0) ignore the key's release.
    fm->noteOff();
    const auto held = renderOscillator (*fm, 440.0f, 44100.0f, 20000);
    // At 440 Hz a period is 100.2 samples, so a window of 101 holds a full one.
    for (size_t i = 0; i + 101 < held.size(); i += 100)
        ASSERT_NEAR (envelopeAt (held, i, 101), 3.0, 0.01) << i;
    EXPECT_FALSE (fm->isFinished());
}

TEST (ZTFM6OperatorOscillatorTest, TwoOperatorsAtOneToOneGiveTheBesselSidebands)
{
    for (int algorithm : { 1, 5, 7 }) // each has operator 2 alone on carrier 1
        for (double index : { 0.5, 1.0, 2.0, 3.0 })
        {
            SCOPED_TRACE ("algorithm " + std::to_string (algorithm) + ", index " + std::to_string (index));
            std::array<OperatorSetting, 6> settings {};
            settings[0].level = 1.0f;
            settings[1].level = levelForIndex (index);
            auto fm = startOscillator (algorithm, settings, 220.0f, 44100.0f);
            const ZTSpectrum spectrum (renderOscillator (*fm, 220.0f, 44100.0f, 32768), 44100.0);

            // sin (x + I sin x) = sum of J_k (I) sin ((1 + k) x); the lines below 0 Hz fold back
            // with their sign turned, so harmonic n carries J_(n-1) + (-1)^n J_(n+1).
            for (int n = 1; n <= 10; ++n)
            {
                // For index 1 the first harmonic is 0.5 (J_0 - J_2) = 0.5 (0.765 - 0.115) = 0.325
                // and the second 0.5 (J_1 + J_3) = 0.5 (0.440 + 0.020) = 0.230.
                const double wanted = 0.5 * std::abs (std::cyl_bessel_j (n - 1, index)
                                                      + (n % 2 == 0 ? 1.0 : -1.0) * std::cyl_bessel_j (n + 1, index));
                // Lines more than 60 dB below the 0.5 of a full carrier are left out; a tolerance
                // of 0.5 dB means little down there.
                if (wanted < 0.5e-3)
                    continue;
                EXPECT_NEAR (ZTSpectrum::dB (spectrum.amplitudeAt (n * 220.0)), ZTSpectrum::dB (wanted), 0.5)
                    << "harmonic " << n;
            }
        }
}

TEST (ZTFM6OperatorOscillatorTest, EveryAlgorithmSoundsItsRouting)
{
    // Fixed frequencies chosen so that every carrier and sideband of every routing lies apart.
    const std::array<double, 6> hz { 1000.0, 137.0, 2610.0, 211.0, 5330.0, 293.0 };
    // Small enough that lines fade quickly with their order: J_1 (0.3) is 0.148, about -17 dB, and
    // J_2 (0.3) is 0.011, about -39 dB.
    const double index = 0.3;
    const double rate = 44100.0;

    for (int algorithm = 1; algorithm <= 32; ++algorithm)
    {
        SCOPED_TRACE (std::string ("algorithm ") + std::to_string (algorithm) + ": " + routingTexts[algorithm - 1]);
        const auto routing = parseRouting (routingTexts[algorithm - 1]);

        std::array<OperatorSetting, 6> settings {};
        for (int i = 0; i < numOperators; ++i)
        {
            settings[(size_t) i].fixed = true;
            settings[(size_t) i].fixedFrequency = (float) hz[(size_t) i];
            // Carriers sound at full level, and an operator that is no carrier is set as a
            // modulator. Feedback stays at 0, so the stars play no part in this test.
            settings[(size_t) i].level = routing.carriers.count (i) != 0 ? 1.0f : levelForIndex (index);
        }
        auto fm = startOscillator (algorithm, settings, 440.0f, (float) rate);
        const ZTSpectrum spectrum (renderOscillator (*fm, 440.0f, (float) rate, 32768), rate);
        const double lobe = 5.0 * spectrum.resolutionHz();

        // Lines up to second order: each carrier, its modulators' first and second sidebands, the
        // sidebands of two modulators together, and those of a modulator's own modulator.
        std::vector<double> expected;
        // A negative frequency sounds at its positive mirror: carrier 2 at 137 Hz less 2610 Hz
        // gives a line at 2473 Hz.
        auto add = [&] (double f) { expected.push_back (std::abs (f)); };
        for (int c : routing.carriers)
        {
            const double fc = hz[(size_t) c];
            add (fc);
            for (int m : routing.modulators[(size_t) c])
            {
                for (double k : { -2.0, -1.0, 1.0, 2.0 })
                    add (fc + k * hz[(size_t) m]);
                for (int other : routing.modulators[(size_t) c])
                    if (other != m)
                        for (double s : { -1.0, 1.0 })
                            for (double t : { -1.0, 1.0 })
                                add (fc + s * hz[(size_t) m] + t * hz[(size_t) other]);
                for (int mm : routing.modulators[(size_t) m])
                    for (double s : { -1.0, 1.0 })
                        for (double t : { -1.0, 1.0 })
                            add (fc + s * hz[(size_t) m] + t * hz[(size_t) mm]);
            }
        }

        for (int c : routing.carriers)
        {
            // Each modulator scales the carrier by J_0 (0.3) = 0.9776, so three of them leave 0.5
            // * 0.9776^3 = 0.467.
            const double carrierWanted = 0.5 * std::pow (std::cyl_bessel_j (0, index), (double) routing.modulators[(size_t) c].size());
            EXPECT_NEAR (ZTSpectrum::dB (spectrum.amplitudeAt (hz[(size_t) c])), ZTSpectrum::dB (carrierWanted), 0.5)
                << "carrier " << c + 1;

            for (int m : routing.modulators[(size_t) c])
            {
                // One factor J_0 gives way to J_1. The operators that modulate m lower the line a
                // little more, by about 0.2 dB each, which the tolerance of 1 dB takes in.
                const double sideband = carrierWanted * std::cyl_bessel_j (1, index) / std::cyl_bessel_j (0, index);
                for (double s : { -1.0, 1.0 })
                    EXPECT_NEAR (ZTSpectrum::dB (spectrum.amplitudeAt (std::abs (hz[(size_t) c] + s * hz[(size_t) m]))),
                                 ZTSpectrum::dB (sideband), 1.0)
                        << "operator " << m + 1 << " on " << c + 1;

                // A line of a modulator's modulator is about J_1 (0.3) squared, 0.022 or -33 dB.
                // Were mm not connected, it would be missing and fall below -40 dB.
                for (int mm : routing.modulators[(size_t) m])
                    EXPECT_GT (ZTSpectrum::dB (spectrum.amplitudeAt (hz[(size_t) c] + hz[(size_t) m] + hz[(size_t) mm]) / 0.5),
                               -40.0)
                        << "operator " << mm + 1 << " on " << m + 1 << " on " << c + 1;
            }
        }

        auto isExpected = [&] (double f)
        {
            for (double e : expected)
                if (std::abs (f - e) < lobe)
                    return true;
            return false;
        };
        // Third-order lines are not in the list: the strongest are about 0.148^3, 0.0033 or -50
        // dB. An operator wired to the wrong place would add first-order lines near -17 dB and
        // break the limit.
        EXPECT_LT (ZTSpectrum::dB (spectrum.largestOther (isExpected, 20.0) / 0.5), -42.0);
    }
}

TEST (ZTFM6OperatorOscillatorTest, OnlyEachRoutingsFeedbackOperatorFeedsBack)
{
    for (int algorithm = 1; algorithm <= 32; ++algorithm)
    {
        SCOPED_TRACE ("algorithm " + std::to_string (algorithm));
        const int starred = parseRouting (routingTexts[algorithm - 1]).feedback;
        ASSERT_GE (starred, 0);

        std::array<OperatorSetting, 6> all {}, one {}, none {};
        for (int i = 0; i < numOperators; ++i)
        {
            // The ratios 1, 1.37, 1.74 and so on differ, so feedback that acts on the wrong
            // operator changes the sound.
            none[(size_t) i] = { 0.4f, 1.0f + 0.37f * (float) i, 0.0f };
            all[(size_t) i] = { 0.4f, 1.0f + 0.37f * (float) i, 0.8f };
            one[(size_t) i] = { 0.4f, 1.0f + 0.37f * (float) i, i == starred ? 0.8f : 0.0f };
        }
        const auto withAll = renderOscillator (*startOscillator (algorithm, all, 330.0f, 44100.0f), 330.0f, 44100.0f, 2048);
        const auto withOne = renderOscillator (*startOscillator (algorithm, one, 330.0f, 44100.0f), 330.0f, 44100.0f, 2048);
        const auto without = renderOscillator (*startOscillator (algorithm, none, 330.0f, 44100.0f), 330.0f, 44100.0f, 2048);
        // Exact equality: feedback set on the other five operators must not touch a single sample.
        // The next check keeps this from passing with no feedback at all.
        EXPECT_EQ (withAll, withOne);
        EXPECT_NE (withAll, without);
    }
}

TEST (ZTFM6OperatorOscillatorTest, FeedbackAmountShapesTheCarriersHarmonics)
{
    // y = sin (x + b y) is Kepler's equation: harmonic n has amplitude 2 J_n (n b) / (n b),
    // with b = 0.39209768 times the feedback amount.
    for (float feedback : { 0.25f, 0.5f, 1.0f })
    {
        SCOPED_TRACE ("feedback " + std::to_string (feedback));
        std::array<OperatorSetting, 6> settings {};
        // Operator 6 carries the star in algorithm 32, so it is the one that plays here; the rest
        // keep level 0.
        settings[5] = { 1.0f, 1.0f, feedback };
        auto fm = startOscillator (32, settings, 110.0f, 44100.0f);
        const ZTSpectrum spectrum (renderOscillator (*fm, 110.0f, 44100.0f, 32768), 44100.0);

        const double b = 0.39209768 * feedback;
        for (int n = 1; n <= 5; ++n)
        {
            const double wanted = 0.5 * 2.0 * std::cyl_bessel_j (n, n * b) / (n * b);
            // At feedback 0.25 the fourth and fifth harmonics fall below this and are left out.
            if (wanted > 1.0e-3)
            {
                EXPECT_NEAR (ZTSpectrum::dB (spectrum.amplitudeAt (n * 110.0)), ZTSpectrum::dB (wanted), 0.5)
                    << "harmonic " << n;
            }
        }
    }
}

TEST (ZTFM6OperatorOscillatorTest, OperatorsRunAtTheirRatioOrTheirFixedFrequency)
{
    struct Case
    {
        float ratio;
        bool fixed;
        float fixedFrequency;
        float note;
        double expectedHz;
    };
    // The last two rows have a ratio of 3 that must be ignored; applied, it would give 300 and
    // 1320 Hz instead of 1234.
    const Case cases[] = {
        { 2.5f, false, 0.0f, 100.0f, 250.0 }, { 2.5f, false, 0.0f, 440.0f, 1100.0 },
        { 0.5f, false, 0.0f, 440.0f, 220.0 }, { -2.0f, false, 0.0f, 440.0f, 880.0 }, // backwards, same pitch
        { 3.0f, true, 1234.0f, 100.0f, 1234.0 }, { 3.0f, true, 1234.0f, 440.0f, 1234.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("ratio " + std::to_string (c.ratio) + (c.fixed ? " fixed" : "") + " at " + std::to_string (c.note));
        std::array<OperatorSetting, 6> settings {};
        settings[0] = { 1.0f, c.ratio, 0.0f, c.fixed, c.fixedFrequency };
        auto fm = startOscillator (32, settings, c.note, 48000.0f);
        const ZTSpectrum spectrum (renderOscillator (*fm, c.note, 48000.0f, 32768), 48000.0);
        EXPECT_NEAR (centsBetween (spectrum.peakFrequency (c.expectedHz, c.expectedHz * 0.05), c.expectedHz), 0.0, 1.0);
        EXPECT_NEAR (spectrum.amplitudeAt (c.expectedHz), 0.5, 0.005);
    }

    // A ratio changed while the note plays moves the pitch at once; the wave stays continuous.
    std::array<OperatorSetting, 6> settings {};
    settings[0].level = 1.0f;
    auto fm = startOscillator (32, settings, 440.0f, 44100.0f);
    renderOscillator (*fm, 440.0f, 44100.0f, 100);
    fm->setOperatorRatio (0, 2.0f);
    const ZTSpectrum spectrum (renderOscillator (*fm, 440.0f, 44100.0f, 32768), 44100.0);
    EXPECT_NEAR (spectrum.peakFrequency (880.0, 40.0), 880.0, 0.5);
}

TEST (ZTFM6OperatorOscillatorTest, AdsrOperatorsFollowTheirStageTimes)
{
    for (float rate : { 44100.0f, 96000.0f })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        // A quarter of the rate: every other sample is a peak of the envelope.
        auto fm = startCarrierWithEnvelope (rate / 4.0f, rate, [] (auto& o)
                                            { o.adsr = { 0.05f, 0.1f, 0.5f, 0.2f, 0.0f, 0.0f, 0.0f }; }); // straight

        // Attack and decay take 0.15 s, so the key goes up 0.25 s into the sustain.
        const size_t hold = (size_t) (0.4 * rate);
        auto signal = renderOscillator (*fm, 440.0f, rate, (int) hold);
        fm->noteOff();
        size_t finishedAt = 0;
        for (size_t i = 0; i < (size_t) rate; ++i)
        {
            signal.push_back (fm->getNextSample());
            // Counted from the note-off; 0 means not yet finished. The loop goes on after the end
            // so that the silence that follows can be checked too.
            if (finishedAt == 0 && fm->isFinished())
                finishedAt = i;
        }

        // Four samples are one whole period at a quarter of the rate.
        const size_t window = 4;
        auto secondsWhen = [&] (size_t from, auto&& test)
        {
            for (size_t i = from; i < signal.size(); ++i)
                if (test (envelopeAt (signal, i, window)))
                    return (double) i / rate;
            return -1.0;
        };

        EXPECT_NEAR (envelopeAt (signal, (size_t) (0.025 * rate), window), 0.25, 0.01); // half way up
        EXPECT_NEAR (secondsWhen (0, [] (double e) { return e > 0.499; }), 0.05, 0.002);
        // The decay runs from 0.05 to 0.15 s; half way it is at 0.75 of the peak of 0.5.
        EXPECT_NEAR (envelopeAt (signal, (size_t) (0.1 * rate), window), 0.5 * 0.75, 0.01); // half way down
        // The search starts after the attack, whose first samples are below 0.2505 as well.
        EXPECT_NEAR (secondsWhen ((size_t) (0.06 * rate), [] (double e) { return e < 0.2505; }), 0.15, 0.002);
        EXPECT_NEAR (envelopeAt (signal, (size_t) (0.3 * rate), window), 0.25, 0.005); // sustain
        // Half of the release from sustain 0.5: 0.5 * 0.5 * 0.5.
        EXPECT_NEAR (envelopeAt (signal, hold + (size_t) (0.1 * rate), window), 0.125, 0.01);
        EXPECT_NEAR ((double) finishedAt / rate, 0.2, 0.002);
        EXPECT_EQ (envelopeAt (signal, hold + finishedAt + 2, window * 4), 0.0);
    }
}

TEST (ZTFM6OperatorOscillatorTest, RateLevelOperatorsFollowTheirRates)
{
    // Release from full level down towards level 0: decibels per second and the time until the
    // envelope ends, for three rates; the same in seconds at either sample rate.
    struct Case
    {
        int rate;
        double decibelsPerSecond;
        double secondsToEnd;
    };
    // The columns agree with each other: 20.26 * 3.400, 64.8 * 1.0623 and 194.5 * 0.3541 are all a
    // fall of about 69 dB.
    const Case cases[] = { { 40, 20.26, 3.400 }, { 50, 64.8, 1.0623 }, { 60, 194.5, 0.3541 } };

    for (double sampleRate : { 44100.0, 88200.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE ("rate " + std::to_string (c.rate) + " at " + std::to_string (sampleRate));
            auto fm = startCarrierWithEnvelope (1000.0f, (float) sampleRate,
                                                [&] (auto& o)
                                                {
                                                    o.rateLevelMode = true;
                                                    // Only the fourth rate, the one for the release,
                                                    // differs between the cases.
                                                    o.rates = { 99, 99, 99, c.rate };
                                                    o.levels = { 99, 99, 99, 0 };
                                                });

            // Up to full level within the first steps, then held while the key is down.
            const auto attack = renderOscillator (*fm, 440.0f, (float) sampleRate, (int) (0.2 * sampleRate));
            EXPECT_NEAR (envelopeAt (attack, attack.size() - 200, 100), 0.5, 0.002);
            EXPECT_FALSE (fm->isFinished());

            fm->noteOff();
            std::vector<float> release;
            // The limit of 5 s ends the loop for a release that never finishes; the length check
            // then fails.
            while (! fm->isFinished() && release.size() < (size_t) (5 * sampleRate))
                release.push_back (fm->getNextSample());
            // Three steps of 64 samples at 44.1 kHz, about 4.4 ms, as the envelope moves in steps
            // and not smoothly.
            EXPECT_NEAR ((double) release.size() / sampleRate, c.secondsToEnd, 3.0 * 64.0 / 44100.0);

            // The slope, from the peaks 20 and 40 dB down.
            auto timeBelow = [&] (double dB)
            {
                // The window is a little over 1 ms, one period of the 1000 Hz carrier, so each
                // reading holds a peak.
                for (size_t i = 0; i < release.size(); i += 16)
                    if (ZTSpectrum::dB (envelopeAt (release, i, (size_t) (sampleRate / 1000.0) + 1) / 0.5) < dB)
                        return (double) i / sampleRate;
                return -1.0;
            };
            EXPECT_NEAR (20.0 / (timeBelow (-40.0) - timeBelow (-20.0)), c.decibelsPerSecond, c.decibelsPerSecond * 0.03);
        }

    // With a fourth level above 0 the operator never finishes by itself.
    auto fm = std::make_unique<FM6OperatorOscillator>();
    for (int i = 0; i < numOperators; ++i)
    {
        FM6OperatorOscillator::Operator o;
        o.rateLevelMode = true;
        o.levels = { 99, 99, 99, 50 };
        fm->setOperator (i, o);
    }
    fm->setFrequency (440.0f, 44100.0f);
    fm->resetPhase();
    fm->noteOn (1.0f);
    fm->noteOff();
    fm->skip (44100);
    EXPECT_FALSE (fm->isFinished());
}

TEST (ZTFM6OperatorOscillatorTest, ModulationFoldsOntoTheSoundsValuesAndIsClamped)
{
    namespace Codes = ZTBindingCodes::Parameter;
    // Packs the changes into a snapshot of one row and applies it to the oscillator. hasModulation
    // has to recognise the entries under the same arguments that applyModulation gets.
    auto apply = [] (FM6OperatorOscillator& fm, std::vector<std::pair<int, double>> changes,
                     int behaviour = ZTBindingCodes::setBehaviour)
    {
        std::vector<ZTModulationEntry> entries;
        for (auto [parameter, value] : changes)
            entries.push_back (oscillatorEntry (parameter, value, behaviour));
        const auto snapshot = oneRowSnapshot (entries);
        EXPECT_TRUE (fm.hasModulation (snapshot, ZTBindingCodes::groupLevel, 0, -1, nullptr, 0));
        fm.applyModulation (&snapshot->getRow (0), ZTBindingCodes::groupLevel, 0, -1, nullptr, 0);
    };

    struct AlgorithmCase
    {
        double value;
        int expected;
    };
    // 2.5 becomes 2 and 3.5 becomes 4: halves go to the even neighbour. Values outside 1 to 32
    // stop at the ends, and NaN leaves the algorithm at the 5 set before.
    for (auto c : { AlgorithmCase { 0.4, 1 }, { 40.0, 32 }, { 2.5, 2 }, { 3.5, 4 }, { -7.0, 1 }, { std::nan (""), 5 } })
    {
        FM6OperatorOscillator fm;
        fm.setAlgorithm (5);
        apply (fm, { { Codes::OSCILLATOR_FM_ALGORITHM, c.value } });
        EXPECT_EQ (fm.getAlgorithm(), c.expected) << c.value;
    }

    FM6OperatorOscillator fm;
    for (int i = 0; i < numOperators; ++i)
        fm.setOperatorFeedback (i, 0.1f * (float) i);

    // The other operators keep 0.1 to 0.5, where a plain write to all six would have set them to
    // 0.
    apply (fm, { { Codes::OSCILLATOR_FM_FEEDBACK, 0.0 } }); // operator 1's own value: nothing changes
    for (int i = 0; i < numOperators; ++i)
        EXPECT_FLOAT_EQ (fm.getOperator (i).feedback, 0.1f * (float) i);

    apply (fm, { { Codes::OSCILLATOR_FM_FEEDBACK, 5.0 } });
    for (int i = 0; i < numOperators; ++i)
        EXPECT_EQ (fm.getOperator (i).feedback, 1.0f);

    apply (fm, { { Codes::OSCILLATOR_FM_OP3_FEEDBACK, -0.5 }, { Codes::OSCILLATOR_FM_OP4_LEVEL, -2.0 },
                 { Codes::OSCILLATOR_FM_OP5_RATIO, -3.0 }, { Codes::OSCILLATOR_FM_OP6_LEVEL, 0.25 } });
    EXPECT_EQ (fm.getOperator (2).feedback, 0.0f);
    EXPECT_EQ (fm.getOperator (3).level, 0.0f);
    EXPECT_EQ (fm.getOperator (4).ratio, -3.0f); // ratios are taken as they are
    EXPECT_EQ (fm.getOperator (5).level, 0.25f);

    // The level is still 0.25 from the call above and both factors count: 0.25 * 2 * 0.5 = 0.25.
    // If the last entry alone counted it would be 0.125.
    apply (fm, { { Codes::OSCILLATOR_FM_OP6_LEVEL, 2.0 }, { Codes::OSCILLATOR_FM_OP6_LEVEL, 0.5 } },
           ZTBindingCodes::multiplyBehaviour);
    EXPECT_EQ (fm.getOperator (5).level, 0.25f);
}

TEST (ZTFM6OperatorOscillatorTest, ModulatingEverySliceNeverClicks)
{
    namespace Codes = ZTBindingCodes::Parameter;
    constexpr int slices = 48;
    const float note = 220.0f, rate = 44100.0f;

    // The sound: algorithm 1 with moderate modulators. Each slice's modulation moves the
    // algorithm, a carrier's level, a modulator's ratio and the feedback, in turn.
    auto start = [&]
    {
        std::array<OperatorSetting, 6> settings {};
        for (int i = 0; i < numOperators; ++i)
            settings[(size_t) i] = { i % 2 == 0 ? 0.8f : 0.05f, (float) (i + 1), 0.0f };
        return startOscillator (1, settings, note, rate);
    };
    auto sliceChanges = [] (int slice) -> std::vector<std::pair<int, double>>
    {
        // Each parameter comes up every fourth slice and swaps between two values: the algorithm
        // goes to 32 at slice 0, to 1 at slice 4 and to 32 again at slice 8.
        switch (slice % 4)
        {
            case 0: return { { Codes::OSCILLATOR_FM_ALGORITHM, slice % 8 == 0 ? 32.0 : 1.0 } };
            case 1: return { { Codes::OSCILLATOR_FM_OP1_LEVEL, slice % 8 == 1 ? 0.1 : 1.0 } };
            case 2: return { { Codes::OSCILLATOR_FM_OP2_RATIO, slice % 8 == 2 ? 3.0 : 1.0 } };
            default: return { { Codes::OSCILLATOR_FM_FEEDBACK, slice % 8 == 3 ? 1.0 : 0.0 } };
        }
    };

    auto snapshot = std::make_shared<ZTModulationData> (slices, 4);
    std::vector<std::pair<int, double>> held; // the changes stay in force until changed again
    for (int slice = 0; slice < slices; ++slice)
    {
        for (auto change : sliceChanges (slice))
        {
            // A parameter already held gets the new value in place, so a row never has two entries
            // for one parameter.
            auto same = std::find_if (held.begin(), held.end(), [&] (auto& h) { return h.first == change.first; });
            if (same != held.end())
                same->second = change.second;
            else
                held.push_back (change);
        }
        for (auto [parameter, value] : held)
            snapshot->addEntry (slice, oscillatorEntry (parameter, value));
    }

    // Rendered as the player renders: the sound's values again at every slice, then modulation.
    auto fm = start();
    std::vector<float> modulated;
    for (int slice = 0; slice < slices; ++slice)
    {
        // Modulation overwrites the operators' values, so without this reset a slice would start
        // from what the last one left.
        fm->setAlgorithm (1);
        for (int i = 0; i < numOperators; ++i)
        {
            fm->setOperatorLevel (i, i % 2 == 0 ? 0.8f : 0.05f);
            fm->setOperatorRatio (i, (float) (i + 1));
            fm->setOperatorFeedback (i, 0.0f);
        }
        fm->applyModulation (&snapshot->getRow (slice), ZTBindingCodes::groupLevel, -1, -1, nullptr, 0);
        for (int s = 0; s < 64; ++s)
        {
            fm->setFrequency (note, rate);
            modulated.push_back (fm->getNextSample());
        }
    }

    // The largest step from one sample to the next in steady sound of every combination the
    // modulation visits, against the largest step of the modulated sound.
    float steadyStep = 0.0f;
    for (int algorithm : { 1, 32 })
        for (float level : { 0.1f, 1.0f })
            for (float ratio : { 1.0f, 3.0f })
                for (float feedback : { 0.0f, 1.0f })
                {
                    auto steady = start();
                    steady->setAlgorithm (algorithm);
                    steady->setOperatorLevel (0, level);
                    steady->setOperatorRatio (1, ratio);
                    // The modulated feedback goes to all operators, so the steady sound sets it on
                    // all six too.
                    for (int i = 0; i < numOperators; ++i)
                        steady->setOperatorFeedback (i, feedback);
                    // Leaves the samples just after the settings changed out of the measurement.
                    steady->skip (256);
                    const auto s = renderOscillator (*steady, note, rate, 2048);
                    for (size_t i = 1; i < s.size(); ++i)
                        steadyStep = std::max (steadyStep, std::abs (s[i] - s[i - 1]));
                }

    float modulatedStep = 0.0f;
    for (size_t i = 1; i < modulated.size(); ++i)
        modulatedStep = std::max (modulatedStep, std::abs (modulated[i] - modulated[i - 1]));

    // The limit is relative, since bright FM has large steps of its own; a quarter more is
    // allowed.
    EXPECT_LT (modulatedStep, steadyStep * 1.25f) << "steady " << steadyStep;
}

TEST (ZTFM6OperatorOscillatorTest, RateLevelEnvelopeMovesOnlyEvery64SamplesWhetherCountedOrSkipped)
{
    struct Case
    {
        ZTRateLevelEnvelope::Values rates, levels;
        double rate;
    };
    const Case cases[] = {
        { { 99, 99, 99, 50 }, { 99, 99, 99, 0 }, 44100.0 },
        { { 30, 60, 20, 70 }, { 99, 40, 75, 0 }, 48000.0 },
        { { 10, 99, 99, 40 }, { 0, 99, 60, 20 }, 88200.0 },
    };

    for (const auto& c : cases)
    {
        ZTRateLevelEnvelope counted, skipped;
        counted.start (c.rates, c.levels, c.rate);
        skipped.start (c.rates, c.levels, c.rate);

        float lastGain = -1.0f;
        int changes = 0;
        for (int stretch = 0; stretch < 4000; ++stretch)
        {
            if (stretch == 2000)
            {
                counted.release();
                skipped.release();
            }

            // Sixteen samples one by one against one skip of sixteen: the same gain throughout.
            const float gain = skipped.advanceSamples (16);
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ (counted.getNextSample(), gain) << "stretch " << stretch << ", sample " << i;
            changes += gain != lastGain;
            lastGain = gain;
        }
        // Without this an envelope that stands still would pass.
        EXPECT_GT (changes, 10);
        EXPECT_EQ (counted.getStage(), skipped.getStage());
    }
}
