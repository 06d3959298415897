/*
 * Draws the background and text through the current look and feel, using the colour for the toggle
 * state, then adds a one-pixel rectangle in the outline colour. The rectangle comes last so that
 * the background cannot cover it.
 */
#include "ZTOutlineButton.h"

void ZTOutlineButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto& lookAndFeel = getLookAndFeel();
    const auto background = findColour (getToggleState() ? juce::TextButton::buttonOnColourId
                                                          : juce::TextButton::buttonColourId);
    lookAndFeel.drawButtonBackground (g, *this, background, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    lookAndFeel.drawButtonText (g, *this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    // A look and feel that does not know the identifier answers black.
    g.setColour (findColour (outlineColourId));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}
