#pragma once

#include "dialogs/ZTModal.h"
#include "ui/ZTLabel.h"
#include "ui/ZTTextButton.h"

#include <functional>

/** A message with one button. The button calls `onButton`; the dialog does not close itself
    (the overlay's own messages close through their `onButton`). */
class ZTSimpleMessageModal : public ZTModal
{
public:
    /** Messages longer than this are cut, with an ellipsis: a dialog has room for a few lines,
        and laying out a megabyte of text on every paint would stall the editor. */
    static constexpr int maximumShownCharacters = 2000;

    ZTSimpleMessageModal (const juce::String& message, const juce::String& buttonText, std::function<void()> onButton);
    ~ZTSimpleMessageModal() override;

    void setOnButton (std::function<void()> callback) { onButton = std::move (callback); }

    ZTLabel& getMessageLabel() noexcept { return messageLabel; }
    juce::TextButton& getButton() noexcept { return button; }

    /** The text a dialog shows for `message`. */
    static juce::String shownText (const juce::String& message);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    ZTLabel messageLabel;
    ZTTextButton button;
    std::function<void()> onButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSimpleMessageModal)
};
