/*
 * Runs one of four wavetable oscillators and puts out 0 until a delay has passed. Attribute reads
 * only leave numbers and a shape request in atomics; reset, advance and skip pick them up through
 * takeSettings before they move anything. advance computes a new value, while skip moves just the
 * delay and the phase, so getValue keeps its earlier result until the next advance.
 */
#include "engine/ZTLFOModulator.h"

#include "foundation/ZTIdentifiers.h"
#include "modulation/ZTModulatorAttributes.h"

namespace ids = ZTIdentifiers;

namespace
{
// Far above any modulation rate, and well inside a float.
constexpr double highestFrequency = 1.0e6;

// A delay longer than an hour is a typing slip; capping it keeps the sample count in an int.
constexpr double longestDelaySeconds = 3600.0;

const float* plainTable (const ZTOscillatorTables::TableSet& set)
{
    return set[0].getReadPointer (0);
}
} // namespace

ZTLFOModulator::ZTLFOModulator (const ZTOscillatorTables& tables, ZTTagIndexSource& tagSource,
                                ZTRenderEpoch& renderEpoch, const juce::ValueTree& element)
    : ZTModulator (tagSource, renderEpoch, element, "lfo", -1.0, 1.0),
      sineOscillator (tables.getSineTable().getReadPointer (0), ZTOscillatorTables::tableSize),
      sawOscillator (plainTable (tables.getSawTables()), ZTOscillatorTables::tableSize),
      squareOscillator (plainTable (tables.getSquareTables()), ZTOscillatorTables::tableSize),
      triangleOscillator (plainTable (tables.getTriangleTables()), ZTOscillatorTables::tableSize)
{
    // A virtual call from the base constructor would not reach this class, so the attributes are
    // read here. advance then provides a first value; it is a wave sample even when a delay is
    // set, because only reset starts the delay.
    readAllAttributes();
    advance();
}

ZTLFOModulator::~ZTLFOModulator() = default;

void ZTLFOModulator::readAllAttributes()
{
    for (auto* name : { &ids::shape, &ids::frequency, &ids::trigger, &ids::modAmount, &ids::delayTime })
        readAttribute (*name);
}

void ZTLFOModulator::readAttribute (const juce::Identifier& name)
{
    if (name == ids::shape)
        readShape();
    else if (name == ids::frequency)
        frequency = (float) juce::jlimit (0.0, highestFrequency, ZTModulatorAttributes::readNumber (tree, name, 10.0));
    else if (name == ids::trigger)
        triggerOnAttack = ZTModulatorAttributes::readTriggerOnAttack (tree, name);
    else if (name == ids::modAmount)
        modAmount = ZTModulatorAttributes::readAmount (tree, name);
    else if (name == ids::delayTime)
        delaySeconds = (float) juce::jlimit (0.0, longestDelaySeconds, ZTModulatorAttributes::readNumber (tree, name, 0.0));
}

void ZTLFOModulator::readShape()
{
    const auto text = tree.getProperty (ids::shape, "sine").toString();
    // Unknown text gives a sine. noShape is never chosen, so the first read always makes a
    // request.
    const auto shape = text == "saw" ? saw : text == "square" ? square : text == "triangle" ? triangle : sine;

    // Reading the shape it already has keeps a saw, square or triangle running; a sine always
    // starts again at phase 0.
    if (shape != sine && shape == requestedShape.load())
        return;

    // The shape is stored before the count rises, and takeSettings loads them in the opposite
    // order. A new count therefore comes with its own shape or a later one.
    requestedShape = shape;
    ++shapeRequests;
}

void ZTLFOModulator::setSampleRate (double rate)
{
    if (rate > 0.0 && std::isfinite (rate))
        sampleRate = rate;
}

WavetableOscillator& ZTLFOModulator::oscillatorFor (int shape) noexcept
{
    switch (shape)
    {
        case saw: return sawOscillator;
        case square: return squareOscillator;
        case triangle: return triangleOscillator;
        default: return sineOscillator;
    }
}

void ZTLFOModulator::takeSettings() noexcept
{
    const auto requests = shapeRequests.load();

    // Several requests between two calls end in one switch, to the latest shape.
    if (requests != shapeRequestsTaken)
    {
        shapeRequestsTaken = requests;
        const auto shape = requestedShape.load();
        oscillator = &oscillatorFor (shape);
        oscillator->resetPhase();
    }

    const auto rate = sampleRate.load (std::memory_order_relaxed);
    // Set at every call, since an oscillator just switched to may hold an older frequency.
    oscillator->setFrequency (frequency.load (std::memory_order_relaxed), (float) rate);
    // A delay already running follows edits: half a second at 44100 Hz is 22050 samples, and
    // shortening it below the count reached ends it at the next advance.
    delaySamples = (int) ((double) delaySeconds.load (std::memory_order_relaxed) * rate);
}

void ZTLFOModulator::reset()
{
    // This comes first because delayActive depends on the up-to-date delaySamples.
    takeSettings();
    oscillator->resetPhase();
    delayCounter = 0;
    delayActive = delaySamples > 0;
}

void ZTLFOModulator::advance()
{
    takeSettings();

    if (delayActive && delayCounter < delaySamples)
    {
        ++delayCounter;
        value = 0.0f;
        return;
    }

    // Once over, the delay stays off until the next reset, even if delayTime grows.
    delayActive = false;
    value = oscillator->getNextSample();
}

void ZTLFOModulator::skip (int numSamples)
{
    if (numSamples <= 0)
        return;

    takeSettings();

    if (delayActive)
    {
        // With a delay of 100 and 90 counted, skipping 30 spends 10 on the delay and 20 on the
        // wave. The lower limit of 0 covers a delay shortened below the count.
        const auto left = juce::jmax (0, delaySamples - delayCounter);

        if (numSamples < left)
        {
            delayCounter += numSamples;
            return;
        }

        delayCounter = delaySamples;
        delayActive = false;
        numSamples -= left;
    }

    if (numSamples > 0)
        oscillator->skip ((unsigned int) numSamples);
}
