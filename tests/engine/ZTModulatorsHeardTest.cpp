// The modulators heard through the engine: a sine zone whose group gain is bound to the
// modulator under test, played once with the modulator and once without, and the gain read back
// sample by sample as the ratio of the two renders.
#include "ZTEngineTestFixture.h"

#include "engine/ZTMPECurveSettings.h"
#include "engine/ZTPanLaw.h"
#include "engine/ZTVelocityPreprocessor.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <cmath>

namespace ids = ZTIdentifiers;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

ZTTestSine longSine (double frequency = 480.0)
{
    ZTTestSine sine;
    sine.sampleRate = ZTEngineTestFixture::rate;
    sine.lengthInSamples = (int) ZTEngineTestFixture::rate * 5;
    sine.frequency = frequency;
    return sine;
}

ZTEngineTestFixture::Attributes plainZone (int rootNote = 60)
{
    return { { ids::rootNote, rootNote }, { ids::attack, 0.0 }, { ids::release, 0.0 }, { ids::sustain, 1.0 } };
}

ZTEngineTestFixture::Attributes operator+ (ZTEngineTestFixture::Attributes a, const ZTEngineTestFixture::Attributes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

/** Binds the modulator's whole input range onto group 0's gain 0..1. */
juce::ValueTree gainBinding (double outputMin = 0.0, double outputMax = 1.0)
{
    return ZTEngineTestFixture::element (ids::binding, { { ids::level, "group" },
                                                         { ids::type, "amp" },
                                                         { ids::parameter, "AMP_VOLUME" },
                                                         { ids::groupIndex, 0 },
                                                         { ids::modBehavior, "set" },
                                                         { ids::translation, "linear" },
                                                         { ids::translationOutputMin, outputMin },
                                                         { ids::translationOutputMax, outputMax } });
}

juce::ValueTree modulator (const char* kind, const ZTEngineTestFixture::Attributes& attributes,
                           std::initializer_list<juce::ValueTree> bindings = { gainBinding() })
{
    return ZTEngineTestFixture::element (kind, attributes, bindings);
}

struct ModulatorsHeard : ZTEngineTestFixture
{
    ZTVelocityPreprocessor velocityPreprocessor;
    ZTMPECurveSettings mpeCurves;

    ModulatorsHeard() : ZTEngineTestFixture (ZTPlayerHost::memoryMode, true)
    {
        engine->setNoteShaping (&velocityPreprocessor, &mpeCurves);
    }

    void useModulators (std::initializer_list<juce::ValueTree> modulators)
    {
        loadPreset ({ element (ids::modulators, {}, modulators) });
        engine->prepareToPlay (rate, blockSize);
    }

    /** A lower MPE zone of 15 note channels from channel 2; mpeEnabled as given. */
    void useMpe (bool enabled)
    {
        juce::MPEZoneLayout layout;
        layout.setLowerZone (15, 48, 2);
        engine->setMpeZoneLayout (layout);
        engine->setMpeEnabled (enabled);
    }

    void silence()
    {
        engine->turnOffAllVoices (false);
        render (blockSize);
    }

    /** The group gain at every sample: the modulated render over an unmodulated one of the same
        notes, held across the reference's zero crossings where the ratio says nothing. */
    std::vector<float> gainOver (const std::vector<std::pair<int, juce::MidiMessage>>& events, int numSamples,
                                 std::initializer_list<juce::ValueTree> modulators)
    {
        useModulators ({});
        const auto reference = render (numSamples, events);
        silence();
        useModulators (modulators);
        const auto modulated = render (numSamples, events);
        silence();
        EXPECT_TRUE (isClean (modulated));

        std::vector<float> gain ((size_t) numSamples, 0.0f);
        const auto threshold = 0.2f * reference.getMagnitude (0, 0, numSamples);
        float held = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto r = reference.getSample (0, i);
            if (std::abs (r) > threshold)
                held = modulated.getSample (0, i) / r;
            gain[(size_t) i] = held;
        }
        return gain;
    }

    /** The gain around a sample, averaged over 100 samples (one period of the 480 Hz sine). */
    static double gainAt (const std::vector<float>& gain, int sample)
    {
        double sum = 0.0;
        for (int i = sample - 50; i < sample + 50; ++i)
            sum += gain[(size_t) juce::jlimit (0, (int) gain.size() - 1, i)];
        return sum / 100.0;
    }

    /** The frequency at which the gain crosses its middle, counted over a stretch. */
    static double modulationFrequency (const std::vector<float>& gain, int start, int length, float middle)
    {
        juce::AudioBuffer<float> centred (1, length);
        for (int i = 0; i < length; ++i)
            centred.setSample (0, i, gain[(size_t) (start + i)] - middle);
        return ZTTestSignals::zeroCrossingFrequency (centred, 0, 0, length, rate);
    }

    /** The first sample from `from` on at which the gain reaches the level (upwards or down). */
    static int firstReaching (const std::vector<float>& gain, int from, float level, bool rising)
    {
        for (int i = from; i < (int) gain.size(); ++i)
            if (rising ? gain[(size_t) i] >= level : gain[(size_t) i] <= level)
                return i;
        return -1;
    }
};
} // namespace

