/*
 * Runs many kinds of oscillator through extreme and invalid input, through a decay into silence
 * and through a modulated note, and checks the samples and the heap use. The first and last tests
 * take their oscillators from kinds(), which pairs a factory with a limit on sample size; the
 * decay test sets up its two by hand. Each oscillator gets its frequency, then a phase reset, then
 * the note start, before a sample is asked for. The wave tables behind the factories are built
 * once and shared by the tests.
 */
#include "engine/FM6OperatorOscillator.h"
#include "engine/GayageumPluckOscillator.h"
#include "engine/SteppedWavetableOscillator.h"
#include "engine/UserWavetableOscillator.h"
#include "engine/WavetableOscillator.h"
#include "engine/WhiteNoiseOscillator.h"
#include "engine/ZTOscillatorTables.h"
#include "modulation/ZTBindingCodes.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <limits>

namespace
{
const ZTOscillatorTables& tables()
{
    // Built at the first call and kept until the program ends, so pointers and references into the
    // tables stay valid in oscillators and factories.
    static const ZTOscillatorTables shared;
    return shared;
}

const ZTWavetableLevels& userTable()
{
    // Nine levels, each with half the frame length of the one before, from 256 samples down to 1
    // (256 >> 8). Each level holds three frames, so its total runs from 768 down to 3.
    static const ZTWavetableLevels shared = []
    {
        ZTWavetableLevels levels;
        for (int level = 0; level < 9; ++level)
        {
            auto& l = levels[(size_t) level];
            l.frameLength = 256 >> level;
            l.totalSamples = l.frameLength * 3;
            l.samples.resize ((size_t) l.totalSamples);
            // Full-scale samples of alternating sign are the largest jump possible between
            // neighbours, so interpolation that overshoots would break the bound of 1.0 set in
            // kinds().
            for (int i = 0; i < l.totalSamples; ++i)
                l.samples[(size_t) i] = (std::int16_t) (i % 2 == 0 ? 32767 : -32767);
        }
        return levels;
    }();
    return shared;
}

/** An FM oscillator at its most extreme: full feedback everywhere, levels far above 1, every
    algorithm's modulators stacked. */
std::unique_ptr<ZTOscillator> makeExtremeFM (float ratio)
{
    auto fm = std::make_unique<FM6OperatorOscillator>();
    fm->setAlgorithm (18);
    for (int i = 0; i < FM6OperatorOscillator::numOperators; ++i)
    {
        FM6OperatorOscillator::Operator o;
        o.level = 1.0e6f; // limited to what cannot overflow
        // Only the operator at index 2 takes the ratio under test; the others get their index plus
        // one, so index 0 has ratio 1 and index 3 has ratio 4.
        o.ratio = i == 2 ? ratio : (float) (i + 1);
        o.feedback = 1.0f;
        o.rateLevelMode = i % 2 == 0;
        fm->setOperator (i, o);
    }
    return fm;
}

struct Kind
{
    const char* name;
    // Returns a new oscillator at each call, so nothing left over from one case can reach the
    // next.
    std::function<std::unique_ptr<ZTOscillator>()> make;
    float bound; // no sample may exceed this in size
};

std::vector<Kind> kinds()
{
    // The sine factory captures this pointer by value and runs after kinds() has returned, which
    // works because the table is static. The call also builds the shared tables before a test
    // starts counting allocations.
    const auto* sine = tables().getSineTable().getReadPointer (0);
    return {
        { "sine", [=] { return std::make_unique<WavetableOscillator> (sine, ZTOscillatorTables::tableSize); }, 1.0f },
        { "saw", [] { return std::make_unique<SteppedWavetableOscillator> (tables().getBandLimitedSaw()); }, 2.0f },
        { "square", [] { return std::make_unique<SteppedWavetableOscillator> (tables().getBandLimitedSquare()); }, 1.5f },
        { "triangle", [] { return std::make_unique<SteppedWavetableOscillator> (tables().getBandLimitedTriangle()); }, 1.0f },
        { "noise", [] { return std::make_unique<WhiteNoiseOscillator>(); }, 1.0f },
        { "user wavetable", [] { return std::make_unique<UserWavetableOscillator> (userTable(), 256, 0.4f); }, 1.0f },
        { "pluck", []
          {
              auto p = std::make_unique<GayageumPluckOscillator>();
              // Damping 1 is the end of the range that rings longest, and a noise mix of 1 makes
              // the pluck from noise, so the string holds its energy while its input varies from
              // run to run.
              p->setDamping (1.0f);
              p->setNoiseMix (1.0f);
              return p;
          },
          4.0f },
        { "fm", [] { return std::make_unique<FM6OperatorOscillator>(); }, 3.0f },
        { "fm extreme", [] { return makeExtremeFM (3.0f); }, 3000.0f },
        { "fm huge ratio", [] { return makeExtremeFM (1.0e20f); }, 3000.0f },
        { "fm negative ratio", [] { return makeExtremeFM (-7.5f); }, 3000.0f },
        { "fm NaN ratio", [] { return makeExtremeFM (std::numeric_limits<float>::quiet_NaN()); }, 3000.0f },
    };
}

bool isClean (float s)
{
    // Zero needs its own test because it lies below FLT_MIN, the smallest normal float, about
    // 1.18e-38. A value such as 1e-40 is finite but fails here as a subnormal.
    return std::isfinite (s) && (s == 0.0f || std::abs (s) >= FLT_MIN);
}
} // namespace

