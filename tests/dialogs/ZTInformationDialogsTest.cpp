/*
 * Checks what the information dialogs say, how they are laid out and how they close. In most cases
 * a dialog is built, put on the backdrop's overlay at a fixed size, then measured, clicked or
 * given a key, and the overlay's count of dialogs tells whether it closed. The log's text and
 * changed engine figures arrive while the message loop runs, so the tests wait for them before
 * reading. Where a test uses a temporary home it declares it first, so that it is destroyed after
 * everything else in the test.
 */
#include "ui/ZTUiTestSupport.h"

#include "dialogs/ZTInformationDialogs.h"
#include "dialogs/ZTModalManager.h"
#include "processor/ZTAudioProcessor.h"
#include "processor/ZTEngineStatus.h"
#include "foundation/ZTLog.h"
#include "support/ZTScopedTemporaryHome.h"
#include "ui/ZTLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
/** A plain parent standing in for the editor, its overlay over a dark picture. */
class Backdrop : public juce::Component
{
public:
    Backdrop()
    {
        setLookAndFeel (&lookAndFeel);
        addChildComponent (overlay);
        // Sized only after the overlay is a child, because the resized() this triggers is what
        // gives the overlay its bounds. The 812 by 375 leave 20 in each direction around the
        // largest dialog here, 792 by 355.
        setSize (812, 375);
    }
    // The dialogs go while the backdrop is still whole. The look and feel is a member and dies
    // before the Component base, which must not be left pointing at it.
    ~Backdrop() override
    {
        overlay.closeAll();
        setLookAndFeel (nullptr);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff3a4a5a)); }
    void resized() override { overlay.setBounds (getLocalBounds()); }

    /** Shows the dialog and saves the whole picture for a person to look at. */
    void showAndSave (std::shared_ptr<ZTModal> dialog, int width, int height, const juce::String& file)
    {
        overlay.showModal (dialog, width, height, true);
        ZTUiTest::savePng (ZTUiTest::snapshot (*this), file);
    }

    ZTLookAndFeel lookAndFeel;
    ZTModalManager overlay;
};

// An empty file name stands for no preset at all: it clears both isPresetFile and xmlParsed, which
// the report shows as "(none)" and "INVALID". With the default name both are true.
ZTValidatePresetModal::Report reportWith (std::vector<ZTValidatePresetModal::Report::Issue> issues,
                                          juce::String file = "/home/user/Zentaro/Strings/Strings.ztpreset")
{
    ZTValidatePresetModal::Report report;
    report.presetFile = file;
    report.isPresetFile = file.isNotEmpty();
    report.xmlParsed = file.isNotEmpty();
    report.issues = std::move (issues);
    return report;
}
} // namespace

