/*
 * Styles a bar's title and button in one call and gives them their bounds in another.
 */
#include "dialogs/ZTEditorMenuBarLook.h"

namespace ZTEditorMenuBarLook
{
void setUpTitleAndEditButton (juce::Component& bar, ZTLabel& title, juce::Button& edit,
                              juce::Button::Listener& listener)
{
    title.setStyle (ZTLabel::styleBold);
    title.setFontHeightOverride (16.0f);
    title.setJustificationType (juce::Justification::centred);
    title.setColour (juce::Label::textColourId, juce::Colours::white);
    bar.addAndMakeVisible (title);

    edit.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff6f6f6f));
    edit.addListener (&listener);
    bar.addAndMakeVisible (edit);
}

void layOutTitleAndEditButton (juce::Component& title, juce::Component& edit, int w, int h)
{
    // The button ends at 5 + 96 = 101, so the title starts no further left. A width of 600 gives x
    // 200; a width of 250 gives x 101 and a title 149 wide.
    const int titleX = juce::jmax (101, (w - 200) / 2);
    title.setBounds (titleX, 0, juce::jmin (200, w - titleX), h);
    edit.setBounds (5, 5, 96, h - 10);
}
} // namespace ZTEditorMenuBarLook
