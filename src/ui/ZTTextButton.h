#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button that the look and feel draws at its own opacity while it is disabled. */
class ZTTextButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    float disabledOpacity = 0.5f;
};
