#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A dimmed square with the program's logo in its middle; the main screen places it. */
class ZTLogoBox : public juce::Component
{
public:
    static constexpr juce::uint32 fillColour = 0x8C000000;
    static constexpr int logoWidth = 26;
    static constexpr int logoHeight = 25;

    ZTLogoBox() = default;

    /** Where the logo is drawn: a 26 x 25 box at the middle, in whole pixels. */
    juce::Rectangle<int> getLogoArea() const;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTLogoBox)
};
