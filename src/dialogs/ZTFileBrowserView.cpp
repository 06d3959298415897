/*
 * Turns a pick in the file browser into a loaded file. The browser reports picks through its
 * listener interface, both kinds end in open(), and the result decides between a switch to the
 * main screen and a message from the modal manager.
 */
#include "dialogs/ZTFileBrowserView.h"

#include "dialogs/ZTEditorHost.h"
#include "dialogs/ZTModalManager.h"
#include "files/ZTFileManager.h"

namespace
{
constexpr int userAction = 3;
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
    // The browser is a member and still alive here; unregistering now keeps it from calling a
    // listener that is being destroyed.
    fileBrowser.removeListener (this);
}

void ZTFileBrowserView::open (const juce::URL& recorded, const juce::String& path)
{
    // An empty recorded URL skips this attempt, and a failed one falls through to the path.
    auto opened = !recorded.isEmpty () && fileManager.openFile (recorded, false, false, userAction).success;
    // juce::File expects an absolute path, so an empty or relative one is not tried and counts as
    // a failed load.
    if (!opened && juce::File::isAbsolutePath (path))
        opened = fileManager.openFile (juce::URL (juce::File (path)), false, false, userAction).success;

    if (opened)
    {
        // Leaving this view deletes it, and this call comes from inside the tree's mouse
        // handling: the switch waits for the next turn of the message loop.
        juce::Component::SafePointer<ZTFileBrowserView> self (this);
        juce::MessageManager::callAsync (
            [self]
            {
                // Null if the view was deleted before this callback ran.
                if (self != nullptr)
                    self->host.setCurrentView (mainScreen, false);
            });
    }
    else
        host.getModalManager ().showMessage (loadFailedMessage);
}

void ZTFileBrowserView::sampleLibraryLoadRequested (const juce::String& path,
                                                    const ZTDatabase::SampleLibraryRow& row)
{
    open (row.fileUrl, path);
}

void ZTFileBrowserView::presetLoadRequested (const juce::String& path, const ZTDatabase::PresetRow& row)
{
    open (row.fileUrl, path);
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
    // Trimmed by the button's 80 pixels on the right as well, which centres the title on the whole
    // width: at 600 wide it spans 80 to 520.
    titleLabel.setBounds (top.withTrimmedRight (80));
    fileBrowser.setBounds (area);
}
