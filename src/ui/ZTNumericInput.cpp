/*
 * Combines a caption and a bar slider into one numeric field. The slider holds the value, range
 * and text conversion, and most setters just forward to it. Its changes and right-clicks come back
 * through the private ZTSlider::Listener base and are passed on to this class's own listeners.
 * Double-clicks on the caption arrive through a mouse listener and reset the slider, so they
 * report along the same path.
 */
#include "ZTNumericInput.h"

#include "ZTSharedTypefaces.h"

namespace
{
juce::Font boldCaptionFont (int height)
{
    return ZTSharedTypefaces::bold().withHeight (
        juce::jlimit (ZTLabel::minimumFontHeight, ZTLabel::maximumFontHeight, (float) height));
}
} // namespace

ZTNumericInput::ZTNumericInput()
{
    slider.setSliderStyle (juce::Slider::LinearBarVertical);
    // A press does not make the value jump to the pointer; a drag moves it from where it is.
    slider.setSliderSnapsToMousePosition (false);
    // The bar and the box outline are transparent, so paint's background shows behind the number.
    slider.setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setSize (60, 20);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 30);
    slider.setPopupDisplayEnabled (false, false, nullptr);
    // The base must be named in full, since plain Listener means the nested interface here.
    slider.addListener (static_cast<ZTSlider::Listener*> (this));
    addAndMakeVisible (slider);

    caption.setFont (boldCaptionFont (captionHeight));
    caption.setColour (juce::Label::textColourId, juce::Colours::white);
    caption.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (caption);
    // The label receives its own mouse events; without this, mouseDoubleClick would not hear those
    // on the caption.
    caption.addMouseListener (this, false);
}

ZTNumericInput::~ZTNumericInput()
{
    slider.removeListener (static_cast<ZTSlider::Listener*> (this));
    caption.removeMouseListener (this);
}

void ZTNumericInput::setCaption (const juce::String& text)
{
    caption.setText (text, juce::dontSendNotification);
}

void ZTNumericInput::setFontHeight (int height)
{
    // Layout uses the height as given, while the font made from it is limited to the label's
    // range.
    captionHeight = height;
    const auto font = boldCaptionFont (height);
    if (font != caption.getFont())
        caption.setFont (font);
}

void ZTNumericInput::setCaptionFontHeightOverride (float height)
{
    caption.setFontHeightOverride (height);
}

void ZTNumericInput::setCaptionColour (juce::Colour colour)
{
    caption.setColour (juce::Label::textColourId, colour);
}

void ZTNumericInput::setDoubleClickReturnValue (double value)
{
    doubleClickValue = value;
    doubleClickResets = true;
    // The slider handles its own double-clicks. The modifier also makes a single Alt-click reset
    // it.
    slider.setDoubleClickReturnValue (true, value, juce::ModifierKeys::altModifier);
}

void ZTNumericInput::setBackgroundColour (juce::Colour colour)
{
    if (backgroundColour != colour)
    {
        backgroundColour = colour;
        repaint();
    }
}

void ZTNumericInput::setValue (double value, juce::NotificationType notification)
{
    slider.setValue (value, notification);
}

void ZTNumericInput::setNormalisableRange (juce::NormalisableRange<double> range)
{
    slider.setNormalisableRange (range);
}

void ZTNumericInput::setValueFromTextFunction (std::function<double (const juce::String&)> function)
{
    slider.valueFromTextFunction = std::move (function);
}

void ZTNumericInput::setTextFromValueFunction (std::function<juce::String (double)> function)
{
    slider.textFromValueFunction = std::move (function);
    // Redraws the current value's text with the new function, without waiting for a value change.
    slider.updateText();
}

void ZTNumericInput::setTextValueSuffix (const juce::String& suffix)
{
    slider.setTextValueSuffix (suffix);
}

void ZTNumericInput::setLayout (int newLayout)
{
    if (newLayout == layout)
        return;
    layout = newLayout;
    resized();
}

void ZTNumericInput::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void ZTNumericInput::resized()
{
    if (layout == captionBeside)
    {
        juce::FlexBox row;
        row.flexDirection = juce::FlexBox::Direction::row;
        row.items.add (juce::FlexItem (caption).withFlex (1.0f));
        // Both halves grow equally until the slider reaches its limit: a width of 160 gives 80
        // each, a width of 300 gives the slider 100 and the caption 200.
        row.items.add (juce::FlexItem (slider).withFlex (1.0f).withMaxWidth ((float) maximumSliderWidthBeside));

        juce::FlexBox column;
        column.flexDirection = juce::FlexBox::Direction::column;
        // The equal empty items above and below centre the row vertically. The column refers to
        // row, so row must live until performLayout returns.
        column.items.add (juce::FlexItem().withFlex (1.0f));
        column.items.add (juce::FlexItem (row).withHeight ((float) captionHeight));
        column.items.add (juce::FlexItem().withFlex (1.0f));
        column.performLayout (getLocalBounds());
        return;
    }

    // Centres the stacked pair: a height of 60 with a 17 pixel caption puts the caption at 13 and
    // the slider at 30. A height below the sum makes top negative and cuts both ends.
    const auto top = (getHeight() - captionHeight - sliderHeight) / 2;
    caption.setBounds (0, top, getWidth(), captionHeight);
    slider.setBounds (0, top + captionHeight, getWidth(), sliderHeight);
}

void ZTNumericInput::mouseDoubleClick (const juce::MouseEvent&)
{
    // Does nothing until a return value has been set.
    if (doubleClickResets)
        slider.setValue (doubleClickValue, juce::sendNotificationAsync);
}

void ZTNumericInput::sliderValueChanged (juce::Slider*)
{
    const auto value = slider.getValue();
    // A listener may delete this component; the checker then ends the loop before the next call.
    // The value is read once, so each listener gets the same number even if one of them moves the
    // slider.
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [this, value] (Listener& l) { l.valueChanged (this, value); });
}

void ZTNumericInput::rightClicked (ZTSlider*, const juce::MouseEvent& e)
{
    juce::Component::BailOutChecker checker (this);
    listeners.callChecked (checker, [this, &e] (Listener& l) { l.rightClicked (this, e); });
}
