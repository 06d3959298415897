/*
 * Paints buttons, menus, combo boxes, sliders, tooltips and tabs for the framework, which calls
 * these overrides whenever a widget needs drawing or measuring. The constructor fills the
 * inherited colour table, and the drawing methods later look colours up there or through the
 * widget itself, so a colour set on one widget can win over the table. The class adds no fields of
 * its own: what is drawn follows from the arguments, the widget's state and that table. Small
 * helpers hold the rules that several methods share, such as caption height, disabled opacity and
 * the limits on font height. The program's own widget classes are recognised by dynamic_cast, and
 * other widgets get a fixed default instead.
 */
#include "ZTLookAndFeel.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include "ZTImageButton.h"
#include "ZTSharedTypefaces.h"
#include "ZTSlider.h"
#include "ZTTextButton.h"
#include "ZTWebLinkButton.h"

namespace
{
// Font heights here are fractions of a component's size, so a component not yet laid out would ask
// for height 0. The clamp turns that into 0.1 and keeps the font valid.
float limitedFontHeight (float height)
{
    return juce::jlimit (0.1f, 10000.0f, height);
}

// Used by the two slider methods; buttons go through buttonOpacity instead. isEnabled() is also
// false when a parent is disabled, so a slider fades along with a disabled panel.
float disabledFactor (const juce::Component& component, float disabledAlpha = 0.5f)
{
    return component.isEnabled() ? 1.0f : disabledAlpha;
}

// Scales the alpha the colour already has rather than replacing it: a colour at 0.8 with factor
// 0.5 ends at 0.4, and a fully transparent one stays invisible.
juce::Colour withAlphaFactor (juce::Colour colour, float factor)
{
    return colour.withMultipliedAlpha (factor);
}

// Passing true counts focus held by a child component as well as by the component itself.
bool hasFocusInside (const juce::Component& component)
{
    return component.hasKeyboardFocus (true);
}

/** The colour a popup menu takes for `colourId`: its target component's when it pops up from one
    (so a coloured combo box colours its own menu), else this look and feel's. */
juce::Colour menuColour (const juce::LookAndFeel& lookAndFeel, const juce::PopupMenu::Options& options, int colourId)
{
    // The target's findColour looks at colours set on that component first and then falls back to
    // its look and feel, so a target without colours of its own still gives a usable result.
    if (auto* target = options.getTargetComponent())
        return target->findColour (colourId);
    return lookAndFeel.findColour (colourId);
}
} // namespace

// The base constructor has already installed its complete scheme, so this body replaces just the
// entries that differ. An id not set here keeps the framework's colour.
ZTLookAndFeel::ZTLookAndFeel()
{
    const juce::Colour buttonColour (translucentBlack);
    setColour (juce::TextButton::buttonColourId, buttonColour);
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour::greyLevel (0.89f));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour::greyLevel (0.7f));
    // Slider thumbs are still drawn, but with this colour they can't be seen. A slider shows its
    // thumb or pointers once it is given a thumb colour of its own.
    setColour (juce::Slider::thumbColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour::greyLevel (0.5f));
    setColour (juce::ComboBox::backgroundColourId, buttonColour);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId, juce::Colour::greyLevel (0.85f));
    // Both calls keep the alpha of 0x8C. Darkening black leaves it black, so the menu matches the
    // buttons, while brighter (0.4) lifts each channel to about 72, a dark grey that marks the
    // highlighted row.
    setColour (juce::PopupMenu::backgroundColourId, buttonColour.darker (0.4f));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, buttonColour.brighter (0.4f));
    setColour (juce::ListBox::backgroundColourId, buttonColour);
}

juce::Typeface::Ptr ZTLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

// Face and caption both multiply their alpha by this value, so they fade together. The enabled
// test comes first: a button's own disabledOpacity has no effect while it is enabled.
float ZTLookAndFeel::buttonOpacity (const juce::Button& button)
{
    if (button.isEnabled())
        return 1.0f;
    if (auto* own = dynamic_cast<const ZTTextButton*> (&button))
        return own->disabledOpacity;
    return 0.5f;
}

// A 20-pixel component gives 12, and from 27 pixels up the limit of 16 applies. Height 0 gives 0,
// which is why the callers pass the result through limitedFontHeight.
float ZTLookAndFeel::captionHeightFor (int componentHeight)
{
    return juce::jmin (0.6f * (float) componentHeight, largestCaptionHeight);
}

