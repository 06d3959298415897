/*
 * Lays out and paints a button's two lines of text afresh from its current size on every paint;
 * the two setters only store their text and ask for that paint.
 */
#include "ZTDualTextButton.h"

void ZTDualTextButton::setFirstText (const juce::String& text)
{
    firstText = text;
    repaint ();
}

void ZTDualTextButton::setSecondText (const juce::String& text)
{
    secondText = text;
    repaint ();
}

void ZTDualTextButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    getLookAndFeel ().drawButtonBackground (g, *this,
                                            findColour (getToggleState () ? juce::TextButton::buttonOnColourId
                                                                          : juce::TextButton::buttonColourId),
                                            isHighlighted, isDown);

    const juce::Font regular (fontHeightFor (getHeight ()));
    const auto bold = regular.boldened ();
    const auto enabled =
        isEnabled () && (getParentComponent () == nullptr || getParentComponent ()->isEnabled ());
    g.setColour (enabled ? juce::Colours::white : juce::Colours::white.withAlpha ((juce::uint8)128));

    // The lines are placed around the button's middle. At a height of 40 the font is jmin (24, 16)
    // = 16 and a is 10, so the first line covers y 6 to 16 and the second y 25 to 35.
    const auto a = juce::roundToInt (regular.getHeight () * 0.6f);
    if (getWidth () <= 2)
        return;
    const auto h = getHeight ();
    g.setFont (bold);
    g.drawFittedText (firstText, 1, h / 2 - a - 4, getWidth () - 2, a, juce::Justification::centred, 2, 0.0f);
    g.setFont (regular);
    g.drawFittedText (secondText, 1, h / 2 + a / 2, getWidth () - 2, a, juce::Justification::centred, 2,
                      0.0f);
}