//==============================================================================
TEST_F (ModulatorsHeard, EveryLfoShapeDrawsItsWaveOverOneCycle)
{
    addZone (longSine(), plainZone());

    // A voice LFO at 2 Hz restarts at phase 0 with the note; the gain is (wave + 1) / 2.
    struct Case
    {
        const char* shape;
        double (*wave) (double phase);
    };
    const Case cases[] = {
        { "sine", [] (double p) { return std::sin (2.0 * pi * p); } },
        { "square", [] (double p) { return p < 0.5 ? 1.0 : -1.0; } },
        // The saw table as it is: (pi - x) / 2, from pi/2 down to -pi/2, past the other shapes'
        // -1 .. 1 (so the gain leaves 0 .. 1 at both ends).
        { "saw", [] (double p) { return pi / 2.0 * (1.0 - 2.0 * p); } },
        { "triangle", [] (double p) { return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p; } },
        { "anything else", [] (double p) { return std::sin (2.0 * pi * p); } },
    };

    for (const auto& c : cases)
    {
        const auto gain = gainOver ({ { 0, noteOn (60) } }, 24000 * 2,
                                    { modulator ("lfo", { { ids::shape, c.shape }, { ids::frequency, 2.0 }, { ids::scope, "voice" } }) });

        // Eight points of the second cycle, each in the middle of a sixteenth so the square's
        // jumps lie between them.
        for (int k = 0; k < 8; ++k)
        {
            const auto phase = (2 * k + 1) / 16.0;
            const auto expected = (c.wave (phase) + 1.0) / 2.0;
            EXPECT_NEAR (gainAt (gain, 24000 + (int) (phase * 24000.0)), expected, 0.02)
                << c.shape << " at phase " << phase;
        }
    }
}

TEST_F (ModulatorsHeard, TheLfoRunsAtItsFrequencyInHertz)
{
    addZone (longSine(), plainZone());

    for (auto hertz : { 1.5, 4.0, 10.0, 37.0 })
    {
        const auto gain = gainOver ({ { 0, noteOn (60) } }, 48000 * 4,
                                    { modulator ("lfo", { { ids::frequency, hertz }, { ids::scope, "voice" } }) });
        EXPECT_NEAR (modulationFrequency (gain, 1000, 48000 * 4 - 2000, 0.5f), hertz, hertz * 0.005) << hertz << " Hz";
    }
}

