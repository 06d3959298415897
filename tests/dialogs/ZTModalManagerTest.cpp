/*
 * Shows dialogs on a ZTModalManager overlay and checks which are on the stack, where they lie, and
 * which answers their callbacks give. In the windowed tests a click or key goes through a real
 * window to a dialog's button or editor, the dialog calls its callback, and Answers records the
 * result as a string to compare. The later tests have no window and call triggerClick, which only
 * posts a message, so the message loop must run before an answer can be read. Several tests go
 * through a table of cases on one shared parent, so each case ends with closeAll to leave an empty
 * stack for the next.
 */
#include "ui/ZTUiTestSupport.h"

#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTSimpleMessageModal.h"
#include "dialogs/ZTSimpleTextboxModal.h"
#include "dialogs/ZTYesNoModal.h"
#include "foundation/ZTLog.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTSilentTestProcessor.h"
#include "ui/ZTLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
/** What an editor would be to the overlay: a plain parent with a light picture, the overlay as
    its last child at its full bounds. */
class PlainParent : public juce::Component
{
public:
    PlainParent()
    {
        // The order matters: the overlay is added hidden, and setSize comes last so that the
        // resized call it causes finds the overlay in place and gives it the full 800 x 400.
        setLookAndFeel (&lookAndFeel);
        addChildComponent (overlay);
        setSize (800, 400);
    }
    // JUCE expects no component to be using a LookAndFeel when it is deleted. The member goes
    // before the Component base does, so the link is cut here first.
    ~PlainParent() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    // Keeps the overlay as large as the parent, which is what makes a later parent.setSize reach
    // the dialogs and recentre them.
    void resized() override { overlay.setBounds (getLocalBounds()); }

    // Declared before the overlay, so it is destroyed after it.
    ZTLookAndFeel lookAndFeel;
    ZTModalManager overlay;
};

/** A dialog that counts its hooks. */
struct CountingModal : public ZTModal
{
    explicit CountingModal (bool canBeDismissed = true) { setDismissable (canBeDismissed); }
    void modalShown() override { ++shown; }
    void modalClosing() override { ++closing; }
    void paint (juce::Graphics& g) override { fillDialogFace (g, getLocalBounds().toFloat(), juce::Colours::darkgrey); }
    // closing counts places taken down, not dialogs: one dialog that is on the stack twice reaches
    // 2.
    int shown = 0, closing = 0;
};

/** Every answer a question gave, in order. */
struct Answers
{
    // The callback holds a pointer to this object, so the Answers must still exist whenever a
    // dialog's button may be pressed.
    std::function<void (bool)> yesNo()
    {
        return [this] (bool answer) { results.push_back (answer ? "yes" : "no"); };
    }
    std::function<void (bool, juce::String)> text()
    {
        // The text follows the prefix unchanged: OK with "440.0" gives "ok:440.0", and a cancel
        // with no text gives "cancel:".
        return [this] (bool ok, juce::String text) { results.push_back ((ok ? "ok:" : "cancel:") + text.toStdString()); };
    }
    std::vector<std::string> results;
};

// Converts the child's own bounds into the root's coordinates, however deep the child is nested,
// because the window is clicked in the parent's coordinates.
juce::Point<float> centreOf (juce::Component& child, juce::Component& root)
{
    return root.getLocalArea (&child, child.getLocalBounds()).getCentre().toFloat();
}

/** The parent shown in a real window, clicked through the window's peer. */
class OverlayInWindow : public ::testing::Test
{
public:
    // The window is built around the existing parent and released in TearDown, before the parent
    // it shows is destroyed.
    void SetUp() override { window = std::make_unique<ZTUiTest::DesktopWindow> (parent); }
    void TearDown() override { window.reset(); }

    void clickOn (juce::Component& child) { window->click (centreOf (child, parent)); }
    // (5, 5) is outside any centred dialog smaller than 790 x 390 in the 800 x 400 parent, so the
    // click lands on the overlay itself. A test with a larger dialog would need another point.
    void clickOutside() { window->click ({ 5.0f, 5.0f }); }

