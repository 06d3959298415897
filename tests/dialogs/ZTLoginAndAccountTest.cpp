// The login dialog's three panels and the account dialog in a real window over the test store:
// the fields are checked before anything is sent, the answers come back with the online
// manager's texts, and account pages open in the desktop's browser without the token.
#include "dialogs/ZTLoginModal.h"
#include "dialogs/ZTMyAccountModal.h"
#include "dialogs/ZTSimpleMessageModal.h"
#include "dialogs/ZTStoreScreensTestSupport.h"

using namespace ZTStoreScreens;

namespace
{
// The command expected for opening a page: the Linux opener and the address as two separate
// arguments. It is compared with what was recorded and is not run.
juce::StringArray browserCommand (const juce::String& address)
{
    juce::StringArray command;
    command.add ("xdg-open");
    command.add (address);
    return command;
}

// Opens the login dialog over the test store and reads the messages it raises. The recorder's
// events and the server's request list grow through a test, so tests clear the events before an
// attempt or count the requests.
class LoginTest : public StoreScreensTest
{
protected:
    ZTLoginModal& openLogin (bool welcomeFlow = false)
    {
        // A second call in the same test reuses the window.
        if (parent == nullptr)
            showWindow (900, 500);
        // Replaces the fixture's hold on the dialog before, so a reference from an earlier call
        // must not be used after this.
        dialog = std::make_shared<ZTLoginModal> (processor, online (), welcomeFlow);
        // The height is worked out from the overlay, so the window has to exist already.
        parent->overlay.showModal (dialog, ZTLoginModal::width, ZTLoginModal::heightFor (parent->overlay),
                                   true);
        ZTUiTest::DesktopWindow::pump ();
        return *dialog;
    }

    static void typeInto (juce::TextEditor& field, const juce::String& text)
    {
        // Emptied without a change message, so what follows is typed as if into a fresh field.
        field.setText ({}, false);
        ZTUiTest::DesktopWindow::type (field, text);
    }

    /** The text of the message on top, closed after reading; empty when there is none. */
    juce::String takeMessage ()
    {
        auto* message = topModal<ZTSimpleMessageModal> ();
        if (message == nullptr)
            return {};
        // Read before the button is pressed, as the message may be gone once it closes.
        const auto text = message->getMessageLabel ().getText ();
        message->getButton ().triggerClick ();
        // triggerClick only posts the click; without pumping, the message would still cover the
        // form when the test goes on.
        ZTUiTest::DesktopWindow::pump ();
        return text;
    }

    juce::Array<juce::var> loginRequests () const { return server.getRequestsTo ("/store/api/auth/login"); }

    // A share of the dialog kept by the test, so isClosed can still be asked after the overlay has
    // dropped it.
    std::shared_ptr<ZTLoginModal> dialog;
};
} // namespace

TEST_F (LoginTest, TheFirstStepLeadsToEitherFormAndBack)
{
    auto& login = openLogin ();
    auto& step = login.getStepOnePanel ();
    EXPECT_EQ (step.titleLabel.getText (), "ACCOUNT");
    EXPECT_TRUE (step.backButton.isShowing ());
    EXPECT_EQ (login.getBounds ().getHeight (), 180);
    screenshot ("login-step-one.png");

    clickOn (step.yesButton);
    EXPECT_EQ (login.getMode (), ZTLoginModal::signIn);
    EXPECT_TRUE (login.getLoginPanel ().isVisible ());
    EXPECT_FALSE (step.isVisible ());
    screenshot ("login-sign-in.png");
    clickOn (login.getLoginPanel ().backButton);
    EXPECT_EQ (login.getMode (), ZTLoginModal::stepOne);

    clickOn (step.signUpButton);
    EXPECT_EQ (login.getMode (), ZTLoginModal::signUp);
    EXPECT_TRUE (login.getRegisterPanel ().isVisible ());
    screenshot ("login-sign-up.png");
    clickOn (login.getRegisterPanel ().backButton);
    EXPECT_EQ (login.getMode (), ZTLoginModal::stepOne);

    // On the forms the back button returns to the first step; here, with no step before it, it
    // closes the dialog.
    clickOn (step.backButton);
    EXPECT_TRUE (login.isClosed ());
    EXPECT_EQ (parent->overlay.getNumModals (), 0);

    // In the welcome, the first step is step 1 of 2 and has no way back.
    auto& welcome = openLogin (true);
    EXPECT_EQ (welcome.getStepOnePanel ().titleLabel.getText (), "WELCOME - STEP 1/2");
    EXPECT_FALSE (welcome.getStepOnePanel ().backButton.isShowing ());
}

