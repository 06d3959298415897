/*
 * Reads the sign-in state once, in the constructor, and builds the dialog from it: when nobody is
 * signed in, the buttons never become children and only the title and status line show. A click
 * becomes a button index, the index picks a path from getPages, and the online manager turns that
 * path into the address to open.
 */
#include "dialogs/ZTMyAccountModal.h"

#include "dialogs/ZTDesktop.h"

const std::vector<std::pair<juce::String, juce::String>>& ZTMyAccountModal::getPages ()
{
    // The order must match `buttons`, because buttonClicked uses one index for both: index 1 is
    // the password button and the edit-account path.
    static const std::vector<std::pair<juce::String, juce::String>> pages{
        {"ACCOUNT DETAILS", "/my-account/"},
        {"CHANGE PASSWORD", "/my-account/edit-account/"},
        {"DELETE ACCOUNT", "/my-account/wpf-delete-account/"},
    };
    return pages;
}

ZTMyAccountModal::ZTMyAccountModal (ZTOnlineManager& manager)
    : onlineManager (manager), loggedIn (manager.isLoggedIn ())
{
    titleLabel.setText ("MY ACCOUNT", juce::dontSendNotification);
    titleLabel.setStyle (ZTLabel::styleBold);
    titleLabel.setFontHeightOverride (25.0f);
    statusLabel.setFontHeightOverride (16.0f);
    for (auto* label : {&titleLabel, &statusLabel})
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, juce::Colours::black);
        addAndMakeVisible (label);
    }
    statusLabel.setText (loggedIn ? "You are currently logged in as " + manager.getLoginEmail ()
                                  : juce::String ("You are not currently logged in."),
                         juce::dontSendNotification);

    if (loggedIn)
        for (auto* button : buttons)
        {
            addAndMakeVisible (button);
            button->addListener (this);
        }
}

ZTMyAccountModal::~ZTMyAccountModal ()
{
    for (auto* button : buttons)
        button->removeListener (this);
}

void ZTMyAccountModal::buttonClicked (juce::Button* button)
{
    // An unknown button gives the end position, index 3, which the next check turns away.
    const auto index = (int)(std::find (buttons.begin (), buttons.end (), button) - buttons.begin ());
    if (index >= (int)buttons.size ())
        return;
    const auto page = onlineManager.getAccountPageUrl (getPages ()[(size_t)index].second);
    if (!page.isEmpty ())
        ZTDesktop::openWebPage (page);
}

void ZTMyAccountModal::paint (juce::Graphics& g)
{
    // The cast picks the overload that takes alpha from 0 to 255; 0xf2 is about 95 percent opaque.
    g.fillAll (juce::Colours::white.withAlpha ((juce::uint8)0xf2));
}

void ZTMyAccountModal::resized ()
{
    auto area = getLocalBounds ().reduced (10);
    titleLabel.setBounds (area.removeFromTop (30));
    statusLabel.setBounds (area.removeFromTop (30));
    area.removeFromTop (10);
    // At a width of 400 each button is 400 - 20 - 200 = 180 wide.
    for (auto* button : buttons)
    {
        button->setBounds (area.removeFromTop (30).reduced (100, 0));
        area.removeFromTop (5);
    }
}
