/*
 * Runs signing in and registering as three panels laid over each other in one dialog, of which
 * showPanel() makes one visible at a time. The panels check their own input and call back into the
 * dialog to switch panels, show a message or close. A login is sent without a callback, and its
 * outcome is handled by the dialog's loggedIn() and loginFailed(). A registration instead reports
 * to a callback that the register panel passes along. In the welcome flow a login can lead on to
 * the dialog for the sample library location instead of just closing.
 */
#include "dialogs/ZTLoginModal.h"

#include "dialogs/ZTDesktop.h"
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTSpecifySampleLibraryLocationModal.h"
#include "dialogs/ZTStoreIcons.h"
#include "foundation/ZTLog.h"
#include "online/ZTOnlineSettings.h"
#include "processor/ZTAudioProcessor.h"

namespace
{
void setUpTitle (ZTLabel& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setStyle (ZTLabel::styleBold);
    label.setFontHeightOverride (25.0f);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, ZTLoginModal::textColour ());
}

void setUpCaption (ZTLabel& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFontHeightOverride (16.0f);
    label.setJustificationType (juce::Justification::centredRight);
    label.setColour (juce::Label::textColourId, ZTLoginModal::textColour ());
}

void setUpField (juce::TextEditor& field, const juce::String& hint = {})
{
    field.setJustification (juce::Justification::centredLeft);
    // Light fields on the light dialog, whatever the window's look and feel gives text editors.
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    field.setColour (juce::TextEditor::textColourId, juce::Colour (0xff333333));
    field.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff333333));
    field.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffbbbbbb));
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff808080));
    field.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff333333));
    // Returning to a field keeps its text unselected, so the next key typed does not replace it
    // all.
    field.setSelectAllWhenFocused (false);
    if (hint.isNotEmpty ())
        field.setTextToShowWhenEmpty (hint, juce::Colour (0xff808080));
}

/** The 36-pixel top row: back button, title, and as much space on the right as the button takes. */
void layOutTopRow (juce::Rectangle<int>& area, juce::Component* back, juce::Component& title)
{
    // The area is passed by reference and loses these 36 pixels, so the caller goes on with what
    // is left below the row.
    auto row = area.removeFromTop (36);
    auto left = row.removeFromLeft (46);
    // The left space is taken even without a button, so the title stays centred. In a row of 580
    // it gets 580 - 46 - 46 = 488 either way.
    if (back != nullptr)
        back->setBounds (left);
    row.removeFromRight (46);
    title.setBounds (row);
}

/** The checks both forms make before anything is sent; false once the user has been told. */
bool credentialsFilled (ZTLoginModal& dialog, const juce::TextEditor& email, const juce::TextEditor& password)
{
    // The user hears of one problem at a time, the email first. The test is for empty text alone;
    // the form of the address is not looked at.
    if (email.getText ().isEmpty ())
        dialog.tell ("Email can not be blank.");
    else if (password.getText ().isEmpty ())
        dialog.tell ("Password can not be blank.");
    else
        return true;
    return false;
}

/** Return in a form's last field: its button takes the keyboard focus, then the form is sent. */
void submitFromLastField (juce::Button& button, const std::function<void ()>& submit)
{
    // A component that is not on screen can't take the keyboard focus, and JUCE asserts when it is
    // asked to.
    if (button.isShowing ())
        button.grabKeyboardFocus ();
    submit ();
}

void addAll (juce::Component& parent, std::initializer_list<juce::Component*> children)
{
    // The parent does not own children added by pointer; here they are members of the panels,
    // which also keep them alive.
    for (auto* child : children)
        parent.addAndMakeVisible (child);
}
} // namespace

