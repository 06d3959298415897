/*
 * Greets the user and, once taken down, brings up the login dialog. "NEXT" does no more than
 * close; the step to the login hangs on `modalClosing`, so it does not depend on the button. The
 * login is shown from a later message, when this dialog may already be gone.
 */
#include "dialogs/ZTWelcomeModal.h"

#include "dialogs/ZTLoginModal.h"
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTSpecifySampleLibraryLocationModal.h"
#include "processor/ZTAudioProcessor.h"

juce::String ZTWelcomeModal::getWelcomeText ()
{
    // `fromUTF8` is needed for the dash, written as three bytes. The space after the last of them
    // matters: a hex escape swallows any hex digits that follow it directly.
    return juce::String::fromUTF8 (
        "Welcome to Tindrel.\n\nIf you click the BROWSE button in the menu bar, you'll be taken to our "
        "online store "
        "which has samples \xe2\x80\x93 both free and paid - with more being added every week! Before you "
        "can start "
        "using Zentaro, we have to do a couple things to get you set up. Click NEXT to get started.");
}

ZTWelcomeModal::ZTWelcomeModal (ZTAudioProcessor& processorToUse) : processor (processorToUse)
{
    setDismissable (false);
    text.setText (getWelcomeText (), juce::dontSendNotification);
    text.setFontHeightOverride (16.0f);
    text.setJustificationType (juce::Justification::centred);
    text.setColour (juce::Label::textColourId, juce::Colour (0xff555555));
    addAndMakeVisible (text);
    addAndMakeVisible (nextButton);
    nextButton.addListener (this);
}

void ZTWelcomeModal::buttonClicked (juce::Button* button)
{
    if (button == &nextButton)
        closeThroughManager ();
}

// `ledOn` keeps a repeated call from queueing a second login. Without a manager it stays false, so
// a later call can still lead on.
void ZTWelcomeModal::modalClosing ()
{
    auto* overlay = getManager ();
    if (overlay == nullptr || ledOn)
        return;
    ledOn = true;
    // Shown once the take-down has finished, so the stack is never changed under the overlay's
    // feet; and only while the overlay (and with its window, the processor) is still there.
    juce::Component::SafePointer<ZTModalManager> safeOverlay (overlay);
    // Captures the processor by reference and not `this`, as the dialog may be destroyed before
    // the message runs.
    juce::MessageManager::callAsync (
        [safeOverlay, &owner = processor]
        {
            if (safeOverlay == nullptr)
                return;
            // Built only now, so no login is created when the overlay has gone, and its height
            // fits the overlay as it is at this moment.
            auto login = std::make_shared<ZTLoginModal> (owner, owner.getOnlineManager (), true);
            safeOverlay->showModal (login, ZTLoginModal::width, ZTLoginModal::heightFor (*safeOverlay), true);
        });
}

void ZTWelcomeModal::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (0.99f));
    g.fillRoundedRectangle (getLocalBounds ().toFloat (), 10.0f);
}

void ZTWelcomeModal::resized ()
{
    auto area = getLocalBounds ().reduced (10);
    // 70 less 20 above and below leaves a strip 30 high, the height of the button. At 320 x 300
    // the text gets 300 x 200.
    auto buttonRow = area.removeFromBottom (20 + 30 + 20).reduced (0, 20);
    area.removeFromBottom (10);
    text.setBounds (area);
    nextButton.setBounds (buttonRow.withSizeKeepingCentre (100, 30));
}
