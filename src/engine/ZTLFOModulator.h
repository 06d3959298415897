#pragma once

#include "engine/WavetableOscillator.h"
#include "engine/ZTOscillatorTables.h"
#include "modulation/ZTModulator.h"

#include <atomic>

/*  A low-frequency wave, sine (the default), saw, square or triangle, at `frequency` hertz,
    with an optional `delayTime` after each restart during which it puts out 0. A note start
    restarts it at phase 0; a global LFO runs freely until the first note.

    The shapes are read from the engine's plain tables (1024 points, linear interpolation): at
    modulation rates there is nothing to alias, and the band-limited note tables ring around
    their jumps. Each table is read as it is: the saw falls from pi/2 to -pi/2, past the -1 .. 1
    of the other shapes, as saw LFOs in stored presets always have.

    Threads. Attributes are read on the message thread into atomics. Each shape has its
    oscillator built in place, so a shape change allocates nothing: the audio thread switches
    to the requested oscillator, at phase 0, at its next call.
*/
class ZTLFOModulator : public ZTModulator
{
public:
    enum Shape
    {
        noShape = 0,
        sine = 1,
        square = 2,
        saw = 3,
        triangle = 4
    };

    ZTLFOModulator (const ZTOscillatorTables& tables, ZTTagIndexSource& instrument, ZTRenderEpoch& renderEpoch,
                    const juce::ValueTree& element);
    ~ZTLFOModulator() override;

    void setSampleRate (double rate) override;
    void noteOn() override { reset(); }
    void reset() override;
    void advance() override;
    void skip (int numSamples) override;
    float getValue() const override { return modAmount.load (std::memory_order_relaxed) * value; }

protected:
    void readAttribute (const juce::Identifier& name) override;
    void readAllAttributes() override;

private:
    void readShape();
    void takeSettings() noexcept;
    WavetableOscillator& oscillatorFor (int shape) noexcept;

    WavetableOscillator sineOscillator, sawOscillator, squareOscillator, triangleOscillator;

    // Written by the reading thread, taken by the audio thread.
    std::atomic<int> requestedShape { noShape };
    std::atomic<unsigned int> shapeRequests { 0 };
    std::atomic<float> frequency { 10.0f };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<float> modAmount { 1.0f };
    std::atomic<float> delaySeconds { 0.0f };

    // Audio thread.
    WavetableOscillator* oscillator = &sineOscillator;
    unsigned int shapeRequestsTaken = 0;
    float value = 0.0f;
    int delaySamples = 0;
    int delayCounter = 0;
    bool delayActive = false;
};
