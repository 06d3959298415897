#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

/*  The plug-in deliverables as built files, and how a host finds and loads them. */
struct ZentaroDeliverable
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> makeFormat;
    juce::File path;
    bool hasBuses;          // VST 2 has no buses: a host sees its 34 output channels
    const char* listedName; // a VST 2 host names the plug-in after its file
};

inline std::vector<ZentaroDeliverable> zentaroDeliverables()
{
    return { { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); },
               juce::File (ZENTARO_VST3_FOLDER).getParentDirectory().getParentDirectory(), true, "Zentaro" },
             { "VST", [] { return std::make_unique<juce::VSTPluginFormat>(); }, juce::File (ZENTARO_VST_PATH), false,
               "libZentaro" } };
}

inline void PrintTo (const ZentaroDeliverable& deliverable, std::ostream* os) { *os << deliverable.name; }

/** The one plug-in description in a deliverable's file; empty when there is not exactly one. */
inline std::unique_ptr<juce::PluginDescription> describe (const ZentaroDeliverable& deliverable, juce::AudioPluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, deliverable.path.getFullPathName());
    if (found.size() != 1)
        return nullptr;
    return std::make_unique<juce::PluginDescription> (*found[0]);
}