TEST_F (LoginTest, SignInChecksTheFieldsAndShowsTheManagersAnswers)
{
    auto& login = openLogin ();
    clickOn (login.getStepOnePanel ().yesButton);
    auto& form = login.getLoginPanel ();

    // Both fields are empty, but only the e-mail is reported: the checks stop at the first one
    // that fails.
    clickOn (form.loginButton);
    EXPECT_EQ (takeMessage (), "Email can not be blank.");
    typeInto (form.email, "user@example.com");
    clickOn (form.loginButton);
    EXPECT_EQ (takeMessage (), "Password can not be blank.");
    EXPECT_TRUE (loginRequests ().isEmpty ()) << "nothing is sent before the fields are filled";

    // A wrong password: the manager's own text, and the form keeps what was typed.
    typeInto (form.password, "wrong");
    // Events from before this attempt would let the wait below pass too early.
    recorder.events.clear ();
    // Return in the password field submits the form just as the button does.
    ZTUiTest::DesktopWindow::key (form.password, juce::KeyPress::returnKey);
    ASSERT_TRUE (waitUntil ([this] { return recorder.has ("loginFailed"); }));
    // The event can arrive before the message is on the screen.
    ZTUiTest::DesktopWindow::pump ();
    // The event is the prefix "loginFailed: " followed by the manager's text; cutting the prefix
    // leaves exactly what the message must show.
    const auto failure = recorder.first ("loginFailed").fromFirstOccurrenceOf ("loginFailed: ", false, false);
    EXPECT_FALSE (failure.isEmpty ());
    screenshot ("login-failed.png");
    EXPECT_EQ (takeMessage (), failure);
    EXPECT_EQ (form.email.getText (), "user@example.com");
    EXPECT_EQ (form.password.getText (), "wrong");
    EXPECT_FALSE (login.isClosed ());

    // An e-mail of one space is sent as it is; the right password signs in and closes the dialog.
    typeInto (form.email, " ");
    // The password field still holds "wrong". A space passes the blank check because the e-mail is
    // not trimmed.
    clickOn (form.loginButton);
    // The wrong password was the first request, so this one is the second, at index 1.
    ASSERT_TRUE (waitUntil ([this] { return loginRequests ().size () == 2; }));
    EXPECT_EQ (loginRequests ()[1]["form"]["email"].toString (), " ");
    // The events were last cleared before the first attempt, so one failure is already there and
    // the second entry is this answer.
    ASSERT_TRUE (waitUntil ([this] { return recorder.events.size () >= 2; }));
    // Closes the message of this failure, so the clicks that follow reach the form.
    takeMessage ();

    typeInto (form.email, "user@example.com");
    typeInto (form.password, "secret");
    recorder.events.clear ();
    clickOn (form.loginButton);
    ASSERT_TRUE (waitUntil ([&] { return login.isClosed (); }));
    EXPECT_TRUE (online ().isLoggedIn ());
    EXPECT_EQ (parent->overlay.getNumModals (), 0);
}

TEST_F (LoginTest, SignUpChecksThePasswordsAndReportsTheOutcome)
{
    auto& login = openLogin ();
    clickOn (login.getStepOnePanel ().signUpButton);
    auto& form = login.getRegisterPanel ();

    typeInto (form.email, "new@example.com");
    typeInto (form.password, "Secret");
    typeInto (form.passwordAgain, "secret");
    // The passwords differ only in the case of one letter, so the comparison has to be exact.
    // Return in the last field submits.
    ZTUiTest::DesktopWindow::key (form.passwordAgain, juce::KeyPress::returnKey);
    // Pumping once is enough here, because the mismatch is found without asking the server.
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_EQ (takeMessage (), "The two passwords you entered do not match.");
    EXPECT_TRUE (server.getRequestsTo ("/store/api/auth/register").isEmpty ());

    // A taken address: the service's answer as the manager words it.
    typeInto (form.email, "user@example.com");
    typeInto (form.passwordAgain, "Secret");
    clickOn (form.registerButton);
    // This time the passwords match and the request goes out, so the message comes only with the
    // server's answer.
    ASSERT_TRUE (waitUntil ([this] { return topModal<ZTSimpleMessageModal> () != nullptr; }));
    const auto taken = takeMessage ();
    EXPECT_TRUE (taken.isNotEmpty ());
    EXPECT_FALSE (login.isClosed ());

    typeInto (form.firstName, "Ada");
    typeInto (form.email, "new@example.com");
    clickOn (form.registerButton);
    // Success closes the dialog by itself and leaves the welcome message on top of the overlay.
    ASSERT_TRUE (waitUntil ([&] { return login.isClosed (); }));
    EXPECT_EQ (topModal<ZTSimpleMessageModal> ()->getMessageLabel ().getText (),
               "Registration successful. Welcome! Click the BROWSE button in the header to go to the Sample "
               "Library.");
    // The refused attempt was recorded too, so the accepted one is the last.
    const auto sent = server.getRequestsTo ("/store/api/auth/register").getLast ()["form"];
    EXPECT_EQ (sent["email"].toString (), "new@example.com");
    EXPECT_EQ (sent["password"].toString (), "Secret");
    screenshot ("login-registered.png");
}