TEST (ZTValidatePresetModal, ReportTextCountsAndNumbersTheIssues)
{
    struct Case
    {
        const char* name;
        ZTValidatePresetModal::Report report;
        juce::String expected;
    };
    // Severities 0, 1, 0 give two errors and one warning, numbered in the order they came rather
    // than grouped by kind. The severity 7 in the last case pins that a value other than 0 and 1
    // is listed and counted as a warning.
    const Case cases[] = {
        { "two errors and a warning",
          reportWith ({ { 0, "Sample \"a.wav\" is missing" }, { 1, "Group 2 is empty" }, { 0, "Bad key range" } }),
          "Preset file: /home/user/Zentaro/Strings/Strings.ztpreset\nXML: VALID\nErrors: 2\nWarnings: 1\n\n"
          "1. [ERROR] Sample \"a.wav\" is missing\n2. [WARNING] Group 2 is empty\n3. [ERROR] Bad key range\n" },
        { "no issues", reportWith ({}),
          "Preset file: /home/user/Zentaro/Strings/Strings.ztpreset\nXML: VALID\nErrors: 0\nWarnings: 0\n\n"
              + juce::String::charToString (0x2705) + " Validation passed. No issues were found." },
        { "no preset", reportWith ({ { 0, "No preset is loaded" }, { 7, "Odd severity" } }, ""),
          "Preset file: (none)\nXML: INVALID\nErrors: 1\nWarnings: 1\n\n1. [ERROR] No preset is loaded\n"
          "2. [WARNING] Odd severity\n" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (ZTValidatePresetModal::buildReportText (c.report), c.expected) << c.name;
        // The dialog made from the same report has to show exactly what the static builder
        // returned.
        ZTValidatePresetModal dialog (c.report);
        EXPECT_EQ (dialog.text.getText(), c.expected) << c.name;
        EXPECT_TRUE (dialog.text.isReadOnly());
    }
}

TEST (ZTInformationDialogs, EachDrawnOverTheOverlay)
{
    const ZTScopedTemporaryHome home;
    Backdrop backdrop;
    // Declared after the backdrop, so the window is destroyed before the component it displays.
    ZTUiTest::DesktopWindow window (backdrop);

    auto about = std::make_shared<ZTAboutBoxModal>();
    EXPECT_EQ (about->name.getText(), "Zentaro");
    EXPECT_EQ (about->version.getText(), "Version 1.22.0");
    EXPECT_TRUE (about->isDismissable());
    backdrop.showAndSave (about, 300, 190, "about-box.png");
    // The name fills the 300 wide box but for 10 on each side: 300 - 20 = 280.
    EXPECT_EQ (about->name.getBounds(), juce::Rectangle<int> (10, 10, 280, 40));
    EXPECT_FLOAT_EQ (about->name.getFont().getHeight(), 40.0f);
    // A click outside closes it.
    window.click ({ 5.0f, 5.0f });
    EXPECT_EQ (backdrop.overlay.getNumModals(), 0);

    // Logged before the console is made, so the line is already in the log that the console reads.
    ZTLog::getInstance()->logError ("A line the console shows");
    auto console = std::make_shared<ZTConsoleLogModal>();
    backdrop.overlay.showModal (console, 792, 355, true);
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return console->hasReadTheWholeLog(); }));
    // The console is already on the overlay and is shown a second time here, now with its text
    // read. The single click on its close button below must still leave no dialog behind.
    backdrop.showAndSave (console, 792, 355, "console.png");
    EXPECT_TRUE (console->text.getText().contains ("A line the console shows"));
    EXPECT_EQ (console->header.title.getText(), "CONSOLE");
    EXPECT_EQ (console->header.closeButton.getBounds(), juce::Rectangle<int> (10, 10, 46, 36));
    // The title starts 5 after the button, which ends at 10 + 46 = 56, and stops at 61 + 670 =
    // 731. That leaves 61 on both sides of the 792 wide dialog, so the title sits in its middle.
    EXPECT_EQ (console->header.title.getBounds(), juce::Rectangle<int> (61, 10, 670, 36));
    // The button's bounds are converted to the backdrop's coordinates, since the click is given in
    // those of the window's content.
    window.click (backdrop.getLocalArea (&console->header.closeButton, console->header.closeButton.getLocalBounds())
                      .getCentre()
                      .toFloat());
    EXPECT_EQ (backdrop.overlay.getNumModals(), 0) << "the close button closes it";

    // Opened again, it shows what the log holds now.
    ZTLog::getInstance()->logError ("A later line");
    auto again = std::make_shared<ZTConsoleLogModal>();
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return again->hasReadTheWholeLog(); }));
    EXPECT_TRUE (again->text.getText().contains ("A later line"));
    // Carriage returns are dropped on both sides, so the comparison is of the lines and not of how
    // they end.
    EXPECT_EQ (again->text.getText().removeCharacters ("\r"), ZTLog::getInstance()->getLogFileText().removeCharacters ("\r"));

    auto validation = std::make_shared<ZTValidatePresetModal> (
        reportWith ({ { 0, "Sample \"a.wav\" is missing" }, { 1, "Group 2 is empty" } }));
    backdrop.showAndSave (validation, 772, 335, "validation-report.png");
    backdrop.overlay.closeAll();

    // The dialog keeps reading this object after it is built, as the changed figures below show.
    // The overlay outlives the status, so closeAll at the end of the test takes the dialog off
    // before the status is gone.
    ZTEngineStatus status;
    status.activeVoices = 3;
    status.activeExtraVoices = 1;
    status.wavePlayersInUse = 7;
    auto engine = std::make_shared<ZTEngineStatusModal> (status);
    backdrop.showAndSave (engine, 300, 190, "engine-status.png");
    EXPECT_EQ (engine->voicesValue.getText(), "3 + 1 = 4");
    EXPECT_EQ (engine->playersValue.getText(), "7");
    // The extra voice stays at 1, so the sum must become 12 + 1 = 13. Nothing tells the dialog of
    // the change; the test only runs the message loop until both texts have followed.
    status.activeVoices = 12;
    status.wavePlayersInUse = 40;
    EXPECT_TRUE (ZTRunMessageLoopUntil ([&engine] { return engine->voicesValue.getText() == "12 + 1 = 13"
                                                         && engine->playersValue.getText() == "40"; }))
        << "its timer follows the engine";

    // The window itself, with the about box over the engine status, for a person to look at.
    backdrop.overlay.showModal (std::make_shared<ZTAboutBoxModal>(), 300, 190, true);
    ZTUiTest::DesktopWindow::pump (200);
    ASSERT_TRUE (ZTUiTest::saveScreen ("information-dialogs-window.png").isValid());
    backdrop.overlay.closeAll();
}