    PlainParent parent;
    std::unique_ptr<ZTUiTest::DesktopWindow> window;
};
} // namespace

TEST_F (OverlayInWindow, DialogsStackCentredAtTheirOwnSizes)
{
    auto& overlay = parent.overlay;
    EXPECT_FALSE (overlay.isVisible());

    auto small = std::make_shared<CountingModal>();
    auto wide = std::make_shared<CountingModal>();
    auto huge = std::make_shared<CountingModal>();
    // The last argument, true, stacks the dialog on those already shown; false would take them
    // down first.
    overlay.showModal (small, 300, 110, true);
    overlay.showModal (wide, 500, 200, true);
    overlay.showModal (huge, 1000, 600, true);

    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getBounds(), parent.getLocalBounds());
    EXPECT_EQ (overlay.getNumModals(), 3);
    EXPECT_EQ (overlay.getTopModal(), huge.get());
    // Centred by halving what is left over: (800 - 300) / 2 = 250 and (400 - 110) / 2 = 145. The
    // huge dialog gets (800 - 1000) / 2 = -100, so it is neither shrunk nor moved to fit.
    EXPECT_EQ (small->getBounds(), juce::Rectangle<int> (250, 145, 300, 110));
    EXPECT_EQ (wide->getBounds(), juce::Rectangle<int> (150, 100, 500, 200));
    EXPECT_EQ (huge->getBounds(), juce::Rectangle<int> (-100, -100, 1000, 600)) << "overflows on every side";
    EXPECT_EQ (small->shown + wide->shown + huge->shown, 3);
    // JUCE draws later children in front, so the top of the stack must also be the last child.
    EXPECT_EQ (overlay.getIndexOfChildComponent (huge.get()), overlay.getNumChildComponents() - 1);

    // Nothing is shown again here: the resize alone must recentre the dialogs at the sizes they
    // were given. In 600 x 300 the small one moves to (600 - 300) / 2 = 150 and (300 - 110) / 2 =
    // 95.
    parent.setSize (600, 300);
    EXPECT_EQ (small->getBounds(), juce::Rectangle<int> (150, 95, 300, 110));
    EXPECT_EQ (wide->getBounds(), juce::Rectangle<int> (50, 50, 500, 200));

    overlay.closeAll();
    EXPECT_FALSE (overlay.isVisible());
    // The dialogs are still held by this test, so they must have been removed as children rather
    // than just destroyed.
    EXPECT_EQ (overlay.getNumChildComponents(), 0);
    EXPECT_EQ (small->closing + wide->closing + huge->closing, 3);
}

// Reads pixels from a picture of the parent. The dialog of 320 x 150 covers x 240 to 560 and y 125
// to 275, which decides the points sampled below.
TEST_F (OverlayInWindow, TheOverlayDimsTheParentToHalf)
{
    auto dialog = std::make_shared<ZTSimpleMessageModal> ("Library installed.", "OK", nullptr);
    parent.overlay.showModal (dialog, 320, 150, true);
    const auto image = ZTUiTest::snapshot (parent);
    ZTUiTest::savePng (image, "overlay-message.png");

    // White under black at half opacity.
    const auto dimmed = image.getPixelAt (20, 20);
    // 255 at half strength is 127.5, so a tolerance of 2 absorbs the rounding. The point (20, 20)
    // is well clear of the dialog.
    EXPECT_NEAR (dimmed.getRed(), 127, 2);
    EXPECT_EQ (dimmed.getAlpha(), 255);
    // The dialog's face: grey 0x55 at 0.95 over the dimmed white, with rounded corners.
    const auto face = image.getPixelAt (400, 215);
    // Each channel comes to about 0.95 * 85 + 0.05 * 127 = 87, clearly darker than the 127 around
    // the dialog.
    const auto expected = juce::Colour (0xff7f7f7f).overlaidWith (juce::Colour (0xff555555).withAlpha (0.95f));
    EXPECT_LE (ZTUiTest::channelDistance (face, expected), 3) << face.toDisplayString (true);
    // (241, 126) is one pixel in from the dialog's corner at (240, 125). A square corner would
    // show the face's grey there instead of the dimmed parent.
    EXPECT_LE (ZTUiTest::channelDistance (image.getPixelAt (241, 126), dimmed), 3) << "rounded corner";
}

