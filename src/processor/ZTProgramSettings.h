#pragma once

#include "engine/ZTMPECurveSettings.h"
#include "engine/ZTVelocityPreprocessor.h"
#include "foundation/ZTSettingsFiles.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>

/** The user's engine, MIDI, velocity and MPE preferences in the program settings file, and how
    the processor applies them.

    Every key has its default; values outside a key's range are clamped on reading and in the
    setters. The setters write the key and save the file at once, except
    setShouldQueryForUpdates and setMtsClientEnabled, which leave the writing to the file's own
    delayed save. Settings that the audio thread needs are cached in atomics by the setters.

    Threads: everything runs on the message thread, except the cached getters marked "any
    thread". */
class ZTProgramSettings
{
public:
    /** What the settings drive: the engine, its MPE note tracker, the tuning state and the
        instrument's pitch-bend range. */
    class Target
    {
    public:
        virtual ~Target() = default;
        virtual int getEngineMode() const = 0;          // 1 samples in memory, 2 disk streaming
        virtual void setEngineMode (int mode) = 0;
        virtual int getReadBufferSize() const = 0;
        virtual void setReadBufferSize (int frames) = 0;
        virtual int getPreloadBufferSize() const = 0;
        virtual void setPreloadBufferSize (int frames) = 0;
        virtual void setAutoEngineMode (bool automatic) = 0;
        virtual void updateAutoEngineMode() = 0;        // with automatic mode on: streaming, automatic sizes
        virtual void turnOffAllVoicesNow() = 0;
        virtual void rebuildSampleBuffers() = 0;        // streaming buffers, then preload buffers
        virtual void setMaxVoices (int voices) = 0;
        virtual void setDisableEffectsWhenNotInUse (bool disable) = 0;
        /** MPE mode: the lower zone, tracking the pitch bend of the last note on a channel. */
        virtual void setMpeZoneLayout (const juce::MPEZoneLayout& layout) = 0;
        /** Single-channel mode on the channel range, tracking the bend of all notes. */
        virtual void setLegacyMidiMode (int pitchBendRange, juce::Range<int> channelRange) = 0;
        virtual void setMpeEnabled (bool enabled) = 0;
        virtual void setSelectSamplesBasedOnAdjustedTuning (bool enabled) = 0;
        virtual void setMtsClientEnabled (bool enabled) = 0;
        virtual int getInstrumentPitchBendRange() const = 0;
    };

    static constexpr int engineModeInMemory = 1;
    static constexpr int engineModeDiskStreaming = 2;

    ZTProgramSettings (ZTSettingsFiles& files, Target& target,
                       ZTVelocityPreprocessor& velocityPreprocessor, ZTMPECurveSettings& mpeCurveSettings);

    /** Reads every setting and applies it, in the order the engine needs at construction. */
    void applyAtConstruction();

    void setEngineSettings (int maxVoices, bool autoMode, int engineMode, int readBufferSize, int preloadBufferSize);
    int getMaxVoices() const;

    void setDisableEffectsWhenNotInUse (bool);
    bool getDisableEffectsWhenNotInUse() const;
    void setDetailedLoggingEnabled (bool);
    bool isDetailedLoggingEnabled() const;
    void setMidiOutputEnabled (bool);
    bool isMidiOutputEnabled() const noexcept { return midiOutputEnabled.load (std::memory_order_relaxed); } // any thread
    void setOnscreenKeyboardShouldRespondToComputerKeyboard (bool);
    bool getOnscreenKeyboardShouldRespondToComputerKeyboard() const;

    void setMpeEnabled (bool);
    void setNumMPEChannels (int);
    void setNotePitchBendRange (int);
    void setMasterPitchBendRange (int);
    void setMidiInputChannel (int);
    bool isMpeEnabled() const noexcept { return mpeEnabled.load (std::memory_order_relaxed); } // any thread
    int getNumMPEChannels() const;
    int getNotePitchBendRange() const;
    int getMasterPitchBendRange() const;
    int getMidiInputChannel() const;
    void applyMidiSettings();

    void setForceBarebonesLayout (bool);
    bool getForceBarebonesLayout() const;
    void setSelectSamplesBasedOnAdjustedTuning (bool);
    bool getSelectSamplesBasedOnAdjustedTuning() const noexcept { return selectByAdjustedTuning.load (std::memory_order_relaxed); } // any thread
    void setShouldQueryForUpdates (bool);
    bool getShouldQueryForUpdates() const;
    void setMtsClientEnabled (bool);

    void loadVelocityPreprocessorSettings();
    void saveVelocityPreprocessorSettings();
    void loadMpeSensitivitySettings();
    void saveMpeSensitivitySettings();

    /** Called when the on-screen keyboard flag changes, so that an open editor follows it. */
    std::function<void (bool)> onOnscreenKeyboardFlagChanged;

private:
    juce::PropertiesFile* settings() const;
    void storeAndSave (const juce::String& key, const juce::var& value);
    void storeMidiSetting (const juce::String& key, const juce::var& value);
    int readInt (const juce::String& key, int defaultValue) const;
    int readInt (const juce::String& key, int defaultValue, int minimum, int maximum) const;
    double readDouble (const juce::String& key, double defaultValue, double minimum, double maximum) const;
    bool readBool (const juce::String& key, bool defaultValue) const;
    void setLogLevelFor (bool detailed);
    void takeEngineMode (int mode);

    ZTSettingsFiles& files;
    Target& target;
    ZTVelocityPreprocessor& velocity;
    ZTMPECurveSettings& mpeCurves;

    std::atomic<bool> midiOutputEnabled { false };
    std::atomic<bool> mpeEnabled { false };
    std::atomic<bool> selectByAdjustedTuning { false };

    JUCE_DECLARE_NON_COPYABLE (ZTProgramSettings)
};
