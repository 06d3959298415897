/*
 * Drives a curved envelope from the attributes of a tree element. readAttribute limits and stores
 * a setting and raises settingsChanged; takeSettings hands all settings to the envelope together.
 * Note, advance and skip calls take pending settings before they touch the envelope, so a change
 * waits until one of them runs.
 */
#include "engine/ZTEnvelopeModulator.h"

#include "foundation/ZTIdentifiers.h"
#include "modulation/ZTModulatorAttributes.h"

namespace ids = ZTIdentifiers;

namespace
{
// Negative times count as 0; a very long stage is cut where it is counted, in samples (the
// envelope's own clamp), since a cap in seconds overflows an int at high rates.
float readSeconds (const juce::ValueTree& element, const juce::Identifier& name, double fallback)
{
    return (float) juce::jmax (0.0, ZTModulatorAttributes::readNumber (element, name, fallback));
}

float readCurve (const juce::ValueTree& element, const juce::Identifier& name, double fallback)
{
    return (float) juce::jlimit (-100.0, 100.0, ZTModulatorAttributes::readNumber (element, name, fallback));
}
} // namespace

ZTEnvelopeModulator::ZTEnvelopeModulator (ZTTagIndexSource& tagSource, ZTRenderEpoch& renderEpoch,
                                          const juce::ValueTree& element)
    : ZTModulator (tagSource, renderEpoch, element, "envelope", 0.0, 1.0)
{
    // Reading the attributes raises the flag that lets takeSettings apply them. The envelope is
    // still idle, so the first value is 0.
    readAllAttributes();
    takeSettings();
    value = envelope.getNextSample();
}

ZTEnvelopeModulator::~ZTEnvelopeModulator() = default;

void ZTEnvelopeModulator::readAllAttributes()
{
    for (auto* name : { &ids::attack, &ids::attackCurve, &ids::decay, &ids::decayCurve, &ids::modAmount,
                        &ids::sustain, &ids::release, &ids::releaseCurve })
        readAttribute (*name);
}

void ZTEnvelopeModulator::readAttribute (const juce::Identifier& name)
{
    if (name == ids::attack)
        attack = readSeconds (tree, name, 0.0);
    else if (name == ids::attackCurve)
        attackCurve = readCurve (tree, name, -100.0);
    else if (name == ids::decay)
        decay = readSeconds (tree, name, 0.0);
    else if (name == ids::decayCurve)
        decayCurve = readCurve (tree, name, 100.0);
    else if (name == ids::modAmount)
        modAmount = ZTModulatorAttributes::readAmount (tree, name);
    else if (name == ids::sustain)
        sustain = (float) juce::jlimit (0.0, 1.0, ZTModulatorAttributes::readNumber (tree, name, 1.0));
    else if (name == ids::release)
        release = readSeconds (tree, name, 0.5);
    else if (name == ids::releaseCurve)
        releaseCurve = readCurve (tree, name, 100.0);
    else
        return;

    // Raised after the store, so a takeSettings that finds the flag set reads the new value.
    settingsChanged = true;
}

void ZTEnvelopeModulator::setSampleRate (double rate)
{
    // A zero, negative, infinite or NaN rate leaves the previous one in use.
    if (rate > 0.0 && std::isfinite (rate))
        sampleRate = rate;

    settingsChanged = true;
}

void ZTEnvelopeModulator::takeSettings() noexcept
{
    // The flag is cleared before the settings are read: a change made during the copy raises it
    // again for the next call, where clearing it afterwards would lose that change.
    if (! settingsChanged.exchange (false))
        return;

    ZTCurvedADSR::Parameters parameters;
    parameters.attack = attack;
    parameters.attackCurve = attackCurve;
    parameters.decay = decay;
    parameters.decayCurve = decayCurve;
    parameters.sustain = sustain;
    parameters.release = release;
    parameters.releaseCurve = releaseCurve;

    envelope.setSampleRate (sampleRate.load());
    envelope.setParameters (parameters);
}

void ZTEnvelopeModulator::noteOn()
{
    takeSettings();
    envelope.noteOn();
}

void ZTEnvelopeModulator::noteOff()
{
    // The envelope loads its release counter inside noteOff, so a release time edited while the
    // note was held must arrive first. At 48 kHz, 0.5 s gives 24000 samples.
    takeSettings();
    envelope.noteOff();
}

void ZTEnvelopeModulator::reset()
{
    // An idle envelope yields 0, so the advance that follows brings value to 0 at once.
    envelope.reset();
    advance();
}

void ZTEnvelopeModulator::advance()
{
    takeSettings();
    value = envelope.getNextSample();
}

void ZTEnvelopeModulator::skip (int numSamples)
{
    // Only the stage counters move and value keeps its last level until the next advance.
    takeSettings();
    envelope.skip (numSamples);
}
