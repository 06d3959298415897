#pragma once

#include "database/ZTDatabase.h"
#include "effects/ZTLimiterProcessor.h"
#include "engine/ZTMPECurveSettings.h"
#include "engine/ZTMPESampler.h"
#include "engine/ZTSequenceManager.h"
#include "engine/ZTTempoManager.h"
#include "engine/ZTTuningState.h"
#include "engine/ZTVelocityPreprocessor.h"
#include "engine/ZTWaveCacheRegistry.h"
#include "model/ZTInstrument.h"
#include "files/ZTFileManager.h"
#include "files/ZTFileManagerPluginDelegate.h"
#include "online/ZTOnlineManager.h"
#include "processor/ZTEngineSettings.h"
#include "processor/ZTEngineOutput.h"
#include "processor/ZTEngineStatus.h"
#include "processor/ZTHostParameters.h"
#include "processor/ZTKeyboardStateBridge.h"
#include "foundation/ZTLog.h"
#include "processor/ZTMidiLearn.h"
#include "processor/ZTNotePrePass.h"
#include "processor/ZTPitchBendModWheelState.h"
#include "processor/ZTPresetStateSnapshot.h"
#include "processor/ZTProgramSettings.h"
#include "processor/ZTRandomNoteTest.h"
#include "processor/ZTRenderPace.h"
#include "foundation/ZTSettingsFiles.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

/** The root object of one instrument instance: it owns every other part, exposes the host
    parameters and the seventeen output buses, and runs the audio road.

    Threads: construction, destruction, listeners, timers and parameter relabelling run on the
    message thread; processBlock on the audio thread, which never allocates, locks or logs.
    isPastStartupDelay may be called from any thread. */
