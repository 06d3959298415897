/*
 * Gives a ZTFileManager all it asks of its host, without a plugin or an audio engine. The preset
 * tree is the shared state: replacePresetTree swaps it, buildInstrumentModel makes the instrument
 * and its sounds from it, and the wave cache registry reads it through a callback. The engine
 * calls only move a counter, and the other services either do nothing or give a fixed answer.
 */
#pragma once

// The file manager's host for the benchmarks that load presets or open libraries.

#include "engine/ZTTuningState.h"
#include "engine/ZTWaveCacheRegistry.h"
#include "files/ZTFileManager.h"
#include "foundation/ZTIdentifiers.h"
#include "model/ZTInstrument.h"

#include "ZTBenchModel.h"

/** The processor's side of a load, as far as loading samples and indexing presets go; the
    engine only counts. */
class ZTBenchFileManagerHost : public ZTFileManagerHost
{
public:
    // There is no processor to hand out, so a call that needs one ends the program at once.
    juce::AudioProcessor& getAudioProcessor() override { std::abort(); }
    ZTInstrument& getInstrument() override { return instrument; }
    ZTWaveCacheRegistry& getWaveCacheRegistry() override { return registry; }
    ZTTuningState& getTuningState() override { return tuning; }
    ZTDatabase* getDatabaseIfAvailable() override { return database; }
    ZTSettingsFiles& getSettingsFiles() override { return settings; }
    // A ValueTree copy shares its data, so this makes a deep copy that later edits of presetTree
    // can't reach.
    juce::ValueTree copyPresetState() override { return presetTree.createCopy(); }
    PerformanceOverrides getPerformanceValues() override { return {}; }
    juce::String getVersionString() const override { return "Zentaro"; }
    bool isPastStartupDelay() const override { return true; }
    bool isBeingDestroyed() const override { return false; }
    juce::ValueTree getPresetTree() override { return presetTree; }
    void replacePresetTree (const juce::ValueTree& tree) override { presetTree = tree; }
    void clearHostParameterBindings() override {}
    void updateHostParameters() override {}
    void applyPerformanceOverrides (const PerformanceOverrides&) override {}
    void clearEngine() override { soundsInEngine = 0; }
    void rebuildEffectChains() override {}
    void addSoundToEngine (ZTSamplerSound::Ptr) override { ++soundsInEngine; }
    void prepareEngineAfterLoad() override {}

    juce::ReferenceCountedArray<ZTSamplerSound> buildInstrumentModel() override
    {
        // Reloads the instrument first, because replacePresetTree changes only the tree member and
        // leaves the instrument as it was.
        instrument.loadFromTree (presetTree);
        juce::ReferenceCountedArray<ZTSamplerSound> sounds;
        const auto groups = presetTree.getChildWithName (ZTIdentifiers::groups);
        // Makes one sound for each child of each group. Without a groups child the tree is
        // invalid, the loop runs zero times and the result is empty.
        for (const auto& group : groups)
            for (const auto& sample : group)
                sounds.add (new ZTSamplerSound (registry, context, nullptr, sample, group, groups));
        return sounds;
    }

    // As the engine prepares a zone: a preload when streaming, the file's memory copy otherwise.
    void preloadSound (ZTSamplerSound& sound) override
    {
        // Both settings are written on every call, so a sound prepared again after inMemory
        // changes swaps one for the other.
        sound.setPreloadSize (inMemory ? 0 : streamingPreloadFrames);
        sound.setHoldsMemoryCopy (inMemory);
    }

    bool inMemory = false;
    int streamingPreloadFrames = 16384;
    ZTDatabase* database = nullptr; // the benchmark's own, when it wants one
    // Sounds added since the last clearEngine; atomic, so one thread can count while another
    // reads.
    std::atomic<int> soundsInEngine { 0 };
    ZTSettingsFiles settings { "Zentaro.xml" };
    juce::UndoManager undoManager;
    juce::ValueTree presetTree { "Zentaro" };
    ZTBenchInstrument context;
    ZTInstrument instrument { fileManager, &undoManager, presetTree };
    // The callback looks the tree up at each call, so the registry follows a replaced preset.
    ZTWaveCacheRegistry registry { fileManager, [this] { return presetTree; } };
    ZTTuningState tuning;
    // Declared last, so it is built after the members it can reach through the host and destroyed
    // before them.
    ZTFileManager fileManager { *this };
};