// The overlay closes all of its dialogs or none on an outside click, so a single dialog that may
// not be dismissed protects the whole stack.
TEST_F (OverlayInWindow, AClickOutsideClosesOnlyWhenEveryDialogMayBeDismissed)
{
    struct Case
    {
        const char* name;
        std::vector<bool> dismissable; // bottom to top
        bool closes;
    };
    // The third case is the telling one: the top dialog may be dismissed, yet it stays because of
    // the one below it.
    const Case cases[] = { { "one dismissable", { true }, true },
                           { "two dismissable", { true, true }, true },
                           { "non-dismissable at the bottom", { false, true }, false },
                           { "non-dismissable on top", { true, false }, false } };

    for (const auto& c : cases)
    {
        std::vector<std::shared_ptr<CountingModal>> dialogs;
        for (auto dismissable : c.dismissable)
        {
            dialogs.push_back (std::make_shared<CountingModal> (dismissable));
            parent.overlay.showModal (dialogs.back(), 200, 100, true);
        }
        clickOutside();
        EXPECT_EQ (parent.overlay.getNumModals(), c.closes ? 0 : (int) dialogs.size()) << c.name;
        // The overlay must hide together with its last dialog, or it would go on dimming the
        // parent and catching its clicks.
        EXPECT_EQ (parent.overlay.isVisible(), ! c.closes) << c.name;

        // A click inside the top dialog never reaches the overlay.
        if (! c.closes)
        {
            // CountingModal has no buttons, so this click at its centre hits the dialog's own
            // face.
            clickOn (*dialogs.back());
            EXPECT_EQ (parent.overlay.getNumModals(), (int) dialogs.size()) << c.name;
        }
        // The cases that stay open would otherwise add their dialogs to the next case's count.
        parent.overlay.closeAll();
    }
}

// Dismissing a question, taking it down or replacing it is not an answer. Only a button calls the
// callback, and a second press adds nothing.
TEST_F (OverlayInWindow, YesNoQuestionsAnswerOnlyThroughTheirButtonsAndOnce)
{
    struct Case
    {
        const char* name;
        std::function<void (OverlayInWindow&, ZTYesNoModal&)> act;
        std::vector<std::string> expected;
    };
    // In "yes twice" triggerClick only posts its click, so a real click follows while the first
    // may still be waiting; together they must give one "yes".
    const Case cases[] = {
        { "yes button", [] (auto& t, auto& q) { t.clickOn (q.getYesButton()); }, { "yes" } },
        { "no button", [] (auto& t, auto& q) { t.clickOn (q.getNoButton()); }, { "no" } },
        { "click outside", [] (auto& t, auto&) { t.clickOutside(); }, {} },
        { "close all", [] (auto& t, auto&) { t.parent.overlay.closeAll(); }, {} },
        { "another dialog alone", [] (auto& t, auto&) { t.parent.overlay.showModal (std::make_shared<CountingModal>(), 100, 50, false); }, {} },
        { "yes twice", [] (auto& t, auto& q) { q.getYesButton().triggerClick(); t.clickOn (q.getYesButton()); }, { "yes" } },
        { "yes, then close all", [] (auto& t, auto& q) { t.clickOn (q.getYesButton()); t.parent.overlay.closeAll(); }, { "yes" } },
    };

    for (const auto& c : cases)
    {
        Answers answers;
        auto question = std::make_shared<ZTYesNoModal> ("Install the library?", "Yes", "No", answers.yesNo());
        parent.overlay.showModal (question, 300, 110, true);
        c.act (*this, *question);
        EXPECT_EQ (answers.results, c.expected) << c.name;
        // The question is gone after every act. Only "another dialog alone" leaves something on
        // the stack, namely the dialog that replaced the question.
        EXPECT_EQ (parent.overlay.getNumModals() > 0, std::string (c.name) == "another dialog alone") << c.name;
        parent.overlay.closeAll();
        // Drops the test's own pointer after closeAll, so that an answer given from the destructor
        // would show in the check below.
        question.reset();
        EXPECT_EQ (answers.results, c.expected) << c.name << ": nothing more after destruction";
    }
}

