#pragma once

#include <juce_core/juce_core.h>

/*  The numbers of the places a sound or a bus sends its audio: 0 nowhere, 1 the host's main
    output, 2 .. 17 its auxiliary stereo outputs, 18 .. 33 the preset's buses. */
namespace ZTOutputTargets
{
constexpr int noOutput = 0;
constexpr int mainOutput = 1;
constexpr int firstAuxOutput = 2;
constexpr int firstBus = 18;
constexpr int numAuxOutputs = 16;
constexpr int numBuses = 16;
} // namespace ZTOutputTargets

/** The output number of a target name, letter case ignored: "MAIN_OUTPUT" 1,
    "AUX_STEREO_OUTPUT_1" .. "AUX_STEREO_OUTPUT_16" 2 .. 17, "BUS_1" .. "BUS_16" 18 .. 33 when
    buses are allowed (samples and oscillators), 0 otherwise (a bus never feeds a bus); any other
    text, "NO_OUTPUT" among them, 0. */
int parseOutputTarget (const juce::String& text, bool busesAllowed);
