#pragma once

#include "modulation/ZTModulator.h"

#include <atomic>

/*  Draws values in -1 .. just below 1: once per note start ("note_on", the default) or every
    1 / frequency seconds ("periodic"). A `seed` makes the sequence repeatable; `trigger`
    "attack" restarts a periodic sequence from the stored seed at each note start. Without a
    seed each modulator starts from a random state of its own, so two voices draw independent
    values; a voice's seeded modulator gives the same value at every note start.

    Threads. Attributes are read on the message thread into atomics; the generator, the counter
    and the value belong to the audio thread, which takes a new seed at its next call.
*/
class ZTRandomModulator : public ZTModulator
{
public:
    static constexpr juce::int64 defaultSeed = 0x1fb744525277;

    ZTRandomModulator (ZTTagIndexSource& instrument, ZTRenderEpoch& renderEpoch, const juce::ValueTree& element);
    ~ZTRandomModulator() override;

    void setSampleRate (double rate) override;
    void noteOn() override;
    void reset() override;
    void advance() override;
    void skip (int numSamples) override;
    float getValue() const override { return modAmount.load (std::memory_order_relaxed) * value; }

protected:
    void readAttribute (const juce::Identifier& name) override;
    void readAllAttributes() override;

private:
    enum Mode
    {
        onNoteStart = 0,
        periodic = 1
    };

    void takeNewSeed() noexcept;
    void draw() noexcept;
    float getPeriodSamples() const noexcept;

    std::atomic<juce::int64> storedSeed { defaultSeed };
    std::atomic<bool> hasSeed { false };
    std::atomic<bool> seedChanged { false };
    std::atomic<bool> voiceScope { false };
    std::atomic<float> frequency { 10.0f };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<float> modAmount { 1.0f };
    std::atomic<int> mode { onNoteStart };

    juce::Random generator;
    float value = 0.0f;
    int counter = 0;
};