TEST_F (OverlayInWindow, TheOverlaysOwnQuestionCannotBeDismissed)
{
    Answers answers;
    // The overlay builds this question itself, and unlike a dialog made by the caller with default
    // settings it must come out as not dismissable.
    parent.overlay.showYesNoModal ("Install into the library folder?", "Yes", "No", answers.yesNo(), 300, 110, true);
    auto* question = dynamic_cast<ZTYesNoModal*> (parent.overlay.getTopModal());
    // An ASSERT rather than an EXPECT, because the test goes on to use the pointer and must stop
    // here if the top dialog is of another kind.
    ASSERT_NE (question, nullptr);
    EXPECT_FALSE (question->isDismissable());

    clickOutside();
    EXPECT_EQ (parent.overlay.getNumModals(), 1);
    EXPECT_TRUE (answers.results.empty());

    // A message stacks above the question; closing it leaves the question.
    parent.overlay.showMessage ("The library is already installed.");
    ASSERT_EQ (parent.overlay.getNumModals(), 2);
    auto* message = dynamic_cast<ZTSimpleMessageModal*> (parent.overlay.getTopModal());
    ASSERT_NE (message, nullptr);
    // showMessage is given no size, so these are the 320 x 150 it uses by default.
    EXPECT_EQ (message->getBounds().getWidth(), 320);
    EXPECT_EQ (message->getBounds().getHeight(), 150);
    ZTUiTest::savePng (ZTUiTest::snapshot (parent), "overlay-message-over-question.png");
    clickOn (message->getButton());
    EXPECT_EQ (parent.overlay.getNumModals(), 1);
    EXPECT_EQ (parent.overlay.getTopModal(), question);

    ZTUiTest::savePng (ZTUiTest::snapshot (parent), "overlay-question.png");
    // Lets the window handle its pending messages before the screen is captured; unlike the
    // snapshots, saveScreen takes what is really on display.
    ZTUiTest::DesktopWindow::pump (200);
    ASSERT_TRUE (ZTUiTest::saveScreen ("overlay-question-window.png").isValid());
    // The raw pointer is only borrowed from the overlay. This click closes the question, so the
    // pointer is not used after it.
    clickOn (question->getYesButton());
    EXPECT_EQ (answers.results, std::vector<std::string> { "yes" });
    EXPECT_FALSE (parent.overlay.isVisible());
}