TEST_F (ModulatorsHeard, ChangingTheFrequencyWhilePlayingKeepsThePhaseAndChangesTheRate)
{
    addZone (longSine(), plainZone());
    // Reference and modulated renders of the same notes, the frequency doubled half way.
    useModulators ({});
    const auto reference = render (48000, { { 0, noteOn (60) } });
    silence();
    useModulators ({ modulator ("lfo", { { ids::frequency, 2.0 }, { ids::scope, "voice" }, { ids::shape, "saw" } }) });
    auto element = engine->getModel().modulatorsTree.getChild (0);
    const auto first = render (6000, { { 0, noteOn (60) } });
    element.setProperty (ids::frequency, 4.0, nullptr);
    const auto second = render (42000);
    silence();

    auto gainAtSample = [&] (const juce::AudioBuffer<float>& part, int offset, int sample)
    {
        double sum = 0.0, weight = 0.0;
        for (int i = sample - 50; i < sample + 50; ++i)
        {
            const auto r = reference.getSample (0, offset + i);
            sum += part.getSample (0, i) * r;
            weight += r * r;
        }
        return sum / weight;
    };

    // A quarter of a 2 Hz saw has passed at 6000 samples; then 4 Hz continues from there:
    // another quarter of the cycle every 3000 samples. The saw falls from pi/2 to -pi/2.
    const auto gainAtPhase = [] (double phase) { return (pi / 2.0 * (1.0 - 2.0 * phase) + 1.0) / 2.0; };
    EXPECT_NEAR (gainAtSample (first, 0, 5900), gainAtPhase (5900.0 / 24000.0), 0.02);
    EXPECT_NEAR (gainAtSample (second, 6000, 3000), gainAtPhase (0.5), 0.02);
    EXPECT_NEAR (gainAtSample (second, 6000, 6000), gainAtPhase (0.75), 0.02);
}

TEST_F (ModulatorsHeard, ModAmountScalesTheDepthClampedToZeroToOne)
{
    addZone (longSine(), plainZone());

    for (auto [amount, depth] : { std::pair { 1.0, 1.0 }, { 0.5, 0.5 }, { 0.0, 0.0 }, { 2.0, 1.0 }, { -0.5, 0.0 } })
    {
        const auto gain = gainOver ({ { 0, noteOn (60) } }, 24000,
                                    { modulator ("lfo", { { ids::frequency, 2.0 }, { ids::scope, "voice" }, { ids::modAmount, amount } }) });
        const auto peak = gainAt (gain, 6000), trough = gainAt (gain, 18000);
        EXPECT_NEAR (peak - trough, depth, 0.02) << "modAmount " << amount;
        EXPECT_NEAR ((peak + trough) / 2.0, 0.5, 0.01) << "modAmount " << amount;
    }
}

TEST_F (ModulatorsHeard, APolarityReversedBindingTurnsTheWaveUpsideDown)
{
    addZone (longSine(), plainZone());
    const auto gain = gainOver ({ { 0, noteOn (60) } }, 24000,
                                { modulator ("lfo", { { ids::frequency, 2.0 }, { ids::scope, "voice" } },
                                             { gainBinding (1.0, 0.0) }) });
    EXPECT_NEAR (gainAt (gain, 6000), 0.0, 0.02);
    EXPECT_NEAR (gainAt (gain, 18000), 1.0, 0.02);
}

TEST_F (ModulatorsHeard, TheLfoDelayHoldsItsOutputAtZeroThenStartsAtPhaseZero)
{
    addZone (longSine(), plainZone());

    for (auto [delay, delaySamples] : { std::pair { 0.5, 24000 }, { -1.0, 0 }, { 0.0, 0 } })
    {
        const auto gain = gainOver ({ { 0, noteOn (60) } }, 24000 + 24000,
                                    { modulator ("lfo", { { ids::frequency, 2.0 }, { ids::scope, "voice" }, { ids::delayTime, delay } }) });

        if (delaySamples > 0)
        {
            for (int sample : { 1000, 12000, 23000 })
                EXPECT_NEAR (gainAt (gain, sample), 0.5, 0.01) << "delayed, at " << sample;
        }

        EXPECT_NEAR (gainAt (gain, delaySamples + 6000), 1.0, 0.02) << "delayTime " << delay;
        EXPECT_NEAR (gainAt (gain, delaySamples + 18000), 0.0, 0.02) << "delayTime " << delay;
    }
}