//==============================================================================
ZTLoginStep1Panel::ZTLoginStep1Panel (ZTLoginModal& owner, bool welcomeFlow)
    : dialog (owner), hasBackButton (!welcomeFlow)
{
    // In the welcome flow the button is neither added nor listened to, and resized() passes a null
    // pointer for it.
    if (hasBackButton)
    {
        ZTStoreIcons::setUpImageButton (backButton, ZTStoreIcons::backArrow ());
        addAndMakeVisible (backButton);
        backButton.addListener (this);
    }
    setUpTitle (titleLabel, welcomeFlow ? "WELCOME - STEP 1/2" : "ACCOUNT");
    textLabel.setText (
        "In order to download samples within Zentaro, you must have a free Zentaro account. Do you "
        "already have an account?",
        juce::dontSendNotification);
    textLabel.setJustificationType (juce::Justification::centred);
    textLabel.setFontHeightOverride (16.0f);
    textLabel.setColour (juce::Label::textColourId, ZTLoginModal::textColour ());
    addAll (*this, {&titleLabel, &textLabel, &yesButton, &signUpButton});
    yesButton.addListener (this);
    signUpButton.addListener (this);
}

void ZTLoginStep1Panel::resized ()
{
    auto area = getLocalBounds ().reduced (10);
    layOutTopRow (area, hasBackButton ? &backButton : nullptr, titleLabel);
    textLabel.setBounds (area.removeFromTop (70));
    auto row = area.removeFromTop (30);
    // Two buttons, a gap of 20 and half a button on either side make up the row. For a width of
    // 580 a button gets 560 / 3 = 186 and the first starts at 93, which centres the pair to within
    // a few pixels.
    const auto buttonWidth = (row.getWidth () - 20) / 3;
    row.removeFromLeft (buttonWidth / 2);
    yesButton.setBounds (row.removeFromLeft (buttonWidth));
    row.removeFromLeft (20);
    signUpButton.setBounds (row.removeFromLeft (buttonWidth));
}

void ZTLoginStep1Panel::buttonClicked (juce::Button* button)
{
    // This is the first panel, so going back from it means leaving the dialog.
    if (button == &backButton)
        dialog.close ();
    else if (button == &yesButton)
        dialog.showPanel (ZTLoginModal::signIn);
    else if (button == &signUpButton)
        dialog.showPanel (ZTLoginModal::signUp);
}

//==============================================================================
ZTLoginPanel::ZTLoginPanel (ZTOnlineManager& manager, ZTLoginModal& owner)
    : onlineManager (manager), dialog (owner)
{
    ZTStoreIcons::setUpImageButton (backButton, ZTStoreIcons::backArrow ());
    setUpTitle (titleLabel, "LOGIN");
    setUpCaption (emailLabel, "Email Address: ");
    setUpCaption (passwordLabel, "Password: ");
    setUpField (email);
    setUpField (password);
    forgotPassword.setButtonText ("Forgot password");
    addAll (*this, {&backButton, &titleLabel, &emailLabel, &email, &passwordLabel, &password, &loginButton,
                    &forgotPassword});
    for (auto* button : std::initializer_list<juce::Button*>{&backButton, &loginButton, &forgotPassword})
        button->addListener (this);
    // The password field alone reports the return key; in the email field it does not send the
    // form.
    password.addListener (this);
}

void ZTLoginPanel::resized ()
{
    auto area = getLocalBounds ().reduced (10);
    layOutTopRow (area, &backButton, titleLabel);
    for (auto [caption, field] :
         {std::pair<juce::Component*, juce::Component*>{&emailLabel, &email}, {&passwordLabel, &password}})
    {
        auto row = area.removeFromTop (30);
        // The caption takes 200 pixels but at most half the row, so a narrow dialog still has room
        // for the field: a row of 300 is split 150 to 150.
        caption->setBounds (row.removeFromLeft (juce::jmin (200, row.getWidth () / 2)));
        field->setBounds (row);
    }
    auto row = area.removeFromTop (30);
    // The row is filled from the right, so the login button ends up to the left of "Forgot
    // password".
    forgotPassword.setBounds (row.removeFromRight (150));
    loginButton.setBounds (row.removeFromRight (100));
}

