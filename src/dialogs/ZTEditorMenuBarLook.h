#pragma once

#include "ui/ZTLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The look every editor's menu bar shares (the sequence manager's, the sample editor's): its
    dark ground, the EDIT button at the left and the title centred right of it. */
namespace ZTEditorMenuBarLook
{
constexpr juce::uint32 barColour = 0xff393939;

/** Styles the title and the EDIT button, adds both to the bar and listens to the button. */
void setUpTitleAndEditButton (juce::Component& bar, ZTLabel& title, juce::Button& edit,
                              juce::Button::Listener& listener);

/** Places the title and the EDIT button in a bar of the given size. */
void layOutTitleAndEditButton (juce::Component& title, juce::Component& edit, int width, int height);
} // namespace ZTEditorMenuBarLook
