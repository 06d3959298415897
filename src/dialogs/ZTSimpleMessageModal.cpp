/*
 * Shows a centred message above one button and passes the click on to a replaceable callback. The
 * text is shortened once, on construction, so painting and layout deal with the bounded version.
 */
#include "ZTSimpleMessageModal.h"

#include "foundation/ZTLog.h"

ZTSimpleMessageModal::ZTSimpleMessageModal (const juce::String& message, const juce::String& buttonText,
                                            std::function<void()> onButtonToUse)
    : messageLabel ("message", shownText (message)), button (buttonText), onButton (std::move (onButtonToUse))
{
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (messageLabel);

    // Reads the member at click time, so a callback set later through setOnButton takes effect; an
    // empty one makes the click do nothing.
    button.onClick = [this]
    {
        if (onButton)
            onButton();
    };
    addAndMakeVisible (button);
}

ZTSimpleMessageModal::~ZTSimpleMessageModal()
{
    ZTLog::getInstance()->log (ZTLog::levelDetail, "ZTSimpleMessageModal got destroyed");
}

juce::String ZTSimpleMessageModal::shownText (const juce::String& message)
{
    // Exactly 2000 characters pass unchanged; 2001 become the first 2000 plus the ellipsis.
    if (message.length() <= maximumShownCharacters)
        return message;
    return message.substring (0, maximumShownCharacters) + juce::String::charToString (0x2026);
}

void ZTSimpleMessageModal::paint (juce::Graphics& g)
{
    fillDialogFace (g, getLocalBounds().toFloat(), juce::Colour (basicFaceColour).withAlpha (0.95f));
}

void ZTSimpleMessageModal::resized()
{
    messageLabel.setBounds (10, 10, getWidth() - 20, getHeight() - 60);
    button.setBounds ((getWidth() - 100) / 2, getHeight() - 45, 100, 30);
}
