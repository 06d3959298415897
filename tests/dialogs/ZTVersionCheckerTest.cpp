/*
 * Shows the update offer dialog in a modal overlay and checks its layout, its starting toggle
 * state and what each button leaves behind. The fixture gives the dialog a settings object backed
 * by a file in a temporary home, and a page opener that only notes addresses in `opened`. After a
 * click the tests pump the message loop, then compare the overlay, the noted addresses and the
 * settings file as read again from disk.
 */
#include "ui/ZTUiTestSupport.h"

#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTVersionChecker.h"
#include "online/ZTOnlineSettings.h"
#include "support/ZTScopedTemporaryHome.h"
#include "ui/ZTLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
/** The window's overlay over a plain backdrop, the dialog at the size the window gives it, and
    the settings file the dialog writes. */
class VersionOffer : public ::testing::Test
{
protected:
    VersionOffer ()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Zentaro";
        options.filenameSuffix = ".xml";
        options.folderName = home.getHome ().getFullPathName ();
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        settings = std::make_unique<juce::PropertiesFile> (settingsFile (), options);
        settings->setValue (ZTOnlineSettings::websiteAddressKey, "http://127.0.0.1:9/");

        backdrop.setLookAndFeel (&lookAndFeel);
        backdrop.addChildComponent (overlay);
        backdrop.setSize (812, 375);
        // The backdrop is a plain component with no layout of its own, so the overlay must be
        // sized by hand.
        overlay.setBounds (backdrop.getLocalBounds ());
    }

    ~VersionOffer () override
    {
        overlay.closeAll ();
        backdrop.setLookAndFeel (nullptr);
    }

    juce::File settingsFile () const { return home.getHome ().getChildFile ("Zentaro.xml"); }

    // Ownership is shared with the caller, so a test can still ask the dialog whether it closed
    // after the overlay has let it go.
    std::shared_ptr<ZTVersionChecker> show ()
    {
        auto dialog = std::make_shared<ZTVersionChecker> (
            *settings, ZTVersionCheck::Offer{"Zentaro Version 1.23.0", "Faster notes.\nA new window."});
        dialog->setPageOpener (
            [this] (const juce::URL& page)
            {
                opened.add (page.toString (true));
                return true;
            });
        overlay.showModal (dialog, 500, 280, false);
        return dialog;
    }

    /** The setting as the file on disk holds it; empty when it is not written. */
    juce::String storedSetting () const
    {
        // A second PropertiesFile loads from disk when constructed, so a value set in memory but
        // never saved comes back as the empty default.
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return juce::PropertiesFile (settingsFile (), options).getValue ("dontQueryForUpdate");
    }

    // Declared before `settings` so that it outlives it: a PropertiesFile saves pending changes in
    // its destructor and needs the folder then.
    const ZTScopedTemporaryHome home;
    std::unique_ptr<juce::PropertiesFile> settings;
    ZTLookAndFeel lookAndFeel;
    juce::Component backdrop;
    ZTModalManager overlay;
    juce::StringArray opened;
};
} // namespace

TEST_F (VersionOffer, ShowsTheVersionAndItsNotesLaidOutInTheDialog)
{
    const auto dialog = show ();
    EXPECT_EQ (dialog->title.getText (), "Zentaro Version 1.23.0");
    EXPECT_EQ (dialog->releaseNotes.getText (), "Faster notes.\nA new window.");
    EXPECT_TRUE (dialog->releaseNotes.isReadOnly ());

    struct Case
    {
        const char* name;
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };
    // Bounds are x, y, width, height within the 500 by 280 dialog; the title ends at 36 + 454 =
    // 490, ten pixels from the right edge.
    const Case cases[] = {
        {"title", &dialog->title, {36, 10, 454, 25}},
        {"question", &dialog->question, {36, 40, 454, 25}},
        {"release notes", &dialog->releaseNotes, {10, 84, 480, 116}},
        {"Download", &dialog->downloadButton, {30, 210, 200, 35}},
        {"Cancel", &dialog->cancelButton, {270, 210, 200, 35}},
        {"Don't ask again", &dialog->dontAskAgain, {270, 250, 200, 20}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.child->getBounds (), c.bounds) << c.name;

    // The logo is painted white into the top-left corner of the grey face.
    const auto picture = ZTUiTest::snapshot (*dialog);
    int whitePixels = 0;
    for (int y = 10; y < 36; ++y)
        for (int x = 10; x < 36; ++x)
            whitePixels += picture.getPixelAt (x, y).getBrightness () > 0.9f ? 1 : 0;
    EXPECT_GT (whitePixels, 20);
    EXPECT_NEAR (picture.getPixelAt (250, 5).getRed (), 77, 3);
    ZTUiTest::savePng (ZTUiTest::snapshot (backdrop), "version-offer.png");
}

TEST_F (VersionOffer, CancelStoresDontAskAgainAndDownloadOpensThePageOnly)
{
    struct Case
    {
        const char* name;
        bool toggle;
        bool download;
        const char* stored;
    };
    // A bool is stored as "1" or "0"; the empty string means the key was not written, so Download
    // must not save the toggle.
    const Case cases[] = {
        {"Cancel with the toggle on", true, false, "1"},
        {"Cancel with the toggle off", false, false, "0"},
        {"Download with the toggle on", true, true, ""},
    };

    for (const auto& c : cases)
    {
        settingsFile ().deleteFile ();
        settings->reload ();
        settings->setValue (ZTOnlineSettings::websiteAddressKey, "http://127.0.0.1:9/");
        // The settings object is shared by the three cases, so the previous answer has to be
        // dropped from memory as well as from disk.
        settings->removeValue ("dontQueryForUpdate");
        settings->saveIfNeeded ();
        opened.clear ();

        const auto dialog = show ();
        dialog->dontAskAgain.setToggleState (c.toggle, juce::sendNotificationSync);
        (c.download ? dialog->downloadButton : dialog->cancelButton).triggerClick ();
        // triggerClick only posts a message; the click is handled while the loop runs here.
        ZTUiTest::DesktopWindow::pump (20);

        EXPECT_TRUE (dialog->isClosed ()) << c.name;
        EXPECT_EQ (overlay.getNumModals (), 0) << c.name;
        EXPECT_EQ (storedSetting (), c.stored) << c.name;
        if (c.download)
            EXPECT_EQ (opened, juce::StringArray ("http://127.0.0.1:9/product/zentaro-plugin/")) << c.name;
        else
            EXPECT_TRUE (opened.isEmpty ()) << c.name;
    }
}

TEST_F (VersionOffer, TheToggleStartsFromTheStoredSetting)
{
    // Left unsaved on purpose of the check: the toggle has to follow the settings object passed
    // in, not the file.
    settings->setValue ("dontQueryForUpdate", true);
    EXPECT_TRUE (show ()->dontAskAgain.getToggleState ());
}
