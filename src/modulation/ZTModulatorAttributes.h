#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>

/*  How modulators read numbers from their elements: a missing attribute, or one that is not a
    finite number (text such as "nan" or "inf" in a hand-edited preset), gives the kind's default,
    so no NaN ever reaches a modulator's state or the parameters it moves.
*/
namespace ZTModulatorAttributes
{
inline double readNumber (const juce::ValueTree& element, const juce::Identifier& name, double fallback)
{
    const auto& property = element.getProperty (name);

    if (property.isVoid())
        return fallback;

    const auto number = (double) property;
    return std::isfinite (number) ? number : fallback;
}

/** `modAmount`: 1 by default, clamped to 0..1. */
inline float readAmount (const juce::ValueTree& element, const juce::Identifier& name)
{
    return (float) juce::jlimit (0.0, 1.0, readNumber (element, name, 1.0));
}

/** `trigger`: exactly "attack" makes a modulator restart with each note. */
inline bool readTriggerOnAttack (const juce::ValueTree& element, const juce::Identifier& name)
{
    return element.getProperty (name, "none").toString() == "attack";
}
} // namespace ZTModulatorAttributes
