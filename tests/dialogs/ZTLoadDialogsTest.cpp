/*
 * Drives the dialogs that interrupt or follow a load, clicking them in an open window: the version
 * and missing-library questions, the install question and the preset and library choosers. A
 * typical test writes a small generated library into the temporary folder, starts a load or
 * restore through the file manager, and pumps the message loop until the expected dialog tops the
 * overlay. It then clicks a button or row and waits for the load to come to rest before it reads
 * the file manager's URLs. Overlay, file manager and loading status are shared within a test, so
 * loops that show dialogs clear the overlay between rounds.
 */
#include "ZTLoadDialogsTestSupport.h"

#include "dialogs/ZTChooserModals.h"
#include "dialogs/ZTNativeChooser.h"
#include "dialogs/ZTVerificationModals.h"
#include "dialogs/ZTYesNoModal.h"

namespace
{
// Adds two things to the window fixture: the native chooser's handler is put back after each test,
// and bundles with several presets can be written in one call.
class VerificationAndChoosers : public ZTLoadDialogsInWindow
{
public:
    void TearDown () override
    {
        // The handler is static, so it outlives the test that set it. By now the test's locals are
        // gone, and a handler that captured them by reference would point at dead objects if it
        // stayed in place.
        ZTNativeChooser::setHandler ({});
        ZTLoadDialogsInWindow::TearDown ();
    }

    /** A bundle folder holding a preset per name (at the path given), all playing one zone. */
    juce::File writeBundle (const juce::String& bundleName, const juce::StringArray& presetPaths)
    {
        const auto bundle = temp / bundleName;
        // A path may hold a subfolder, as "More/C Pad.ztpreset" does; its presets and zones are
        // then generated inside that subfolder.
        for (const auto& path : presetPaths)
        {
            const auto target = bundle.getChildFile (path);
            // The preset is generated in the target's own folder and then renamed. This frees the
            // generated name, so the next path in the same folder can be written the same way.
            const auto zones = ZTGeneratedZones::write (target.getParentDirectory (), 1);
            EXPECT_TRUE (zones.preset.moveFileTo (target));
        }
        return bundle;
    }
};
} // namespace

TEST_F (VerificationAndChoosers, TheMinimumVersionIsComparedPartByPart)
{
    struct Case
    {
        const char* minVersion;
        bool newer;
    };
    // The table puts the border at 1.22.0: an equal version is not newer, 1.22.1 is. The first
    // part outweighs the rest, so 0.99 is older although 99 is more than 22. Missing parts do no
    // harm, as "1.23" and "2" show, and text without a number never counts as newer.
    const Case cases[] = {{"1.22.0", false}, {"1.21.9", false}, {"abc", false}, {"0.99", false},
                          {"1.22.1", true},  {"1.23", true},    {"2", true}};

    for (const auto& c : cases)
    {
        // A new dialog for each case, so an empty second line shows that this version was turned
        // down and is not left from an earlier one.
        ZTMinVersionModal modal (*processor);
        EXPECT_EQ (modal.setRequiredVersion (c.minVersion), c.newer) << c.minVersion;
        EXPECT_EQ (modal.getLine (1).getText (),
                   c.newer ? "Zentaro version " + juce::String (c.minVersion) + " or later."
                           : juce::String ())
            << c.minVersion;
    }
}

