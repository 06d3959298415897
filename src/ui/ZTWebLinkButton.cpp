/*
 * Draws a button as its text alone: painting goes straight to the look and feel's text routine,
 * with no background step.
 */
#include "ZTWebLinkButton.h"

ZTWebLinkButton::ZTWebLinkButton()
{
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xFF555555));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF808080));
}

void ZTWebLinkButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    getLookAndFeel().drawButtonText (g, *this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}
