/*
 * Asks for a grid and hands the choice to the callback it was built with. The quantize box's item
 * ids are themselves the answer, so nothing is translated between the list and the importer. A
 * button press calls back first and closes the dialog afterwards.
 */
#include "dialogs/ZTMidiImportSettingsModal.h"

#include "dialogs/ZTMidiFileImport.h"
#include "foundation/ZTLog.h"

ZTMidiImportSettingsModal::ZTMidiImportSettingsModal (OnFinished onFinishedToUse)
    : explanationLabel ("explanation",
                        "In order for MIDI import to work correctly, you must choose a quantize factor for the "
                        "imported MIDI notes. This will snap the notes to the nearest note length unit."),
      onFinished (std::move (onFinishedToUse))
{
    explanationLabel.setJustificationType (juce::Justification::topLeft);
    explanationLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (explanationLabel);

    // Item ids are the steps per quarter note the import places notes on.
    quantizeBox.addItem ("1/4", 1);
    quantizeBox.addItem ("1/8", 2);
    quantizeBox.addItem ("1/16", 4);
    quantizeBox.addItem ("1/32", 8);
    quantizeBox.addItem ("1/64", 16);
    quantizeBox.addItem ("1/128", 32);
    quantizeBox.addItem ("No quantize", ZTMidiFileImport::noQuantize);
    // Starts at "1/16", four steps per quarter note: a note half a quarter in lands on step 2.
    quantizeBox.setSelectedId (4, juce::dontSendNotification);
    addAndMakeVisible (quantizeBox);

    okButton.addListener (this);
    cancelButton.addListener (this);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
}

ZTMidiImportSettingsModal::~ZTMidiImportSettingsModal()
{
    ZTLog::getInstance()->log (ZTLog::levelDetail, "ZTMidiImportSettingsModal got destroyed");
}

void ZTMidiImportSettingsModal::buttonClicked (juce::Button* button)
{
    // The answer may show a message or take this dialog down; it stays alive meanwhile because
    // the overlay holds it until closeModal.
    juce::Component::SafePointer<ZTMidiImportSettingsModal> safeThis (this);
    if (onFinished != nullptr)
    {
        // The selected id is read at the moment of the click. Cancel's 0 is only a filler beside
        // false.
        if (button == &okButton)
            onFinished (true, quantizeBox.getSelectedId());
        else if (button == &cancelButton)
            onFinished (false, 0);
    }

    // The callback may have destroyed this object, so no member may be touched before this check.
    // Without a callback the dialog still closes.
    if (safeThis != nullptr)
        closeThroughManager();
}

void ZTMidiImportSettingsModal::paint (juce::Graphics& g)
{
    fillDialogFace (g, getLocalBounds().toFloat(), juce::Colour (basicFaceColour).withAlpha ((juce::uint8) 0xf2));
}

void ZTMidiImportSettingsModal::resized()
{
    const int w = getWidth(), h = getHeight();
    explanationLabel.setBounds (7, 7, w - 14, 99);
    quantizeBox.setBounds (10, 101, w - 20, 28);
    // Both buttons hang from the right edge, 10 pixels apart: at a width of 400, OK spans 220 to
    // 300 and Cancel 310 to 390.
    cancelButton.setBounds (w - 90, h - 40, 80, 30);
    okButton.setBounds (w - 180, h - 40, 80, 30);
}
