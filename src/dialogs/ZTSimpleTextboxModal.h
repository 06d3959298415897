#pragma once

#include "dialogs/ZTAnswerOnce.h"
#include "dialogs/ZTModal.h"
#include "ui/ZTLabel.h"
#include "ui/ZTTextButton.h"

/** A one-line text prompt. "OK" and Return answer true with the text as it stands (the empty
    text included); "Cancel" answers false with an empty text. Escape does nothing, and a prompt
    taken down any other way answers nothing. The caller hears at most one answer. */
class ZTSimpleTextboxModal : public ZTModal
{
public:
    static constexpr juce::uint32 placeholderColour = 0xff808080;

    ZTSimpleTextboxModal (const juce::String& message, const juce::String& placeholder,
                          const juce::String& initialText, std::function<void (bool, juce::String)> onResult);
    ~ZTSimpleTextboxModal() override;

    juce::TextEditor& getEditor() noexcept { return editor; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    void modalShown() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void answerWith (bool ok, const juce::String& text);

    ZTLabel messageLabel;
    juce::TextEditor editor;
    ZTTextButton okButton { "OK" }, cancelButton { "Cancel" };
    ZTAnswerOnce<bool, juce::String> onResult;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSimpleTextboxModal)
};