TEST_F (ModulatorsHeard, AVoiceLfoRestartsWithEveryNoteWhileAGlobalOneRunsOn)
{
    addZone (longSine(), plainZone());

    // Each note starts 7000 samples into the render; a restarted 2 Hz sine is at its peak a
    // quarter cycle later, a free-running one is wherever it got to.
    for (auto [scope, restarts] : { std::pair { "voice", true }, { "global", false } })
    {
        const auto gain = gainOver ({ { 7000, noteOn (60) } }, 7000 + 12000,
                                    { modulator ("lfo", { { ids::frequency, 2.0 }, { ids::scope, scope } }) });
        const auto expected = restarts ? 1.0 : (std::sin (2.0 * pi * 13000.0 / 24000.0) + 1.0) / 2.0;
        EXPECT_NEAR (gainAt (gain, 7000 + 6000), expected, 0.03) << scope;
    }
}

//==============================================================================
TEST_F (ModulatorsHeard, EnvelopeStagesLastTheirTimesWithinOneSlice)
{
    // The zone itself fades out slowly after the key goes up, so the release stays audible.
    addZone (longSine(), plainZone() + Attributes { { ids::release, 4.0 }, { ids::releaseCurve, 0 } });

    // Straight segments: attack 0.1 s, decay 0.1 s to 0.5, release 0.2 s after the key goes up
    // at 0.5 s.
    const auto gain = gainOver ({ { 0, noteOn (60) }, { 24000, noteOff (60) } }, 48000,
                                { modulator ("envelope", { { ids::scope, "voice" }, { ids::attack, 0.1 },
                                                           { ids::attackCurve, 0 }, { ids::decay, 0.1 },
                                                           { ids::decayCurve, 0 }, { ids::sustain, 0.5 },
                                                           { ids::release, 0.2 }, { ids::releaseCurve, 0 } }) });

    // A slice carries the value at its start and the gain glides to it over the slice, so the
    // sound follows by up to two slices; past that, every stage lands within one slice.
    constexpr int slice = ZTModulationData::samplesPerRow;
    const auto lag = firstReaching (gain, 0, 0.5f, true) - 2400;
    EXPECT_GE (lag, 0) << "half way up the attack";
    EXPECT_LE (lag, 2 * slice) << "half way up the attack";
    EXPECT_NEAR (firstReaching (gain, 0, 0.99f, true) - lag, 4800, slice) << "the attack's end";
    EXPECT_NEAR (firstReaching (gain, 4800, 0.75f, false) - lag, 4800 + 2400, slice) << "half way down the decay";
    EXPECT_NEAR (gainAt (gain, 15000), 0.5, 0.005) << "sustain";
    EXPECT_NEAR (firstReaching (gain, 24000, 0.25f, false) - lag, 24000 + 4800, slice) << "half way down the release";
    EXPECT_NEAR (gainAt (gain, 24000 + 9600 + 500), 0.0, 0.005) << "released";
}

TEST_F (ModulatorsHeard, EnvelopeCurvesBendTheAttack)
{
    addZone (longSine(), plainZone());

    // Half way through the attack the envelope's curve -100 has risen well above the straight
    // line, its curve 100 stays well below it.
    for (auto [curve, below] : { std::pair { -100, false }, { 100, true } })
    {
        const auto gain = gainOver ({ { 0, noteOn (60) } }, 9600,
                                    { modulator ("envelope", { { ids::scope, "voice" }, { ids::attack, 0.1 },
                                                               { ids::attackCurve, curve } }) });
        const auto middle = gainAt (gain, 2400);
        EXPECT_TRUE (below ? middle < 0.4 : middle > 0.6) << "curve " << curve << " gives " << middle;
        EXPECT_NEAR (gainAt (gain, 7000), 1.0, 0.005);
    }
}

TEST_F (ModulatorsHeard, EachVoiceRunsItsOwnEnvelope)
{
    addZone (longSine (480.0), plainZone (60));

    // Two notes a fifth of a second apart; the second voice's attack starts with its note, the
    // first one's sustain is unaffected. The notes are told apart by their pitch.
    useModulators ({ modulator ("envelope", { { ids::scope, "voice" }, { ids::attack, 0.1 }, { ids::attackCurve, 0 } }) });
    const auto audio = render (48000, { { 0, noteOn (60) }, { 9600, noteOn (72) } });
    silence();

    auto amplitude = [&] (int start, double hertz)
    { return ZTTestSignals::toneAmplitude (audio, 0, start, 960, hertz, rate); };
    const auto fullFirst = amplitude (30000, 480.0), fullSecond = amplitude (30000, 960.0);

    EXPECT_NEAR (amplitude (9600 + 2400 - 480, 960.0) / fullSecond, 0.5, 0.05) << "the second note half way up";
    EXPECT_NEAR (amplitude (9600 + 2400 - 480, 480.0) / fullFirst, 1.0, 0.02) << "the first note in sustain";
}

