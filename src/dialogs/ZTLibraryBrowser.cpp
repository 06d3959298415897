/*
 * Builds the library view from a header row and two tabs, and wires its children to the window.
 * Clicks on the back button and load requests from the file browser arrive here as listener calls
 * and go on to the editor or to the file pick helper. The constructor fills the file tree once,
 * and refresh() brings both tabs up to date each time the view is shown.
 */
#include "dialogs/ZTLibraryBrowser.h"

#include "dialogs/ZTEditorHost.h"
#include "dialogs/ZTFileBrowserPick.h"
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTStoreIcons.h"
#include "processor/ZTAudioProcessor.h"

// The store browser receives this while the file browser, a later member, is not yet built, so its
// constructor may keep the pointer but must not call through it.
ZTLibraryBrowser::ZTLibraryBrowser (ZTAudioProcessor& processorToUse, ZTEditorHost& editorToUse,
                                    ZTModalManager& modals, ZTOnlineManager& manager)
    : processor (processorToUse), editor (editorToUse), modalManager (modals), onlineManager (manager),
      storeBrowser (processorToUse, manager, modals, this),
      fileBrowser (modals, processorToUse.getDatabase (), processorToUse.getFileManager ())
{

    ZTStoreIcons::setUpImageButton (backButton, ZTStoreIcons::backArrow ());
    backButton.addListener (this);
    addAndMakeVisible (backButton);

    titleLabel.setText ("SAMPLE LIBRARIES", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFontHeightOverride (25.0f);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour::fromFloatRGBA (0.1f, 0.1f, 0.1f, 0.9f));
    addAndMakeVisible (titleLabel);

    tabs.setTabBarDepth (tabDepth);
    tabs.setOutline (0);
    // The last argument, false, leaves ownership of the page with this class. Both pages are
    // members, so the tabs must not delete them.
    tabs.addTab ("SAMPLE STORE", juce::Colours::white, &storeBrowser, false);
    tabs.addTab ("FILE BROWSER", juce::Colours::white, &fileBrowser, false);
    tabs.setCurrentTabIndex (0);
    addAndMakeVisible (tabs);

    fileBrowser.refreshTree ();
    fileBrowser.addListener (this);
}

ZTLibraryBrowser::~ZTLibraryBrowser ()
{
    backButton.removeListener (this);
    fileBrowser.removeListener (this);
    storeBrowser.releaseThumbnails ();
    // Members are destroyed in reverse order, so both pages go before the tabs that show them.
    // Clearing the tabs first detaches the pages while they still exist.
    tabs.clearTabs ();
}

void ZTLibraryBrowser::buttonClicked (juce::Button* button)
{
    // Leaving the view makes the window delete this object, so nothing here may touch a member
    // after this call.
    if (button == &backButton)
        editor.setCurrentView (1, false);
}

void ZTLibraryBrowser::sampleLibraryLoadRequested (const juce::String& path,
                                                   const ZTDatabase::SampleLibraryRow& record)
{
    ZTFileBrowserPick::open (editor, processor.getFileManager (), *this, record.fileUrl, path);
}

void ZTLibraryBrowser::presetLoadRequested (const juce::String& path, const ZTDatabase::PresetRow& record)
{
    ZTFileBrowserPick::open (editor, processor.getFileManager (), *this, record.fileUrl, path);
}

void ZTLibraryBrowser::refresh ()
{
    storeBrowser.refresh ();
    fileBrowser.refreshTree ();
}

void ZTLibraryBrowser::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

void ZTLibraryBrowser::resized ()
{
    const auto W = getWidth (), H = getHeight ();
    backButton.setBounds (10, 10, 46, 36);
    titleLabel.setBounds ((W - 200) / 2, 10, 200, 36);
    // The tabs start where the header row ends, 10 + 36 = 46. With a height of 600 they get 544
    // and end at 590, which leaves a margin of 10.
    tabs.setBounds (10, 46, W - 20, H - 56);
}
