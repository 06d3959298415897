// The instrument's window stays inside the display's user area: in the program's own window
// (a drag of the editor's corner with the ratio locked, a maximise, the preset editor's larger
// size near the bottom of the screen) and with the editor alone on the desktop as a host shows
// it (the editor's own size rules).
#include "app/ZTAudioProcessorEditor.h"
#include "processor/ZTAudioProcessor.h"
#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "ui/ZTUiTestSupport.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

namespace
{
using Editor = ZTAudioProcessorEditor;

juce::Rectangle<int> userArea ()
{
    return juce::Desktop::getInstance ().getDisplays ().getPrimaryDisplay ()->userArea;
}

juce::ResizableCornerComponent* cornerOf (Editor& editor)
{
    for (auto* child : editor.getChildren ())
        if (auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (child))
            return corner;
    return nullptr;
}

/** Drags the editor's corner by `offset` through the window's own pointer events. */
void dragCorner (ZTUiTest::DesktopWindow& desktop, juce::Component& window, Editor& editor,
                 juce::Point<float> offset)
{
    auto* corner = cornerOf (editor);
    ASSERT_NE (corner, nullptr);
    const auto from = window.getLocalArea (corner, corner->getLocalBounds ()).getCentre ().toFloat ();
    ASSERT_EQ (window.getComponentAt (from.toInt ()), corner) << "no dialog over the corner";
    desktop.drag (from, from + offset);
    ZTUiTest::DesktopWindow::pump ();
}

void expectInside (const juce::Component& window, const juce::String& what)
{
    const auto area = userArea ();
    const auto bounds = window.getScreenBounds ();
    EXPECT_TRUE (area.contains (bounds)) << what << ": " << bounds.toString () << " in " << area.toString ();
}

void expectPageRatio (const Editor& editor, const juce::String& what)
{
    // Whole pixels: the height is the width over the ratio, rounded.
    EXPECT_NEAR ((double)editor.getWidth () / 812.0 * 375.0, (double)editor.getHeight (), 1.0) << what;
}

class WindowOnDisplay : public ::testing::Test
{
protected:
    WindowOnDisplay ()
    {
        // Not a first start: no welcome and login dialogs over the window.
        ZTAudioProcessor earlier;
        earlier.getUserSettings ()->setValue ("welcomeScreenAlreadyShown", true);
        earlier.getUserSettings ()->saveIfNeeded ();
    }

    const ZTScopedTemporaryHome home;
};
} // namespace

TEST_F (WindowOnDisplay, TheProgramsWindowStaysInsideTheUserArea)
{
    // The program's own window, made as the program makes it, over its own processor.
    Editor::registerAsProcessorEditor ();
    juce::StandaloneFilterWindow window ("Zentaro", juce::Colours::black, nullptr, false);
    auto* editor = dynamic_cast<Editor*> (window.getAudioProcessor ()->getActiveEditor ());
    ASSERT_NE (editor, nullptr);
    auto& processor = dynamic_cast<ZTAudioProcessor&> (*window.getAudioProcessor ());
    ZTUiTest::DesktopWindow desktop (window, {userArea ().getRight () - 900, 100});
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return editor->hasRunFirstTick (); }));
    editor->getModalManager ().closeAll ();
    ZTUiTest::DesktopWindow::pump ();
    ASSERT_TRUE (editor->isAspectLocked ());

    // The corner dragged far past the right and bottom edges.
    dragCorner (desktop, window, *editor, {2000.0f, 2000.0f});
    expectInside (window, "corner drag");
    expectPageRatio (*editor, "corner drag");
    EXPECT_GT (editor->getWidth (), 812) << "the drag still grew the window";
    ZTUiTest::savePng (ZTUiTest::snapshot (window), "window-corner-drag-on-display.png");

    // A maximise: the window takes the user area, the editor the largest size at its ratio.
    window.setFullScreen (true);
    ZTUiTest::DesktopWindow::pump (100);
    expectInside (window, "maximise");
    expectPageRatio (*editor, "maximise");
    window.setFullScreen (false);
    ZTUiTest::DesktopWindow::pump (100);

    // The preset editor's size, asked for with the window low on the screen: the window moves
    // up so its bottom stays on the screen.
    processor.getUserSettings ()->setValue ("sampleEditorWidth", 1000);
    processor.getUserSettings ()->setValue ("sampleEditorHeight", 800);
    window.setTopLeftPosition (userArea ().getX () + 100, userArea ().getBottom () - 450);
    ZTUiTest::DesktopWindow::pump ();
    editor->togglePresetEditor ();
    ZTUiTest::DesktopWindow::pump (100);
    ASSERT_EQ (editor->getCurrentView (), 3);
    EXPECT_EQ (editor->getWidth (), 1000);
    EXPECT_EQ (editor->getHeight (), juce::jmin (800, userArea ().getHeight () - (window.getHeight () - editor->getHeight ())));
    expectInside (window, "preset editor");
    ZTUiTest::savePng (ZTUiTest::snapshot (window), "window-preset-editor-on-display.png");
}

TEST_F (WindowOnDisplay, TheEditorsOwnRulesKeepItInsideTheUserArea)
{
    // As a host shows it: the editor alone, its own corner and its own size rules.
    Editor::registerAsProcessorEditor ();
    auto processor = std::make_unique<ZTAudioProcessor> ();
    std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (processor->createEditorIfNeeded ()));
    ASSERT_NE (editor, nullptr);
    const juce::Point<int> place{userArea ().getRight () - 900, userArea ().getBottom () - 500};
    ZTUiTest::DesktopWindow desktop (*editor, place);
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return editor->hasRunFirstTick (); }));
    editor->getModalManager ().closeAll ();
    ZTUiTest::DesktopWindow::pump ();

    dragCorner (desktop, *editor, *editor, {2000.0f, 2000.0f});
    expectInside (*editor, "corner drag");
    expectPageRatio (*editor, "corner drag");
    EXPECT_EQ (editor->getScreenPosition (), place) << "the corner moves only the edges it drags";

    // What a host asks of the rules when it sizes its window itself: no larger than the display,
    // where a content scale draws each of the editor's pixels larger.
    for (const float scale : {1.0f, 1.25f})
    {
        editor->setScaleFactor (scale);
        ZTUiTest::DesktopWindow::pump ();
        auto asked = juce::Rectangle<int> (0, 0, 4000, 4000 * 375 / 812);
        editor->getConstrainer ()->checkBounds (asked, editor->getLocalBounds (), {}, false, false, false, false);
        EXPECT_LE ((float)asked.getWidth () * scale, (float)userArea ().getWidth ()) << scale;
        EXPECT_LE ((float)asked.getHeight () * scale, (float)userArea ().getHeight ()) << scale;
        EXPECT_GT ((float)asked.getWidth () * scale, (float)userArea ().getWidth () - 4.0f) << scale;
        EXPECT_NEAR ((double)asked.getWidth () / 812.0 * 375.0, (double)asked.getHeight (), 1.0) << scale;
    }
}
