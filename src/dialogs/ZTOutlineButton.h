#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button drawn like any other, with a thin rectangle around it. */
class ZTOutlineButton : public juce::TextButton
{
public:
    enum ColourIds
    {
        outlineColourId = 0x2000100
    };

    using juce::TextButton::TextButton;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