void ZTLoginPanel::buttonClicked (juce::Button* button)
{
    if (button == &backButton)
        dialog.showPanel (dialog.getPreviousMode ());
    else if (button == &loginButton)
        attemptLogin ();
    else if (button == &forgotPassword)
        ZTDesktop::openWebPage (dialog.getPasswordResetPage ());
}

void ZTLoginPanel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &password)
        submitFromLastField (loginButton, [this] { attemptLogin (); });
}

void ZTLoginPanel::attemptLogin ()
{
    // Nothing happens here after the request is sent. The panel stays up until loggedIn() closes
    // or replaces the dialog, and after a failure the user can try again with the fields still
    // filled.
    if (credentialsFilled (dialog, email, password))
        onlineManager.login (email.getText (), password.getText ());
}

//==============================================================================
ZTRegisterPanel::ZTRegisterPanel (ZTOnlineManager& manager, ZTLoginModal& owner)
    : onlineManager (manager), dialog (owner)
{
    ZTStoreIcons::setUpImageButton (backButton, ZTStoreIcons::backArrow ());
    setUpTitle (titleLabel, "REGISTER");
    setUpCaption (nameLabel, "Name: ");
    setUpCaption (emailLabel, "Email Address: ");
    setUpCaption (passwordLabel, "Password: ");
    setUpField (firstName, "First Name");
    setUpField (lastName, "Last Name");
    setUpField (email, "name@example.com");
    setUpField (password, "Password");
    setUpField (passwordAgain, "Re-type password");
    addAll (*this, {&backButton, &titleLabel, &nameLabel, &firstName, &lastName, &emailLabel, &email,
                    &passwordLabel, &password, &passwordAgain, &registerButton});
    backButton.addListener (this);
    registerButton.addListener (this);
    // Return sends the form from the second password field, the last one to be filled in.
    passwordAgain.addListener (this);
}

void ZTRegisterPanel::resized ()
{
    auto area = getLocalBounds ().reduced (10);
    layOutTopRow (area, &backButton, titleLabel);
    const auto pairRow = [&area] (juce::Component& caption, juce::Component& first, juce::Component* second)
    {
        auto row = area.removeFromTop (30);
        caption.setBounds (row.removeFromLeft (120));
        // A row without a second field gives its first one all the space beside the caption. With
        // two fields, 580 - 120 = 460 is shared as 230 and 230.
        if (second == nullptr)
            return first.setBounds (row);
        first.setBounds (row.removeFromLeft (row.getWidth () / 2));
        second->setBounds (row);
    };
    pairRow (nameLabel, firstName, &lastName);
    pairRow (emailLabel, email, nullptr);
    pairRow (passwordLabel, password, &passwordAgain);
    registerButton.setBounds (area.removeFromTop (30).removeFromRight (100));
}

void ZTRegisterPanel::buttonClicked (juce::Button* button)
{
    if (button == &backButton)
        dialog.showPanel (dialog.getPreviousMode ());
    else if (button == &registerButton)
        attemptRegistration ();
}

void ZTRegisterPanel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &passwordAgain)
        submitFromLastField (registerButton, [this] { attemptRegistration (); });
}

void ZTRegisterPanel::attemptRegistration ()
{
    // The check for empty fields comes first, as two empty passwords would pass the comparison
    // below. The names are not checked and may be sent empty.
    if (!credentialsFilled (dialog, email, password))
        return;
    if (password.getText () != passwordAgain.getText ())
        return dialog.tell ("The two passwords you entered do not match.");

    // The answer can arrive after the dialog was closed and the panel deleted. The pointer turns
    // null in that case and the answer is dropped.
    juce::Component::SafePointer<ZTRegisterPanel> self (this);
    onlineManager.registerUser (
        email.getText (), firstName.getText (), lastName.getText (), password.getText (),
        [self] (bool success, int, juce::String, juce::String message, juce::StringPairArray)
        {
            if (self != nullptr)
                self->registrationFinished (success, message);
        });
}