// OK and Return both hand over the current text, even when it is empty. Cancel answers without the
// text, a click outside closes with no answer at all, and Escape leaves the prompt open.
TEST_F (OverlayInWindow, TextPromptAnswersWithTheTextAsItStands)
{
    struct Case
    {
        const char* name;
        const char* initial;
        std::function<void (OverlayInWindow&, ZTSimpleTextboxModal&)> act;
        std::vector<std::string> expected;
        bool staysOpen;
    };
    const Case cases[] = {
        { "OK", "440.0", [] (auto& t, auto& p) { t.clickOn (p.getOkButton()); }, { "ok:440.0" }, false },
        { "Return", "", [] (auto&, auto& p) { ZTUiTest::DesktopWindow::type (p.getEditor(), "432.5");
                                               ZTUiTest::DesktopWindow::key (p.getEditor(), juce::KeyPress::returnKey);
                                               // The editor passes Return on through a posted message.
                                               ZTRunMessageLoopUntil ([&p] { return p.isClosed(); }, 5000); },
          { "ok:432.5" }, false },
        { "empty text", "", [] (auto& t, auto& p) { t.clickOn (p.getOkButton()); }, { "ok:" }, false },
        { "Cancel", "440.0", [] (auto& t, auto& p) { t.clickOn (p.getCancelButton()); }, { "cancel:" }, false },
        { "Escape does nothing", "440.0",
          [] (auto&, auto& p) { ZTUiTest::DesktopWindow::key (p.getEditor(), juce::KeyPress::escapeKey);
                                // Gives a late reaction to Escape time to arrive; checking at once
                                // could miss it.
                                ZTUiTest::DesktopWindow::pump (100); }, {}, true },
        { "click outside", "440.0", [] (auto& t, auto&) { t.clickOutside(); }, {}, false },
    };

    for (const auto& c : cases)
    {
        Answers answers;
        auto prompt = std::make_shared<ZTSimpleTextboxModal> ("Frequency for A 69", "Frequency for A", c.initial,
                                                              answers.text());
        parent.overlay.showModal (prompt, 300, 110, true);
        EXPECT_EQ (prompt->getEditor().getText(), juce::String (c.initial));
        if (juce::String (c.name) == "OK")
            ZTUiTest::savePng (ZTUiTest::snapshot (parent), "overlay-text-prompt.png");
        c.act (*this, *prompt);
        EXPECT_EQ (answers.results, c.expected) << c.name;
        // Checked before closeAll, while it still shows whether the act itself closed the prompt.
        EXPECT_EQ (parent.overlay.getNumModals(), c.staysOpen ? 1 : 0) << c.name;
        parent.overlay.closeAll();
        prompt.reset();
        EXPECT_EQ (answers.results, c.expected) << c.name << ": nothing more when taken down and destroyed";
    }
}

TEST_F (OverlayInWindow, TextPromptLayoutAndPlaceholder)
{
    Answers answers;
    auto prompt = std::make_shared<ZTSimpleTextboxModal> ("Frequency for A 69", "Frequency for A", "", answers.text());
    parent.overlay.showModal (prompt, 300, 110, true);
    // In a dialog of 300 x 110 the editor spans 10 to 290. Cancel also ends at 210 + 80 = 290, OK
    // ends at 200, 10 short of it, and both buttons end at 70 + 30 = 100, which leaves a margin of
    // 10 below.
    EXPECT_EQ (prompt->getEditor().getBounds(), juce::Rectangle<int> (10, 35, 280, 28));
    EXPECT_EQ (prompt->getOkButton().getBounds(), juce::Rectangle<int> (120, 70, 80, 30));
    EXPECT_EQ (prompt->getCancelButton().getBounds(), juce::Rectangle<int> (210, 70, 80, 30));
    // The placeholder is the second constructor argument, not the first, which ends in "A 69".
    EXPECT_EQ (prompt->getEditor().getTextToShowWhenEmpty(), "Frequency for A");
    parent.overlay.closeAll();
}

TEST_F (OverlayInWindow, ShowingAloneTakesDownEveryDialogAndAnswersNoQuestionWithItsButtons)
{
    Answers answers;
    // Not dismissable, to show that this flag guards against outside clicks only and does not stop
    // a dialog shown alone from replacing it.
    auto first = std::make_shared<CountingModal> (false);
    auto second = std::make_shared<CountingModal>();
    parent.overlay.showModal (first, 200, 100, true);
    parent.overlay.showYesNoModal ("Replace?", "Yes", "No", answers.yesNo(), 300, 110, true);
    parent.overlay.showModal (second, 200, 100, true);

    auto alone = std::make_shared<CountingModal>();
    // Three dialogs are up at this point. Passing false takes all three down, and only the new one
    // is left.
    parent.overlay.showModal (alone, 200, 100, false);
    EXPECT_EQ (parent.overlay.getNumModals(), 1);
    EXPECT_EQ (first->closing, 1);
    EXPECT_EQ (second->closing, 1);
    EXPECT_TRUE (answers.results.empty()) << "nobody answered the question";
    // isClosed tells the two ways of going apart: closeModal sets it, as the next test shows,
    // while being taken down with the rest does not.
    EXPECT_FALSE (first->isClosed()) << "taken down by closeAll, not closed";
}