//==============================================================================
TEST_F (ModulatorsHeard, MpePressureAndTimbreMoveOnlyTheirNotesVoice)
{
    addZone (longSine(), plainZone());
    useMpe (false);

    for (auto* kind : { "mpePressure", "mpeTimbre" })
    {
        useModulators ({ modulator (kind, { { ids::scope, "voice" } }) });
        auto expression = [kind] (int channel, int value)
        {
            return juce::String (kind) == "mpePressure" ? juce::MidiMessage::channelPressureChange (channel, value)
                                                        : controller (74, value, channel);
        };

        for (bool mpeEnabled : { true, false })
        {
            engine->setMpeEnabled (mpeEnabled);
            const auto audio = render (blockSize * 16, { { 0, noteOn (60, 100, 2) }, { 0, noteOn (72, 100, 3) },
                                                         { 0, expression (2, 127) }, { 0, expression (3, 127) },
                                                         { blockSize * 8, expression (2, 32) } });
            silence();

            auto amplitude = [&] (int start, double hertz)
            { return ZTTestSignals::toneAmplitude (audio, 0, start, 2048, hertz, rate); };

            if (mpeEnabled)
            {
                const auto before = amplitude (blockSize * 4, 480.0);
                EXPECT_NEAR (amplitude (blockSize * 12, 480.0) / before, 32.0 / 127.0, 0.02) << kind << ": its note follows";
                EXPECT_NEAR (amplitude (blockSize * 12, 960.0) / amplitude (blockSize * 4, 960.0), 1.0, 0.01)
                    << kind << ": the other note stays";
            }
            else
            {
                EXPECT_NEAR (amplitude (blockSize * 12, 480.0) / amplitude (blockSize * 4, 480.0), 1.0, 0.01)
                    << kind << ": without MPE nothing follows";
            }
        }
    }

    engine->setMpeEnabled (false);
}

TEST_F (ModulatorsHeard, MpeCurvesShapeWhatTheModulatorsFollow)
{
    addZone (longSine(), plainZone());
    useMpe (true);
    useModulators ({ modulator ("mpePressure", { { ids::scope, "voice" } }) });

    const auto gainFor = [this] (int pressure)
    {
        const auto audio = render (blockSize * 6, { { 0, noteOn (60, 100, 2) }, { 0, juce::MidiMessage::channelPressureChange (2, pressure) } });
        silence();
        return ZTTestSignals::toneAmplitude (audio, 0, blockSize * 2, 2048, 480.0, rate);
    };

    const auto full = gainFor (127);
    mpeCurves.pressureMax = 0.5f;
    EXPECT_NEAR (gainFor (127) / full, 0.5, 0.01);
    mpeCurves.pressureMax = 1.0f;
    engine->setMpeEnabled (false);
}

