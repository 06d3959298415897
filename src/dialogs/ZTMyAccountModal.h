#pragma once

#include "dialogs/ZTModal.h"
#include "online/ZTOnlineManager.h"
#include "ui/ZTLabel.h"

#include <array>
#include <vector>

/**
    "MY ACCOUNT": who is signed in and, when someone is, three buttons that open the account
    pages of the store web site in the desktop's browser. The addresses never carry the login
    token: the site asks the browser to sign in itself. What it shows is the state when it was
    built. Message thread only.
*/
class ZTMyAccountModal : public ZTModal, public juce::Button::Listener
{
public:
    explicit ZTMyAccountModal (ZTOnlineManager& onlineManager);
    ~ZTMyAccountModal () override;

    static constexpr int width = 400, height = 210;

    /** The button texts and the account pages they open, in button order. */
    static const std::vector<std::pair<juce::String, juce::String>>& getPages ();

    void buttonClicked (juce::Button*) override;
    void paint (juce::Graphics&) override;
    void resized () override;

    ZTLabel& getStatusLabel () noexcept { return statusLabel; }
    juce::TextButton& getButton (int index) noexcept { return *buttons[index]; }

private:
    ZTOnlineManager& onlineManager;
    ZTLabel titleLabel, statusLabel;
    juce::TextButton detailsButton{"ACCOUNT DETAILS"}, passwordButton{"CHANGE PASSWORD"},
        deleteButton{"DELETE ACCOUNT"};
    std::array<juce::TextButton*, 3> buttons{&detailsButton, &passwordButton, &deleteButton};
    bool loggedIn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTMyAccountModal)
};
