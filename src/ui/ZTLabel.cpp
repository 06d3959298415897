/*
 * Draws a label's text as a filled path, which lets it run horizontally or turned upwards or
 * downwards. updateFont picks the shared typeface for the style, and fitFontToHeight sizes the
 * font to the component when no override is set. For each paint outside editing, createTextPath
 * has layOutText place the glyphs and then turns the result if the orientation asks for it.
 */
#include "ZTLabel.h"

#include "ZTSharedTypefaces.h"

namespace
{
float clampFontHeight (float height)
{
    return juce::jlimit (ZTLabel::minimumFontHeight, ZTLabel::maximumFontHeight, height);
}

juce::Font sharedFontForStyle (int style)
{
    switch (style)
    {
        case ZTLabel::styleBold: return ZTSharedTypefaces::bold();
        case ZTLabel::styleLight: return ZTSharedTypefaces::light();
        default: return ZTSharedTypefaces::regular();
    }
}

bool isDisabledHere (const juce::Component& component)
{
    auto* parent = component.getParentComponent();
    return ! component.isEnabled() || (parent != nullptr && ! parent->isEnabled());
}
} // namespace

ZTLabel::ZTLabel (const juce::String& componentName, const juce::String& text)
    : juce::Label (componentName, text)
{
    updateFont();
}

void ZTLabel::setStyle (int newStyle)
{
    style = newStyle;
    updateFont();
}

void ZTLabel::setFontHeightOverride (float height)
{
    if (height == fontHeightOverride)
        return;
    // A height above 0 sets the font size, within the clamp, and keeps fitFontToHeight from
    // changing it; 0 or less means no override.
    fontHeightOverride = height;
    updateFont();
}

void ZTLabel::setOrientation (int newOrientation)
{
    orientation = newOrientation;
    repaint();
}

int ZTLabel::orientationFromText (const juce::String& text)
{
    // The match is exact and case-sensitive; any other text, an empty one included, gives
    // horizontal.
    if (text == "vertical" || text == "vertical_up")
        return verticalUp;
    if (text == "vertical_down")
        return verticalDown;
    return horizontal;
}

void ZTLabel::updateFont()
{
    auto font = sharedFontForStyle (style);
    font.setUnderline (false);

    if (fontHeightOverride > 0.0f)
    {
        const auto height = clampFontHeight (fontHeightOverride);
        if (! juce::approximatelyEqual (font.getHeight(), height))
            font.setHeight (height);
    }

    if (font != getFont())
    {
        setFont (font);
        repaint();
    }
    fontReady = true;
}

void ZTLabel::fitFontToHeight()
{
    if (fontHeightOverride > 0.0f)
        return;

    const auto height = (float) getHeight();
    // Only the height counts, so a change of width alone leaves the font as it is.
    if (height == lastFittedHeight)
        return;
    lastFittedHeight = height;

    // setHeight keeps the typeface the font carries; a style change would drop it.
    auto font = getFont();
    font.setHeight (clampFontHeight (juce::jmin (fontHeight, height * heightToFontRatio)));
    setFont (font);
}

void ZTLabel::resized()
{
    juce::Label::resized();
    if (! fontReady)
        updateFont();
    fitFontToHeight();
}

juce::Path ZTLabel::layOutText (juce::Rectangle<int> box, const juce::Font& font, int maximumLines) const
{
    juce::GlyphArrangement glyphs;
    // The closing 0.0f asks JUCE for its default limit on squeezing text horizontally.
    glyphs.addFittedText (font, getText(), (float) box.getX(), (float) box.getY(), (float) box.getWidth(),
                          (float) box.getHeight(), getJustificationType(), maximumLines, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

juce::Path ZTLabel::createTextPath()
{
    auto& lookAndFeel = getLookAndFeel();
    const auto font = lookAndFeel.getLabelFont (*this);
    const auto border = lookAndFeel.getLabelBorderSize (*this);
    const auto textArea = border.subtractedFrom (getLocalBounds());
    const auto fontHeightForLines = juce::jmax (font.getHeight(), minimumFontHeight);
    // With a line height of 16, an extent of 50 gives 3 lines; an extent of 10 gives 0, which is
    // raised to 1.
    const auto linesThatFit = [fontHeightForLines] (int extent)
    { return juce::jmax (1, (int) ((float) extent / fontHeightForLines)); };

    if (orientation == horizontal)
        return layOutText (textArea, font, linesThatFit (textArea.getHeight()));

    // An orientation outside the three known values draws no text.
    if (orientation != verticalUp && orientation != verticalDown)
        return {};

    // Lay the text out in the box turned on its side, then turn it onto the text area.
    const juce::Rectangle<int> turnedBox (border.getTop(), border.getLeft(), textArea.getHeight(),
                                          textArea.getWidth());
    // Once turned, the lines stack across the label, so their number comes from the width.
    auto path = layOutText (turnedBox, font, linesThatFit (textArea.getWidth()));
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // Reading upwards a point (x, y) lands on (y, height - x); reading downwards on (width - y, x).
    const auto turn = orientation == verticalUp ? juce::AffineTransform (0.0f, 1.0f, 0.0f, -1.0f, 0.0f, height)
                                                : juce::AffineTransform (0.0f, -1.0f, width, 1.0f, 0.0f, 0.0f);
    // In a label 20 wide and 100 tall, the point (10, 5) goes to (5, 90) reading upwards, near the
    // bottom left, and to (15, 10) reading downwards, near the top right.
    path.applyTransform (turn);
    return path;
}

void ZTLabel::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    // During editing the label's text editor shows the text, so it is not drawn here a second
    // time.
    if (! isBeingEdited())
    {
        const auto alpha = isDisabledHere (*this) ? 0.5f : 1.0f;
        const auto path = createTextPath();
        g.setColour (findColour (textColourId).withMultipliedAlpha (alpha));
        g.fillPath (path);
        // drawRect below uses the last colour set, so this has to follow the text fill.
        g.setColour (findColour (outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (isEnabled())
    {
        g.setColour (findColour (outlineColourId));
    }

    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}
