/*
 * Lets the user pick the instrument library folder and stores it through the processor's file
 * manager. A click opens either the injected chooser or the desktop's own, and both deliver their
 * result through the same callback to folderChosen. A usable folder is stored and the dialog
 * closes; other results leave it open for another try. The injected chooser is shared by all
 * dialogs of this type.
 */
#include "dialogs/ZTSpecifySampleLibraryLocationModal.h"

#include "foundation/ZTLog.h"
#include "processor/ZTAudioProcessor.h"

namespace
{
// A function-local static is built on first use, so the setter and the click handler share one
// chooser whatever the order of static initialisation.
ZTSpecifySampleLibraryLocationModal::FolderChooser& chooserOverride ()
{
    static ZTSpecifySampleLibraryLocationModal::FolderChooser chooser;
    return chooser;
}
} // namespace

void ZTSpecifySampleLibraryLocationModal::setFolderChooser (FolderChooser chooser)
{
    chooserOverride () = std::move (chooser);
}

ZTSpecifySampleLibraryLocationModal::ZTSpecifySampleLibraryLocationModal (ZTAudioProcessor& processorToUse,
                                                                          bool welcomeFlow)
    : processor (processorToUse)
{
    const auto textColour = juce::Colour::fromFloatRGBA (0.1f, 0.1f, 0.1f, 0.9f);
    titleLabel.setText (welcomeFlow ? "WELCOME - STEP 2/2" : "LIBRARY LOCATION", juce::dontSendNotification);
    titleLabel.setStyle (ZTLabel::styleBold);
    titleLabel.setFontHeightOverride (25.0f);

    // Read once here, so the wording does not follow later status changes. Status 2 selects the
    // text about a missing folder; other values select the first-time text.
    const bool folderMissing =
        processor.getFileManager ().getLoadingStatus ().libraryLocationStatus.load () == 2;
    messageLabel.setText (folderMissing
                              ? "The currently selected location for your instrument library does not "
                                "exist. Please choose a new location for your instrument library."
                              : "Before you can start using Zentaro, you must choose a location for your "
                                "instrument library.",
                          juce::dontSendNotification);
    messageLabel.setFontHeightOverride (16.0f);

    for (auto* label : {&titleLabel, &messageLabel})
    {
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, textColour);
        addAndMakeVisible (label);
    }
    addAndMakeVisible (chooseButton);
    chooseButton.addListener (this);
}

ZTSpecifySampleLibraryLocationModal::~ZTSpecifySampleLibraryLocationModal ()
{
    ZTLog::getInstance ()->log (ZTLog::levelDetail, "ZTSpecifySampleLibraryLocationModal got destroyed");
}

void ZTSpecifySampleLibraryLocationModal::buttonClicked (juce::Button* button)
{
    if (button != &chooseButton)
        return;

    const juce::String title ("Select your instrument library location...");
    const juce::File start (processor.getFileManager ().getDefaultSampleLibraryFolder ());
    // The chooser may answer after the dialog has gone. The weak reference then yields null and
    // the answer is dropped.
    juce::WeakReference<ZTSpecifySampleLibraryLocationModal> self (this);
    const auto onChosen = [self] (juce::File folder)
    {
        if (auto* dialog = self.get ())
            dialog->folderChosen (folder);
    };

    // Looked up at each click; an empty function falls through to the desktop chooser.
    if (const auto& seam = chooserOverride ())
        return seam (*this, title, start, onChosen);

    // launchAsync returns at once, so the chooser is held in a member to outlive this call.
    chooser = std::make_unique<juce::FileChooser> (title, start, juce::String (), true, false, this);
    chooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
        [onChosen] (const juce::FileChooser& finished) { onChosen (finished.getResult ()); });
}

void ZTSpecifySampleLibraryLocationModal::folderChosen (const juce::File& folder)
{
    // A cancelled chooser delivers an empty File, which is turned away here together with paths
    // that are not existing directories.
    if (folder == juce::File () || !folder.isDirectory ())
        return;
    processor.getFileManager ().setSampleLibraryLocation (folder.getFullPathName (),
                                                          juce::URL (folder).toString (false));
    // Closing comes last, after the location has been handed over, as the dialog may not outlive
    // it.
    closeThroughManager ();
}

void ZTSpecifySampleLibraryLocationModal::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (0.95f));
    g.fillRoundedRectangle (getLocalBounds ().toFloat (), 10.0f);
}

void ZTSpecifySampleLibraryLocationModal::resized ()
{
    const auto w = getWidth (), h = getHeight ();
    titleLabel.setBounds (10, 10, w - 20, 25);
    // The clamp keeps the label's height from going negative when the dialog is less than 100
    // pixels high.
    messageLabel.setBounds (10, 25, w - 20, juce::jmax (0, h - 100));
    chooseButton.setBounds ((w - 200) / 2, h - 85, 200, 30);
}
