#pragma once

#include "dialogs/ZTModal.h"
#include "ui/ZTLabel.h"
#include "ui/ZTTextButton.h"

#include <functional>

/** Asks for the grid a MIDI file's notes are snapped to before it is imported. OK answers with
    the steps per quarter note (-1 for the file's own ticks), Cancel with false; a click outside
    closes it without an answer. */
class ZTMidiImportSettingsModal : public ZTModal, private juce::Button::Listener
{
public:
    using OnFinished = std::function<void (bool accepted, int quantize)>;

    explicit ZTMidiImportSettingsModal (OnFinished onFinished);
    ~ZTMidiImportSettingsModal() override;

    juce::ComboBox& getQuantizeBox() noexcept { return quantizeBox; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    ZTLabel& getExplanationLabel() noexcept { return explanationLabel; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buttonClicked (juce::Button*) override;

    ZTLabel explanationLabel;
    ZTTextButton okButton { "OK" }, cancelButton { "Cancel" };
    juce::ComboBox quantizeBox;
    OnFinished onFinished;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTMidiImportSettingsModal)
};
