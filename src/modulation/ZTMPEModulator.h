#pragma once

#include "modulation/ZTLinearSmoother.h"
#include "modulation/ZTModulator.h"

#include <atomic>

/*  Follows the note's MPE pressure or timbre (14-bit, fed by the bank once per slice) with
    separate smoothing times for a rising and a falling input. It takes part only while the
    bank's MPE flag is set; otherwise it writes nothing and does not move.

    Threads. The smoothing times and the amount are read on the message thread into atomics;
    the audio thread takes a changed time into its smoothers at its next slice.
*/
class ZTMPEModulator : public ZTModulator
{
public:
    enum class Source
    {
        pressure,
        timbre
    };

    ZTMPEModulator (ZTTagIndexSource& instrument, ZTRenderEpoch& renderEpoch, const juce::ValueTree& element,
                    Source followed);
    ~ZTMPEModulator() override;

    void setSampleRate (double rate) override;
    void noteOn() override { reset(); }
    void advance() override;
    void skip (int numSamples) override;
    float getValue() const override { return modAmount.load (std::memory_order_relaxed) * value; }
    bool readBankState (const ZTModulatorMidiState& state) noexcept override;

protected:
    void readAttribute (const juce::Identifier& name) override;
    void readAllAttributes() override;

    /** The next fed value is taken at once instead of smoothed. */
    bool started = false;

private:
    void takeChangedTimes() noexcept;

    const Source source;
    std::atomic<float> riseSeconds { 0.0f }, fallSeconds { 0.0f }, modAmount { 1.0f };
    std::atomic<float> sampleRate { 44100.0f };
    std::atomic<bool> timesChanged { true };
    float target = 0.0f;
    float value = 0.0f;
    ZTLinearSmoother rising, falling;
};

/** Pressure glides from the previous note's pressure at a new note. */
class ZTMPEPressureModulator : public ZTMPEModulator
{
public:
    ZTMPEPressureModulator (ZTTagIndexSource& instrument, ZTRenderEpoch& renderEpoch, const juce::ValueTree& element)
        : ZTMPEModulator (instrument, renderEpoch, element, Source::pressure)
    {
    }
};

/** Timbre jumps to the new note's first value. */
class ZTMPETimbreModulator : public ZTMPEModulator
{
public:
    ZTMPETimbreModulator (ZTTagIndexSource& instrument, ZTRenderEpoch& renderEpoch, const juce::ValueTree& element)
        : ZTMPEModulator (instrument, renderEpoch, element, Source::timbre)
    {
    }

    void reset() override { started = false; }
};
