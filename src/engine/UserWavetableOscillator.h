#pragma once

#include "engine/ZTOscillator.h"
#include "engine/ZTOscillatorMath.h"
#include "engine/ZTWavetableLevels.h"

/**
    Plays the frames of a user wavetable: the position (0..1) across the frames chooses the
    frame, blended with its neighbour or rounded to the nearest one, and the frequency chooses
    the resolution: the lowest level whose band limit (frames of frameSize >> level samples)
    advances at most one sample per output sample, so that no harmonic passes the output's
    Nyquist frequency (the last level that holds its frames at most). A level is read at the length it is stored at, by a
    four-point cubic interpolation, which keeps the images of an oversampled level far down.

    The table belongs to the sound, which the player keeps referenced while the note plays. A
    level that lacks the samples its frames need is never chosen; the levels below it serve
    instead. A frequency or rate that is not positive keeps the previous increment.

    The position is the one modulatable parameter (OSCILLATOR_WAVETABLE_POSITION). The player
    writes the sound's own position and interpolation at every slice before modulation.
*/
class UserWavetableOscillator : public ZTModulatableOscillator
{
public:
    static constexpr int numLevels = (int) std::tuple_size<ZTWavetableLevels>::value;

    /** Reads `levels` as frames of `frameSize` samples at level 0. */
    UserWavetableOscillator (const ZTWavetableLevels& levels, int frameSize, float position) noexcept;

    void setFrequency (float frequency, float sampleRate) override;
    void resetPhase() override { phase = 0.0f; }
    float getNextSample() override;
    void skip (unsigned int numSamples) override;

    bool hasModulation (const std::shared_ptr<ZTModulationData>& snapshot, int level, int groupIndex,
                        int effectIndex, const int* tags, int tagCount) const override;
    void applyModulation (const ZTModulationData::Row* row, int level, int groupIndex, int effectIndex,
                          const int* tags, int tagCount) override;

    /** Position across the frames, clamped to 0..1 (NaN gives 0). */
    void setPosition (float newPosition) noexcept;
    float getPosition() const noexcept { return position; }

    void setInterpolateFrames (bool shouldInterpolate) noexcept { interpolateFrames = shouldInterpolate; }

    /** Sets the phase within the current frame (a random start phase), limited to the frame. */
    void setPhase (float newPhase) noexcept;
    float getPhase() const noexcept { return phase; }

    int getLevelIndex() const noexcept { return levelIndex; }
    int getCurrentFrameLength() const noexcept { return currentFrameLength; }
    int getNumFrames() const noexcept { return numFrames; }

private:
    float frameValue (int frame, const int (&taps)[4], float t) const noexcept;
    void advancePhase() noexcept;

    const ZTWavetableLevels& levels;
    const std::int16_t* currentLevel = nullptr;
    int frameLength;
    int numFrames = 0;
    int usableLevels = 0;
    float phase = 0.0f;
    float phaseIncrement = 0.0f;
    ZTOscillatorMath::LastTuning lastTuning;
    float position = 0.0f;
    int levelIndex = 0;
    int currentFrameLength;
    bool interpolateFrames = true;
};
