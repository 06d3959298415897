// The window's library view in a real window over a processor: the file browser shows the
// library folder made here, a double-click opens a library and returns to the main screen (the
// view, deleted on the way, must not be touched afterwards), and BACK returns too.
#include "app/ZTAudioProcessorEditor.h"
#include "dialogs/ZTFileBrowserView.h"
#include "files/ZTFileManager.h"
#include "model/ZTLibraryInfoFile.h"
#include "processor/ZTAudioProcessor.h"
#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "ui/ZTUiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Editor = ZTAudioProcessorEditor;

const char* const presetText = "<Zentaro><ui width=\"812\" height=\"375\"><tab/></ui><groups/></Zentaro>";

class LibraryViewInWindow : public ::testing::Test
{
protected:
    LibraryViewInWindow ()
    {
        Editor::registerAsProcessorEditor ();
        const auto piano = library ().getChildFile ("Piano1.ztbundle");
        piano.createDirectory ();
        writeLibraryInfoFile (piano, "Piano1", {}, {}, {1, 0, 0});
        piano.getChildFile ("Grand.ztpreset").replaceWithText (presetText);
        library ().getChildFile ("Drums").createDirectory ();
        library ().getChildFile ("Drums/Kick.ztpreset").replaceWithText (presetText);
    }

    juce::File library () const
    {
        return juce::File (processor->getFileManager ().getSampleLibraryFolder ());
    }

    ZTFileBrowserView* libraryView (Editor& editor)
    {
        return dynamic_cast<ZTFileBrowserView*> (editor.getLibraryBrowser ());
    }

    /** The centre of the text of the row of that path, in the window's coordinates. */
    juce::Point<float> rowText (Editor& editor, const juce::File& file)
    {
        auto& browser = libraryView (editor)->getFileBrowser ();
        auto* item = browser.findItem (file.getFullPathName ());
        if (item == nullptr)
            return {};
        const auto row = item->getItemPosition (true).withHeight (ZTFileBrowserTreeViewItem::rowHeight);
        return editor.getLocalArea (&browser.getTree (), row)
            .toFloat ()
            .getCentre ()
            .withX ((float)editor.getLocalArea (&browser.getTree (), row).getX () + 60.0f);
    }

    const ZTScopedTemporaryHome home;
    std::unique_ptr<ZTAudioProcessor> processor = std::make_unique<ZTAudioProcessor> ();
};
} // namespace

TEST_F (LibraryViewInWindow, ShowsTheFileBrowserAndOpensWhatIsPicked)
{
    std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (processor->createEditorIfNeeded ()));
    ASSERT_NE (editor, nullptr);
    ZTUiTest::DesktopWindow window (*editor);

    editor->setCurrentView (2, false);
    ZTUiTest::DesktopWindow::pump ();
    auto* view = libraryView (*editor);
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getBounds (), editor->getLocalBounds ());
    auto& browser = view->getFileBrowser ();
    ASSERT_NE (browser.findItem (library ().getChildFile ("Piano1.ztbundle").getFullPathName ()), nullptr);
    ASSERT_NE (browser.findItem (library ().getChildFile ("Drums").getFullPathName ()), nullptr);
    // The overlay stays above the view.
    EXPECT_EQ (editor->getIndexOfChildComponent (&editor->getModalManager ()),
               editor->getNumChildComponents () - 1);
    ZTUiTest::savePng (ZTUiTest::snapshot (*editor), "library-view.png");
    ZTUiTest::saveScreen ("library-view-screen.png");

    // A double-click opens the library and the window returns to the main screen; the view is
    // deleted after its mouse handling is over.
    window.doubleClick (rowText (*editor, library ().getChildFile ("Piano1.ztbundle")));
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return editor->getCurrentView () == 1; }));
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return !processor->getFileManager ().isLoadInProgress (); }));
    EXPECT_EQ (editor->getLibraryBrowser (), nullptr);
    EXPECT_EQ (processor->getFileManager ().getCurrentUrl ().getLocalFile (),
               library ().getChildFile ("Piano1.ztbundle/Grand.ztpreset"));
    window.pause ();

    // Shown again, the view is built anew from the disk; BACK returns to the main screen.
    library ().getChildFile ("Strings").createDirectory ();
    editor->setCurrentView (2, false);
    ZTUiTest::DesktopWindow::pump ();
    ASSERT_NE (libraryView (*editor), nullptr);
    EXPECT_NE (libraryView (*editor)->getFileBrowser ().findItem (
                   library ().getChildFile ("Strings").getFullPathName ()),
               nullptr);
    auto& back = libraryView (*editor)->getBackButton ();
    window.click (editor->getLocalArea (&back, back.getLocalBounds ()).getCentre ().toFloat ());
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return editor->getCurrentView () == 1; }));
    EXPECT_EQ (editor->getLibraryBrowser (), nullptr);
}