//==============================================================================
void ZTLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Focus shows as stronger saturation, which changes coloured faces but not black or grey ones,
    // whose saturation is zero. Opacity is applied before the contrast step below, so the overlay
    // added there is not faded by it.
    auto base = backgroundColour.withMultipliedSaturation (hasFocusInside (button) ? 1.3f : 0.9f)
                    .withMultipliedAlpha (buttonOpacity (button));

    // Pressed wins over hovered when both are true. The contrast overlay is white on a dark face
    // and black on a light one, so the default black button lightens when pressed.
    if (shouldDrawButtonAsDown)
        base = base.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        base = base.contrasting (0.05f);

    // Square and unoutlined even where the button joins a neighbour.
    g.setColour (base);
    g.fillRect (button.getLocalBounds());
}

// Link buttons get the underlined regular face and other text buttons the bold one, at the same
// height. drawButtonText asks this method for its font, so a change here reaches the painted
// caption too.
juce::Font ZTLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    const auto height = captionHeightFor (buttonHeight);
    if (dynamic_cast<ZTWebLinkButton*> (&button) != nullptr)
    {
        auto font = ZTSharedTypefaces::regular().withHeight (limitedFontHeight (height));
        font.setUnderline (true);
        return font;
    }
    return ZTSharedTypefaces::bold().withHeight (limitedFontHeight (height));
}

void ZTLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId).withMultipliedAlpha (buttonOpacity (button)));

    // The side indents grow with the button's shorter side but stop at 0.6 of the font height. For
    // an unjoined 100 x 30 button the font is 16 high, cornerSize is 15 and each indent is min
    // (10, 2 + 15 / 2) = 9, leaving 82 pixels for text. A joined side uses 15 / 4 and gets an
    // indent of 5, so the caption moves towards the neighbour.
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto yIndent = juce::jmin (4, juce::roundToInt (0.3f * (float) height));
    const auto cornerSize = juce::jmin (height, width) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = width - leftIndent - rightIndent;

    // On a very narrow button the indents can exceed the width: 4 pixels wide and 30 high gives 4
    // - 3 - 3 = -2, and the caption is left out.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - yIndent * 2,
                          juce::Justification::centred, 2);
}

void ZTLookAndFeel::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW,
                                     int imageH, const juce::Colour& overlayColour, float imageOpacity,
                                     juce::ImageButton& button)
{
    // The disabled factor multiplies the opacity passed in, so a picture at 0.5 on a plain image
    // button drops to 0.15.
    if (! button.isEnabled())
    {
        const auto* own = dynamic_cast<const ZTImageButton*> (&button);
        imageOpacity *= own != nullptr ? own->disabledOpacity : 0.3f;
    }

    // A button may have no picture for its current state; then nothing is painted.
    if (image == nullptr)
        return;

    // Up to two passes paint the same rectangle. The picture itself is skipped under an opaque
    // overlay, since the second pass would cover it wherever it has full alpha.
    if (! overlayColour.isOpaque())
    {
        g.setOpacity (imageOpacity);
        g.drawImage (*image, imageX, imageY, imageW, imageH, 0, 0, image->getWidth(), image->getHeight(), false);
    }

    // With the last argument true, the image serves as a mask: its alpha channel is filled with
    // the overlay colour, and the picture's own colours are not used. This pass takes its strength
    // from the overlay's alpha, not from imageOpacity.
    if (! overlayColour.isTransparent())
    {
        g.setColour (overlayColour);
        g.drawImage (*image, imageX, imageY, imageW, imageH, 0, 0, image->getWidth(), image->getHeight(), true);
    }
}

//==============================================================================
void ZTLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                        const juce::PopupMenu::Options& options)
{
    // The fill can follow the target component, while the one-pixel frame uses this look and
    // feel's text colour.
    g.fillAll (menuColour (*this, options, juce::PopupMenu::backgroundColourId));
    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.6f));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

void ZTLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  bool isHighlighted, const juce::PopupMenu::Item& item,
                                                  const juce::PopupMenu::Options& options)
{
    // A default-constructed colour means the item has none of its own. When the menu has a target
    // component, the block below replaces all three colours, including one set on the item.
    auto textColour = item.colour != juce::Colour() ? item.colour : findColour (juce::PopupMenu::textColourId);
    auto highlightFill = findColour (juce::PopupMenu::highlightedBackgroundColourId);
    auto highlightedText = findColour (juce::PopupMenu::highlightedTextColourId);
    if (auto* target = options.getTargetComponent())
    {
        textColour = target->findColour (juce::PopupMenu::textColourId);
        highlightFill = target->findColour (juce::PopupMenu::highlightedBackgroundColourId);
        highlightedText = target->findColour (juce::PopupMenu::highlightedTextColourId);
    }

    // An item with id 0 gets the arrow even when its submenu is empty; an item with another id
    // needs at least one entry in the submenu.
    const auto hasSubMenu
        = item.subMenu != nullptr && (item.itemID == 0 || item.subMenu->getNumItems() > 0);

    if (item.isSeparator)
    {
        // The one-pixel line sits in the middle of the row: in a row 9 high, 4 pixels are removed
        // from the top and the fifth is filled. Returning here keeps separators from getting text,
        // tick or highlight.
        auto r = area.reduced (5, 0);
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto r = area.reduced (1);
    if (item.isEnabled && isHighlighted)
    {
        g.setColour (highlightFill);
        g.fillRect (r);
        g.setColour (highlightedText);
    }
    else
    {
        g.setColour (item.isEnabled ? textColour : textColour.withMultipliedAlpha (0.5f));
    }

    // The side margin is a twentieth of the row's width, at most 5 pixels: 60 wide gives 3, and
    // 100 or more gives 5.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    // The menu font is shrunk only if it doesn't fit. A row 22 high leaves 20 after the one-pixel
    // inset, so the limit is 20 / 1.3, about 15.4.
    auto font = getPopupMenuFont();
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (limitedFontHeight (maxFontHeight));
    g.setFont (font);

    // The left column is taken from every row, with or without icon or tick, so that plain and
    // ticked items line up. An item with an image gives up a further half column as a gap, and its
    // tick is not drawn.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();
    if (item.image != nullptr)
    {
        item.image->drawWithin (g, iconArea,
                                juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (item.isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0).toFloat(), true));
    }

    // The arrow takes its strip off the right before the text is placed, so a long name can't run
    // beneath it. Its size comes from the unshrunk menu font.
    if (hasSubMenu)
    {
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto halfH = (float) r.getCentreY();
        juce::Path arrow;
        arrow.startNewSubPath (x, halfH - arrowH * 0.5f);
        arrow.lineTo (x + arrowH * 0.6f, halfH);
        arrow.lineTo (x, halfH + arrowH * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (item.text, r, juce::Justification::centredLeft, 1);

    // The shortcut shares the rectangle of the item text, set against the right edge while the
    // text is set against the left. It works on a copy of the font, at three quarters of the
    // height.
    if (item.shortcutKeyDescription.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (limitedFontHeight (font.getHeight() * 0.75f));
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (item.shortcutKeyDescription, r, juce::Justification::centredRight, true);
    }
}

juce::Component* ZTLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // The parent is exactly what the options name. With null, the framework opens the menu as a
    // window of its own on the desktop.
    return options.getParentComponent();
}

//==============================================================================
void ZTLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                  juce::ComboBox& box)
{
    // The face keeps its colour when the box is disabled; the arrow shows that state by dropping
    // from alpha 0.9 to 0.2.
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, width, height);

    // Right-justified text moves the arrow to the left edge. Otherwise, in a box 120 wide and 30
    // high, arrowX is 98 and the arrow runs from (101, 13) down to (105, 17) and up to (109, 13).
    const auto arrowX = box.getJustificationType().testFlags (juce::Justification::right) ? 5 : width - 22;
    const auto mid = height / 2;
    juce::Path arrow;
    arrow.startNewSubPath ((float) arrowX + 3.0f, (float) mid - 2.0f);
    arrow.lineTo ((float) arrowX + 7.0f, (float) mid + 2.0f);
    arrow.lineTo ((float) arrowX + 11.0f, (float) mid - 2.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f));
}

juce::Font ZTLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return ZTSharedTypefaces::bold().withHeight (limitedFontHeight (captionHeightFor (box.getHeight())));
}

void ZTLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text runs under the arrow: long names use the whole box.
    label.setBounds (1, 1, box.getWidth() - 1, box.getHeight() - 2);
    // The font depends on the box's height, so it is set again together with the bounds.
    label.setFont (getComboBoxFont (box));
}

void ZTLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    // Uses this look and feel's text colour, made fully opaque, rather than one set on the box.
    g.setColour (findColour (juce::ComboBox::textColourId).withAlpha (1.0f));
    const auto font = getComboBoxFont (box);
    g.setFont (font);
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getBounds());
    // As many whole lines as fit, and at least one: an area 40 high with a 16-high font allows 2.
    // The inner jmax keeps the divisor above zero.
    const auto lines = juce::jmax (1, (int) ((float) area.getHeight() / juce::jmax (font.getHeight(), 0.1f)));
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(), lines,
                      label.getMinimumHorizontalScale());
}

//==============================================================================
void ZTLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle style,
                                      juce::Slider& slider)
{
    const auto alpha = disabledFactor (slider);
    const auto colourOf = [&slider, alpha] (int colourId) { return withAlphaFactor (slider.findColour (colourId), alpha); };
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    // Bar styles have no track or thumb, just a filled part. A horizontal bar fills from the left
    // edge to sliderPos; a vertical one from sliderPos down to the bottom, so with y 0, height 100
    // and position 30 the fill is 70 tall.
    if (slider.isBar())
    {
        g.setColour (colourOf (juce::Slider::trackColourId));
        g.fillRect (slider.isHorizontal() ? juce::Rectangle<float> (fx, fy + 0.5f, sliderPos - fx, fh - 1.0f)
                                          : juce::Rectangle<float> (fx + 0.5f, sliderPos, fw - 1.0f, fy + (fh - sliderPos)));
        return;
    }

    const auto isTwoVal = style == juce::Slider::TwoValueVertical || style == juce::Slider::TwoValueHorizontal;
    const auto isThreeVal = style == juce::Slider::ThreeValueVertical || style == juce::Slider::ThreeValueHorizontal;
    const auto horizontal = slider.isHorizontal();
    // A quarter of the slider's depth, at most 6: a slider 16 deep gets a track of 4, and one of
    // 24 or more gets 6.
    const auto trackWidth = juce::jmin (6.0f, horizontal ? fh * 0.25f : fw * 0.25f);
    const juce::PathStrokeType trackStroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // A vertical track starts at the bottom and ends at the top, because values grow upwards while
    // y grows downwards.
    const juce::Point<float> startPoint (horizontal ? fx : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : fh + fy);
    const juce::Point<float> endPoint (horizontal ? fw + fx : startPoint.x, horizontal ? startPoint.y : fy);
    juce::Path backgroundTrack;
    backgroundTrack.startNewSubPath (startPoint);
    backgroundTrack.lineTo (endPoint);
    g.setColour (colourOf (juce::Slider::backgroundColourId));
    g.strokePath (backgroundTrack, trackStroke);

    const auto onTrack = [&] (float position)
    { return juce::Point<float> (horizontal ? position : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : position); };
    juce::Point<float> minPoint, maxPoint, thumbPoint;
    // The three positions are already pixel coordinates along the slider; onTrack adds the centre
    // line's other coordinate. With one value, the filled part begins at the track's start instead
    // of at a minimum thumb.
    if (isTwoVal || isThreeVal)
    {
        minPoint = onTrack (minSliderPos);
        thumbPoint = onTrack (sliderPos);
        maxPoint = onTrack (maxSliderPos);
    }
    else
    {
        minPoint = startPoint;
        maxPoint = onTrack (sliderPos);
    }

    juce::Path valueTrack;
    valueTrack.startNewSubPath (minPoint);
    // A three-value slider is filled from the minimum to the current value, a two-value slider
    // from minimum to maximum.
    valueTrack.lineTo (isThreeVal ? thumbPoint : maxPoint);
    g.setColour (colourOf (juce::Slider::trackColourId));
    g.strokePath (valueTrack, trackStroke);

    const auto thumbColour = colourOf (juce::Slider::thumbColourId);
    // Two-value sliders have no round thumb; their pointers below mark both ends.
    if (! isTwoVal)
    {
        const auto thumbWidth = (float) getSliderThumbRadius (slider);
        g.setColour (thumbColour);
        g.fillEllipse (juce::Rectangle<float> (thumbWidth, thumbWidth).withCentre (isThreeVal ? thumbPoint : maxPoint));
    }

    if (isTwoVal || isThreeVal)
    {
        // The minimum and maximum pointers sit on opposite sides of the track, so both stay
        // visible when the values meet. In a horizontal slider 40 deep with a track of 6, each is
        // 12 across and centred on its value, the minimum's box from y 8 to 20 and the maximum's
        // from 20 to 32. The jmax and jmin calls hold them inside a shallow slider.
        const auto sr = juce::jmin (trackWidth, (horizontal ? fh : fw) * 0.4f);
        if (horizontal)
        {
            drawPointer (g, minSliderPos - sr, juce::jmax (0.0f, fy + fh * 0.5f - trackWidth * 2.0f), trackWidth * 2.0f,
                         thumbColour, 2);
            drawPointer (g, maxSliderPos - trackWidth, juce::jmin (fy + fh - trackWidth * 2.0f, fy + fh * 0.5f),
                         trackWidth * 2.0f, thumbColour, 4);
        }
        else
        {
            drawPointer (g, juce::jmax (0.0f, fx + fw * 0.5f - trackWidth * 2.0f), minSliderPos - trackWidth,
                         trackWidth * 2.0f, thumbColour, 1);
            drawPointer (g, juce::jmin (fx + fw - trackWidth * 2.0f, fx + fw * 0.5f), maxSliderPos - sr,
                         trackWidth * 2.0f, thumbColour, 3);
        }
    }
}

void ZTLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // A ZTSlider supplies a scale that shrinks or grows margin and line width together; other
    // sliders use 1.
    const auto* own = dynamic_cast<const ZTSlider*> (&slider);
    const auto scale = own != nullptr ? own->getDrawScale() : 1.0f;
    const auto alpha = disabledFactor (slider);

    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (10.0f * scale);
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    const auto lineW = juce::jmin (8.0f, radius * 0.5f) * scale;
    const auto arcRadius = radius - lineW * 0.5f;
    // sliderPos is a proportion from 0 to 1 here, not a pixel position as in drawLinearSlider.
    // Between 1.2 pi and 2.8 pi, 0.5 gives 2 pi, straight up.
    const auto toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const juce::PathStrokeType arcStroke (lineW, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const auto centre = bounds.getCentre();

    juce::Path backgroundArc;
    backgroundArc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    g.strokePath (backgroundArc, arcStroke);

    // The value arc shows also while disabled, faded, so a locked knob still reads its value.
    juce::Path valueArc;
    valueArc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, toAngle, true);
    g.setColour (withAlphaFactor (slider.findColour (juce::Slider::rotarySliderFillColourId), alpha));
    g.strokePath (valueArc, arcStroke);

    // Arc angles start at the top, but cos and sin start at the right, hence the quarter turn
    // subtracted. For 2 pi this gives (centre.x, centre.y - arcRadius), the top of the arc.
    const juce::Point<float> thumbPoint (
        centre.x + arcRadius * std::cos (toAngle - juce::MathConstants<float>::halfPi),
        centre.y + arcRadius * std::sin (toAngle - juce::MathConstants<float>::halfPi));
    g.setColour (withAlphaFactor (slider.findColour (juce::Slider::thumbColourId), alpha));
    g.fillEllipse (juce::Rectangle<float> (lineW * 2.0f, lineW * 2.0f).withCentre (thumbPoint));
}

juce::Label* ZTLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class builds the label and its colours; just the font is changed. The slider that
    // asked for it takes ownership.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (ZTSharedTypefaces::regular());
    return label;
}

//==============================================================================
juce::TextLayout ZTLookAndFeel::buildTooltipLayout (const juce::String& text, juce::Colour colour)
{
    // The colour is stored in the layout with the text, so it must be known here and not at
    // drawing time.
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.append (text, juce::Font (tooltipFontHeight, juce::Font::plain), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, tooltipMaximumWidth);
    return layout;
}

void ZTLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<int> bounds (width, height);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRect (bounds);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (bounds.toFloat(), 1.0f);
    // The text is laid out anew at each paint and uses the fixed tooltipTextColour, not a colour
    // from the table.
    buildTooltipLayout (text, juce::Colour (tooltipTextColour)).draw (g, bounds.toFloat());
}