TEST (ZTOscillatorSafetyTest, NoInputMakesAnyOscillatorPutOutNaNInfinityOrSubnormals)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float frequencies[] = { 0.0f, -440.0f, 1.0e-30f, 1.0e-3f, 440.0f, 22050.0f, 40000.0f, 150000.0f, 1.0e30f,
                                  nan, inf, -inf };
    const float rates[] = { 44100.0f, 96000.0f, 0.0f, -1.0f, nan, inf };
    const float velocities[] = { 1.0f, 0.0f, 1.0e30f, nan };

    // Twelve kinds, six rates and twelve frequencies make 864 cases. An ASSERT leaves the whole
    // test at the first bad sample, and the trace below names the case it came from.
    for (const auto& kind : kinds())
        for (float rate : rates)
            for (float frequency : frequencies)
            {
                SCOPED_TRACE (std::string (kind.name) + " at " + std::to_string (frequency) + " Hz, rate "
                              + std::to_string (rate));
                auto oscillator = kind.make();
                oscillator->setFrequency (frequency, rate);
                oscillator->resetPhase();
                oscillator->noteOn (velocities[(size_t) (std::abs (frequency) < 1000.0f) % 4]);
                for (int i = 0; i < 3000; ++i)
                {
                    // Set again before each sample, as a player does, so a bad frequency also
                    // meets an oscillator that is already sounding.
                    oscillator->setFrequency (frequency, rate);
                    const float s = oscillator->getNextSample();
                    ASSERT_TRUE (isClean (s) && std::abs (s) <= kind.bound) << s << " at sample " << i;
                }
                // Skipping must leave a usable state too. Only cleanness is checked after it, not
                // the bound.
                oscillator->skip (5000);
                ASSERT_TRUE (isClean (oscillator->getNextSample()));
            }
}

