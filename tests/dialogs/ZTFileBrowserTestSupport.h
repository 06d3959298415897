#pragma once

// A library folder made by the test, a real processor (database and file manager) over it, and
// the file browser's view in a real window with the dialog overlay above it, reached through a
// fake window host.

#include "ui/ZTUiTestSupport.h"

#include "dialogs/ZTEditorHost.h"
#include "dialogs/ZTFileBrowser.h"
#include "ZTFileBrowserView.h"
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTSimpleMessageModal.h"
#include "dialogs/ZTSimpleTextboxModal.h"
#include "dialogs/ZTYesNoModal.h"
#include "files/ZTFileManager.h"
#include "model/ZTLibraryInfoFile.h"
#include "processor/ZTAudioProcessor.h"
#include "support/ZTEditorHostStub.h"
#include "support/ZTScopedTemporaryHome.h"
#include "ui/ZTLookAndFeel.h"

#include <gtest/gtest.h>

namespace ZTFileBrowserTest
{
/** What the window is to its screens: view switches are recorded, the overlay is real. */
class FakeEditorHost : public ZTEditorHostStub
{
public:
    explicit FakeEditorHost (ZTModalManager& overlay) : modalManager (overlay) {}

    ZTModalManager& getModalManager () override { return modalManager; }
    void setCurrentView (int view, bool) override { views.add (view); }
    int getCurrentView () const override { return views.isEmpty () ? 2 : views.getLast (); }

    ZTModalManager& modalManager;
    juce::Array<int> views;
};

/** The window's content: the library view over its whole area and the overlay above it. */
class WindowContent : public juce::Component
{
public:
    WindowContent (ZTDatabase& database, ZTFileManager& files) : host (overlay), view (host, database, files)
    {
        setLookAndFeel (&lookAndFeel);
        addAndMakeVisible (view);
        addChildComponent (overlay);
        setSize (900, 560);
    }
    ~WindowContent () override { setLookAndFeel (nullptr); }

    void resized () override
    {
        view.setBounds (getLocalBounds ());
        overlay.setBounds (getLocalBounds ());
    }

    ZTLookAndFeel lookAndFeel;
    ZTModalManager overlay;
    FakeEditorHost host;
    ZTFileBrowserView view;
};

inline void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory ().createDirectory ();
    ASSERT_TRUE (file.replaceWithText (text));
}

inline void writePreset (const juce::File& file)
{
    writeText (file, "<Zentaro/>");
}

inline void writeLibrary (const juce::File& folder, const juce::String& name,
                          const juce::StringArray& presets)
{
    folder.createDirectory ();
    ASSERT_TRUE (writeLibraryInfoFile (folder, name, {}, {}, {1, 0, 0}));
    for (const auto& preset : presets)
        writePreset (folder.getChildFile (preset + ".ztpreset"));
}

/** The name and version a library's info file gives, as "name version". */
inline juce::String infoFileOf (const juce::File& library)
{
    juce::String name, productId;
    juce::URL cover;
    ZTVersionNumber version;
    readLibraryInfoFile (library, name, productId, cover, version);
    return name + " " + version.toString ();
}

/** Records what the browser asks its listener to load. */
struct LoadRecorder : public ZTFileBrowser::Listener
{
    void sampleLibraryLoadRequested (const juce::String& path,
                                     const ZTDatabase::SampleLibraryRow& row) override
    {
        libraries.add (path);
        libraryIds.add (row.sampleLibraryId);
    }
    void presetLoadRequested (const juce::String& path, const ZTDatabase::PresetRow&) override
    {
        presets.add (path);
    }

    juce::StringArray libraries, presets;
    juce::Array<int> libraryIds;
};

/**
    The library folder "Sample Libraries":
      Synths/Factory/Pads.ztbundle (Warm Pad, Soft Pad, and More/Deep Pad one folder down)
      Synths/Factory/Keys.ztbundle (Electric)
      Drums/ (Kick.ztpreset, a plain folder)
      Strings 1.2/ (empty)
      Piano1.ztbundle (Grand)
      Old.ztlibrary (an archive), stuff.zip, .hidden/, Loose.ztpreset
*/
class LibraryFixture : public ::testing::Test
{
public:
    void SetUp () override
    {
        writeLibrary (pads (), "Pads", {"Warm Pad", "Soft Pad"});
        writePreset (pads ().getChildFile ("More/Deep Pad.ztpreset"));
        writeLibrary (keys (), "Keys", {"Electric"});
        writePreset (drums ().getChildFile ("Kick.ztpreset"));
        root.getChildFile ("Strings 1.2").createDirectory ();
        writeLibrary (piano (), "Piano1", {"Grand"});
        writeText (root.getChildFile ("Old.ztlibrary"), "not really an archive");
        writeText (root.getChildFile ("stuff.zip"), "not really an archive");
        root.getChildFile (".hidden").createDirectory ();
        writePreset (root.getChildFile ("Loose.ztpreset"));
        files ().setSampleLibraryFolder (root.getFullPathName ());
    }

