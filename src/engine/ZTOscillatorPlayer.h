#pragma once

#include "engine/ZTOscillatorSet.h"
#include "engine/ZTPlayerEffectChains.h"
#include "engine/ZTSoundPlayer.h"
#include "modulation/ZTModulationData.h"

#include <memory>
#include <vector>

class ZTOscillatorSound;

/**
    Plays one oscillator sound for one note: the oscillator its waveform asks for, pitched by
    key, tuning, key tracking, glide and bend, shaped by the amplitude envelope, velocity, volume
    and the three-level pan, through the effects of its group, added to up to eight outputs.

    Control rate: frequency, envelope, pan and volume are evaluated once per 64-sample slice of a
    render call (slice k reads row k of the voice's modulation snapshot); the gains reach their
    new values by 64-step linear ramps, and every note ramps up from silence. The note ends when
    its envelope is idle or, for FM, when every operator envelope has ended.

    Threads: construction, prepareToPlay, setGroupEffects and setDisableEffectsWhenNotInUse run
    off the audio thread and size everything the render path uses; startNote, stopNote,
    setPitchOffset, renderNextBlock and reset run on the audio thread and never allocate, lock or
    log: the oscillator of a note is rebuilt in place inside the player's oscillator set.
*/
class ZTOscillatorPlayer : public ZTSoundPlayer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ZTOscillatorPlayer>;

    ZTOscillatorPlayer (ZTPlayerHost& host, ZTTempoManager& tempo, ZTRenderEpoch& renderEpoch,
                        const ZTOscillatorTables& tables, int index);
    ~ZTOscillatorPlayer() override;

    //==============================================================================
    // Off the audio thread

    /** Stores the rate (when above 0) and the largest render call, sizes the control values and
        the render buffer and prepares the effect chains. */
    void prepareToPlay (double newSampleRate, int maxBlockSize);

    /** Builds this player's effect chains, one per group with effects. */
    void setGroupEffects (const std::vector<ZTPlayerEffectChains::GroupEffects>& groups);
    void setDisableEffectsWhenNotInUse (bool shouldDisable) { chains.setDisableEffectsWhenNotInUse (shouldDisable); }

    //==============================================================================
    // Audio thread

    static bool canPlaySound (juce::SynthesiserSound* candidate) noexcept;

    /** Starts the sound for a note at the voice's current bend. secondsHeld is how long the key
        was held for a start after its release (0 otherwise). A sound that is not an oscillator
        sound is ignored. */
    void startNote (int midiNote, float velocity, juce::SynthesiserSound* newSound, double bendSemitones, int order,
                    float secondsHeld);

    /** With allowTailOff the envelope (and an FM oscillator's operators) release; without it
        the note ends at once. */
    void stopNote (bool allowTailOff);

    /** The amplitude envelope releases (the same note of the same sound starts again). */
    void releaseEnvelope() noexcept;

    /** The whole bend in semitones; the oscillator is retuned at once. */
    void setPitchOffset (double semitones) noexcept;

    /** Renders numSamples and adds them to the sound's outputs at startSample: the main output is
        bus 0, AUX_STEREO_OUTPUT_k channels 2k and 2k + 1 of `output`, BUS_k bus k. */
    void renderNextBlock (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* const* buses, int numBuses,
                          int startSample, int numSamples, const std::shared_ptr<ZTModulationData>& snapshot);

    /** Makes the player free. */
    void reset() override;

    /** The note fades out over one gain ramp at its last pitch and ends, reading nothing of its
        sound's group any more (its effect chain plays on to the end of the fade): a tag's voice
        limit took it, on the audio thread, or its sound is leaving its group, off the audio
        thread while no block runs. */
    void fadeOutAndEnd() noexcept;
    bool isFadingOut() const noexcept { return fadeRemaining >= 0; }

    //==============================================================================
    // State, for the engine and tests
    ZTOscillatorSound* getOscillatorSound() const noexcept { return playing; }
    float getVelocityGain() const noexcept { return velocityGainLeft; }
    float getReleaseTriggerGain() const noexcept { return releaseTriggerGain; }
    /** The frequency of the last slice rendered (Hz). */
    float getLastFrequency() const noexcept { return lastFrequency; }
    ZTOscillator& getOscillator() noexcept { return oscillators.getCurrent(); }

    /** The pan gain of one channel (0 left, 1 right) for the sound, group and instrument pans. */
    float getPanGain (int channel, const ZTModulationData::Row* row) const noexcept;

private:
    void startOscillator();
    void startFM();
    void followWavetable() noexcept;
    void applySliceParameters (const std::shared_ptr<ZTModulationData>& snapshot, int row) noexcept;
    int computeControlValues (int numSamples, int firstRow, const ZTModulationData* snapshot) noexcept;
    int computeFadeOut (int numSamples) noexcept;
    double frequencyOf (double note) const noexcept;
    void renderPiece (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* const* buses, int numBuses,
                      int startSample, int numSamples, int firstRow, const std::shared_ptr<ZTModulationData>& snapshot);
    ZTEffectChain* getChain() const noexcept;
    /** Takes the group's number again when the group was renumbered while the note plays (a
        group added, removed or moved before it): its chain, modulation and bindings are found
        by the new number, and the chain starts from silence. */
    void followGroupIndex() noexcept;
    void endNote();

    ZTPlayerEffectChains chains;
    ZTOscillatorSet oscillators;
    ZTOscillatorSound* playing = nullptr;
    std::uint64_t wavetableInUse = 0; // the load number of the table the oscillator reads
    int groupIndex = -1;
    int samplesSinceStart = 0;
    int fadeRemaining = -1; // samples of the fade-out still to play; -1 while the note is not fading
    int capacity = 0;
    std::vector<float> frequencies, leftGains, rightGains;
    juce::AudioBuffer<float> renderBuffer;
    juce::MidiBuffer emptyMidi;
    float releaseTriggerGain = 1.0f;
    float lastFrequency = 0.0f;
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE (ZTOscillatorPlayer)
};
