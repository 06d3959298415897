/*
 * Supplies the fixed answers that sampler sounds and groups need from their surroundings, so zones
 * can be built with no processor. ZTBenchGroupServices does the real work: it makes a
 * ZTSamplerSound over the registry, instrument and folders it was given. The other two types
 * answer with constants or with one folder.
 */
#pragma once

// The smallest model the benchmarks build zones over: folders that point at one folder and an
// instrument that holds nothing.

#include "engine/ZTSamplerSound.h"
#include "engine/ZTWaveCacheRegistry.h"
#include "model/ZTGroupServices.h"
#include "model/ZTInstrumentContext.h"
#include "model/ZTPresetFolders.h"

struct ZTBenchFolders : ZTPresetFolders
{
    // The benchmark sets this directly; setSampleFolder is ignored, so presets and samples can't
    // drift apart.
    juce::File folder;
    juce::File getPresetFolder() const override { return folder; }
    juce::File getSampleFolder() const override { return folder; }
    void setSampleFolder (const juce::File&) override {}
    juce::File getLibraryFile() const override { return {}; }
};

struct ZTBenchInstrument : ZTInstrumentContext
{
    // Every tag name gets index 0, so tags can't be told apart here.
    int getOrCreateTagIndex (const juce::String&) override { return 0; }
    void markMappedNote (int) override {}
    float getGlobalTuning() const noexcept override { return 0.0f; }
    void addSampleToLoad (ZTSampleZone::Ptr) override {}
    int getNumGroups() const override { return 0; }
    ZTGroup* getGroup (int) const override { return nullptr; }
};

/** Builds a group's zones over a registry and asks nothing else of the processor's side. */
struct ZTBenchGroupServices : ZTGroupServices
{
    ZTBenchGroupServices (ZTWaveCacheRegistry& r, ZTBenchInstrument& i, ZTBenchFolders& f)
        : registry (r), instrument (i), folders (f)
    {
    }

    ZTSampleZone::Ptr createSampleZone (ZTGroup& group, const juce::ValueTree& sample, const juce::ValueTree& groupTree,
                                        const juce::ValueTree& groupsTree) override
    {
        // The returned Ptr takes ownership of the new sound.
        return new ZTSamplerSound (registry, instrument, &group, sample, groupTree, groupsTree);
    }
    void removeSoundFromEngine (ZTSampleZone&) override {}
    void removeSampleFile (ZTWaveCacheFile*) override {}
    void beginSampleLoad() override {}
    const ZTPresetFolders& getPresetFolders() const override { return folders; }

    // These are references, so all three objects must outlive the services.
    ZTWaveCacheRegistry& registry;
    ZTBenchInstrument& instrument;
    ZTBenchFolders& folders;
};
