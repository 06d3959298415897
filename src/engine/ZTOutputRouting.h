#pragma once

#include "model/ZTAudioBusSetting.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <vector>

/** How the preset's buses reach the outputs in one block: each bus's volume times an output's
    volume, added with that constant gain into the main bus (target MAIN_OUTPUT) or into an
    auxiliary stereo output of the host (AUX_STEREO_OUTPUT_1..16 on channels 2k and 2k + 1).

    capture reads every bus setting once, so that both routing steps of a block see one
    consistent set of volumes and targets per bus even while the message thread edits them.

    Audio thread; fixed storage, nothing allocates. Bus buffers are indexed as the engine holds
    them: 0 the main bus, 1..16 the preset's buses. */
class ZTOutputRouting
{
public:
    static constexpr int numPresetBuses = 16;
    static constexpr int numBuses = numPresetBuses + 1;
    static constexpr int numOutputs = ZTAudioBusSetting::numOutputs;
    static constexpr int mainOutputTarget = 1;
    static constexpr int firstAuxTarget = 2;
    static constexpr int lastAuxTarget = 17;

    using BusSettings = std::vector<std::shared_ptr<ZTAudioBusSetting>>;
    using BusBuffers = std::array<juce::AudioBuffer<float>*, numBuses>;

    /** Reads the volumes and targets of the first 16 preset buses (none for a null list). */
    void capture (const BusSettings* settings) noexcept;

    /** Adds every bus routed to MAIN_OUTPUT into bus 0. */
    void routeBusesToMain (const BusBuffers& buses, int numSamples) const noexcept;

    /** Adds bus 0 into output channels 0 and 1, then every bus routed to an auxiliary output
        into that output's two channels; an output the host did not give is skipped. */
    void mixBusesToOutputs (juce::AudioBuffer<float>& output, const BusBuffers& buses, int numSamples) const noexcept;

    int getNumCapturedBuses() const noexcept { return numCaptured; }

private:
    struct Route
    {
        float busVolume = 0.0f;
        std::array<int, numOutputs> targets {};
        std::array<float, numOutputs> volumes {};

        float gain (int output) const noexcept { return busVolume * volumes[(size_t) output]; }
    };

    static void addStereo (juce::AudioBuffer<float>& dest, int destChannel, const juce::AudioBuffer<float>& source,
                           int numSamples, float gain) noexcept;

    std::array<Route, numPresetBuses> routes;
    int numCaptured = 0;
};
