/*
 * Fills a child label from a preset element once, then keeps its text, visibility and enablement
 * in step with that element. buildFromElement attaches the listener through setValueTree and
 * applies the attributes directly. A later change arrives in valueTreePropertyChanged, is stored
 * under pendingLock and handed to updateNowOrLater; handleAsyncUpdate then copies the stored
 * values out and applies them to the components. Colour, size, alignment, orientation and tooltip
 * are read at build time alone.
 */
#include "ZTLabelUIElement.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTTextParsing.h"

namespace id = ZTIdentifiers;

ZTLabelUIElement::ZTLabelUIElement (const bool* showBoundingBoxes) : ZTUIElement (showBoundingBoxes)
{
    label.setColour (juce::Label::textColourId, juce::Colour (0xff555555));
    label.setFontHeightOverride (textSize);
    label.setFontHeight (textSize);
    label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);
    setInterceptsMouseClicks (false, false);
}

ZTLabelUIElement::~ZTLabelUIElement()
{
    cancelPendingUpdate();
    tree.removeListener (this);
}

void ZTLabelUIElement::setValueTree (juce::ValueTree element)
{
    adoptElement (element, *this);
}

void ZTLabelUIElement::buildFromElement (juce::ValueTree element)
{
    setValueTree (element);
    // Kept in the field as well as in the label, because handleAsyncUpdate sets the stored text
    // again even when just the enablement changed.
    text = element[id::text].toString();
    label.setText (text, juce::dontSendNotification);
    setVisible (readNotFalse (element.getProperty (id::visible, "true")));
    label.setTooltip (element[id::tooltip].toString());

    const auto orientation = element.getProperty (id::orientation, "horizontal").toString();
    // Plain "vertical" means reading upwards; a word outside these four leaves the orientation as
    // it was.
    if (orientation == "vertical" || orientation == "vertical_up")
        label.setOrientation (ZTLabel::verticalUp);
    else if (orientation == "vertical_down")
        label.setOrientation (ZTLabel::verticalDown);
    else if (orientation == "horizontal")
        label.setOrientation (ZTLabel::horizontal);

    if (element[id::textColor].toString().isNotEmpty())
        label.setColour (juce::Label::textColourId, parseColour (element[id::textColor].toString()));
    if (element[id::textSize].toString().isNotEmpty())
        setTextSize (readFiniteFloat (element, id::textSize, textSize));

    const auto justification = parseJustification (element[id::vAlign].toString(), element[id::hAlign].toString());
    if (justification != label.getJustificationType())
    {
        label.setJustificationType (justification);
        repaint();
    }
}

void ZTLabelUIElement::setTextSize (float size)
{
    // No text can be drawn at no height, and none needs more than the label's own cap.
    size = juce::jlimit (ZTLabel::minimumFontHeight, ZTLabel::maximumFontHeight, size);
    if (size == textSize)
        return;
    textSize = size;
    // The fixed height decides the font; the automatic limit is kept equal to it.
    label.setFontHeightOverride (size);
    label.setFontHeight (size);
}

void ZTLabelUIElement::paint (juce::Graphics& g)
{
    paintBoundingBox (g);
}

void ZTLabelUIElement::resized()
{
    label.setBounds (getLocalBounds());
}

void ZTLabelUIElement::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // A ValueTree listener also hears changes in the nodes below its own, so other nodes are
    // turned away here.
    if (! changed.hasType (id::label) || changed != tree)
        return;
    if (property != id::text && property != id::visible && property != id::enabled)
        return;
    {
        const juce::ScopedLock lock (pendingLock);
        if (property == id::text)
            text = changed[id::text].toString();
        else if (property == id::visible)
            pendingVisible = readNotFalse (changed.getProperty (id::visible, "true"));
        else
            pendingEnabled = readNotFalse (changed.getProperty (id::enabled, "true"));
    }
    updateNowOrLater (*this);
}

void ZTLabelUIElement::handleAsyncUpdate()
{
    juce::String newText;
    bool visible, enabled;
    {
        // The lock covers just the copying, so no component call runs while another thread waits
        // to store a change.
        const juce::ScopedLock lock (pendingLock);
        newText = text;
        visible = pendingVisible;
        enabled = pendingEnabled;
    }
    label.setText (newText, juce::dontSendNotification);
    setEnabled (enabled);
    setVisible (visible);
}
