/*
 * Produces a held random value that changes either at note starts or when a sample counter reaches
 * the period. Attribute reads only store settings and raise a flag; the generator itself is
 * reseeded later, from noteOn, advance or reset. skip and advance must together cover every sample
 * that passes, because the counter is the only clock.
 */
#include "modulation/ZTRandomModulator.h"

#include "foundation/ZTIdentifiers.h"
#include "modulation/ZTModulatorAttributes.h"

namespace ids = ZTIdentifiers;

ZTRandomModulator::ZTRandomModulator (ZTTagIndexSource& tagSource, ZTRenderEpoch& renderEpoch,
                                      const juce::ValueTree& element)
    : ZTModulator (tagSource, renderEpoch, element, "random", -1.0, 1.0)
{
    // The base constructor cannot reach this class's overrides, so the attributes are read here,
    // before the mode is tested.
    readAllAttributes();

    if (mode == periodic)
        advance();
}

ZTRandomModulator::~ZTRandomModulator() = default;

void ZTRandomModulator::readAllAttributes()
{
    for (auto* name : { &ids::frequency, &ids::modAmount, &ids::mode, &ids::seed, &ids::trigger, &ids::scope })
        readAttribute (*name);
}

void ZTRandomModulator::readAttribute (const juce::Identifier& name)
{
    if (name == ids::frequency)
    {
        // Kept inside a float; 0 and below mean the default period.
        frequency = (float) juce::jlimit (-1.0e6, 1.0e6, ZTModulatorAttributes::readNumber (tree, name, 10.0));
    }
    else if (name == ids::modAmount)
    {
        modAmount = ZTModulatorAttributes::readAmount (tree, name);
    }
    else if (name == ids::mode)
    {
        mode = tree.getProperty (name).toString() == "periodic" ? periodic : onNoteStart;
    }
    else if (name == ids::seed)
    {
        if (tree.hasProperty (name))
        {
            // The seed is stored before the flag is raised, so whoever sees the flag also sees the
            // seed. Reading an unchanged seed raises it too, which sends the sequence back to its
            // start.
            storedSeed = tree.getProperty (name).toString().getLargeIntValue();
            hasSeed = true;
            seedChanged = true;
        }
        else if (hasSeed)
        {
            // Only a modulator that had a seed falls back to the default one; one never seeded
            // keeps its own random state.
            storedSeed = defaultSeed;
            hasSeed = false;
            seedChanged = true;
        }
    }
    else if (name == ids::trigger)
    {
        triggerOnAttack = ZTModulatorAttributes::readTriggerOnAttack (tree, name);
    }
    else if (name == ids::scope)
    {
        voiceScope = tree.getProperty (name).toString() == "voice";
    }
}

void ZTRandomModulator::setSampleRate (double rate)
{
    sampleRate = rate;
}

float ZTRandomModulator::getPeriodSamples() const noexcept
{
    const auto f = (double) frequency.load (std::memory_order_relaxed);
    const auto rate = sampleRate.load (std::memory_order_relaxed);
    // At 44100 Hz and frequency 10 the period is 4410 samples; a frequency of 0 gives 44100
    // samples whatever the rate.
    return f > 0.0 && rate > 0.0 ? (float) (rate / f) : 44100.0f;
}

void ZTRandomModulator::takeNewSeed() noexcept
{
    // Clearing the flag before loading the seed means a seed stored in between raises it again and
    // is taken at the next call.
    if (seedChanged.exchange (false))
        generator.setSeed (storedSeed.load());
}

void ZTRandomModulator::draw() noexcept
{
    // The generator's next 32 bits as a fraction of 2^32, kept below 1 so the value stays < 1.
    const auto bits = (juce::uint32) generator.nextInt();
    // Bits of 0 give -1 and 2147483648 gives 0. The largest values round up to 1 as a float, hence
    // the cap.
    const auto unit = juce::jmin (0.9999999f, (float) ((double) bits / 4294967296.0));
    value = unit * 2.0f - 1.0f;
}

void ZTRandomModulator::noteOn()
{
    takeNewSeed();

    if (mode == onNoteStart)
    {
        // A voice's modulator re-reads its element at every note start, and reading a seed
        // puts the generator back on it: a seeded voice modulator draws the same value each note.
        if (voiceScope && hasSeed)
            generator.setSeed (storedSeed.load());

        draw();
        counter = 0;
    }
    else if (triggerOnAttack)
    {
        reset();
    }
}

void ZTRandomModulator::reset()
{
    seedChanged = false;
    generator.setSeed (storedSeed.load());
    // Puts the counter past the usual period so the next advance draws: at 44100 Hz it becomes
    // 44102, well over 4410. Until then the old value stays.
    counter = (int) sampleRate.load() + 1;
}

void ZTRandomModulator::advance()
{
    takeNewSeed();

    if (mode != periodic)
        return;

    ++counter;

    // Testing for "at least" also catches a period that shrank below the count when the frequency
    // was raised.
    if ((float) counter >= getPeriodSamples())
    {
        draw();
        counter = 0;
    }
}

void ZTRandomModulator::skip (int numSamples)
{
    if (mode != periodic || numSamples <= 0)
        return;

    // A seeded sequence must make every draw that falls due, or later values would shift, so each
    // sample is stepped.
    if (hasSeed)
    {
        for (int i = 0; i < numSamples; ++i)
            advance();
        return;
    }

    // Unseeded draws need no fixed order, so only time is added. From 4400, skipping 63 gives
    // 4463, and the next advance makes a single draw for a period of 4410.
    counter = counter > std::numeric_limits<int>::max() - numSamples ? std::numeric_limits<int>::max() : counter + numSamples;
}
