#pragma once

#include "engine/ZTSamplerSound.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

class ZTDatabase;
class ZTSettingsFiles;
class ZTInstrument;
class ZTTuningState;
class ZTWaveCacheRegistry;

/**
    What the file manager needs of the processor that owns it: the parts it loads into (the
    instrument, the sample-file registry, the tuning state, the database) and the steps that
    belong to the processor and its engine. The processor implements it; tests give their own.

    Message thread unless a function says otherwise.
*/
class ZTFileManagerHost
{
public:
    /** Per-instance values a preset or host state may carry; each is applied only when given,
        already clamped to its range. */
    struct PerformanceOverrides
    {
        std::optional<int> velocityOutHigh, velocityOutLow;
        std::optional<float> velocityDrive, velocityCompression;
        std::optional<int> velocityRandom;
        std::optional<float> mpeTimbreSensitivity, mpeTimbreMin, mpeTimbreMax;
        std::optional<float> mpePressureSensitivity, mpePressureMin, mpePressureMax;
    };

    virtual ~ZTFileManagerHost() = default;

    virtual juce::AudioProcessor& getAudioProcessor() = 0;
    virtual ZTInstrument& getInstrument() = 0;
    virtual ZTWaveCacheRegistry& getWaveCacheRegistry() = 0;
    virtual ZTTuningState& getTuningState() = 0;

    /** The processor's database, or null where there is none (tests). */
    virtual ZTDatabase* getDatabaseIfAvailable() = 0;

    /** The program settings file; the recent files live in its user set. */
    virtual ZTSettingsFiles& getSettingsFiles() = 0;

    /** The product name, version and plug-in format, shown until a preset loads. */
    virtual juce::String getVersionString() const = 0;

    /** Any thread. */
    virtual bool isPastStartupDelay() const = 0;
    virtual bool isBeingDestroyed() const = 0;

    //==============================================================================
    // The preset's way into the processor

    /** The preset tree (shared). */
    virtual juce::ValueTree getPresetTree() = 0;

    /** A deep copy of the preset tree with the host parameters' values written into it. Any
        thread: off the message thread, the copy that publishPresetState made last (or a later
        one), since the tree must not be read while the message thread edits it. */
    virtual juce::ValueTree copyPresetState() = 0;

    /** Makes the copy that saves off the message thread get from now on. Message thread. */
    virtual void publishPresetState() {}

    /** The velocity pre-processor's and the MPE curves' values in use, every field given.
        Message thread. */
    virtual PerformanceOverrides getPerformanceValues() = 0;

    /** The tree becomes the preset tree; the undo history is cleared. */
    virtual void replacePresetTree (const juce::ValueTree& newTree) = 0;

    /** The host parameters forget their bindings to the preset's controls. */
    virtual void clearHostParameterBindings() = 0;

    /** The host parameters are relabelled and rebound from the preset's controls. */
    virtual void updateHostParameters() = 0;

    /** The velocity and MPE curve values are reloaded from the program settings, then the
        given overrides applied in order. */
    virtual void applyPerformanceOverrides (const PerformanceOverrides& overrides) = 0;

    /** Builds the instrument model from the preset tree and returns the sample zones whose
        files the sample load opens, in preset order. */
    virtual juce::ReferenceCountedArray<ZTSamplerSound> buildInstrumentModel() = 0;

    //==============================================================================
    // The engine. The file manager calls these only while the audio thread renders silence
    // and is out of the engine (see ZTFileManager).

    /** Stops every voice at once and drops the sounds, the bus effect chains' processors and
        the global modulators. */
    virtual void clearEngine() = 0;

    /** Rebuilds the bus effect chains and the global modulators from the new model. */
    virtual void rebuildEffectChains() = 0;

    /** A sound whose file has just opened reads what it plays from memory (its preload, or
        the whole sample in memory mode). Any loading thread, several at once. */
    virtual void preloadSound (ZTSamplerSound& sound) = 0;

    /** A sound whose file loaded joins the engine. Sample-loading thread. */
    virtual void addSoundToEngine (ZTSamplerSound::Ptr sound) = 0;

    /** Every sound of a load has been tried: the engine prepares its buffers again and takes
        the MIDI and MPE settings, the sequence players are reset. Sample-loading thread. */
    virtual void prepareEngineAfterLoad() = 0;
};
