#pragma once

#include "dialogs/ZTAnswerOnce.h"
#include "dialogs/ZTModal.h"
#include "ui/ZTLabel.h"
#include "ui/ZTTextButton.h"

/** A yes-or-no question. Only its buttons answer: true or false, once, and the dialog closes.
    Taken down any other way (a click outside, another dialog shown alone, the overlay closing
    with its window) it answers nothing, so no caller acts on what nobody chose. */
class ZTYesNoModal : public ZTModal
{
public:
    ZTYesNoModal (const juce::String& message, const juce::String& yesText, const juce::String& noText,
                  std::function<void (bool)> onResult);
    ~ZTYesNoModal() override;

    juce::TextButton& getYesButton() noexcept { return yesButton; }
    juce::TextButton& getNoButton() noexcept { return noButton; }
    ZTLabel& getMessageLabel() noexcept { return messageLabel; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void answerWith (bool result);

    ZTLabel messageLabel;
    ZTTextButton yesButton, noButton;
    ZTAnswerOnce<bool> onResult;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTYesNoModal)
};
