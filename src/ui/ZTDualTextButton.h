#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A button with two centred lines: a bold first line above a regular second one, both half
    transparent while the button (or its parent) is disabled. */
class ZTDualTextButton : public juce::Button
{
public:
    ZTDualTextButton () : juce::Button ({}) {}

    void setFirstText (const juce::String& text);
    void setSecondText (const juce::String& text);

    /** The regular font's height for a button of this height. */
    static float fontHeightFor (int buttonHeight) { return juce::jmin (0.6f * (float)buttonHeight, 16.0f); }

    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

private:
    juce::String firstText, secondText;
};
