#pragma once

#include "processor/ZTPitchBendModWheelState.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>

/**
    The pitch-bend strip: dragging bends (top +1, bottom -1), releasing springs back to the centre
    at once. Its movements are queued on the processor's wheel state, which merges them into the
    next block; bends arriving from MIDI move the bar on the next timer tick without queuing.

    Message thread only, but for the state's listener calls, which only raise a flag.
*/
class ZTPitchBendSlider : public juce::Component,
                          private ZTPitchBendModWheelState::Listener,
                          private juce::Timer
{
public:
    explicit ZTPitchBendSlider (ZTPitchBendModWheelState& state);
    ~ZTPitchBendSlider () override;

    /** Clamped to -1..1; queued on the state when `sendToState` and the state differs. */
    void setValue (float newValue, bool sendToState);
    float getValue () const noexcept { return value; }

    void paint (juce::Graphics&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void pitchBendChanged (ZTPitchBendModWheelState&, int, float) override;
    void modWheelChanged (ZTPitchBendModWheelState&, int, float) override {}
    void timerCallback () override;

    ZTPitchBendModWheelState& state;
    float value = 0.0f;
    std::atomic<bool> needsUpdate{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTPitchBendSlider)
};

/** The mod-wheel strip: a vertical bar slider 0..1 that stays where it is released, queued on
    the processor's wheel state and following controller 1 from MIDI. */
class ZTModWheelSlider : public juce::Slider, private juce::Timer, private ZTPitchBendModWheelState::Listener
{
public:
    explicit ZTModWheelSlider (ZTPitchBendModWheelState& state);
    ~ZTModWheelSlider () override;

    void paint (juce::Graphics&) override;
    void valueChanged () override;

private:
    void pitchBendChanged (ZTPitchBendModWheelState&, int, float) override {}
    void modWheelChanged (ZTPitchBendModWheelState&, int, float) override;
    void timerCallback () override;

    ZTPitchBendModWheelState& state;
    std::atomic<bool> needsUpdate{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTModWheelSlider)
};
