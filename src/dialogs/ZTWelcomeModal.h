#pragma once

#include "dialogs/ZTModal.h"
#include "ui/ZTLabel.h"

class ZTAudioProcessor;
class ZTModalManager;

/**
    The greeting of a first start. "NEXT" (or any other take-down) leads on to the login dialog
    as step 1 of the welcome; a click outside does not dismiss it.

    The window shows it once per installation, on an early tick of its first opening.
*/
class ZTWelcomeModal : public ZTModal, public juce::Button::Listener
{
public:
    explicit ZTWelcomeModal (ZTAudioProcessor& processor);

    static constexpr int width = 320, height = 300;

    static juce::String getWelcomeText ();

    void buttonClicked (juce::Button*) override;
    void modalClosing () override;
    void paint (juce::Graphics&) override;
    void resized () override;

    juce::TextButton& getNextButton () noexcept { return nextButton; }

private:
    ZTAudioProcessor& processor;
    ZTLabel text;
    juce::TextButton nextButton{"NEXT"};
    bool ledOn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTWelcomeModal)
};