TEST_F (ModulatorsHeard, MpeSmoothingRisesAndFallsWithItsOwnTimes)
{
    addZone (longSine(), plainZone());
    useMpe (true);

    // Pressure 0 at the start, full at 0.25 s, 0 again once the rise has long finished: a rise
    // of its own time, an instant fall. Three seconds are 144,000 samples, past any cap of the
    // count that is not the int's own.
    for (const auto riseMs : { 100, 3000 })
    {
        const auto riseSamples = riseMs * (int) rate / 1000;
        const auto fallAt = 12000 + riseSamples + 12000;
        const std::vector<std::pair<int, juce::MidiMessage>> events {
            { 0, noteOn (60, 100, 2) }, { 0, juce::MidiMessage::channelPressureChange (2, 0) },
            { 12000, juce::MidiMessage::channelPressureChange (2, 127) }, { fallAt, juce::MidiMessage::channelPressureChange (2, 0) }
        };
        const auto gain = gainOver (events, fallAt + 12000,
                                    { modulator ("mpePressure", { { ids::scope, "voice" }, { ids::risingSmoothingTime, riseMs },
                                                                  { ids::fallingSmoothingTime, 0 } }) });

        constexpr int slice = ZTModulationData::samplesPerRow;
        EXPECT_NEAR (gainAt (gain, 6000), 0.0, 0.005) << riseMs << " ms";
        EXPECT_NEAR (firstReaching (gain, 12000, 0.5f, true), 12000 + riseSamples / 2, 2 * slice) << riseMs << " ms: half way up";
        EXPECT_NEAR (firstReaching (gain, 12000, 0.99f, true), 12000 + riseSamples * 99 / 100, 2 * slice + riseSamples / 400)
            << riseMs << " ms: all the way up";
        EXPECT_NEAR (firstReaching (gain, fallAt, 0.01f, false), fallAt, 2 * slice) << riseMs << " ms: the fall is at once";
    }
    engine->setMpeEnabled (false);
}

//==============================================================================
TEST_F (ModulatorsHeard, PeriodicRandomHoldsEachDrawForItsPeriod)
{
    addZone (longSine(), plainZone());

    // 10 Hz: a new level every 4800 samples, each held flat in between, within -1 .. 1.
    const auto gain = gainOver ({ { 0, noteOn (60) } }, 48000,
                                { modulator ("random", { { ids::scope, "voice" }, { ids::mode, "periodic" }, { ids::frequency, 10.0 },
                                                         { ids::seed, 42 }, { ids::trigger, "attack" } }) });

    std::vector<double> levels;
    for (int k = 1; k < 9; ++k)
    {
        const auto start = gainAt (gain, k * 4800 + 1200), end = gainAt (gain, k * 4800 + 3600);
        EXPECT_NEAR (start, end, 0.002) << "held through period " << k;
        EXPECT_TRUE (start >= -0.001 && start <= 1.001) << start;
        levels.push_back (start);
    }

    int changes = 0;
    for (size_t k = 1; k < levels.size(); ++k)
        changes += std::abs (levels[k] - levels[k - 1]) > 0.01 ? 1 : 0;
    EXPECT_GE (changes, 6) << "a new draw each period";
}

TEST_F (ModulatorsHeard, RandomSeedsMakeNotesRepeatOrDiffer)
{
    addZone (longSine (480.0), plainZone (60));

    // Two voices started together: seeded voice modulators draw the same value at every note
    // start, unseeded ones draw values of their own.
    struct Case
    {
        const char* name;
        ZTEngineTestFixture::Attributes attributes;
        bool equal;
    };
    const Case cases[] = {
        { "seeded", { { ids::scope, "voice" }, { ids::seed, 7 } }, true },
        { "unseeded", { { ids::scope, "voice" } }, false },
    };

    for (const auto& c : cases)
    {
        useModulators ({}); // fresh modulators, none re-reading an element that lost its seed
        useModulators ({ modulator ("random", c.attributes) });
        const auto audio = render (blockSize * 8, { { 0, noteOn (60) }, { 0, noteOn (72) } });
        silence();
        const auto low = ZTTestSignals::toneAmplitude (audio, 0, blockSize * 2, 2048, 480.0, rate);
        const auto high = ZTTestSignals::toneAmplitude (audio, 0, blockSize * 2, 2048, 960.0, rate);
        if (c.equal)
            EXPECT_NEAR (low / high, 1.0, 0.01) << c.name;
        else
            EXPECT_GT (std::abs (low / high - 1.0), 1.0e-4) << c.name;
    }
}

