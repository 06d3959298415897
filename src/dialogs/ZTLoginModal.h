#pragma once

#include "dialogs/ZTModal.h"
#include "online/ZTOnlineManager.h"
#include "ui/ZTLabel.h"
#include "ui/ZTWebLinkButton.h"

class ZTAudioProcessor;
class ZTLoginModal;
class ZTModalManager;

/** The first step: does the user have an account already? */
class ZTLoginStep1Panel : public juce::Component, public juce::Button::Listener
{
public:
    ZTLoginStep1Panel (ZTLoginModal& dialog, bool welcomeFlow);
    void resized () override;
    void buttonClicked (juce::Button*) override;

    juce::ImageButton backButton;
    ZTLabel titleLabel{"welcome"};
    ZTLabel textLabel{"textLabel"};
    juce::TextButton yesButton{"YES"};
    juce::TextButton signUpButton{"NO, SIGN ME UP"};

private:
    ZTLoginModal& dialog;
    bool hasBackButton;
};

/** The sign-in form. */
class ZTLoginPanel : public juce::Component, public juce::Button::Listener, public juce::TextEditor::Listener
{
public:
    ZTLoginPanel (ZTOnlineManager& onlineManager, ZTLoginModal& dialog);
    void resized () override;
    void buttonClicked (juce::Button*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void attemptLogin ();

    juce::ImageButton backButton;
    ZTLabel titleLabel{"login"};
    ZTLabel emailLabel{"emailLabel"};
    juce::TextEditor email{"email"};
    ZTLabel passwordLabel{"passwordLabel"};
    juce::TextEditor password{"password", (juce::juce_wchar)'*'};
    juce::TextButton loginButton{"Login"};
    ZTWebLinkButton forgotPassword;

private:
    ZTOnlineManager& onlineManager;
    ZTLoginModal& dialog;
};

/** The sign-up form. */
class ZTRegisterPanel : public juce::Component,
                        public juce::Button::Listener,
                        public juce::TextEditor::Listener
{
public:
    ZTRegisterPanel (ZTOnlineManager& onlineManager, ZTLoginModal& dialog);
    void resized () override;
    void buttonClicked (juce::Button*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void attemptRegistration ();
    void registrationFinished (bool success, const juce::String& message);

    juce::ImageButton backButton;
    ZTLabel titleLabel{"screenTitle"};
    ZTLabel nameLabel{"nameLabel"};
    juce::TextEditor firstName{"firstName"}, lastName{"lastName"};
    ZTLabel emailLabel{"emailLabel"};
    juce::TextEditor email{"email"};
    ZTLabel passwordLabel{"passwordLabel"};
    juce::TextEditor password{"password", (juce::juce_wchar)'*'};
    juce::TextEditor passwordAgain{"password", (juce::juce_wchar)'*'};
    juce::TextButton registerButton{"REGISTER"};

private:
    ZTOnlineManager& onlineManager;
    ZTLoginModal& dialog;
};

/**
    Where the user signs in to or signs up for a store account: a first step, the sign-in form
    and the sign-up form, one shown at a time. Fields are checked before any request; the
    answers arrive as the online manager's notifications (sign-in) or its callback (sign-up),
    and failures are shown with the manager's own texts.

    In the first-run welcome it is step 1 of 2: a successful sign-in moves on to the library
    location dialog while no library folder is usable. Message thread only.
*/
class ZTLoginModal : public ZTModal, public ZTOnlineManager::Listener
{
public:
    enum Mode
    {
        stepOne = 0,
        signUp = 1,
        signIn = 2
    };

    ZTLoginModal (ZTAudioProcessor& processor, ZTOnlineManager& onlineManager, bool welcomeFlow);
    ~ZTLoginModal () override;

    /** The height callers show the dialog at on this overlay: 150 on a short one, else 180. */
    static int heightFor (const juce::Component& overlay) { return overlay.getHeight () < 180 ? 150 : 180; }
    static constexpr int width = 400;

    void showPanel (int mode);
    int getMode () const noexcept { return mode; }
    int getPreviousMode () const noexcept { return previousMode; }
    bool isWelcomeFlow () const noexcept { return welcomeFlow; }

    void loggedIn () override;
    void loginFailed (const juce::String& message) override;

    /** Closes the dialog unless it is closed already. */
    void close () { closeThroughManager (); }
    /** The message dialog on top of this one. */
    void tell (const juce::String& message) { showMessage (message); }
    /** The store site's page for a forgotten password. */
    juce::URL getPasswordResetPage () const;

    ZTLoginStep1Panel& getStepOnePanel () noexcept { return stepOnePanel; }
    ZTLoginPanel& getLoginPanel () noexcept { return *loginPanel; }
    ZTRegisterPanel& getRegisterPanel () noexcept { return registerPanel; }

    void paint (juce::Graphics&) override;
    void resized () override;

    /** Text colour of every label of the panels. */
    static juce::Colour textColour () { return juce::Colour::fromFloatRGBA (0.1f, 0.1f, 0.1f, 0.9f); }

private:
    ZTAudioProcessor& processor;
    ZTOnlineManager& onlineManager;
    int mode = stepOne;
    int previousMode = stepOne;
    std::unique_ptr<ZTLoginPanel> loginPanel;
    ZTLoginStep1Panel stepOnePanel;
    ZTRegisterPanel registerPanel;
    bool welcomeFlow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTLoginModal)
};
