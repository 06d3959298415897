#pragma once

// A file manager over real model parts (instrument, sample-file registry, tuning state, sounds)
// with an engine of the test's own: it keeps the sounds the loads add and can render them, so
// tests hear what a block would play while loads come and go.

#include "support/ZTMessageLoop.h"
#include "database/ZTDatabase.h"
#include "engine/ZTTuningState.h"
#include "engine/ZTWaveCacheRegistry.h"
#include "files/ZTFileManager.h"
#include "foundation/ZTIdentifiers.h"
#include "model/ZTInstrument.h"
#include "foundation/ZTLog.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTSilentTestProcessor.h"
#include "support/ZTTestInstrument.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

inline void PrintTo (const ZTSampleLoadingStatus::Entry& entry, std::ostream* os)
{
    *os << "{\"" << entry.text << "\", " << (entry.isError ? "error" : "ok") << "}";
}

/** The log lines written while it exists, oldest first, without their time stamps. */
class ZTLogCapture
{
public:
    explicit ZTLogCapture (int minimumLevel = ZTLog::levelDetail);
    ~ZTLogCapture();

    juce::StringArray getLines() const;

    /** The captured lines that contain the text. */
    juce::StringArray linesContaining (const juce::String& text) const;

private:
    ZTLog::Ptr log;
    int previousLevel;
    juce::String marker;
};

class ZTTestFileManagerHost : public ZTFileManagerHost
{
public:
    explicit ZTTestFileManagerHost (ZTFileManagerDelegate* delegate = nullptr);
    ~ZTTestFileManagerHost() override;

    juce::AudioProcessor& getAudioProcessor() override { return processor; }
    ZTInstrument& getInstrument() override { return instrument; }
    ZTWaveCacheRegistry& getWaveCacheRegistry() override { return registry; }
    ZTTuningState& getTuningState() override { return tuning; }
    ZTDatabase* getDatabaseIfAvailable() override { return database.get(); }
    ZTSettingsFiles& getSettingsFiles() override { return settings; }
    juce::ValueTree copyPresetState() override { return presetTree.createCopy(); }
    PerformanceOverrides getPerformanceValues() override { return performanceValues; }
    juce::String getVersionString() const override { return "Zentaro 1.22.0 (Test)"; }
    bool isPastStartupDelay() const override { return pastStartupDelay.load(); }
    bool isBeingDestroyed() const override { return false; }

    juce::ValueTree getPresetTree() override { return presetTree; }
    void replacePresetTree (const juce::ValueTree& newTree) override { presetTree = newTree; }
    void clearHostParameterBindings() override { ++hostParameterClears; }
    void updateHostParameters() override { ++hostParameterUpdates; }
    void applyPerformanceOverrides (const PerformanceOverrides& overrides) override { lastOverrides = overrides; }
    juce::ReferenceCountedArray<ZTSamplerSound> buildInstrumentModel() override;

    void clearEngine() override;
    void rebuildEffectChains() override { ++effectChainRebuilds; }
    void preloadSound (ZTSamplerSound& sound) override;
    void addSoundToEngine (ZTSamplerSound::Ptr sound) override;
    void prepareEngineAfterLoad() override;

    /** What a block renders: inside the instrument's epoch, nothing while a load runs, else the
        first frames of every sound in the engine, summed. Returns the block's peak. */
    float renderBlock (juce::AudioBuffer<float>& buffer);

    int getNumEngineSounds() const;

    /** The file names of the sounds in the engine, in the order they were added. */
    juce::StringArray getEngineSoundNames() const;

    /** Runs the message loop until the condition holds or the time is up. */
    static bool runUntil (const std::function<bool()>& condition, int timeoutMs = ZTHungAfterMs);

    ZTSettingsFiles settings { "Zentaro.xml" };
    PerformanceOverrides performanceValues;
    juce::UndoManager undoManager;
    juce::ValueTree presetTree { "Zentaro" };
    ZTSilentTestProcessor processor;
    ZTTestInstrument soundContext;
    ZTInstrument instrument { fileManager, &undoManager, presetTree };
    ZTWaveCacheRegistry registry { fileManager, [this] { return presetTree; } };
    ZTTuningState tuning;
    std::atomic<bool> pastStartupDelay { true };
    std::atomic<bool> holdInMemory { false };
    std::function<void (ZTSamplerSound&)> preloadHook; // set before a load; called on the loading threads
    std::function<void()> prepareHook;                  // set before a load; called on the loading thread

    std::unique_ptr<ZTDatabase> database; // a test that wants one opens it
    PerformanceOverrides lastOverrides;
    int hostParameterClears = 0, hostParameterUpdates = 0, effectChainRebuilds = 0, engineClears = 0;
    std::atomic<int> enginePreparations { 0 };

    /** Blocks that played while the engine held some but not all of the preset's sounds. */
    std::atomic<int> halfLoadedBlocks { 0 };
    std::atomic<int> expectedSounds { 0 };
    std::atomic<int> lastHalfLoadedCount { -1 };

    ZTFileManager fileManager;

private:
    // No lock: the file manager keeps the audio thread out while it changes (the test's point).
    juce::ReferenceCountedArray<ZTSamplerSound> engineSounds;
    juce::AudioBuffer<float> scratch { 2, 4096 };
};

/** A preset document with one group of sample zones over generated files. */
struct ZTTestPresetWriter
{
    /** Writes count files "<prefix><i>.wav" (each a short sine) into the folder, except the missing
        indices, and returns a preset naming all of them. */
    static std::unique_ptr<juce::XmlElement> makePreset (const juce::File& folder, int count,
                                                         juce::Array<int> missing = {},
                                                         double seconds = 0.05, int channels = 1,
                                                         const juce::String& prefix = "s");
};
