#pragma once

// The smallest model the benchmarks build zones over: folders that point at one folder and an
// instrument that holds nothing.

#include "model/ZTInstrumentContext.h"
#include "model/ZTPresetFolders.h"

struct ZTBenchFolders : ZTPresetFolders
{
    juce::File folder;
    juce::File getPresetFolder() const override { return folder; }
    juce::File getSampleFolder() const override { return folder; }
    void setSampleFolder (const juce::File&) override {}
    juce::File getLibraryFile() const override { return {}; }
};

struct ZTBenchInstrument : ZTInstrumentContext
{
    int getOrCreateTagIndex (const juce::String&) override { return 0; }
    void markMappedNote (int) override {}
    float getGlobalTuning() const noexcept override { return 0.0f; }
    void addSampleToLoad (ZTSampleZone::Ptr) override {}
    int getNumGroups() const override { return 0; }
    ZTGroup* getGroup (int) const override { return nullptr; }
};
