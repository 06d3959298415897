/*
 * Lets a host parameter's range and name change while other threads read them, and converts plain
 * values and decibel text. setRange reuses an equal range it has kept or adds one, then publishes
 * its address; getNormalisableRange loads that address without the lock. Readers hold bare
 * references, so a kept range must not be edited or freed while the parameter lives.
 */
#include "ZTAudioParameterFloat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

ZTAudioParameterFloat::ZTAudioParameterFloat (const juce::ParameterID& id, const juce::String& name,
                                              juce::NormalisableRange<float> r, float defaultValue,
                                              const juce::String& label,
                                              ValueToText valueToText, TextToValue textToValue)
    : juce::AudioParameterFloat (id, name, r, defaultValue,
                                 juce::AudioParameterFloatAttributes()
                                     .withLabel (label)
                                     .withStringFromValueFunction (std::move (valueToText))
                                     .withValueFromStringFunction (std::move (textToValue))),
      displayName (std::make_shared<const juce::String> (name))
{
    // currentRange is null until this call, so getNormalisableRange must not be used earlier. Any
    // skew in r is dropped.
    setRange (r.start, r.end, r.interval);
}

const juce::NormalisableRange<float>& ZTAudioParameterFloat::getNormalisableRange() const
{
    return *currentRange.load (std::memory_order_acquire);
}

juce::String ZTAudioParameterFloat::getName (int maximumStringLength) const
{
    // The local handle keeps the old text alive if the name is swapped during substring.
    const auto name = std::atomic_load (&displayName);
    return name->substring (0, maximumStringLength);
}

void ZTAudioParameterFloat::setDisplayName (const juce::String& newName)
{
    if (*std::atomic_load (&displayName) != newName)
        std::atomic_store (&displayName, std::make_shared<const juce::String> (newName));
}

void ZTAudioParameterFloat::setRange (float start, float end, float interval)
{
    end = juce::jmax (start, end);
    const std::lock_guard<std::mutex> lock (knownRangesLock);
    const auto same = [&] (const auto& known) {
        return known->start == start && known->end == end && known->interval == interval;
    };

    auto found = std::find_if (knownRanges.begin(), knownRanges.end(), same);
    if (found == knownRanges.end())
    {
        // An empty range (start == end) is kept as the framework's constructor would refuse it.
        auto next = std::make_unique<juce::NormalisableRange<float>>();
        next->start = start;
        next->end = end;
        next->interval = interval;
        next->skew = 1.0f;
        knownRanges.push_back (std::move (next));
        found = std::prev (knownRanges.end());
    }
    // Release pairs with the acquire in getNormalisableRange, so a reader that sees the address
    // also sees the filled-in fields. Growing the vector moves only the owning pointers; published
    // addresses stay valid.
    currentRange.store (found->get(), std::memory_order_release);
}

float ZTAudioParameterFloat::snapToRange (double plainValue) const
{
    const auto& range = getNormalisableRange();
    auto value = plainValue;
    // Rounding can overshoot, hence the clamp below: from 0 to 10 in steps of 4, 10 becomes 3
    // steps, 12, and returns to 10, though that is no step.
    if (range.interval > 0.0f)
        value = range.start + range.interval * std::round ((value - range.start) / range.interval);
    return (float) juce::jlimit ((double) range.start, (double) range.end, value);
}

void ZTAudioParameterFloat::setPlainValueNotifyingHost (double plainValue)
{
    const auto& range = getNormalisableRange();
    const auto snapped = snapToRange (plainValue);
    // An empty range gives 0 instead of a division by zero. From -12 to 12, a snapped 6 gives 18 /
    // 24 = 0.75.
    const auto normalised = range.end > range.start ? (snapped - range.start) / (range.end - range.start) : 0.0f;
    setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
}

juce::String gainToDecibelText (float gain, int maximumStringLength)
{
    const auto decibels = gain > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;
    std::ostringstream text;
    text << decibels;
    return juce::String (text.str()).substring (0, maximumStringLength);
}

float decibelTextToGain (const juce::String& text)
{
    // Text without a leading number reads as 0 dB, a gain of 1; "-6 dB" gives about 0.501.
    const auto decibels = std::strtod (text.trimStart().toRawUTF8(), nullptr);
    return decibels > -100.0 ? (float) std::pow (10.0, decibels / 20.0) : 0.0f;
}
