#pragma once

#include "dialogs/ZTModal.h"
#include "ui/ZTLabel.h"

class ZTAudioProcessor;
class ZTModalManager;

/**
    The greeting of a first start. "NEXT" (or any other take-down) leads on to the login dialog
    as step 1 of the welcome; a click outside does not dismiss it.

    `showFirstRunDialogs` is what the window runs once on an early tick: the welcome once per
    installation, else the library location dialog while no library folder is usable.
*/
class ZTWelcomeModal : public ZTModal, public juce::Button::Listener
{
public:
    explicit ZTWelcomeModal (ZTAudioProcessor& processor);

    static constexpr const char* alreadyShownKey = "welcomeScreenAlreadyShown";
    static constexpr int width = 320, height = 300;

    static juce::String getWelcomeText ();

    /** What a new window shows first; returns the dialog it showed, or null. */
    static std::shared_ptr<ZTModal> showFirstRunDialogs (ZTAudioProcessor& processor,
                                                         ZTModalManager& overlay);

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