TEST_F (ModulatorsHeard, MidiControllerFollowsItsNumberAndChannel)
{
    addZone (longSine(), plainZone());

    // The global bank reads the engine's controller table; channel "voice" is channel 1 there.
    struct Case
    {
        ZTEngineTestFixture::Attributes attributes;
        juce::MidiMessage message;
        double gain;
    };
    const Case cases[] = {
        { { { ids::number, 1 }, { ids::channel, 3 } }, controller (1, 64, 3), 64.0 / 127.0 },
        { { { ids::number, 1 }, { ids::channel, 3 } }, controller (1, 64, 1), 0.0 },
        { { { ids::number, 1 } }, controller (1, 100, 1), 100.0 / 127.0 },
        { { { ids::number, 1 }, { ids::channel, 17 } }, controller (1, 100, 1), 100.0 / 127.0 },
        { { { ids::number, 7 }, { ids::modAmount, 0.5 } }, controller (7, 127, 1), 0.5 },
        { { { ids::number, 200 } }, controller (7, 127, 1), 0.0 },
    };

    for (const auto& c : cases)
    {
        render (blockSize, { { 0, controller (1, 0, 1) }, { 0, controller (1, 0, 3) }, { 0, controller (7, 0, 1) } });
        const auto gain = gainOver ({ { 0, c.message }, { blockSize, noteOn (60) } }, blockSize * 4, { modulator ("midiCC", c.attributes) });
        EXPECT_NEAR (gainAt (gain, blockSize * 3), c.gain, 0.005) << c.message.getDescription();
    }
}

TEST_F (ModulatorsHeard, VelocityComesThroughTheVelocityCurve)
{
    addZone (longSine(), plainZone());

    for (auto [velocity, gain] : { std::pair { 127, 1.0 }, { 64, 64.0 / 127.0 }, { 32, 32.0 / 127.0 } })
    {
        const auto heard = gainOver ({ { 0, noteOn (60, velocity) } }, blockSize * 4,
                                     { modulator ("midiVelocity", { { ids::scope, "voice" } }) });
        EXPECT_NEAR (gainAt (heard, blockSize * 2), gain, 0.01) << "velocity " << velocity;
    }

    // The user's velocity curve reshapes what the modulator gives.
    velocityPreprocessor.outLow = 64;
    velocityPreprocessor.drive = 0.5f;
    for (auto velocity : { 1, 40, 100 })
    {
        const auto heard = gainOver ({ { 0, noteOn (60, velocity) } }, blockSize * 4,
                                     { modulator ("midiVelocity", { { ids::scope, "voice" } }) });
        EXPECT_NEAR (gainAt (heard, blockSize * 2), velocityPreprocessor.processWithoutSpread (velocity) / 127.0, 0.01)
            << "shaped velocity " << velocity;
    }
    velocityPreprocessor.outLow = 0;
    velocityPreprocessor.drive = 0.0f;

    // A global velocity modulator has no note: it holds 0.
    const auto global = gainOver ({ { 0, noteOn (60, 100) } }, blockSize * 4, { modulator ("midiVelocity", {}) });
    EXPECT_NEAR (gainAt (global, blockSize * 2), 0.0, 0.001);
}

//==============================================================================
TEST_F (ModulatorsHeard, OneModulatorDrivesAllItsBindingsGlobalOrPerVoice)
{
    addZone (longSine(), plainZone());

    // One modulator holding 1 (a voice's sustained envelope; globally a controller at its top)
    // moves the gain through a table to 0.5 and the pan through a straight line hard right.
    const auto tableGain = element (ids::binding, { { ids::level, "group" }, { ids::type, "amp" },
                                                    { ids::parameter, "AMP_VOLUME" }, { ids::groupIndex, 0 },
                                                    { ids::modBehavior, "set" }, { ids::translation, "table" },
                                                    { ids::translationTable, "0,0;1,0.5" } });
    const auto panBinding = element (ids::binding, { { ids::level, "group" }, { ids::type, "amp" }, { ids::parameter, "PAN" },
                                                     { ids::groupIndex, 0 }, { ids::modBehavior, "set" },
                                                     { ids::translation, "linear" }, { ids::translationOutputMin, -1.0 },
                                                     { ids::translationOutputMax, 1.0 } });
    const auto hardRight = ZTPanLaw::getGain (ZTPanLaw::right, 1.0f) / ZTPanLaw::getGain (ZTPanLaw::right, 0.0f);

    for (auto [scope, kind] : { std::pair { "voice", "envelope" }, { "global", "midiCC" } })
    {
        useModulators ({ modulator (kind, { { ids::scope, scope }, { ids::number, 1 } }, { tableGain, panBinding }) });
        const auto audio = render (blockSize * 4, { { 0, controller (1, 127) }, { blockSize, noteOn (60) } });
        silence();
        useModulators ({});
        const auto reference = render (blockSize * 4, { { blockSize, noteOn (60) } });
        silence();

        const auto left = rms (audio, blockSize * 2, blockSize, 0), right = rms (audio, blockSize * 2, blockSize, 1);
        EXPECT_LT (left, 1.0e-3) << scope << ": panned hard right";
        EXPECT_NEAR (right / rms (reference, blockSize * 2, blockSize, 1), 0.5 * hardRight, 0.01) << scope;
    }
}

