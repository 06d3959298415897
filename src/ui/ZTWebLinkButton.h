#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text-only button used as a link: grey text, underlined by the look and feel, no face. */
class ZTWebLinkButton : public juce::TextButton
{
public:
    ZTWebLinkButton();

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