void ZTRegisterPanel::registrationFinished (bool success, const juce::String& message)
{
    // A failure shows the message that came with the answer and leaves the form open with its
    // content, so the user can correct it and send it again.
    if (!success)
        return dialog.tell (message);
    dialog.tell (
        "Registration successful. Welcome! Click the BROWSE button in the header to go to the Sample "
        "Library.");
    // Closing comes last because it may bring down the dialog, and this panel with it.
    dialog.close ();
}

//==============================================================================
ZTLoginModal::ZTLoginModal (ZTAudioProcessor& processorToUse, ZTOnlineManager& manager, bool welcome)
    : processor (processorToUse), onlineManager (manager),
      loginPanel (std::make_unique<ZTLoginPanel> (manager, *this)), stepOnePanel (*this, welcome),
      registerPanel (manager, *this), welcomeFlow (welcome)
{
    // The login and register panels are added hidden, and step one is the panel first seen.
    addChildComponent (*loginPanel);
    addChildComponent (registerPanel);
    addAndMakeVisible (stepOnePanel);
    onlineManager.addListener (this);
}

ZTLoginModal::~ZTLoginModal ()
{
    ZTLog::getInstance ()->log (ZTLog::levelDetail, "ZTLoginModal got destroyed");
    // The manager would otherwise go on calling a deleted dialog. It must therefore outlive this
    // object.
    onlineManager.removeListener (this);
}

void ZTLoginModal::showPanel (int newMode)
{
    // Without this test, showing the current panel again would make it its own predecessor, and
    // the back button would then do nothing.
    if (newMode == mode)
        return;
    // One step of history is kept. Going from step one to sign in stores step one, and going back
    // from there stores sign in.
    previousMode = mode;
    mode = newMode;
    stepOnePanel.setVisible (mode == stepOne);
    registerPanel.setVisible (mode == signUp);
    loginPanel->setVisible (mode == signIn);
}

void ZTLoginModal::loggedIn ()
{
    auto* manager = getManager ();
    // The location dialog follows when the user is still in the welcome flow and the file
    // manager's location status is not 0. A dialog that is closed or has no manager can't be
    // followed by another, so it falls through to close().
    if (welcomeFlow && manager != nullptr && !isClosed () &&
        processor.getFileManager ().getLoadingStatus ().libraryLocationStatus.load () != 0)
    {
        // The next dialog takes this one's size, so the window seems to turn a page. The final
        // false is keepOthers, and close() is not called on this path.
        manager->showModal (std::make_shared<ZTSpecifySampleLibraryLocationModal> (processor, true),
                            getWidth (), getHeight (), false);
        return;
    }
    close ();
}

void ZTLoginModal::loginFailed (const juce::String& message)
{
    // An answer that comes after the dialog was closed, or while it has no manager, is dropped
    // without a message.
    if (!isClosed () && getManager () != nullptr)
        tell (message);
}

juce::URL ZTLoginModal::getPasswordResetPage () const
{
    auto* settings = processor.getUserSettings ();
    // Missing settings and an empty site address both end in an empty URL, so the path is never
    // used without a site before it.
    const auto site = settings != nullptr ? ZTOnlineSettings::getWebsiteAddress (*settings) : juce::String ();
    return site.isEmpty () ? juce::URL () : juce::URL (site + "/my-account/lost-password/");
}

void ZTLoginModal::paint (juce::Graphics& g)
{
    // The cast selects the overload that takes 0 to 255; a plain int would be ambiguous with the
    // one that takes a float. 0xf2 is 242 of 255, about 95 percent opaque, so what lies behind
    // shows faintly.
    g.fillAll (juce::Colours::white.withAlpha ((juce::uint8)0xf2));
}

void ZTLoginModal::resized ()
{
    // Hidden panels are laid out as well, so showPanel() has nothing to do but change which one is
    // visible.
    for (auto* panel :
         std::initializer_list<juce::Component*>{&stepOnePanel, loginPanel.get (), &registerPanel})
        panel->setBounds (getLocalBounds ());
}
