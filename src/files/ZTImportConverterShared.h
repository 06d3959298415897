#pragma once

#include <juce_core/juce_core.h>

/** What the parts of the import conversion (the template, SFZ, EXS, the passes over the sample
    files) share; only their own source files include this. */
namespace ZTImportConverterShared
{
inline const juce::Identifier presetRoot { "Zentaro" };

// Written by the EXS conversion and consumed by the loop-crossfade pass; never part of a preset
// the model reads.
inline const juce::Identifier loopCrossfadeMilliseconds { "loopCrossfadeMilliseconds" };
} // namespace ZTImportConverterShared