// The preset asks for a newer program and misses a sample: the version is asked about first,
// and either button lets the verification go on to the missing sample.
TEST_F (VerificationAndChoosers, TheMinimumVersionDialogsButtonsResumeTheVerification)
{
    // The download address is built from this setting: the page expected below is this value
    // followed by /product/zentaro-plugin/.
    processor->getSettingsFiles ().getUserSettings ()->setValue ("websiteAddress", "https://maker.example");

    struct Case
    {
        const char* button;
        // Addresses the button is expected to open, in order; empty when it must open none.
        juce::StringArray pagesOpened;
    };
    const Case cases[] = {{"Download", {"https://maker.example/product/zentaro-plugin/"}}, {"Ignore", {}}};

    for (const auto& c : cases)
    {
        // The folder is named after the button to keep the rounds apart. Of the three zones, index
        // 1 is generated without its sample, which gives the missing_0001.wav line checked at the
        // end of the round.
        const auto zones = ZTGeneratedZones::write (temp / c.button, 3, {1}, {}, "minVersion", "1.23");
        // Loading succeeds despite the version and the missing sample; both are raised later,
        // while the message loop runs.
        ASSERT_TRUE (loadPreset (zones.preset));

        auto* modal = waitForTopModal<ZTMinVersionModal> ();
        ASSERT_NE (modal, nullptr) << c.button;
        EXPECT_EQ (modal->getWidth (), 350);
        EXPECT_EQ (modal->getHeight (), 160);
        EXPECT_EQ (modal->getLine (0).getText (), "This sample library was designed to work with");
        EXPECT_EQ (modal->getLine (1).getText (), "Zentaro version 1.23 or later.");
        EXPECT_EQ (modal->getLine (2).getText (), "Do you want to download it?");
        if (c.pagesOpened.size () > 0)
            picture ("min-version.png");

        juce::StringArray opened;
        // Replaces the opening of the page, so no browser starts and the address can be compared.
        // It has to be set before the click.
        modal->openWebPage = [&opened] (const juce::URL& page) { opened.add (page.toString (true)); };
        clickOn (juce::String (c.button) == "Download" ? modal->getDownloadButton ()
                                                       : modal->getIgnoreButton ());

        // Rest requires a finished verification, so this passes only if the button really let it
        // go on.
        ASSERT_TRUE (waitForRest ()) << c.button;
        EXPECT_EQ (topModal<ZTMinVersionModal> (), nullptr);
        EXPECT_EQ (opened, c.pagesOpened) << c.button;
        // Resumed: the missing sample brought the loading dialog back, with the load's lines.
        EXPECT_EQ (overlay ().getTopModal (), &dialog ()) << c.button;
        EXPECT_EQ (dialog ().getTitleText (), "ERRORS WERE ENCOUNTERED");
        EXPECT_TRUE (dialog ().getLogText ().contains ("missing_0001.wav: ERROR"));
        // Takes the loading dialog away, so the next round's wait for the version dialog starts
        // from an empty overlay.
        overlay ().closeAll ();
    }
}

