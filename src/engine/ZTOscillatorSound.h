#pragma once

#include "engine/FM6OperatorOscillator.h"
#include "engine/ZTCurvedADSR.h"
#include "engine/ZTWavetableLevels.h"
#include "foundation/ZTPublished.h"
#include "modulation/ZTModulationData.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>

class ZTEffectSetting;
class ZTGroup;
class ZTInstrumentContext;
class ZTPresetFolders;

/**
    The sound of one `oscillator` element: a synthesised tone (sine, saw, square, triangle,
    noise, plucked string, user wavetable or six-operator FM) with its key and velocity range,
    amplitude envelope, tuning, glide, pan, volume and eight output routes.

    Every attribute is read from the `oscillator` element, else from its `group`, else from
    `groups`, else from the default (presence decides, not the value); `volume`, `wavetableFile`
    and `wavetableFrameSize` are the element's own: a `volume` on `group` or `groups` is the
    group's and the instrument's own gain, which the player and the engine apply themselves.
    Values are stored parsed and clamped, so players read plain numbers.

    Threads: construction and attribute re-reads (the sound listens to its own, its group's and
    the `groups` element) run on the thread that edits the preset, normally the message thread;
    a wavetable file is loaded there, never on the audio thread. The audio thread reads the
    stored values, each a single atomic word (an operator's or a route's values may be seen half
    changed for one slice). A loaded wavetable is published: a player that finds a new table at
    a block's start moves its oscillator onto it, and the old table is freed through the render
    epoch once no block can still read it.
*/
class ZTOscillatorSound : public juce::SynthesiserSound,
                          private juce::ValueTree::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ZTOscillatorSound>;

    static constexpr int numOutputs = 8;
    static constexpr int numOperators = FM6OperatorOscillator::numOperators;

    enum Waveform { sine = 0, saw = 1, square = 2, triangle = 3, whiteNoise = 4, pluck = 5, wavetable = 6, fm = 7 };
    enum GlideMode { glideOff = 0, glideLegato = 1, glideAlways = 2 };

    ZTOscillatorSound (ZTInstrumentContext& instrument, ZTRenderEpoch& epoch, const ZTPresetFolders* presetFolders,
                       ZTGroup* group, const juce::ValueTree& oscillatorTree, const juce::ValueTree& groupTree,
                       const juce::ValueTree& groupsTree);
    ~ZTOscillatorSound() override;

    /** Re-reads the attribute (or attribute pair) that the name designates; other names do nothing. */
    void readAttribute (const juce::Identifier& name, bool useFallback);

    /** The attribute of the element, else its group's, else the `groups` element's, else the default. */
    juce::var getAttributeWithFallback (const juce::Identifier& name, bool useGroup, bool useGroups,
                                        const juce::var& defaultValue) const;

    /** (Re)builds the wavetable from `wavetableFile` and `wavetableFrameSize`; a file that
        cannot be used leaves the loaded table and logs why. */
    void loadWavetableFile();

    /** Why the last wavetable load refused its file; empty after a load that worked. */
    juce::String getLastWavetableError() const { return lastWavetableError; }

    //==============================================================================
    // Tests of a note start (any thread; allocate nothing)
    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int) override { return true; }
    bool appliesToVelocity (float velocity) const noexcept;

    //==============================================================================
    // Stored values
    bool isEnabled() const noexcept { return enabled; }
    int getWaveform() const noexcept { return waveform; }
    int getRootNote() const noexcept { return rootNote; }
    float getOwnTuning() const noexcept { return tuning; }
    float getVelocityLow() const noexcept { return loVel; }
    float getVelocityHigh() const noexcept { return hiVel; }
    float getOwnVolume() const noexcept { return volume; }
    float getPan() const noexcept { return pan; }
    float getAmpVelTrack() const noexcept { return ampVelTrack; }
    float getReleaseTriggerDecay() const noexcept { return releaseTriggerDecay; }
    float getPitchKeyTrack() const noexcept { return pitchKeyTrack; }
    float getGlideTime() const noexcept { return glideTime; }
    int getGlideMode() const noexcept { return glideMode; }
    float getDamping() const noexcept { return damping; }
    float getPluckType() const noexcept { return pluckType; }
    int getFmAlgorithm() const noexcept { return fmAlgorithm; }
    FM6OperatorOscillator::Operator getOperator (int op) const noexcept;
    juce::String getWavetableFile() const { return wavetableFile; }
    int getWavetableFrameSize() const noexcept { return wavetableFrameSize; }
    float getWavetablePosition() const noexcept { return wavetablePosition; }
    bool hasRandomPhase() const noexcept { return randomPhase; }
    bool interpolatesFrames() const noexcept { return wavetableFrameInterpolation; }
    ZTCurvedADSR::Parameters getAmpEnvelopeParameters() const noexcept;

    /** Route 1..8; any other number answers target 1 (MAIN_OUTPUT) and volume 1. */
    int getOutputTarget (int output) const noexcept;
    float getOutputVolume (int output) const noexcept;

    /** The loaded wavetable and the number of its load (1 for the first). A player tells a
        reloaded table by the number, never by the address: a later table may be built where a
        freed one was. */
    struct WavetableView
    {
        const ZTWavetableLevels* levels = nullptr;
        std::uint64_t generation = 0;
    };

    /** The loaded wavetable (null levels before a file loaded), read with one load. Audio
        thread: valid until the block ends. */
    WavetableView getWavetable() const noexcept
    {
        const auto* loaded = loadedWavetable.get();
        return loaded != nullptr ? WavetableView { loaded->levels.get(), loaded->generation } : WavetableView {};
    }

    const ZTWavetableLevels* getWavetableLevels() const noexcept { return getWavetable().levels; }

    /** The group's and the instrument's tuning, each folded with the row's entries that address
        it, plus the sound's own. Audio thread; allocates nothing. */
    float getTuning (const ZTModulationData::Row* row) const noexcept;

    /** The group's gain (volume x modVolume, folded with the row's group AMP_VOLUME entries) times
        the sound's own volume. The instrument's volume is the engine's, applied to the whole
        output. Audio thread; allocates nothing. */
    float getVolume (const ZTModulationData::Row* row) const noexcept;

    // The owning group, as modulation matching and the player's effects see it; null once the
    // sound has left it.
    ZTGroup* getGroup() const noexcept { return group.load (std::memory_order_acquire); }
    int getGroupIndex() const noexcept;
    const int* getGroupTags() const noexcept;
    int getGroupTagCount() const noexcept;
    float getGroupPan() const noexcept;

    const juce::ValueTree& getOscillatorTree() const noexcept { return oscillatorTree; }

    /** The group's element left the preset: the sound forgets its group (it answers as a sound
        without one) and stops following the preset's edits. The engine calls it while no block
        runs, after its players of the sound have stopped. Message thread. */
    void leaveGroup();

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& name) override;

    bool readVoiceAttribute (const juce::Identifier& name, bool useFallback);
    bool readEnvelopeAttribute (const juce::Identifier& name, bool useFallback);
    bool readOutputAttribute (const juce::Identifier& name, bool useFallback);
    bool readTimbreAttribute (const juce::Identifier& name, bool useFallback);
    bool readOperatorAttribute (const juce::Identifier& name, bool useFallback);
    void readKeyRange (bool useFallback);
    void readVelocityRange (bool useFallback);
    juce::var get (const juce::Identifier& name, bool useFallback, const juce::var& defaultValue) const
    {
        return getAttributeWithFallback (name, useFallback, useFallback, defaultValue);
    }

    template <typename Value>
    using Shared = std::atomic<Value>;

    /** One operator's values, each its own atomic word. */
    struct SharedOperator
    {
        Shared<float> ratio { 1.0f }, level { 1.0f }, feedback { 0.0f }, fixedFrequency { 440.0f };
        Shared<bool> fixed { false }, rateLevelMode { false };
        std::array<Shared<float>, 7> adsr;
        std::array<Shared<int>, 4> rates, levels;
    };

    struct SharedOutput
    {
        Shared<int> target { 0 };
        Shared<float> volume { 1.0f };
    };

    ZTInstrumentContext& instrument;
    const ZTPresetFolders* const presetFolders;
    std::atomic<ZTGroup*> group;
    juce::ValueTree oscillatorTree;
    juce::ValueTree groupTree;
    juce::ValueTree groupsTree;

    std::array<Shared<bool>, 128> keyRange;
    Shared<bool> enabled { true };
    Shared<int> rootNote { 60 };
    Shared<float> tuning { 0.0f };
    Shared<float> loVel { 0.0f }, hiVel { 1.0f };
    std::array<SharedOutput, numOutputs> outputs;
    Shared<float> ampVelTrack { 1.0f };
    Shared<float> releaseTriggerDecay { 0.0f };
    Shared<float> volume { 1.0f };
    Shared<float> pan { 0.0f };
    Shared<int> waveform { sine };
    Shared<float> pitchKeyTrack { 1.0f };
    Shared<float> glideTime { 0.0f };
    Shared<int> glideMode { glideLegato };
    Shared<float> damping { 0.5f }, pluckType { 0.5f };
    Shared<int> fmAlgorithm { 1 };
    std::array<SharedOperator, numOperators> operators;
    juce::String wavetableFile;
    Shared<int> wavetableFrameSize { 2048 };
    Shared<float> wavetablePosition { 0.0f };
    Shared<bool> randomPhase { false };
    Shared<bool> wavetableFrameInterpolation { true };
    std::array<Shared<float>, 7> envelope;
    struct LoadedWavetable
    {
        std::shared_ptr<const ZTWavetableLevels> levels;
        std::uint64_t generation = 0;
    };

    ZTPublished<LoadedWavetable> loadedWavetable;
    std::uint64_t wavetableLoads = 0; // message thread
    juce::String lastWavetableError;

    JUCE_DECLARE_NON_COPYABLE (ZTOscillatorSound)
};