TEST (ZTConsoleLogModal, ReadsALongLogOffTheMessageThreadShowingItsEndFirst)
{
    const ZTScopedTemporaryHome home;
    const auto log = ZTLog::getInstance(); // one log file for the whole test
    // As detailed logging writes it: a line per sample.
    juce::MemoryOutputStream many;
    // About 1.5 million characters, appended straight to the file between two lines written
    // through the log, so that reading takes long enough to be seen part way and both ends can be
    // recognised.
    for (int i = 0; i < 30000; ++i)
        many << "Loading sample " << i << " of the library into its zone\n";
    log->logError ("The first line");
    log->getLogFile().getParentDirectory().createDirectory(); // another test's home may have taken it
    ASSERT_TRUE (log->getLogFile().appendText (many.toString()));
    log->logError ("The newest line");
    const auto fileText = log->getLogFileText().removeCharacters ("\r");

    auto console = std::make_shared<ZTConsoleLogModal>();
    // The console is never put in a window here; the size alone gives its text area the layout
    // that scrolling to the end depends on.
    console->setSize (792, 355);

    // A message that posts itself again each time it is handled runs between the parts while
    // the log is read, and finds the newest lines there from the first part on.
    struct Watch
    {
        int partWay = 0;
        bool endFirst = true, stopped = false;
    };
    auto watch = std::make_shared<Watch>();
    std::function<void()> ping = [&console, watch, &ping]
    {
        if (console->hasReadTheWholeLog())
        {
            watch->stopped = true;
            return;
        }
        // Counts the pings that find text while reading still goes on. The increment is skipped
        // while the text is empty, and only the first ping that finds some looks at the end,
        // because that is the moment when the newest lines must already be there.
        if (console->text.getNumLines() > 0 && watch->partWay++ == 0)
        {
            watch->endFirst = console->text.getText().trimEnd().endsWith ("The newest line");
            EXPECT_TRUE (console->text.isScrolledToEnd());
        }
        juce::MessageManager::callAsync (ping);
    };
    juce::MessageManager::callAsync (ping);
    // It also waits for the ping to stop, because a queued one refers to console and ping by
    // reference and must not run after these locals are gone.
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return console->hasReadTheWholeLog() && watch->stopped; }));

    // Without this check the next one could pass unearned, since endFirst starts as true and
    // changes only when a ping came part way.
    EXPECT_GT (watch->partWay, 0) << "the window waited for the whole log";
    EXPECT_TRUE (watch->endFirst);
    // fileText holds no carriage returns and the console's text is compared as it is, so the parts
    // must join up in file order with plain newlines.
    EXPECT_EQ (console->text.getText(), fileText);
    EXPECT_TRUE (console->text.isScrolledToEnd());
}

