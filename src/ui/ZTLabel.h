#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The program's label: a `juce::Label` drawn in one of the shared Work Sans faces, with a font
    height fitted to its own height (at most `fontHeight`) unless a fixed height is given, text that
    can run turned by 90 degrees either way, and text drawn as a filled path.

    Text, colours, justification, border and editing are the framework label's.
*/
class ZTLabel : public juce::Label
{
public:
    enum Style
    {
        styleRegular = 0,
        styleLight = 1,
        styleBold = 2
    };

    enum Orientation
    {
        horizontal = 0,
        verticalUp = 1,
        verticalDown = 2
    };

    static constexpr float minimumFontHeight = 0.1f;
    static constexpr float maximumFontHeight = 10000.0f;
    static constexpr float heightToFontRatio = 0.6f;

    explicit ZTLabel (const juce::String& componentName = {}, const juce::String& text = {});

    /** 0 regular, 1 light, 2 bold; any other value draws regular. */
    void setStyle (int newStyle);
    int getStyle() const noexcept { return style; }

    /** A fixed font height; 0 or below lets the label fit its font to its height again. */
    void setFontHeightOverride (float height);
    float getFontHeightOverride() const noexcept { return fontHeightOverride; }

    /** The largest height the automatic fit may choose; used from the next fit on. */
    void setFontHeight (float height) noexcept { fontHeight = height; }
    float getFontHeight() const noexcept { return fontHeight; }

    /** 0 horizontal, 1 reading upwards, 2 reading downwards; other values draw no text. */
    void setOrientation (int newOrientation);
    int getOrientation() const noexcept { return orientation; }

    /** The orientation a preset's label element names ("horizontal", "vertical", "vertical_up",
        "vertical_down"); anything else reads as horizontal. */
    static int orientationFromText (const juce::String& text);

    /** Picks the font of the style, at the fixed height when one is set. */
    void updateFont();

    /** Fits the font to the label's height: min (fontHeight, 0.6 x height). Does nothing while a
        fixed height is set or when the height has not changed since the last fit. */
    void fitFontToHeight();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The text as the filled path paint draws, in the label's own coordinates. */
    juce::Path createTextPath();

private:
    juce::Path layOutText (juce::Rectangle<int> box, const juce::Font& font, int maximumLines) const;

    int style = styleRegular;
    float fontHeight = 16.0f;
    float lastFittedHeight = 0.0f;
    float fontHeightOverride = -1.0f;
    bool fontReady = false;
    int orientation = horizontal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTLabel)
};