void ZTLookAndFeel::buildTabTextLayout (const juce::TabBarButton& button, float length, float depth,
                                        juce::Colour colour, juce::TextLayout& layout)
{
    // Depth is the tab's size across the reading direction, so a caption on a vertical bar is
    // sized by the tab's width: 30 gives a font of 15.
    auto font = ZTSharedTypefaces::regular().withHeight (limitedFontHeight (depth * 0.5f));
    font.setUnderline (button.hasKeyboardFocus (false));

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.append (button.getButtonText().trim(), font, colour);
    layout.createLayout (attributed, length);
}

void ZTLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto activeArea = button.getActiveArea();
    const auto orientation = button.getTabbedButtonBar().getOrientation();
    const auto background = button.getTabBackgroundColour();

    // The selected tab is flat. The others shade from lighter at the outer edge to darker at the
    // edge beside the content.
    if (button.getToggleState())
    {
        g.setColour (background);
    }
    else
    {
        juce::Point<int> outer, inner;
        switch (orientation)
        {
            case juce::TabbedButtonBar::TabsAtBottom: outer = activeArea.getBottomLeft(); inner = activeArea.getTopLeft(); break;
            case juce::TabbedButtonBar::TabsAtTop: outer = activeArea.getTopLeft(); inner = activeArea.getBottomLeft(); break;
            case juce::TabbedButtonBar::TabsAtRight: outer = activeArea.getTopRight(); inner = activeArea.getTopLeft(); break;
            case juce::TabbedButtonBar::TabsAtLeft: outer = activeArea.getTopLeft(); inner = activeArea.getTopRight(); break;
            default: break;
        }
        g.setGradientFill (juce::ColourGradient (background.brighter (0.2f), outer.toFloat(), background.darker (0.1f),
                                                 inner.toFloat(), false));
    }
    g.fillRect (activeArea);

    g.setColour (button.findColour (juce::TabbedButtonBar::tabOutlineColourId));
    // Three sides are outlined, and the side touching the content stays open. Each strip is cut
    // from r before the next is taken, so corners aren't painted twice, which would show with a
    // translucent colour.
    auto r = activeArea;
    if (orientation != juce::TabbedButtonBar::TabsAtBottom) g.fillRect (r.removeFromTop (1));
    if (orientation != juce::TabbedButtonBar::TabsAtTop) g.fillRect (r.removeFromBottom (1));
    if (orientation != juce::TabbedButtonBar::TabsAtRight) g.fillRect (r.removeFromLeft (1));
    if (orientation != juce::TabbedButtonBar::TabsAtLeft) g.fillRect (r.removeFromRight (1));

    // The contrasting colour with its hover and disabled fading is the fallback. A text colour set
    // on the bar comes first, then one set in this look and feel, and either is used with its own
    // alpha.
    const auto alpha = button.isEnabled() ? ((isMouseOver || isMouseDown) ? 1.0f : 0.8f) : 0.3f;
    auto colour = background.contrasting().withMultipliedAlpha (alpha);
    if (auto* bar = button.findParentComponentOfClass<juce::TabbedButtonBar>())
    {
        const auto colourId = button.isFrontTab() ? juce::TabbedButtonBar::frontTextColourId
                                                  : juce::TabbedButtonBar::tabTextColourId;
        if (bar->isColourSpecified (colourId))
            colour = bar->findColour (colourId);
        else if (isColourSpecified (colourId))
            colour = findColour (colourId);
    }

    const auto area = button.getTextArea().toFloat();
    auto length = area.getWidth();
    auto depth = area.getHeight();
    // The caption is laid out as if horizontal and rotated afterwards, so on a vertical bar the
    // width and height change roles.
    if (button.getTabbedButtonBar().isVertical())
        std::swap (length, depth);

    juce::TextLayout layout;
    buildTabTextLayout (button, length, depth, colour, layout);

    juce::AffineTransform transform;
    switch (orientation)
    {
        // Text on the left reads upwards from the area's bottom-left corner, and text on the right
        // reads downwards from its top-right corner. Rotation is about the origin, so it must come
        // before the translation.
        case juce::TabbedButtonBar::TabsAtLeft:
            transform = transform.rotated (-juce::MathConstants<float>::halfPi).translated (area.getX(), area.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            transform = transform.rotated (juce::MathConstants<float>::halfPi).translated (area.getRight(), area.getY());
            break;
        default: transform = transform.translated (area.getX(), area.getY()); break;
    }
    // The transform stays on the graphics context, so the caption is drawn last, after the
    // background and outline.
    g.addTransform (transform);
    layout.draw (g, juce::Rectangle<float> (length, depth));
}
