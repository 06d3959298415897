#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The program's drawing style for the framework widgets: square unoutlined button and combo box
    faces in translucent black, Work Sans captions, rotary sliders drawn as two arcs, light
    tooltips, and disabled widgets drawn at their own opacity. Everything not replaced here is the
    framework's version-4 dark scheme.

    One instance exists while an editor is open; it is installed as the framework's default.
*/
class ZTLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr juce::uint32 translucentBlack = 0x8C000000;
    static constexpr juce::uint32 tooltipTextColour = 0xFF454545;
    static constexpr float tooltipFontHeight = 13.0f;
    static constexpr float tooltipMaximumWidth = 400.0f;
    static constexpr float largestCaptionHeight = 16.0f;

    ZTLookAndFeel();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    /** The tooltip's text: centred plain 13-point lines balanced within 400 pixels. */
    static juce::TextLayout buildTooltipLayout (const juce::String& text, juce::Colour colour);
    /** A tab's caption in the regular face at half the tab's depth, underlined while focused. */
    static void buildTabTextLayout (const juce::TabBarButton&, float length, float depth, juce::Colour colour,
                                    juce::TextLayout&);

    /** The opacity a disabled button is drawn at: its own for the program's buttons, else 0.5. */
    static float buttonOpacity (const juce::Button&);
    /** min (0.6 x height, 16), the caption height of buttons and combo boxes. */
    static float captionHeightFor (int componentHeight);
};
