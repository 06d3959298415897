/*
 * Links the two wheel strips to the shared wheel state in both directions. A movement by the user
 * is queued on the state when it differs from what the state holds. A change reported by the state
 * raises an atomic flag, and the strip's timer later clears the flag and reads the current value
 * on the message thread. Both directions compare before acting, which keeps a value from echoing
 * between strip and state.
 */
#include "ZTWheels.h"

namespace
{
juce::Colour wheelBackground (const juce::Component& c)
{
    return c.findColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId);
}

juce::Colour wheelBar (const juce::Component& c)
{
    return c.findColour (juce::KeyboardComponentBase::upDownButtonArrowColourId)
        .withAlpha ((juce::uint8)0x66);
}

juce::Colour wheelOutline (const juce::Component& c)
{
    return c.findColour (juce::MidiKeyboardComponent::keySeparatorLineColourId);
}
} // namespace

ZTPitchBendSlider::ZTPitchBendSlider (ZTPitchBendModWheelState& stateToUse) : state (stateToUse)
{
    state.addListener (this);
    startTimer (50);
}

ZTPitchBendSlider::~ZTPitchBendSlider ()
{
    stopTimer ();
    state.removeListener (this);
}

void ZTPitchBendSlider::setValue (float newValue, bool sendToState)
{
    newValue = juce::jlimit (-1.0f, 1.0f, newValue);
    if (newValue == value)
        return;
    value = newValue;
    repaint ();
    if (sendToState && newValue != state.getPitchBend ())
        state.queuePitchBend (newValue);
}

void ZTPitchBendSlider::mouseDrag (const juce::MouseEvent& e)
{
    const auto travel = getHeight () - 6;
    // With a height of 106, travel is 100 and half is 50: the pointer at y 52 gives 0, at y 2
    // gives +1 and at y 102 gives -1. Beyond those, setValue clamps.
    const auto half = travel / 2;
    if (travel <= 0)
        return;
    setValue (((float)half - e.position.y + 2.0f) / ((float)travel * 0.5f), true);
}

void ZTPitchBendSlider::mouseUp (const juce::MouseEvent&)
{
    setValue (0.0f, true);
}

void ZTPitchBendSlider::pitchBendChanged (ZTPitchBendModWheelState& changed, int, float)
{
    if (&changed == &state)
        needsUpdate = true;
}

void ZTPitchBendSlider::timerCallback ()
{
    // The flag is cleared before the state is read, so a change that arrives during the read
    // raises it again for the next tick.
    if (!needsUpdate.exchange (false))
        return;
    const auto bend = juce::jlimit (-1.0f, 1.0f, state.getPitchBend ());
    if (bend == value)
        return;
    value = bend;
    repaint ();
}

void ZTPitchBendSlider::paint (juce::Graphics& g)
{
    g.fillAll (wheelBackground (*this));
    g.setColour (wheelOutline (*this));
    g.drawRect (getLocalBounds (), 1);
    // The inverse of the mapping in mouseDrag: at height 106 the bar's top is at 52 for 0, 2 for
    // +1 and 102 for -1.
    const auto barY = (int)((float)((getHeight () - 4) / 2) - (float)(getHeight () - 6) * 0.5f * value) + 1;
    g.setColour (wheelBar (*this));
    g.fillRect (2, barY, getWidth () - 4, 2);
}

ZTModWheelSlider::ZTModWheelSlider (ZTPitchBendModWheelState& stateToUse) : state (stateToUse)
{
    setValue (0.0, juce::sendNotificationAsync);
    setRange (0.0, 1.0, 0.0);
    setSliderStyle (juce::Slider::LinearBarVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setPopupDisplayEnabled (false, false, nullptr);
    setColour (juce::Slider::trackColourId, wheelBar (*this));
    setColour (juce::Slider::textBoxOutlineColourId, wheelOutline (*this));
    state.addListener (this);
    startTimer (33);
}

ZTModWheelSlider::~ZTModWheelSlider ()
{
    stopTimer ();
    state.removeListener (this);
}

void ZTModWheelSlider::valueChanged ()
{
    const auto v = (float)getValue ();
    // A value the timer took from the state also arrives here, and is not queued again while it
    // equals the state's.
    if (v >= 0.0f && v <= 1.0f && v != state.getModWheel ())
        state.queueModWheel (v);
}

void ZTModWheelSlider::modWheelChanged (ZTPitchBendModWheelState& changed, int, float)
{
    if (&changed == &state)
        needsUpdate = true;
}

void ZTModWheelSlider::timerCallback ()
{
    if (!needsUpdate.exchange (false))
        return;
    const auto wheel = (double)state.getModWheel ();
    if (wheel != getValue ())
        setValue (wheel, juce::sendNotificationAsync);
}

void ZTModWheelSlider::paint (juce::Graphics& g)
{
    g.fillAll (wheelBackground (*this));
    juce::Slider::paint (g);
}
