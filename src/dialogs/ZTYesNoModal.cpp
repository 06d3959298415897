/*
 * Asks a question with two buttons and passes the answer to the caller's callback. Both buttons go
 * through `answerWith`, which answers first and closes afterwards, so the callback runs while the
 * dialog is still up.
 */
#include "ZTYesNoModal.h"

#include "dialogs/ZTSimpleMessageModal.h"
#include "foundation/ZTLog.h"

ZTYesNoModal::ZTYesNoModal (const juce::String& message, const juce::String& yesText, const juce::String& noText,
                            std::function<void (bool)> onResultToUse)
    : messageLabel ("message", ZTSimpleMessageModal::shownText (message)),
      yesButton (yesText),
      noButton (noText),
      onResult (std::move (onResultToUse))
{
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (messageLabel);

    yesButton.onClick = [this] { answerWith (true); };
    noButton.onClick = [this] { answerWith (false); };
    addAndMakeVisible (yesButton);
    addAndMakeVisible (noButton);
}

ZTYesNoModal::~ZTYesNoModal()
{
    ZTLog::getInstance()->log (ZTLog::levelDetail, "ZTYesNoModal got destroyed");
}

void ZTYesNoModal::answerWith (bool result)
{
    // The caller's callback may take this dialog down and drop the last reference to it.
    juce::Component::SafePointer<ZTYesNoModal> safeThis (this);
    onResult.answer (result);
    // Null when the callback has already destroyed the dialog. No member may be used before this
    // test.
    if (safeThis != nullptr)
        closeThroughManager();
}

void ZTYesNoModal::paint (juce::Graphics& g)
{
    fillDialogFace (g, getLocalBounds().toFloat(), juce::Colour (basicFaceColour).withAlpha (0.95f));
}

void ZTYesNoModal::resized()
{
    auto area = getLocalBounds().reduced (10);
    auto row = area.removeFromBottom (30);
    messageLabel.setBounds (area);

    constexpr int buttonWidth = 80, gap = 10;
    // 80 + 10 + 80 makes a row of 170 in the middle. It is not cut to fit: in a dialog narrower
    // than 190 the buttons run into the margins.
    row = row.withSizeKeepingCentre (2 * buttonWidth + gap, row.getHeight());
    yesButton.setBounds (row.removeFromLeft (buttonWidth));
    noButton.setBounds (row.removeFromRight (buttonWidth));
}
