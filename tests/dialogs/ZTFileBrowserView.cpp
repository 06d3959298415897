/*
 * Puts the file browser under a title bar and passes its load requests on. A pick reaches the view
 * through its listener callbacks and goes to ZTFileBrowserPick::open with the row's fileUrl and
 * the path, in the same way for a library and a preset. The back button asks the host for the main
 * screen instead.
 */
#include "ZTFileBrowserView.h"

#include "dialogs/ZTEditorHost.h"
#include "dialogs/ZTModalManager.h"
#include "files/ZTFileManager.h"

namespace
{
constexpr int mainScreen = 1;
} // namespace

ZTFileBrowserView::ZTFileBrowserView (ZTEditorHost& editorHost, ZTDatabase& database, ZTFileManager& files)
    : host (editorHost), fileManager (files), fileBrowser (editorHost.getModalManager (), database, files)
{
    backButton.onClick = [this] { host.setCurrentView (mainScreen, false); };
    addAndMakeVisible (backButton);

    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFontHeightOverride (25.0f);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour::fromFloatRGBA (0.1f, 0.1f, 0.1f, 0.9f));
    addAndMakeVisible (titleLabel);

    addAndMakeVisible (fileBrowser);
    fileBrowser.addListener (this);
}

ZTFileBrowserView::~ZTFileBrowserView ()
{
    fileBrowser.removeListener (this);
}

void ZTFileBrowserView::sampleLibraryLoadRequested (const juce::String& path,
                                                    const ZTDatabase::SampleLibraryRow& row)
{
    ZTFileBrowserPick::open (host, fileManager, *this, row.fileUrl, path);
}

void ZTFileBrowserView::presetLoadRequested (const juce::String& path, const ZTDatabase::PresetRow& row)
{
    ZTFileBrowserPick::open (host, fileManager, *this, row.fileUrl, path);
}

void ZTFileBrowserView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

void ZTFileBrowserView::resized ()
{
    auto area = getLocalBounds ();
    auto top = area.removeFromTop (titleHeight);
    backButton.setBounds (top.removeFromLeft (80).reduced (4));
    // The 80 trimmed on the right match the button's 80 on the left, so the title is centred on
    // the whole view: at a width of 900 it spans 80 to 820.
    titleLabel.setBounds (top.withTrimmedRight (80));
    fileBrowser.setBounds (area);
}