TEST_F (OverlayInWindow, TheSameDialogTwiceTakesTwoPlacesAndGoesInOne)
{
    auto dialog = std::make_shared<CountingModal>();
    auto other = std::make_shared<CountingModal>();
    parent.overlay.showModal (dialog, 200, 100, true);
    parent.overlay.showModal (other, 300, 100, true);
    parent.overlay.showModal (dialog, 200, 100, true);
    EXPECT_EQ (parent.overlay.getNumModals(), 3);

    // One call removes both places of the dialog, so the count falls from 3 to 1, and modalClosing
    // runs once for each place.
    parent.overlay.closeModal (dialog.get());
    EXPECT_EQ (parent.overlay.getNumModals(), 1);
    EXPECT_EQ (parent.overlay.getTopModal(), other.get());
    EXPECT_TRUE (dialog->isClosed());
    EXPECT_EQ (dialog->closing, 2);
    EXPECT_EQ (dialog->getParentComponent(), nullptr);

    // Closing what is not shown changes nothing.
    parent.overlay.closeModal (dialog.get());
    EXPECT_EQ (parent.overlay.getNumModals(), 1);
    parent.overlay.closeModal (other.get());
    EXPECT_FALSE (parent.overlay.isVisible());

    // A dialog's own message before it was ever shown goes nowhere.
    CountingModal never;
    never.showMessage ("nowhere");
    EXPECT_EQ (parent.overlay.getNumModals(), 0);
}

TEST (ZTModalManager, QuestionsStillOpenWhenTheOverlayGoesAnswerNothing)
{
    Answers answers;
    // Declared outside the block so that this question outlives the overlay it was shown on.
    std::shared_ptr<ZTYesNoModal> keptByTheCaller;
    {
        PlainParent parent;
        parent.overlay.showYesNoModal ("Install?", "Yes", "No", answers.yesNo(), 300, 110, true);
        keptByTheCaller = std::make_shared<ZTYesNoModal> ("Keep?", "Yes", "No", answers.yesNo());
        parent.overlay.showModal (keptByTheCaller, 300, 110, true);
        auto prompt = std::make_shared<ZTSimpleTextboxModal> ("Name", "", "Strings", answers.text());
        parent.overlay.showModal (prompt, 300, 110, true);
    }
    EXPECT_TRUE (answers.results.empty()) << "nobody answered them";

    // Pressing a button of the question the caller kept, now that the overlay is gone, answers
    // nothing more and reaches no overlay.
    EXPECT_EQ (keptByTheCaller->getManager(), nullptr);
    // Being taken down did not use up the question's answer: its button still calls the callback
    // once, with no manager left to tell.
    keptByTheCaller->getYesButton().triggerClick();
    // The click was only posted, so the loop must run for it to arrive before the question is
    // released and the results are compared.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    keptByTheCaller.reset();
    EXPECT_EQ (answers.results, std::vector<std::string> { "yes" }) << "only the button answered";
}