    void TearDown () override
    {
        window.reset ();
        if (content != nullptr)
            content->overlay.closeAll ();
        content.reset ();
    }

    ZTDatabase& database () { return processor.getDatabase (); }

    /** Runs the message loop until the database's worker has done everything queued so far. */
    bool waitForDatabaseWorker ()
    {
        const auto done = std::make_shared<std::atomic<bool>> (false);
        database ().addTask ([done] { *done = true; });
        return ZTRunMessageLoopUntil ([done] { return done->load (); }, 120000);
    }
    ZTFileManager& files () { return processor.getFileManager (); }

    juce::File synths () const { return root.getChildFile ("Synths"); }
    juce::File factory () const { return synths ().getChildFile ("Factory"); }
    juce::File pads () const { return factory ().getChildFile ("Pads.ztbundle"); }
    juce::File keys () const { return factory ().getChildFile ("Keys.ztbundle"); }
    juce::File drums () const { return root.getChildFile ("Drums"); }
    juce::File piano () const { return root.getChildFile ("Piano1.ztbundle"); }

    /** Builds the view in a real window (once). */
    ZTFileBrowser& openBrowser ()
    {
        if (content == nullptr)
        {
            content = std::make_unique<WindowContent> (database (), files ());
            browser ().addListener (&loads);
            window = std::make_unique<ZTUiTest::DesktopWindow> (*content);
        }
        return browser ();
    }

    ZTFileBrowser& browser () { return content->view.getFileBrowser (); }

    ZTFileBrowserTreeViewItem& item (const juce::File& file)
    {
        auto* found = browser ().findItem (file.getFullPathName ());
        if (found == nullptr)
            throw std::runtime_error (("no open item for " + file.getFullPathName ()).toStdString ());
        return *found;
    }

    /** Opens the items of these folders, outermost first. */
    void open (std::initializer_list<juce::File> folders)
    {
        for (const auto& folder : folders)
        {
            item (folder).setOpen (true);
            // A library met for the first time registers its presets on the database's worker
            // and shows them when their rows come back.
            EXPECT_TRUE (waitForDatabaseWorker ());
            pump ();
        }
    }

    /** The display names of the item's children. */
    juce::StringArray childNames (ZTFileBrowserTreeViewItem& parent)
    {
        juce::StringArray names;
        for (int i = 0; i < parent.getNumSubItems (); ++i)
            names.add (static_cast<ZTFileBrowserTreeViewItem*> (parent.getSubItem (i))->getDisplayName ());
        return names;
    }

    /** The row of the item in the window's coordinates. */
    juce::Rectangle<int> rowOf (ZTFileBrowserTreeViewItem& treeItem)
    {
        auto& tree = browser ().getTree ();
        // The item's position covers its open children too: its own row is the top one.
        return content->getLocalArea (
            &tree, treeItem.getItemPosition (true).withHeight (ZTFileBrowserTreeViewItem::rowHeight));
    }

    juce::Point<float> textOf (ZTFileBrowserTreeViewItem& treeItem)
    {
        const auto row = rowOf (treeItem);
        return {(float)row.getX () + 60.0f, (float)row.getCentreY ()};
    }

    template <typename ModalType> ModalType* topModal () const
    {
        return dynamic_cast<ModalType*> (content->overlay.getTopModal ());
    }

    /** Types the text into the prompt on top and presses its OK button. */
    void answerPrompt (const juce::String& text)
    {
        auto* prompt = topModal<ZTSimpleTextboxModal> ();
        ASSERT_NE (prompt, nullptr);
        prompt->getEditor ().setText (text, false);
        clickOn (prompt->getOkButton ());
    }

    void answerQuestion (bool yes)
    {
        auto* question = topModal<ZTYesNoModal> ();
        ASSERT_NE (question, nullptr);
        clickOn (yes ? question->getYesButton () : question->getNoButton ());
    }

    /** The text of the message on top, or empty; the message is closed. */
    juce::String takeMessage ()
    {
        auto* message = topModal<ZTSimpleMessageModal> ();
        if (message == nullptr)
            return {};
        const auto text = message->getMessageLabel ().getText ();
        content->overlay.closeModal (message);
        return text;
    }

    void clickOn (juce::Component& child)
    {
        window->click (content->getLocalArea (&child, child.getLocalBounds ()).getCentre ().toFloat ());
        pump ();
    }

    static void pump () { ZTUiTest::DesktopWindow::pump (); }

    ZTDatabase::SampleLibraryRow libraryRow (const juce::File& file)
    {
        return database ().getSampleLibraryByFileUrl (juce::URL (file));
    }
    ZTDatabase::PresetRow presetRow (const juce::File& file)
    {
        return database ().getPresetByFileUrl (juce::URL (file));
    }

    const ZTScopedTemporaryHome home;
    const juce::File root = home.getHome ().getChildFile ("Sample Libraries");
    ZTAudioProcessor processor;
    std::unique_ptr<WindowContent> content;
    std::unique_ptr<ZTUiTest::DesktopWindow> window;
    LoadRecorder loads;
};
} // namespace ZTFileBrowserTest
