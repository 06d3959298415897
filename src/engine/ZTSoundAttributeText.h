#pragma once

#include <juce_core/juce_core.h>

/** How the sounds (sample zones and oscillator sounds) read their attribute texts: numbers are
    the leading decimal number (0 for no number), booleans a non-zero number or "true" / "yes"
    in any case, and the names of the eight output routes. */
namespace ZTSoundAttributeText
{
double toNumber (const juce::var& value);
int toInt (const juce::var& value);
bool toBool (const juce::var& value);

/** The fraction of level lost per second held: a figure with "dB" (its sign ignored, -100 dB
    and below losing everything) or a plain fraction (its size, at most 1). */
float releaseTriggerDecayFrom (const juce::String& text);

/** `outputNTarget` and `outputNVolume` for index 0..7 (route N = index + 1). */
const juce::Identifier& outputTargetId (int index);
const juce::Identifier& outputVolumeId (int index);
} // namespace ZTSoundAttributeText
