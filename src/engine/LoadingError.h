#pragma once

#include <juce_core/juce_core.h>

/** Why a sample could not be prepared: the sample's file name and what went wrong. Thrown while
    preparing (never on the audio thread) and reported by the code that prepares the sound. */
struct LoadingError
{
    juce::String fileName;
    juce::String message;
};