TEST_F (VerificationAndChoosers, TheMissingLibraryDialogLocatesTheLibraryThroughTheChooser)
{
    // One recorded call of the native chooser. Keeping the callback lets the test look at the
    // request first and decide later what the user picks.
    struct Answered
    {
        ZTNativeChooser::Request request;
        ZTNativeChooser::Answer answer;
    };
    std::vector<Answered> asked;
    ZTNativeChooser::setHandler (
        [&] (const ZTNativeChooser::Request& r, ZTNativeChooser::Answer a) {
            // Nothing is answered here: the chooser counts as open until the test calls the stored
            // answer.
            asked.push_back ({r, std::move (a)});
        });

    // Lies outside the instrument library, which is what brings up the install question once it is
    // chosen.
    const auto replacement = ZTGeneratedZones::write (temp / "elsewhere", 2);

    for (const auto* way : {"locate", "abort"})
    {
        // A preset restored from the host's state whose library has gone.
        const auto gone = temp / "Gone";
        // The folder is never created, so the restored library cannot be found. The address is
        // still enough to name the library in the dialog and in the chooser's title.
        const juce::URL library (gone.getChildFile ("My Library.ztbundle"));
        auto document = juce::parseXML (ZTGeneratedZones::write (temp / "state", 3).preset);
        // The missing bundle is passed as both addresses, which is why it is still the current URL
        // after aborting. The document itself comes from a readable preset in another folder.
        ASSERT_TRUE (files ().loadStateFromXML (document, library, library, {}, "Restored",
                                                gone.getFullPathName (),
                                                ZTSampleLoadingStatus::contextAutomatic));
        // Raised only after the restore has returned; the dialog then appears from the message
        // loop, hence the wait.
        status ().offerMissingLibrary = true;

        auto* modal = waitForTopModal<ZTFindMissingSampleLibraryModal> ();
        ASSERT_NE (modal, nullptr) << way;
        EXPECT_EQ (modal->getWidth (), 320);
        EXPECT_EQ (modal->getHeight (), 250);
        EXPECT_EQ (modal->getMessageLabel ().getText (),
                   "Unable to find this sample library:\nMy Library.ztbundle\n\nDo you want to try to find "
                   "it? If you "
                   "do, we will do our best to preserve your instrument settings.");
        picture ("missing-library.png");

        if (juce::String (way) == "abort")
        {
            clickOn (modal->getAbortButton ());
            EXPECT_EQ (topModal<ZTFindMissingSampleLibraryModal> (), nullptr);
            EXPECT_EQ (files ().getCurrentUrl (), library); // nothing else is undone
            continue;
        }

        clickOn (modal->getLocateButton ());
        ASSERT_EQ (asked.size (), 1u);
        // The chooser's title drops the extension that the dialog's message shows: "My Library"
        // here, "My Library.ztbundle" there.
        EXPECT_EQ (asked[0].request.title, "Locate the file \"My Library\"");
        // The folder from the saved state is suggested as it stands, even though it does not
        // exist.
        EXPECT_EQ (asked[0].request.startingPoint, gone);
        EXPECT_EQ (asked[0].request.patterns, "*.ztpreset;*.ztlibrary;*.ztbundle;*.zip");
        EXPECT_EQ (asked[0].request.kind, ZTNativeChooser::Kind::openFile);

        // Cancelled: the dialog stays.
        asked[0].answer ({});
        // Comparing the pointer shows that the same dialog stayed, not that a second one was
        // opened in its place.
        EXPECT_EQ (topModal<ZTFindMissingSampleLibraryModal> (), modal);

        // Chosen: the preset from outside the library folder is first offered for installation.
        clickOn (modal->getLocateButton ());
        ASSERT_EQ (asked.size (), 2u);
        asked[1].answer (replacement.preset);
        auto* question = topModal<ZTYesNoModal> ();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getMessageLabel ().getText (),
                   "Would you like to install this preset\ninto your instrument library?");
        // Goes through the whole stack, because a look at the top alone would miss a dialog still
        // lying under the question.
        for (int i = 0; i < overlay ().getNumModals (); ++i)
            EXPECT_EQ (dynamic_cast<ZTFindMissingSampleLibraryModal*> (overlay ().getModal (i)), nullptr);
        picture ("missing-library-install-question.png");

        // Declining the installation loads the preset from where it lies, so its own address
        // becomes the current one.
        clickOn (question->getNoButton ());
        // First the new preset has to become current; only then does waiting for rest speak about
        // its load and not about the restored one.
        ASSERT_TRUE (ZTRunMessageLoopUntil (
            [&] { return files ().getCurrentUrl () == juce::URL (replacement.preset); }));
        ASSERT_TRUE (waitForRest ());
        overlay ().closeAll ();
    }
}

