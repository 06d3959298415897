#pragma once

#include "engine/ZTCurvedADSR.h"
#include "engine/ZTPlayerHost.h"
#include "modulation/ZTModulationData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

class ZTTempoManager;

/**
    What every player of the engine's pools shares: the note and sound it plays, its place in
    the pool, the amplitude envelope, the per-channel gain ramps, the velocity gain and the glide.

    Threads: constructed and prepared off the audio thread; everything else runs on the audio
    thread. A player keeps its sound alive while it plays; when it lets go on the audio thread it
    hands the sound to a fixed-size queue instead of dropping the reference there, and the engine
    empties the queue on the message thread (collectReleasedSounds), so a sound is never freed on
    the audio thread.
*/
class ZTSoundPlayer : public juce::ReferenceCountedObject
{
public:
    /** The voice that started a player; it takes the player back when the player ends itself. */
    class Voice
    {
    public:
        virtual ~Voice() = default;

        /** Detaches the player from the voice and resets it (audio thread). */
        virtual void removePlayer (ZTSoundPlayer& player) = 0;
    };

    ZTSoundPlayer (ZTPlayerHost& host, ZTTempoManager& tempo, int index);
    ~ZTSoundPlayer() override;

    int getIndex() const noexcept { return index; }
    int getNote() const noexcept { return note; }
    int getStartCounter() const noexcept { return startCounter; }
    bool isFree() const noexcept { return sound == nullptr; }
    juce::SynthesiserSound* getSound() const noexcept { return sound; }

    Voice* getVoice() const noexcept { return voice; }
    void setVoice (Voice* newVoice) noexcept { voice = newVoice; }

    /** The note's whole pitch bend in semitones, written by the voice between render calls. */
    void setPitchOffset (double semitones) noexcept { pitchOffset = semitones; }
    double getPitchOffset() const noexcept { return pitchOffset; }

    /** The next note glides from this MIDI note (-1 for none) over this many seconds (0 for no
        glide). Set by the voice just before the start. */
    void setGlide (int startNote, float seconds) noexcept
    {
        glideStartNote = startNote;
        glideTime = seconds;
    }

    const ZTCurvedADSR& getEnvelope() const noexcept { return ampEnvelope; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Lets go of the sounds the audio thread has released. Message thread. */
    void collectReleasedSounds();

protected:
    static constexpr int rampSteps = 64;
    using GainRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** The gain of a note started after its key was held for heldSeconds: (1 - decay)^seconds,
        within 0..1. */
    static float releaseGain (float decay, float heldSeconds) noexcept
    {
        const auto gain = std::pow (juce::jlimit (0.0f, 1.0f, 1.0f - decay), juce::jmax (0.0f, heldSeconds));
        return std::isfinite (gain) ? juce::jlimit (0.0f, 1.0f, gain) : 0.0f;
    }

    /** Row k of a block's snapshot, or null when the snapshot has none. */
    static const ZTModulationData::Row* rowAt (const ZTModulationData* snapshot, int k) noexcept
    {
        return snapshot != nullptr && k < snapshot->getNumRows() ? &snapshot->getRow (k) : nullptr;
    }

    /** The next `count` values of a ramp. A ramp at rest gives its target without stepping, so
        its values fill in one vector operation; a moving one steps sample by sample. */
    static void fillFromRamp (GainRamp& ramp, float* dest, int count) noexcept
    {
        if (! ramp.isSmoothing())
        {
            juce::FloatVectorOperations::fill (dest, ramp.getTargetValue(), count);
            return;
        }
        for (int i = 0; i < count; ++i)
            dest[i] = ramp.getNextValue();
    }

    /** Takes a reference to the sound (audio thread). */
    void holdSound (juce::SynthesiserSound* newSound) noexcept;

    /** Gives up the sound without freeing it here. */
    void releaseSound() noexcept { queueRelease (std::exchange (sound, nullptr)); }

    /** Hands a sound whose reference this player counted to the release queue. */
    void queueRelease (juce::SynthesiserSound* released) noexcept;

    /** The player is done: the voice takes it back (which resets it), or it resets itself. */
    void detachFromVoice();

    virtual void reset() = 0;

    ZTPlayerHost& host;
    ZTTempoManager& tempo;
    Voice* voice = nullptr;
    double sampleRate = 44100.0;
    const int index;
    int note = -1;
    juce::SynthesiserSound* sound = nullptr;
    int startCounter = 0;
    double pitchOffset = 0.0;
    ZTCurvedADSR ampEnvelope;
    float velocityGainLeft = 1.0f;
    float velocityGainRight = 1.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> leftGain { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> rightGain { 1.0f };
    float glideTime = 0.0f;
    int glideStartNote = -1;

private:
    static constexpr int releaseQueueSize = 64;
    juce::AbstractFifo releaseQueue { releaseQueueSize };
    std::array<juce::SynthesiserSound*, releaseQueueSize> releasedSounds {};

    JUCE_DECLARE_NON_COPYABLE (ZTSoundPlayer)
};
