#pragma once

#include "dialogs/ZTFileBrowser.h"
#include "ui/ZTLabel.h"
#include "ui/ZTTextButton.h"

class ZTEditorHost;

/**
    The window's library view while it holds the file browser alone: a title bar with a way
    back to the main screen over the browser, and the opening of what the user picks. A pick
    opens from its recorded location, else from its path, through the file manager's opener as
    a user action; on success the window returns to the main screen (on the message loop's next
    turn, since leaving the view deletes it), otherwise the message
    "Unable to load this sample library." is shown and the view stays.

    Message thread.
*/
class ZTFileBrowserView : public juce::Component, private ZTFileBrowser::Listener
{
public:
    static constexpr int titleHeight = 36;
    static constexpr const char* loadFailedMessage = "Unable to load this sample library.";

    ZTFileBrowserView (ZTEditorHost& host, ZTDatabase& database, ZTFileManager& fileManager);
    ~ZTFileBrowserView () override;

    ZTFileBrowser& getFileBrowser () noexcept { return fileBrowser; }
    juce::TextButton& getBackButton () noexcept { return backButton; }

    /** What the window runs each time it shows the view: the tree read again from the disk. */
    void refresh () { fileBrowser.refreshTree (); }

    void paint (juce::Graphics&) override;
    void resized () override;

private:
    void sampleLibraryLoadRequested (const juce::String& path,
                                     const ZTDatabase::SampleLibraryRow& row) override;
    void presetLoadRequested (const juce::String& path, const ZTDatabase::PresetRow& row) override;
    void open (const juce::URL& recorded, const juce::String& path);

    ZTEditorHost& host;
    ZTFileManager& fileManager;
    ZTTextButton backButton{"BACK"};
    ZTLabel titleLabel{"Title", "SAMPLE LIBRARIES"};
    ZTFileBrowser fileBrowser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTFileBrowserView)
};