class ZTAudioProcessor : public juce::AudioProcessor,
                         public juce::ValueTree::Listener,
                         public juce::Timer,
                         public juce::PushNotifications::Listener,
                         public ZTDatabase::Owner,
                         public ZTMPESampler::Listener,
                         private ZTFileManagerHost,
                         public ZTOnlineManager::Host,
                         private ZTGroupServices
{
public:
    /** Hears what the processor tells the editor. Called on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetUnloadedForLowMemory() {}
        virtual void midiLearnStateChanged() {}
    };

    static constexpr const char* productName = "Zentaro";
    static constexpr const char* versionNumber = "1.22.0";
    static constexpr int numOutputBuses = 17;
    static constexpr int defaultStartupDelayMs = 500;
    static constexpr int abletonLiveStartupDelayMs = 200;

    /** The host decides the start-up delay; tests pass the host they stand for. */
    explicit ZTAudioProcessor (juce::PluginHostType::HostType host = juce::PluginHostType().type);
    ~ZTAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return productName; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }

    /** The window lies above the processor: the deliverables register how to make it. Without
        a factory the processor has no editor of its own (hosts show their parameter view). */
    using EditorFactory = std::function<juce::AudioProcessorEditor* (ZTAudioProcessor&)>;
    static void setEditorFactory (EditorFactory factory);
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** The host's state: the preset tree and this instance's values (see ZTHostStateKeeper). */
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The host warns that memory runs low: the preset is unloaded and the listeners told. */
    void memoryWarningReceived() override;

    //==============================================================================
    /** "Zentaro 1.22.0 (<format>)", the format being the running wrapper's name. */
    juce::String getVersionString() const override;

    /** True once the start-up delay has passed since construction. Any thread. */
    bool isPastStartupDelay() const override;

    /** An offline render's blocks wait (at most offlineWaitLimitMs) until the instrument has loaded. */
    void setNonRealtime (bool isNonRealtime) noexcept override;

    /** The host says it renders offline, or its blocks come many times faster than they play
        (see ZTRenderPace). Any thread. */
    bool isRenderingOffline() const noexcept { return isNonRealtime() || renderPace.isAheadOfTime(); }
    static constexpr int offlineWaitLimitMs = 30000;
    /** How long an offline render's block waits for the message thread to write a host change
        into the preset before it renders without it. */
    static constexpr int hostChangeWaitLimitMs = 2000;
    bool isPastStartupDelayAt (juce::uint32 millisecondCounter) const;
    int getStartupDelayMs() const noexcept { return startupDelayMs; }
    juce::uint32 getLaunchTime() const noexcept { return launchTime; }
    static int startupDelayForHost (juce::PluginHostType::HostType host);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    using juce::AudioProcessor::addListener;
    using juce::AudioProcessor::removeListener;
    void notifyPresetUnloadedForLowMemory();
    void notifyMidiLearnStateChanged();

    /** The note pre-pass of a block (audio thread, inside the block's render epoch): note
        bindings and global modulators hear every note, swallowed notes leave the block. */
    void processNoteBindings (juce::MidiBuffer& midi) noexcept;

    /** Megabytes the samples take: 10, plus the streaming buffers and preloads in disk
        streaming mode, or the memory copies of the sample files in memory mode. */
    float getEstimatedMemoryUsage() const;

    //==============================================================================
    // MIDI learn (message thread): the editor's menus start and cancel it, list a control's
    // mappings and remove them.
    using MidiLearnTargetKind = ZTMidiLearn::TargetKind;
    using MidiMappingLocation = ZTMidiLearn::MappingLocation;

    /** `target` is a control element of the preset's page (kind 0) or its `groups` element
        (global tuning -1, global volume -2); the next controller change is tied to it. */
    void startMidiLearn (const juce::ValueTree& target, int kind) { midiLearn.start (target, kind); }
    void cancelMidiLearn() { midiLearn.cancel(); }
    bool isMidiLearnActive() const noexcept { return midiLearn.isActive(); }
    const ZTMidiLearn& getMidiLearn() const noexcept { return midiLearn; }

    /** Every controller change the engine handled, handed over to the message thread. */
    void handleMidiLearnController (int channel, int controllerNumber, int value)
    {
        midiLearn.handleController (channel, controllerNumber, value);
    }
    juce::Array<MidiMappingLocation> findMidiMappingsForControl (int kind, const juce::ValueTree& control) const
    {
        return midiLearn.findMappings (kind, control);
    }
    void removeMidiMapping (const MidiMappingLocation& location) { midiLearn.removeMapping (location); }

    /** The random-notes test mode (the main menu's "Random Notes Test..."); never saved. */
    void setRandomNoteTestEnabled (bool shouldBeOn);
    bool isRandomNoteTestEnabled() const noexcept { return randomNoteTestEnabled; }

    /** The wait before the stored login is restored, once scheduled after start-up; else 0. */
    int getScheduledLoginRestoreDelayMs() const noexcept { return loginRestore.delayMs; }

    /** Relabels and rebinds the host parameters from the loaded preset. */
    void updateHostParameters() override;

    /** Test seam: hears the name of each step of construction and destruction, in order. */
    using LifecycleObserver = std::function<void (const juce::String& step)>;
    static void setLifecycleObserver (LifecycleObserver observer);

    //==============================================================================
    /** Opens the files of zones that edits brought into the preset (an undo restoring a group,
        for one) on the file manager's load threads and hands each to the engine once it has
        opened. Message thread. */
    void loadSamplesAddedByEdits() { beginSampleLoad(); }

    juce::ValueTree getPresetTree() const { return valueTreeState.state; }
    juce::ValueTree getPresetTree() override { return valueTreeState.state; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
    ZTPitchBendModWheelState& getPitchBendModWheelState() noexcept { return pitchBendModWheelState; }
    ZTEngineStatus& getEngineStatus() noexcept { return engineStatus; }
    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }
    ZTOnlineManager& getOnlineManager() noexcept { return onlineManager; }
    ZTHostParameters& getHostParameters() noexcept { return hostParameters; }
    ZTFileManager& getFileManager() noexcept { return fileManager; }
    ZTDatabase& getDatabase() noexcept { return database; }

    /** The folder the database's search index walks: the file manager's library folder. */
    juce::File getSampleLibraryFolder() override;
    /** Into the desktop's trash with the record of where it came from, as the library browser does. */
    bool moveToTrash (const juce::File& item) override;
    ZTSettingsFiles& getSettingsFiles() noexcept override { return settingsFiles; }
    juce::PropertiesFile* getUserSettings() const noexcept { return userSettings; }
    ZTProgramSettings& getProgramSettings() noexcept { return programSettings; }
    ZTEngineSettings& getEngineSettings() noexcept { return engineSettings; }
    ZTMPESampler& getSampler() noexcept { return sampler; }
    ZTTuningState& getTuningState() noexcept override { return tuningState; }
    ZTInstrument& getInstrument() noexcept override { return instrument; }
    ZTWaveCacheRegistry& getWaveCacheRegistry() noexcept override { return waveCacheRegistry; }
    ZTTempoManager& getTempoManager() noexcept { return tempoManager; }
    ZTSequenceManager& getSequenceManager() noexcept { return sequenceManager; }
    ZTLimiterProcessor& getMasterLimiter() noexcept { return masterLimiter; }
    ZTVelocityPreprocessor& getVelocityPreprocessor() noexcept { return velocityPreprocessor; }
    ZTMPECurveSettings& getMpeCurveSettings() noexcept { return mpeCurveSettings; }
    /** One of the six MPE curve values; the setter clamps it to the field's limits and leaves
        the settings file alone (the program settings' saveMpeSensitivitySettings stores them).
        Message thread. */
    float getMpeCurveValue (ZTMPECurveSettings::Field field) const noexcept { return mpeCurveSettings.getValue (field); }
    void setMpeCurveValue (ZTMPECurveSettings::Field field, float value) noexcept { mpeCurveSettings.setValue (field, value); }
    bool isBeingDestroyed() const noexcept override { return beingDestroyed; }

    // The editor keeps its size and view here, so that a re-created editor finds them again.
    juce::Point<int> lastEditorSize { 812, 375 };
    juce::Point<int> lastMainScreenSize { 812, 375 };
    int currentEditorView = 1; // 1 main screen, 2 library browser, 3 preset editor

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;
    void timerCallback() override;
    void scheduleLoginRestore();
    bool waitForTheInstrumentOffline();
    void followTheRenderPace (int numSamples) noexcept;
    void startTheInstrumentOffline();
    void deviceTokenRefreshed (const juce::String& token) override;
    void controllerChanged (int channel, int controller, int value) override;
    static void reportStep (const juce::String& step);
    static BusesProperties makeBuses();
    void callListeners (void (Listener::*notification)());
    void renderEngine (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept;
    ZTModulatorBank* getGlobalModulators() noexcept;

    // ZTFileManagerHost: how a preset loads into this instance.
    juce::AudioProcessor& getAudioProcessor() override { return *this; }
    ZTDatabase* getDatabaseIfAvailable() override { return &database; }
    void replacePresetTree (const juce::ValueTree& newTree) override;
    juce::ValueTree copyPresetState() override;
    void publishPresetState() override { stateForHostThreads.publish(); }
    PerformanceOverrides getPerformanceValues() override;
    void clearHostParameterBindings() override;
    void applyPerformanceOverrides (const PerformanceOverrides& overrides) override;
    juce::ReferenceCountedArray<ZTSamplerSound> buildInstrumentModel() override;
    void clearEngine() override;
    void rebuildEffectChains() override { sampler.rebuildEffectChains(); }
    void preloadSound (ZTSamplerSound& sound) override { sampler.prepareSound (sound); }
    void addSoundToEngine (ZTSamplerSound::Ptr sound) override { sampler.addSound (sound); }
    void prepareEngineAfterLoad() override;

    // ZTGroupServices: the instrument's groups build their sounds for this instance's engine.
    ZTSampleZone::Ptr createSampleZone (ZTGroup& group, const juce::ValueTree& sample,
                                        const juce::ValueTree& groupTree, const juce::ValueTree& groupsTree) override;
    juce::SynthesiserSound::Ptr createOscillatorSound (ZTGroup& group, const juce::ValueTree& oscillator,
                                                       const juce::ValueTree& groupTree,
                                                       const juce::ValueTree& groupsTree) override;
    void removeSoundFromEngine (ZTSampleZone& zone) override;
    void removeOscillatorSoundsFromEngine (ZTGroup& group, const juce::SynthesiserSound* sound) override;
    void removeSampleFile (ZTWaveCacheFile* file) override { waveCacheRegistry.remove (file); }
    void beginSampleLoad() override;
    void groupsRenumbered() override { sampler.groupsRenumbered(); }
    bool isHeldByALiveGroup (const ZTSamplerSound& sound) const;
    const ZTPresetFolders& getPresetFolders() const override { return fileManager; }

    ZTLog::ScopedUser logUser; // keeps the process-wide log open while this instance lives
    juce::UndoManager undoManager { 30000, 30 };
    juce::MidiKeyboardState keyboardState;
    ZTPitchBendModWheelState pitchBendModWheelState;
    ZTEngineStatus engineStatus;
    juce::AudioFormatManager formatManager;
    juce::Array<Listener*> listeners;
    std::atomic<bool> beingDestroyed { false }; // read by the sample-loading thread
    ZTDatabase database { this }; // opens the database file at once; never throws
    ZTOnlineManager onlineManager { *this };
    ZTWaveCacheRegistry waveCacheRegistry { fileManager, [this] { return valueTreeState.state; } };
    ZTSettingsFiles settingsFiles { "Zentaro.xml" };
    juce::PropertiesFile* userSettings = nullptr; // inside settingsFiles
    juce::Random random { 1 };
    int startupDelayMs = defaultStartupDelayMs;
    juce::AudioProcessorValueTreeState valueTreeState { *this, nullptr, "Zentaro", {} };
    ZTPresetStateSnapshot stateForHostThreads { [this] { return valueTreeState.copyState(); } };
    ZTHostParameters hostParameters { *this, undoManager, this, instrument }; // the instrument is only used once built
    ZTInstrument instrument { fileManager, &undoManager, valueTreeState.state };
    ZTFileManagerPluginDelegate fileManagerDelegate { *this };
    ZTFileManager fileManager { *this, &fileManagerDelegate };
    ZTTuningState tuningState;
    ZTTempoManager tempoManager;
    // The engine builds its modulators on the model as it is constructed, so it follows the
    // model, the tuning and the tempo, and goes before them.
    ZTMPESampler sampler { instrument, engineStatus, tuningState, tempoManager };
    ZTEngineSettings engineSettings { sampler, tuningState, instrument };
    ZTSequenceManager sequenceManager { tempoManager, instrument.getRenderEpoch() };
    juce::uint32 launchTime = 0;
    ZTLimiterProcessor masterLimiter;
    ZTVelocityPreprocessor velocityPreprocessor;
    ZTMPECurveSettings mpeCurveSettings;
    ZTProgramSettings programSettings { settingsFiles, engineSettings, velocityPreprocessor, mpeCurveSettings };
    ZTMidiLearn midiLearn { instrument, undoManager, [this] { notifyMidiLearnStateChanged(); } };
    ZTRandomNoteTest randomNotes { keyboardState, random, [this] (int note) { return instrument.isNoteMapped (note); } };
    bool randomNoteTestEnabled = false;
    bool startupStepDone = false;

    /** Work handed to the message thread: the MIDI settings after a change of the instrument's
        pitch-bend range, the start of an offline render's instrument, a render that stopped
        waiting for it. */
    struct MessageThreadCall : juce::AsyncUpdater
    {
        std::function<void()> refresh;
        void handleAsyncUpdate() override { refresh(); }
    };
    MessageThreadCall midiSettingsRefresh, offlineStarter, offlineWaitReport;
    std::atomic<bool> offlineWaitGaveUp { false };

    /** Restores the online session once, some seconds after start-up. The processor owns it, so
        it can never fire after the processor has gone. */
    struct DelayedLoginRestore : juce::Timer
    {
        std::function<void()> restore;
        int delayMs = 0;
        void timerCallback() override
        {
            stopTimer();
            if (restore != nullptr)
                restore();
        }
    };
    DelayedLoginRestore loginRestore;

    // The audio road's own working parts, sized in prepareToPlay.
    ZTRenderPace renderPace;
    bool wasAheadOfTime = false; // audio thread
    ZTKeyboardStateBridge keyboardBridge { keyboardState };
    ZTNotePrePass notePrePass;
    ZTEngineOutput engineOutput;
    juce::MidiBuffer pieceMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTAudioProcessor)
};
