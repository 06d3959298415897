#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The white pictures of the settings dialogs: the close cross and the page tabs' icons, each
    drawn at 100 x 100 on a transparent ground so that buttons scale them to their size. */
namespace ZTSettingsIcons
{
enum class Icon
{
    closeCross,
    clipboard, // general preferences
    cogWheels, // engine preferences
    midiWord,  // MIDI reception
    curve,     // velocity curve
    mpeCurve   // MPE curves
};

static constexpr int iconSize = 100;

juce::Image createImage (Icon icon);
std::unique_ptr<juce::Drawable> createDrawable (Icon icon);
} // namespace ZTSettingsIcons