TEST (ZTModalManager, BadInputDoesNoHarm)
{
    PlainParent parent;
    auto& overlay = parent.overlay;

    // A megabyte of text is cut to what a dialog can hold.
    const auto huge = juce::String::repeatedString ("All work and no play. ", 50000);
    overlay.showSimpleMessageModal (huge, 320, 150);
    auto* message = dynamic_cast<ZTSimpleMessageModal*> (overlay.getTopModal());
    ASSERT_NE (message, nullptr);
    // The text may be one character longer than the maximum, but no more. The input has 22 * 50000
    // = 1,100,000 characters.
    EXPECT_LE (message->getMessageLabel().getText().length(), ZTSimpleMessageModal::maximumShownCharacters + 1);
    EXPECT_TRUE (ZTUiTest::snapshot (parent).isValid());

    // Fifty dialogs stack and go.
    for (int i = 0; i < 50; ++i)
        overlay.showMessage ("Dialog " + juce::String (i));
    // The 50 messages come on top of the long one, which is still open: 1 + 50 = 51.
    EXPECT_EQ (overlay.getNumModals(), 51);
    EXPECT_TRUE (ZTUiTest::snapshot (parent).isValid());
    overlay.closeAll();
    EXPECT_EQ (overlay.getNumModals(), 0);
    EXPECT_EQ (overlay.getNumChildComponents(), 0);

    // Control characters in a prompt come back as they were given; nothing breaks on the way.
    Answers answers;
    const juce::String controls ("a\x01\x07\x1b\tb");
    auto prompt = std::make_shared<ZTSimpleTextboxModal> (controls, controls, controls, answers.text());
    overlay.showModal (prompt, 300, 110, true);
    // "\x02" and "c" are separate literals because a hex escape takes in every hex digit that
    // follows, so "\x02c" would be one character. charToString comes first to make the additions
    // string joins.
    ZTUiTest::DesktopWindow::type (prompt->getEditor(), juce::String::charToString (0x08) + "\x02" + "c");
    EXPECT_TRUE (ZTUiTest::snapshot (parent).isValid());
    prompt->getOkButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_EQ (answers.results.size(), 1u);
    // rfind from position 0 can match only at the very start, so this tests that the answer begins
    // with "ok:".
    EXPECT_EQ (answers.results[0].rfind ("ok:", 0), 0u);

    // A null dialog is not shown.
    overlay.showModal (nullptr, 100, 100, true);
    EXPECT_EQ (overlay.getNumModals(), 0);
}

TEST (ZTModalManager, BasicDialogsLogTheirDestruction)
{
    ZTScopedTemporaryHome home;
    auto log = ZTLog::getInstance();
    // The log is a shared instance, so the level is put back at the end. The checks between are
    // EXPECTs, which do not leave the test early, so a failed one cannot skip that.
    log->setMinimumLevel (ZTLog::levelDetail);
    {
        ZTSimpleMessageModal message ("m", "OK", nullptr);
        ZTYesNoModal question ("q", "Yes", "No", nullptr);
        ZTSimpleTextboxModal prompt ("p", "", "", nullptr);
    }
    // Read only after the block above has ended, since the lines come from the three destructors.
    const auto lines = log->getLines().joinIntoString ("\n");
    for (auto* expected : { "ZTSimpleMessageModal got destroyed", "ZTYesNoModal got destroyed",
                            "ZTSimpleTextboxModal got destroyed" })
        EXPECT_TRUE (lines.contains (expected)) << expected;
    log->setMinimumLevel (ZTLog::defaultMinimumLevel);
}

//==============================================================================
namespace
{
/** A processor whose editor is a plain parent with the overlay as its last child. */
struct ProcessorWithOverlay : public ZTSilentTestProcessor
{
    struct Editor : public juce::AudioProcessorEditor
    {
        explicit Editor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
        {
            addChildComponent (overlay);
            setSize (812, 375);
        }
        void resized() override { overlay.setBounds (getLocalBounds()); }
        ZTModalManager overlay;
    };

    // Returns a new editor that the caller owns; the test below puts it into a unique_ptr at once.
    juce::AudioProcessorEditor* createEditor() override { return new Editor (*this); }
    bool hasEditor() const override { return true; }
};
} // namespace

