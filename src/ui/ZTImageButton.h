#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An image button that the look and feel draws at its own opacity while it is disabled. */
class ZTImageButton : public juce::ImageButton
{
public:
    using juce::ImageButton::ImageButton;

    float disabledOpacity = 0.5f;
};
