#pragma once

#include "dialogs/ZTFileBrowser.h"
#include "dialogs/ZTFileBrowserPick.h"
#include "ui/ZTLabel.h"
#include "ui/ZTTextButton.h"

class ZTEditorHost;

/**
    The file browser alone in a view of the window, as the tests hold it: a title bar with a way
    back to the main screen over the browser, and the user's picks opened as the library
    browser opens them (ZTFileBrowserPick).

    Message thread.
*/
class ZTFileBrowserView : public juce::Component, private ZTFileBrowser::Listener
{
public:
    static constexpr int titleHeight = 36;
    static constexpr const char* loadFailedMessage = ZTFileBrowserPick::loadFailedMessage;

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

    ZTEditorHost& host;
    ZTFileManager& fileManager;
    ZTTextButton backButton{"BACK"};
    ZTLabel titleLabel{"Title", "SAMPLE LIBRARIES"};
    ZTFileBrowser fileBrowser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTFileBrowserView)
};
