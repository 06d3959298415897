#pragma once

#include "foundation/ZTIdentifiers.h"
#include "modulation/ZTModulator.h"

#include <atomic>
#include <functional>

/*  The modulators whose value is a MIDI value the bank feeds them once per slice: a controller
    (`midiCC`) and the note's velocity (`midiVelocity`), both 0..1 times their amount.

    Threads. Attributes are read on the message thread into atomics; the value belongs to the
    audio thread.
*/
class ZTMidiCCModulator : public ZTModulator
{
public:
    /** The engine's present value (0..1) of a controller on a channel 1..16. */
    using ControllerLookup = std::function<float (int channel, int number)>;

    /** Starts from the controller's present value, so a modulator built after the controller
        moved does not jump at its first slice. */
    ZTMidiCCModulator (ZTTagIndexSource& instrument, ZTRenderEpoch& renderEpoch, const juce::ValueTree& element,
                       const ControllerLookup& presentValue);
    ~ZTMidiCCModulator() override;

    void noteOn() override { reset(); }
    float getValue() const override { return modAmount.load (std::memory_order_relaxed) * value; }
    bool readBankState (const ZTModulatorMidiState& state) noexcept override;

protected:
    void readAttribute (const juce::Identifier& name) override;
    void readAllAttributes() override;

private:
    static constexpr int bankChannel = 0; ///< "voice": the note's channel, from the bank

    static bool isController (int number) noexcept { return number >= 0 && number < ZTModulatorMidiState::numControllers; }

    std::atomic<int> number { 0 };
    std::atomic<int> channel { bankChannel };
    std::atomic<float> modAmount { 1.0f };
    float value = 0.0f;
};

class ZTMidiVelocityModulator : public ZTModulator
{
public:
    ZTMidiVelocityModulator (ZTTagIndexSource& instrument, ZTRenderEpoch& renderEpoch, const juce::ValueTree& element);
    ~ZTMidiVelocityModulator() override;

    float getValue() const override { return modAmount.load (std::memory_order_relaxed) * value; }
    bool readBankState (const ZTModulatorMidiState& state) noexcept override;

protected:
    void readAttribute (const juce::Identifier& name) override;
    void readAllAttributes() override { readAttribute (ZTIdentifiers::modAmount); }

private:
    std::atomic<float> modAmount { 1.0f };
    float value = 0.0f;
};
