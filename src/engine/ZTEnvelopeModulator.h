#pragma once

#include "engine/ZTCurvedADSR.h"
#include "modulation/ZTModulator.h"

#include <atomic>

/*  An attack, decay, sustain, release envelope from note start to note release, on the engine's
    curved envelope; its output runs 0..1 times its amount. A voice's envelope keeps its state
    from note to note; a global one restarts with every note and is released by every note-off.

    Threads. The eight attributes are read on the message thread into atomics; the audio thread
    takes changed settings into its envelope (which only recalculates, allocating nothing) at
    its next call.
*/
class ZTEnvelopeModulator : public ZTModulator
{
public:
    ZTEnvelopeModulator (ZTTagIndexSource& instrument, ZTRenderEpoch& renderEpoch, const juce::ValueTree& element);
    ~ZTEnvelopeModulator() override;

    void setSampleRate (double rate) override;
    void noteOn() override;
    void noteOff() override;
    void reset() override;
    void advance() override;
    void skip (int numSamples) override;
    float getValue() const override { return modAmount.load (std::memory_order_relaxed) * value; }

protected:
    void readAttribute (const juce::Identifier& name) override;
    void readAllAttributes() override;

private:
    void takeSettings() noexcept;

    std::atomic<float> attack { 0.0f }, attackCurve { -100.0f }, decay { 0.0f }, decayCurve { 100.0f };
    std::atomic<float> sustain { 1.0f }, release { 0.5f }, releaseCurve { 100.0f }, modAmount { 1.0f };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<bool> settingsChanged { true };

    ZTCurvedADSR envelope;
    float value = 0.0f;
};
