// The first start in a real window: the welcome, the login as step 1 and the library folder as
// step 2, chosen through the folder chooser the test answers. (Which start shows what is the
// window's first tick, tested with the window.)
#include "dialogs/ZTLoginModal.h"
#include "dialogs/ZTSpecifySampleLibraryLocationModal.h"
#include "dialogs/ZTStoreScreensTestSupport.h"
#include "dialogs/ZTWelcomeModal.h"
#include "files/ZTLibraryLocation.h"

using namespace ZTStoreScreens;

namespace
{
class FirstRunTest : public StoreScreensTest
{
protected:
    FirstRunTest () { showWindow (900, 600); }

    /** Forgets the chosen library folder, as on a fresh installation (or points it elsewhere). */
    void setStoredFolder (const juce::String& folder)
    {
        auto& settings = *processor.getUserSettings ();
        if (folder.isEmpty ())
            settings.removeValue (ZTLibraryLocation::directoryKey);
        else
            settings.setValue (ZTLibraryLocation::directoryKey, folder);
        // As at a start: the status begins clear and the resolution sets what it finds.
        processor.getFileManager ().getLoadingStatus ().libraryLocationStatus = 0;
        processor.getFileManager ().resolveSampleLibraryFolder ();
    }

    int locationStatus ()
    {
        return processor.getFileManager ().getLoadingStatus ().libraryLocationStatus.load ();
    }

    /** The welcome as the window's first tick shows it. */
    std::shared_ptr<ZTModal> showWelcome ()
    {
        auto welcome = std::make_shared<ZTWelcomeModal> (processor);
        parent->overlay.showModal (welcome, ZTWelcomeModal::width, ZTWelcomeModal::height, false);
        return welcome;
    }

    /** A dialog of the type is on the overlay. */
    template <typename ModalType> bool shows () const
    {
        for (int i = 0; i < parent->overlay.getNumModals (); ++i)
            if (dynamic_cast<ModalType*> (parent->overlay.getModal (i)) != nullptr)
                return true;
        return false;
    }

    AnsweredFolderChooser chooser;
};
} // namespace

TEST_F (FirstRunTest, AFirstStartGreetsLogsInAndAsksForTheFolder)
{
    setStoredFolder ({});
    ASSERT_EQ (locationStatus (), 3);
    auto shown = showWelcome ();
    auto* welcome = dynamic_cast<ZTWelcomeModal*> (shown.get ());
    ASSERT_NE (welcome, nullptr);
    EXPECT_EQ (welcome->getBounds ().getWidth (), 320);
    EXPECT_EQ (welcome->getBounds ().getHeight (), 300);
    screenshot ("first-run-welcome.png");

    window->click ({5.0f, 5.0f});
    EXPECT_EQ (parent->overlay.getTopModal (), welcome) << "a click outside does not dismiss it";

    clickOn (welcome->getNextButton ());
    auto* login = topModal<ZTLoginModal> ();
    ASSERT_NE (login, nullptr);
    EXPECT_TRUE (login->isWelcomeFlow ());
    EXPECT_EQ (login->getStepOnePanel ().titleLabel.getText (), "WELCOME - STEP 1/2");
    EXPECT_EQ (parent->overlay.getNumModals (), 1);
    screenshot ("first-run-step-1.png");

    clickOn (login->getStepOnePanel ().yesButton);
    ZTUiTest::DesktopWindow::type (login->getLoginPanel ().email, "user@example.com");
    ZTUiTest::DesktopWindow::type (login->getLoginPanel ().password, "secret");
    clickOn (login->getLoginPanel ().loginButton);
    ASSERT_TRUE (waitUntil ([this] { return topModal<ZTSpecifySampleLibraryLocationModal> () != nullptr; }));
    auto* location = topModal<ZTSpecifySampleLibraryLocationModal> ();
    EXPECT_EQ (location->getTitleLabel ().getText (), "WELCOME - STEP 2/2");
    EXPECT_EQ (location->getMessageLabel ().getText (),
               "Before you can start using Zentaro, you must choose a location for your instrument library.");
    EXPECT_EQ (parent->overlay.getNumModals (), 1) << "the login dialog was replaced";
    EXPECT_EQ (location->getBounds ().getWidth (), 400);
    EXPECT_EQ (location->getBounds ().getHeight (), 180);
    screenshot ("first-run-step-2.png");

    // Cancelled: the dialog stays. Chosen: the folder is the library folder at once.
    clickOn (location->getChooseButton ());
    EXPECT_EQ (chooser.titles, juce::StringArray ({"Select your instrument library location..."}));
    EXPECT_EQ (chooser.starts[0].getFullPathName (),
               processor.getFileManager ().getDefaultSampleLibraryFolder ());
    EXPECT_TRUE (shows<ZTSpecifySampleLibraryLocationModal> ());

    const auto chosen = home.getHome ().getChildFile ("My Libraries");
    chosen.createDirectory ();
    chooser.answers.add (chosen);
    clickOn (location->getChooseButton ());
    EXPECT_FALSE (shows<ZTSpecifySampleLibraryLocationModal> ());
    EXPECT_EQ (parent->overlay.getNumModals (), 0);
    EXPECT_EQ (locationStatus (), 0);
    EXPECT_EQ (processor.getFileManager ().getSampleLibraryFolder (), chosen.getFullPathName ());
    EXPECT_EQ (processor.getUserSettings ()->getValue (ZTLibraryLocation::directoryKey),
               chosen.getFullPathName ());
}

TEST_F (FirstRunTest, ASignUpInTheWelcomeEndsWithoutTheFolderStep)
{
    setStoredFolder ({});
    showWelcome ();
    clickOn (topModal<ZTWelcomeModal> ()->getNextButton ());
    auto* login = topModal<ZTLoginModal> ();
    ASSERT_NE (login, nullptr);
    clickOn (login->getStepOnePanel ().signUpButton);
    auto& form = login->getRegisterPanel ();
    ZTUiTest::DesktopWindow::type (form.email, "fresh@example.com");
    ZTUiTest::DesktopWindow::type (form.password, "pw");
    ZTUiTest::DesktopWindow::type (form.passwordAgain, "pw");
    clickOn (form.registerButton);
    // The overlay held the only reference: once taken down, the dialog is gone.
    ASSERT_TRUE (waitUntil ([&] { return !shows<ZTLoginModal> (); }));
    EXPECT_EQ (topModal<ZTSpecifySampleLibraryLocationModal> (), nullptr);
}