TEST_F (VerificationAndChoosers, ThePresetChooserListsByPathAndLoadsTheChosenPreset)
{
    // The names tell the sort orders apart. With case counted, capitals would come first and "b
    // Piano" would be last; the list expected below has it second.
    const auto bundle =
        writeBundle ("Keys.ztbundle", {"b Piano.ztpreset", "A Strings.ztpreset", "More/C Pad.ztpreset"});
    // Opening a bundle with several presets reports success before a preset is chosen; the chooser
    // then settles which one is loaded.
    ASSERT_TRUE (files ()
                     .openFile (juce::URL (bundle), false, false, ZTSampleLoadingStatus::contextUserAction)
                     .success);

    auto* chooser = waitForTopModal<ZTChooseLibraryPresetModal> ();
    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (chooser->getTitle ().getText (), "CHOOSE PRESET");
    EXPECT_EQ (chooser->getTitle ().getName (), "screenTitle");
    EXPECT_EQ (chooser->getWidth (), 320);
    EXPECT_EQ (chooser->getHeight (), 300);
    ASSERT_EQ (chooser->getNumRows (), 3);
    juce::StringArray names;
    for (const auto& file : chooser->getPresets ())
        names.add (file.getFileNameWithoutExtension ());
    EXPECT_EQ (names, (juce::StringArray{"A Strings", "b Piano", "C Pad"}));

    const auto image = picture ("choose-preset.png");
    // The rows are painted in the row colour (red, green and blue 0.2), opaque over the dialog.
    const auto rowArea =
        editor->getLocalArea (&chooser->getList (), chooser->getList ().getRowPosition (0, true));
    // Sampled three pixels inside the row's right edge at half height. 0.2 of 255 is 51, or 0x33
    // per channel, and a difference of 1 is allowed for rounding.
    EXPECT_LE (ZTUiTest::channelDistance (image.getPixelAt (rowArea.getRight () - 3, rowArea.getCentreY ()),
                                          juce::Colour (0xff333333)),
               1);

    // A click below the last row does nothing.
    const auto list = editor->getLocalArea (&chooser->getList (), chooser->getList ().getLocalBounds ());
    // Four pixels above the list's bottom edge, which is below the last of the three rows.
    window->click ({(float)list.getCentreX (), (float)list.getBottom () - 4.0f});
    EXPECT_EQ (topModal<ZTChooseLibraryPresetModal> (), chooser);

    clickOnRow (chooser->getList (), 1);
    // Counts over the whole stack: once the load brings up another dialog, the top one no longer
    // tells whether the chooser has gone.
    EXPECT_TRUE (ZTRunMessageLoopUntil ([&] { return countShown<ZTChooseLibraryPresetModal> () == 0; }));
    ASSERT_TRUE (waitForRest ());
    // The two addresses differ on purpose: the current one names the preset, the canonical one the
    // bundle it was chosen from.
    EXPECT_EQ (files ().getCurrentUrl (), juce::URL (bundle.getChildFile ("b Piano.ztpreset")));
    EXPECT_EQ (files ().getCanonicalUrl (), juce::URL (bundle));
    EXPECT_EQ (files ().getLibraryPresetList ().size (), 3);
}

TEST_F (VerificationAndChoosers, APresetChooserWithoutALibraryGivesThePresetAsItsOwnLibrary)
{
    const auto bundle = writeBundle ("Loose", {"One.ztpreset", "Two.ztpreset"});
    // The presets are handed over in reverse order and the library address is left empty. The test
    // keeps its own share of the chooser, so it can still be asked whether it closed after the
    // overlay lets go of it.
    auto chooser = std::make_shared<ZTChooseLibraryPresetModal> (
        *processor,
        juce::Array<juce::URL>{juce::URL (bundle.getChildFile ("Two.ztpreset")),
                               juce::URL (bundle.getChildFile ("One.ztpreset"))},
        juce::URL ());
    overlay ().showModal (chooser, 320, 300, false);
    // Gives the list a chance to be laid out before the position of a row is worked out.
    ZTUiTest::DesktopWindow::pump ();

    clickOnRow (chooser->getList (), 1);
    ASSERT_TRUE (waitForRest ());
    // Row 1 is "Two" although it was passed first, so the chooser sorts what it is given.
    EXPECT_EQ (files ().getCurrentUrl (), juce::URL (bundle.getChildFile ("Two.ztpreset")));
    EXPECT_EQ (files ().getCanonicalUrl (), juce::URL (bundle.getChildFile ("Two.ztpreset")));
    EXPECT_TRUE (chooser->isClosed ());
}

TEST_F (VerificationAndChoosers, TheLibraryChooserOpensTheChosenLibraryAndStays)
{
    const auto first = writeBundle ("First.ztbundle", {"First Keys.ztpreset"});
    const auto second = writeBundle ("Second.ztbundle", {"Second Keys.ztpreset"});
    auto& database = processor->getDatabase ();
    // Both libraries are filed under one product id; with two candidates, opening the product asks
    // which one is meant.
    for (const auto& [name, folder] :
         {std::pair{"Second Library", second}, std::pair{"First Library", first}})
        database.addOrUpdateSampleLibraryRow (name, juce::URL (folder), "product-7", {}, {}, {});

    ASSERT_TRUE (files ().openProductLibrary ("product-7").success);
    auto* chooser = waitForTopModal<ZTChooseProductLibraryModal> ();
    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (chooser->getTitle ().getText (), "CHOOSE SAMPLE LIBRARY");
    EXPECT_EQ (chooser->getNumRows (), 2);
    picture ("choose-sample-library.png");

    const auto rows = database.getSampleLibrariesByProductId ("product-7");
    // The row is looked up in the database's answer, so the test does not depend on the order of
    // the two libraries. It does rely on the chooser listing them in that same order.
    const auto chosenRow = rows[0].fileUrl == juce::URL (second) ? 0 : 1;
    clickOnRow (chooser->getList (), chosenRow);
    ASSERT_TRUE (waitForRest ());
    // The chosen bundle holds a single preset, which is loaded without a further question.
    EXPECT_EQ (files ().getCurrentUrl (), juce::URL (second.getChildFile ("Second Keys.ztpreset")));

    // The chooser stays until it is dismissed.
    EXPECT_TRUE (isShown (*chooser));
    clickOutside ();
    EXPECT_EQ (overlay ().getNumModals (), 0);
}