TEST_F (ModulatorsHeard, NoteStartsAndRenderingAllocateNothing)
{
    addZone (longSine(), plainZone());
    useMpe (true);

    useModulators ({ modulator ("lfo", { { ids::scope, "voice" }, { ids::shape, "saw" }, { ids::delayTime, 0.01 } }),
                     modulator ("lfo", { { ids::frequency, 3.0 } }),
                     modulator ("envelope", { { ids::scope, "voice" }, { ids::attack, 0.01 } }),
                     modulator ("envelope", {}),
                     modulator ("random", { { ids::scope, "voice" }, { ids::mode, "periodic" } }),
                     modulator ("random", { { ids::scope, "voice" }, { ids::seed, 5 }, { ids::mode, "periodic" } }),
                     modulator ("midiCC", { { ids::number, 1 } }),
                     modulator ("midiVelocity", { { ids::scope, "voice" } }),
                     modulator ("mpePressure", { { ids::scope, "voice" }, { ids::risingSmoothingTime, 5 } }),
                     modulator ("mpeTimbre", { { ids::scope, "voice" } }) });
    render (blockSize * 2, { { 0, noteOn (48, 100, 2) } });

    juce::AudioBuffer<float> output (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (noteOn (60, 90, 3), 3);
    midi.addEvent (juce::MidiMessage::channelPressureChange (3, 50), 70);
    midi.addEvent (controller (74, 90, 3), 140);
    midi.addEvent (controller (1, 30), 200);
    midi.addEvent (noteOff (48, 2), 300);
    output.clear();
    {
        ZTAllocationCounter allocations;
        renderBlock (output, midi, blockSize);
        renderBlock (output, {}, blockSize);
        EXPECT_EQ (allocations.getCount(), 0u);
    }
    EXPECT_TRUE (isClean (output));
    engine->setMpeEnabled (false);
}

TEST_F (ModulatorsHeard, UnreadableAttributesNeverReachTheSound)
{
    addZone (longSine(), plainZone());

    // Every number a hand-edited preset might hold in place of a sensible one.
    for (auto* bad : { "nan", "inf", "-inf", "1e40", "-1e40", "x", "0", "-5" })
    {
        const Attributes attributes { { ids::scope, "voice" }, { ids::frequency, bad }, { ids::modAmount, bad },
                                      { ids::delayTime, bad }, { ids::attack, bad }, { ids::decay, bad },
                                      { ids::sustain, bad }, { ids::release, bad }, { ids::attackCurve, bad },
                                      { ids::risingSmoothingTime, bad }, { ids::fallingSmoothingTime, bad },
                                      { ids::number, bad }, { ids::channel, bad }, { ids::mode, "periodic" } };
        useModulators ({ modulator ("lfo", attributes), modulator ("envelope", attributes),
                         modulator ("random", attributes), modulator ("midiCC", attributes),
                         modulator ("mpePressure", attributes), modulator ("unknownKind", attributes),
                         modulator ("lfo", attributes + Attributes { { ids::shape, "Saw" } }) });
        engine->setMpeEnabled (true);
        const auto audio = render (blockSize * 4, { { 0, noteOn (60) }, { blockSize * 2, noteOff (60) } });
        engine->setMpeEnabled (false);
        silence();
        EXPECT_TRUE (isClean (audio)) << bad;
        EXPECT_LE (ZTTestSignals::findSampleFaults (audio, 2).peak, 1.0f) << bad;
    }
}