TEST (ZTFileManagerPluginDelegateOverlay, QuestionsAndMessagesShowOnTheEditorsOverlay)
{
    ProcessorWithOverlay processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& overlay = dynamic_cast<ProcessorWithOverlay::Editor&> (*editor).overlay;
    // The delegate is given the processor alone, so it has to reach the overlay through the editor
    // that is open at the time of each call.
    ZTFileManagerPluginDelegate delegate (processor);

    Answers answers;
    delegate.askYesNo ("Install into the library?", "Yes", "No", answers.yesNo(), 300, 110, true);
    ASSERT_EQ (overlay.getNumModals(), 1);
    auto* question = dynamic_cast<ZTYesNoModal*> (overlay.getTopModal());
    ASSERT_NE (question, nullptr);
    // In 812 x 375 this is (812 - 300) / 2 = 256 and (375 - 110) / 2 = 132.5, cut to 132.
    EXPECT_EQ (question->getBounds(), juce::Rectangle<int> (256, 132, 300, 110));
    EXPECT_FALSE (question->isDismissable());
    EXPECT_TRUE (answers.results.empty()) << "the answer waits for the user";

    delegate.showMessage ("Library installed.", 320, 150);
    EXPECT_EQ (overlay.getNumModals(), 2);

    auto prepared = std::make_shared<CountingModal>();
    delegate.showMissingLibraryModal (prepared, 320, 250, true);
    EXPECT_EQ (overlay.getTopModal(), prepared.get());
    // A null dialog is passed over, so the count stays at the question, the message and the
    // prepared dialog.
    delegate.showMinVersionModal (nullptr, 350, 160, true);
    EXPECT_EQ (overlay.getNumModals(), 3);

    // The question lies under two other dialogs, where a real click could not reach it, but
    // triggerClick still does. Its answer arrives through the message loop.
    question->getYesButton().triggerClick();
    ZTRunMessageLoopUntil ([&answers] { return ! answers.results.empty(); }, 5000);
    EXPECT_EQ (answers.results, std::vector<std::string> { "yes" });

    // A question left open when the editor closes answers nothing: nobody chose.
    delegate.askYesNo ("Install?", "Yes", "No", answers.yesNo(), 300, 110, true);
    // Destroys the overlay with the editor, so neither the overlay reference nor the question
    // pointer may be used from here on.
    editor.reset();
    EXPECT_EQ (answers.results, (std::vector<std::string> { "yes" }));

    // With no editor open the question is answered no at once.
    delegate.askYesNo ("Install?", "Yes", "No", answers.yesNo(), 300, 110, true);
    // No message loop runs between the call and this check, so the "no" must be given inside
    // askYesNo itself. A caller has to be ready for its callback before the call returns.
    EXPECT_EQ (answers.results, (std::vector<std::string> { "yes", "no" }));
}

// The overlay's stack changes while the overlay is taking a dialog down, because the closing hook
// shows another one. The newcomer must survive both ways of closing.
TEST (ZTModalManager, ADialogShownWhileAnotherIsTakenDownStays)
{
    struct OpensNextWhenClosing : public ZTModal
    {
        void modalClosing() override
        {
            // The hook relies on the manager still being set while modalClosing runs; if it were
            // cleared earlier, nothing would be shown next.
            if (auto* overlay = getManager())
                overlay->showModal (next, 200, 100, true);
        }
        std::shared_ptr<CountingModal> next = std::make_shared<CountingModal>();
    };

    for (bool byCloseAll : { false, true })
    {
        PlainParent parent;
        auto welcome = std::make_shared<OpensNextWhenClosing>();
        auto other = std::make_shared<CountingModal>();
        parent.overlay.showModal (other, 200, 100, true);
        parent.overlay.showModal (welcome, 300, 200, true);
        if (byCloseAll)
            parent.overlay.closeAll();
        else
            parent.overlay.closeModal (welcome.get());

        // The next step stays on the stack, as a child, and the overlay stays up for it.
        EXPECT_EQ (parent.overlay.getTopModal(), welcome->next.get()) << byCloseAll;
        // closeModal takes only the welcome dialog, leaving the other one and the new one.
        // closeAll takes both old dialogs, leaving just the new one.
        EXPECT_EQ (parent.overlay.getNumModals(), byCloseAll ? 1 : 2) << byCloseAll;
        EXPECT_EQ (welcome->next->getParentComponent(), &parent.overlay);
        EXPECT_TRUE (parent.overlay.isVisible()) << byCloseAll;
        // Equal counts mean that no dialog taken down was left behind as a child and that none on
        // the stack lost its place as one.
        EXPECT_EQ (parent.overlay.getNumChildComponents(), parent.overlay.getNumModals());
        welcome->next.reset();
    }
}
