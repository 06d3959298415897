#pragma once

#include "engine/ZTOutputRouting.h"
#include "engine/ZTSoundPlayer.h"
#include "engine/ZTTagSilencer.h"
#include "engine/ZTZoneSelector.h"
#include "modulation/ZTModulatorBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

class ZTMPESampler;
class ZTOscillatorPlayer;
class ZTOscillatorSound;
class ZTSamplerSound;
class ZTWavePlayer;

/**
    One voice of the engine. The framework hands it one MPE note at a time (or the engine starts
    a controller-triggered zone on it); the voice makes no sound itself: it selects the zones
    that the event triggers, takes a player from the engine's pool for each, keeps the players
    it started, forwards pitch bend to them, releases them at note-off and starts the zones that
    sound on release. Each sub-block the engine asks it to run its modulators and render its
    players. A voice is free (not active) while it holds no players.

    Threads: everything runs on the audio thread inside the engine's block, except prepare
    (prepareToPlay) and noteStopped when the engine turns every voice off from the message
    thread; both hold the engine lock. The player lists have room for every player of the
    largest pool, so adding and removing players never allocates.
*/
class ZTMPESamplerVoice : public juce::MPESynthesiserVoice,
                          public ZTSoundPlayer::Voice
{
public:
    enum EventKind { noteOnEvent = 1, releaseEvent = 2, controllerEvent = 3 };

    ZTMPESamplerVoice (ZTMPESampler& engine, int number);
    ~ZTMPESamplerVoice() override;

    int getNumber() const noexcept { return number; }

    /** True while the voice holds at least one player. */
    bool isActive() const override;

    /** Whether the voice holds a wave or an oscillator player (a held key that sounds). */
    bool holdsPlayers() const noexcept;

    void noteStarted() override;
    void noteStopped (bool allowTailOff) override;
    void notePressureChanged() override;
    void notePitchbendChanged() override;
    void noteTimbreChanged() override;
    void noteKeyStateChanged() override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}
    void renderNextBlock (juce::AudioBuffer<double>&, int, int) override {}

    /** Rate and largest block, then the modulators and the snapshot. Message thread. */
    void prepare (double sampleRate, int maxBlockSize);

    /** The note's key is up with a centre note-off velocity, as when every voice is turned off. */
    void markNoteOff() noexcept;

    /** Rebuilds the voice's modulators from the preset and sizes its snapshot for the global
        and the voice's own entries. */
    void prepareModulation();

    /** Runs the voice's modulators and renders its players, newest first, into the output and
        the bus buffers. */
    void renderPlayers (juce::AudioBuffer<float>& output, const ZTOutputRouting::BusBuffers& buses, int startSample,
                        int numSamples, const ZTModulationData& globalSnapshot);

    /** Selects the zones of an event and starts them, silencing and limiting playing zones by
        their tags first; true when any player started. The velocity is on the 0..1 scale (the
        controller kind ignores it and plays at 1). */
    bool startSounds (int kind, int channel, int note, float noteVelocity, int controller, int controllerValue,
                      double pitchBendSemitones, float secondsHeld);

    /** Takes a wave player from the pool (stopping it at once when it was busy) and starts the
        zone on it for this voice. */
    bool startWavePlayer (ZTSamplerSound& zone, int note, double pitchBendSemitones, bool legato, float secondsHeld);

    /** Takes an oscillator player from the pool (stopping it at once when it was busy) and
        starts the sound on it for this voice; legato when another note is held. */
    bool startOscillatorPlayer (ZTOscillatorSound& sound, int note, double pitchBendSemitones, bool legato,
                                float secondsHeld);

    /** Takes the player off this voice and resets it. */
    void removeWavePlayer (ZTWavePlayer& player);

    // ZTSoundPlayer::Voice
    void removePlayer (ZTSoundPlayer& player) override;

    const std::vector<ZTWavePlayer*>& getWavePlayers() const noexcept { return wavePlayers; }
    const std::vector<ZTOscillatorPlayer*>& getOscillatorPlayers() const noexcept { return oscillatorPlayers; }
    float getVelocity() const noexcept { return velocity; }

    /** What the voice's modulators read of the note: velocity, channel, shaped pressure and timbre. */
    const ZTModulatorMidiState& getModulatorMidiState() const noexcept { return modulators.getMidiState(); }

protected:
    /** Stops every player of the voice; with allowTailOff they release, else they end at once. */
    void stopPlayers (bool allowTailOff);

    ZTMPESampler& engine;
    const int number;
    std::vector<ZTWavePlayer*> wavePlayers;
    std::vector<ZTOscillatorPlayer*> oscillatorPlayers;
    float velocity = 0.0f;

private:
    double getPitchBendSemitones() const noexcept;
    bool hasReleaseZones (int note) const noexcept;
    int selectionNoteOf (int note) const noexcept;
    void sendModulatorsNoteOn();
    void readNoteIntoModulators();
    void silencePlayersFor (const ZTSamplerSound& zone, int startNote, const ZTZoneSelector::Tags* tags);
    void limitOscillatorTags (const ZTOscillatorSound& sound, int startNote, const ZTZoneSelector::Tags* tags);
    int shapedTimbre() const noexcept;
    int shapedPressure() const noexcept;

    ZTModulatorBank modulators;
    std::shared_ptr<ZTModulationData> modulationData;
    ZTTagSilencer silencer;
    bool noteStoppedOnce = false; // a note's release zones start once, however often it is stopped
    // Nothing sounded for the key, but it has zones that start when it is let go: the voice
    // stays with it until then, so the framework hands it the note's release.
    bool awaitingRelease = false;

    JUCE_DECLARE_NON_COPYABLE (ZTMPESamplerVoice)
};