TEST (ZTOscillatorSafetyTest, ADecayingSoundEndsInZerosNotSubnormals)
{
    // A plucked string with the least velocity that sounds at all, and an FM note released to
    // silence: every sample up to the end is a normal number or zero.
    GayageumPluckOscillator pluck;
    pluck.setFrequency (3000.0f, 44100.0f);
    pluck.resetPhase();
    pluck.noteOn (1.0e-20f);

    FM6OperatorOscillator fm;
    fm.setAlgorithm (1);
    for (int i = 0; i < FM6OperatorOscillator::numOperators; ++i)
    {
        FM6OperatorOscillator::Operator o;
        // Only about 850 times FLT_MIN, so even a modest fade takes an unguarded product into the
        // subnormal range.
        o.level = 1.0e-35f;
        o.feedback = 1.0f;
        o.adsr = { 0.0f, 0.0f, 1.0f, 0.01f, -100.0f, 100.0f, 100.0f };
        fm.setOperator (i, o);
    }
    fm.setFrequency (440.0f, 44100.0f);
    fm.resetPhase();
    fm.noteOn (1.0f);

    for (int i = 0; i < 20000; ++i)
    {
        // The first 1000 samples cover the held note and the other 19000 its release. The pluck
        // gets no release and has to die away by itself.
        if (i == 1000)
            fm.noteOff();
        ASSERT_TRUE (isClean (pluck.getNextSample())) << i;
        ASSERT_TRUE (isClean (fm.getNextSample())) << i;
    }
    // Both sounds must really have ended. Otherwise the loop could pass without having reached the
    // quiet tail it is meant to check.
    EXPECT_FALSE (pluck.getString().isActive());
    EXPECT_TRUE (fm.isFinished());
}

TEST (ZTOscillatorSafetyTest, NoteStartRenderingAndModulationAllocateNothing)
{
    // The snapshot is built ahead of the counter, so its own allocations are not counted. It
    // carries one entry for an FM ratio and one for the wavetable position, so one row serves both
    // sorts of oscillator.
    auto snapshot = std::make_shared<ZTModulationData> (1, 4);
    ZTModulationEntry entry;
    entry.level = ZTBindingCodes::groupLevel;
    entry.type = ZTBindingCodes::generalType;
    entry.parameter = ZTBindingCodes::Parameter::OSCILLATOR_FM_OP2_RATIO;
    entry.value = 2.0;
    snapshot->addEntry (0, entry);
    entry.parameter = ZTBindingCodes::Parameter::OSCILLATOR_WAVETABLE_POSITION;
    snapshot->addEntry (0, entry);

    for (const auto& kind : kinds())
    {
        auto oscillator = kind.make();
        // Counting starts after make(), which allocates the oscillator; from here on the count
        // must stay at zero.
        ZTAllocationCounter allocations;

        oscillator->setFrequency (261.6f, 48000.0f);
        oscillator->resetPhase();
        oscillator->noteOn (0.8f);
        float sum = 0.0f;
        for (int i = 0; i < 4096; ++i)
        {
            // Modulation is applied every 64 samples, 64 times over the 4096. Kinds that fail the
            // cast or have no matching modulation go on unmodulated.
            if (i % 64 == 0)
                if (auto* modulatable = dynamic_cast<ZTModulatableOscillator*> (oscillator.get()))
                    if (modulatable->hasModulation (snapshot, ZTBindingCodes::groupLevel, -1, -1, nullptr, 0))
                        modulatable->applyModulation (&snapshot->getRow (0), ZTBindingCodes::groupLevel, -1, -1,
                                                      nullptr, 0);
            // The integer division steps the pitch by 1 Hz every 1024 samples, from 261.6 up to
            // 264.6 Hz, so frequency changes are counted as well.
            oscillator->setFrequency (261.6f + (float) (i / 1024), 48000.0f);
            sum += oscillator->getNextSample();
        }
        oscillator->skip (1000);
        if (auto* fm = dynamic_cast<FM6OperatorOscillator*> (oscillator.get()))
        {
            fm->noteOff();
            sum += fm->isFinished() ? 1.0f : 0.0f;
        }

        EXPECT_EQ (allocations.getCount(), 0u) << kind.name;
        // A sum that has become NaN or infinite never turns finite again, so this one check covers
        // every sample added.
        EXPECT_TRUE (std::isfinite (sum));
    }
}