// The file manager's delegate inside the processor: with no window open it shows nothing and
// nothing waits; with one open each dialog appears on its overlay at its size.
TEST_F (VerificationAndChoosers, TheDelegateShowsTheDialogsOnlyOnAnOpenWindow)
{
    const auto bundle = writeBundle ("Pair", {"One.ztpreset", "Two.ztpreset"});
    const juce::Array<juce::URL> presets{juce::URL (bundle.getChildFile ("One.ztpreset")),
                                         juce::URL (bundle.getChildFile ("Two.ztpreset"))};
    ZTDatabase::SampleLibraryRow a, b;
    a.name = "Alpha";
    b.name = "Beta";
    // The version call below names no version, so it is set on the preset tree beforehand. 9.0
    // lies well above the 1.22.0 border.
    processor->getPresetTree ().setProperty ("minVersion", "9.0", nullptr);

    // One delegate call with the kind and size of the dialog it must bring up. The same table runs
    // without a window and then with one.
    struct Case
    {
        const char* name;
        std::function<void (ZTFileManagerDelegate&)> call;
        std::function<bool (ZTModal*)> isExpected;
        int width, height;
    };
    const Case cases[] = {
        {"presets", [&] (auto& d) { d.chooseLibraryPreset (presets, juce::URL (bundle)); },
         [] (ZTModal* m) { return dynamic_cast<ZTChooseLibraryPresetModal*> (m) != nullptr; }, 320, 300},
        {"libraries",
         [&] (auto& d) {
             d.chooseProductLibrary ({a, b});
         },
         [] (ZTModal* m) { return dynamic_cast<ZTChooseProductLibraryModal*> (m) != nullptr; }, 320, 300},
        {"version", [] (auto& d) { d.showMinVersionModal ({}, 350, 160, true); },
         [] (ZTModal* m) { return dynamic_cast<ZTMinVersionModal*> (m) != nullptr; }, 350, 160},
        {"missing library", [] (auto& d) { d.showMissingLibraryModal ({}, 320, 250, true); },
         [] (ZTModal* m) { return dynamic_cast<ZTFindMissingSampleLibraryModal*> (m) != nullptr; }, 320, 250},
        {"loading", [] (auto& d) { d.showSampleLoadingModal (true); },
         [] (ZTModal* m) { return dynamic_cast<ZTSampleLoadingModal*> (m) != nullptr; }, 400, 290},
    };

    // The delegate belongs to the file manager and not to the window, so this reference stays
    // usable while the editor is closed.
    auto& delegate = files ().getDelegate ();
    closeEditor ();
    for (const auto& c : cases)
        c.call (delegate); // nothing to show them on, and nothing breaks

    // The overlay is part of the editor, so it can be asked for only from here on.
    openEditor ();
    for (const auto& c : cases)
    {
        // Without this, a call that showed nothing could be judged by the dialog of the case
        // before.
        overlay ().closeAll ();
        c.call (delegate);
        // An empty overlay fails here too, since a cast of null gives null. It has to stop the
        // test, because the size checks use the pointer.
        ASSERT_TRUE (c.isExpected (overlay ().getTopModal ())) << c.name;
        EXPECT_EQ (overlay ().getTopModal ()->getWidth (), c.width) << c.name;
        EXPECT_EQ (overlay ().getTopModal ()->getHeight (), c.height) << c.name;
    }
}