TEST (ZTCodeViewerModal, ShowsThePresetAsSavedAndClosesOnEscapeOrF11)
{
    const ZTScopedTemporaryHome home;
    juce::XmlElement preset ("Zentaro");
    preset.setAttribute ("name", "Strings");
    auto* groups = preset.createNewChildElement ("groups");
    auto* group = groups->createNewChildElement ("group");
    // The long value makes toString() wrap the attributes that follow, so the viewer is compared
    // with wrapped output too.
    group->setAttribute ("name", "Sustain with a long name that passes the wrapping width");
    group->setAttribute ("volume", "-3.5dB");

    struct Case
    {
        const char* name;
        int keyCode;
        bool closes;
    };
    const Case cases[] = { { "Escape", juce::KeyPress::escapeKey, true },
                           { "F11", juce::KeyPress::F11Key, true },
                           { "a letter", 'a', false } };
    // Each key gets its own backdrop and viewer, as a key that closes the dialog would leave
    // nothing for the next case.
    for (const auto& c : cases)
    {
        Backdrop backdrop;
        auto viewer = std::make_shared<ZTCodeViewerModal> (&preset);
        const auto text = viewer->document.getAllContent();
        EXPECT_EQ (text, preset.toString()) << c.name;
        EXPECT_TRUE (text.startsWith ("<?xml")) << c.name;
        EXPECT_TRUE (text.contains ("\r\n")) << c.name;
        EXPECT_TRUE (viewer->editor.isReadOnly());
        // Filling the document must not count as an edit that can be undone.
        EXPECT_FALSE (viewer->document.getUndoManager().canUndo());

        backdrop.overlay.showModal (viewer, 772, 335, false);
        // A margin of 7 all round: 772 - 14 = 758 wide, and 50 + 278 = 328 = 335 - 7. The top is 7
        // + 36 + 7 = 50, below the header, whose title is centred at 286 + 100 = 386, half of 772.
        EXPECT_EQ (viewer->editor.getBounds(), juce::Rectangle<int> (7, 50, 758, 278));
        EXPECT_EQ (viewer->header.title.getBounds(), juce::Rectangle<int> (286, 7, 200, 36));
        if (c.keyCode == 'a')
            ZTUiTest::savePng (ZTUiTest::snapshot (backdrop), "xml-viewer.png");

        // The key goes straight to the viewer, so no keyboard focus is needed. The result tells
        // whether the key was used: the letter is refused and the dialog stays.
        EXPECT_EQ (viewer->keyPressed (juce::KeyPress (c.keyCode)), c.closes) << c.name;
        EXPECT_EQ (backdrop.overlay.getNumModals(), c.closes ? 0 : 1) << c.name;
    }
}

TEST (ZTCodeViewerModal, ReadsTheProcessorsPresetAsItWouldBeSaved)
{
    const ZTScopedTemporaryHome home;
    ZTAudioProcessor processor;
    ZTCodeViewerModal viewer (processor);
    const auto text = viewer.document.getAllContent();
    EXPECT_TRUE (text.contains ("<Zentaro")) << text.substring (0, 200);
    // An attribute name follows a space in the XML, so this finds names that begin with an
    // underscore.
    EXPECT_FALSE (text.contains (" _")) << "no private attributes";

    ZTEngineStatusModal engine (processor.getEngineStatus());
    EXPECT_EQ (engine.voicesValue.getText(), "0 + 0 = 0");
}
