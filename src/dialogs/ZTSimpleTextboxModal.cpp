/*
 * Asks for one line of text and reports the outcome through a callback. Return and both buttons
 * meet in answerWith, which delivers the answer first and then closes the dialog. Keyboard focus
 * is taken once the dialog is shown, not during construction.
 */
#include "ZTSimpleTextboxModal.h"

#include "foundation/ZTLog.h"

ZTSimpleTextboxModal::ZTSimpleTextboxModal (const juce::String& message, const juce::String& placeholder,
                                            const juce::String& initialText,
                                            std::function<void (bool, juce::String)> onResultToUse)
    : messageLabel ("message", message), onResult (std::move (onResultToUse))
{
    messageLabel.setJustificationType (juce::Justification::topLeft);
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (messageLabel);

    editor.setMultiLine (false);
    if (placeholder.isNotEmpty())
        editor.setTextToShowWhenEmpty (placeholder, juce::Colour (placeholderColour));
    // Passing false fills the editor without sending a text-change notification.
    if (initialText.isNotEmpty())
        editor.setText (initialText, false);
    editor.onReturnKey = [this] { answerWith (true, editor.getText()); };
    editor.onEscapeKey = [] {};
    addAndMakeVisible (editor);

    okButton.onClick = [this] { answerWith (true, editor.getText()); };
    cancelButton.onClick = [this] { answerWith (false, {}); };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
}

ZTSimpleTextboxModal::~ZTSimpleTextboxModal()
{
    ZTLog::getInstance()->log (ZTLog::levelDetail, "ZTSimpleTextboxModal got destroyed");
}

// The callback may delete this dialog. The safe pointer then turns null and the close is skipped,
// where a plain `this` would be dangling.
void ZTSimpleTextboxModal::answerWith (bool ok, const juce::String& text)
{
    juce::Component::SafePointer<ZTSimpleTextboxModal> safeThis (this);
    onResult.answer (ok, text);
    if (safeThis != nullptr)
        closeThroughManager();
}

void ZTSimpleTextboxModal::modalShown()
{
    // A component can take the focus only while it is on screen, which is too early to expect in
    // the constructor.
    editor.grabKeyboardFocus();
}

void ZTSimpleTextboxModal::paint (juce::Graphics& g)
{
    fillDialogFace (g, getLocalBounds().toFloat(), juce::Colour (basicFaceColour).withAlpha (0.95f));
}

void ZTSimpleTextboxModal::resized()
{
    messageLabel.setBounds (7, 7, getWidth() - 14, 33);
    editor.setBounds (10, 35, getWidth() - 20, 28);
    // Both buttons are placed from the right edge: OK ends at width - 100 and Cancel starts at
    // width - 90, leaving a 10-pixel gap.
    okButton.setBounds (getWidth() - 180, getHeight() - 40, 80, 30);
    cancelButton.setBounds (getWidth() - 90, getHeight() - 40, 80, 30);
}