TEST_F (LoginTest, ForgotPasswordOpensTheResetPageInTheBrowser)
{
    // Has to exist before the click, so that the command for the browser is recorded.
    const RecordedCommands desktop;
    auto& login = openLogin ();
    clickOn (login.getStepOnePanel ().yesButton);
    clickOn (login.getLoginPanel ().forgotPassword);
    ASSERT_EQ (desktop.commands.size (), 1);
    EXPECT_EQ (desktop.commands[0], browserCommand (server.getRoot () + "/my-account/lost-password/"));
    EXPECT_FALSE (login.isClosed ());
}

TEST_F (LoginTest, MyAccountOpensTheAccountPagesWithoutTheToken)
{
    showWindow (900, 500);
    const RecordedCommands desktop;
    auto loggedOut = std::make_shared<ZTMyAccountModal> (online ());
    parent->overlay.showModal (loggedOut, ZTMyAccountModal::width, ZTMyAccountModal::height, true);
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_EQ (loggedOut->getStatusLabel ().getText (), "You are not currently logged in.");
    // With nobody logged in, none of the three page buttons may be on the screen.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (loggedOut->getButton (i).isShowing ());
    screenshot ("my-account-logged-out.png");
    // Aims 30 pixels below the dialog's centre, to show that a click on its body opens nothing.
    window->click (parent->getLocalArea (loggedOut.get (), loggedOut->getLocalBounds ())
                       .getCentre ()
                       .toFloat ()
                       .translated (0, 30));
    EXPECT_TRUE (desktop.commands.isEmpty ());
    parent->overlay.closeAll ();

    // Logging in comes before the new dialog is built, since an open one does not follow later
    // changes, as the end of this test shows.
    ASSERT_TRUE (logIn ());
    const auto token = online ().getTokenStore ().load ();
    // The search for the token in the commands below means something only if there is a token.
    ASSERT_TRUE (token.isNotEmpty ());
    auto account = std::make_shared<ZTMyAccountModal> (online ());
    parent->overlay.showModal (account, ZTMyAccountModal::width, ZTMyAccountModal::height, true);
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_EQ (account->getStatusLabel ().getText (), "You are currently logged in as user@example.com");
    screenshot ("my-account-logged-in.png");

    for (int i = 0; i < 3; ++i)
        clickOn (account->getButton (i));
    ASSERT_EQ (desktop.commands.size (), 3);
    // In the order of the buttons: index 0 is the overview, 1 editing the account and 2 deleting
    // it.
    const juce::StringArray paths{"/my-account/", "/my-account/edit-account/",
                                  "/my-account/wpf-delete-account/"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (desktop.commands[i], browserCommand (server.getRoot () + paths[i]));
        // The whole command is joined, so the token would be found in any of its arguments.
        EXPECT_FALSE (desktop.commands[i].joinIntoString (" ").contains (token));
    }
    EXPECT_FALSE (account->isClosed ()) << "the dialog stays open";

    // Signing out meanwhile leaves what it shows unchanged.
    online ().logout ();
    ZTUiTest::DesktopWindow::pump ();
    EXPECT_EQ (account->getStatusLabel ().getText (), "You are currently logged in as user@example.com");
}

TEST_F (LoginTest, ASilentServerLeavesTheDialogResponsive)
{
    // The juce::var made from it below takes a counted reference, so the object is freed with its
    // last user.
    auto* hang = new juce::DynamicObject ();
    hang->setProperty ("hang", 6);
    // Must be set before the form is sent, as it decides how the server treats that request.
    server.override ("POST /store/api/auth/login", 200, "", 1, juce::var (hang));
    auto& login = openLogin ();
    clickOn (login.getStepOnePanel ().yesButton);
    auto& form = login.getLoginPanel ();
    typeInto (form.email, "user@example.com");
    typeInto (form.password, "secret");
    recorder.events.clear ();
    clickOn (form.loginButton);
    // Waits until the server has the request, so what follows really happens while an answer is
    // outstanding.
    ASSERT_TRUE (waitUntil ([this] { return loginRequests ().size () == 1; }));

    // The request waits on the worker; the dialog answers clicks meanwhile.
    EXPECT_TRUE (recorder.events.isEmpty ());
    // Going back neither waits for the request nor closes the dialog, and the form can be opened
    // again straight away.
    clickOn (form.backButton);
    EXPECT_EQ (login.getMode (), ZTLoginModal::stepOne);
    clickOn (login.getStepOnePanel ().yesButton);
    EXPECT_EQ (login.getMode (), ZTLoginModal::signIn);

    // The time-out arrives as a failure with the manager's text.
    ASSERT_TRUE (waitUntil ([this] { return recorder.has ("loginFailed"); }));
    ZTUiTest::DesktopWindow::pump ();
    // The failure still raises its message although the user left the form and returned to it in
    // between.
    EXPECT_EQ (takeMessage (),
               recorder.first ("loginFailed").fromFirstOccurrenceOf ("loginFailed: ", false, false));
    EXPECT_FALSE (online ().isLoggedIn ());
}
