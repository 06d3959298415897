/*
 * Two dialogs that can interrupt the loading of a preset: one for a preset that wants a newer
 * program, one for a sample library that is not found. Their buttons hand over to the file
 * manager, which goes on with the verification or opens the chosen file. Closing may destroy a
 * dialog, so whatever is needed afterwards is fetched beforehand, and no member is touched once
 * `closeThroughManager` has returned. The version dialog has no text until `setRequiredVersion`
 * has answered true, so that call comes before showing it.
 */
#include "ZTVerificationModals.h"

#include "dialogs/ZTNativeChooser.h"
#include "files/ZTSystemFileBrowser.h"
#include "foundation/ZTVersionNumber.h"
#include "online/ZTVersionCheck.h"
#include "processor/ZTAudioProcessor.h"

namespace
{
// An empty address starts nothing. The address is passed on with its query parameters.
void openInSystemBrowser (const juce::URL& page)
{
    // An argument vector and no shell: nothing in the configured address can run.
    if (!page.isEmpty ())
        ZTSystemFileBrowser::launch ({"xdg-open", page.toString (true)}, false);
}

void styleLine (ZTLabel& line, bool bold)
{
    line.setStyle (bold ? ZTLabel::styleBold : ZTLabel::styleRegular);
    line.setFontHeightOverride (15.0f);
    line.setJustificationType (juce::Justification::centredLeft);
    line.setColour (juce::Label::textColourId, juce::Colours::white);
}
} // namespace

ZTMinVersionModal::ZTMinVersionModal (ZTAudioProcessor& p) : processor (p)
{
    // Only the default: the button looks at `openWebPage` when it is clicked, so another function
    // can be put in after construction.
    openWebPage = openInSystemBrowser;
    styleLine (firstLine, true);
    styleLine (secondLine, false);
    styleLine (thirdLine, false);
    for (auto* line : lines)
        addAndMakeVisible (*line);

    downloadButton.onClick = [this]
    {
        // The page address is looked up through the user settings. Without them, or with an empty
        // `openWebPage`, no page opens, but the verification still resumes below.
        if (auto* settings = processor.getSettingsFiles ().getUserSettings ();
            settings != nullptr && openWebPage)
            openWebPage (ZTVersionCheck (*settings).getProductPageUrl ());
        // Has to be last, since it may destroy the dialog and this lambda with it.
        resumeVerification ();
    };
    ignoreButton.onClick = [this] { resumeVerification (); };
    addAndMakeVisible (downloadButton);
    addAndMakeVisible (ignoreButton);
}

// Only "less than" is used for the comparison, so an equal version counts as good enough: a
// program at 2.1.0 answers false for "2.1.0" and true for "2.2.0". On false the lines keep the
// text they had.
bool ZTMinVersionModal::setRequiredVersion (const juce::String& minVersion)
{
    if (!(ZTVersionNumber::getProgramVersion () < ZTVersionNumber::fromString (minVersion)))
        return false;

    firstLine.setText ("This sample library was designed to work with", juce::dontSendNotification);
    secondLine.setText ("Zentaro version " + minVersion + " or later.", juce::dontSendNotification);
    thirdLine.setText ("Do you want to download it?", juce::dontSendNotification);
    return true;
}

void ZTMinVersionModal::resumeVerification ()
{
    // Closing may drop the overlay's reference: the file manager outlives this dialog.
    auto& fileManager = processor.getFileManager ();
    // Closes first, so that the dialog is out of the way when the verification goes on. From here
    // on only the local reference is used.
    closeThroughManager ();
    fileManager.verifyPreset (false);
}

void ZTMinVersionModal::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour::fromFloatRGBA (0.3f, 0.3f, 0.3f, 0.98f));
    g.fillRoundedRectangle (getLocalBounds ().toFloat (), 15.0f);
}

// At 350 x 160 the margins leave 310 x 120. The lines take 75, the gap 10 and the buttons 30,
// which leaves 5 spare.
void ZTMinVersionModal::resized ()
{
    auto area = getLocalBounds ().reduced (20);
    for (auto* line : lines)
        line->setBounds (area.removeFromTop (25));
    area.removeFromTop (10);
    auto row = area.removeFromTop (30);
    constexpr int gap = 20;
    // 310 wide gives two buttons of 145. They are cut from opposite ends of the row, so an odd
    // pixel widens the gap between them.
    const auto buttonWidth = (row.getWidth () - gap) / 2;
    downloadButton.setBounds (row.removeFromLeft (buttonWidth));
    ignoreButton.setBounds (row.removeFromRight (buttonWidth));
}

//==============================================================================
ZTFindMissingSampleLibraryModal::ZTFindMissingSampleLibraryModal (ZTAudioProcessor& p,
                                                                  const juce::URL& library)
    : processor (p), messageLabel ("message"), missingLibrary (library)
{
    messageLabel.setText (
        "Unable to find this sample library:\n" + libraryNameOf (library) +
            "\n\nDo you want to try to find it? If you do, we will do our best to preserve your "
            "instrument settings.",
        juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setFontHeightOverride (15.0f);
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (messageLabel);

    locateButton.onClick = [this] { locateLibrary (); };
    // Only closes: nothing is opened and the file manager is not called.
    abortButton.onClick = [this] { closeThroughManager (); };
    addAndMakeVisible (locateButton);
    addAndMakeVisible (abortButton);
}

// "/samples/My%20Piano/" gives "My Piano". Trailing slashes go first, or the last segment would be
// empty. Escapes are decoded last, so that an escaped slash inside a name does not split it.
juce::String ZTFindMissingSampleLibraryModal::libraryNameOf (const juce::URL& library)
{
    auto path = library.toString (false);
    path = path.trimCharactersAtEnd ("/");
    return juce::URL::removeEscapeChars (path.fromLastOccurrenceOf ("/", false, false));
}

juce::String ZTFindMissingSampleLibraryModal::chooserTitleFor (const juce::File& library)
{
    // "Grand.ztlibrary" gives "Grand"; an empty file has no name and gets the general title.
    const auto name = library.getFileNameWithoutExtension ();
    return name.isNotEmpty () ? "Locate the file \"" + name + "\""
                              : juce::String ("Locate the sample library");
}

void ZTFindMissingSampleLibraryModal::locateLibrary ()
{
    // A library that is not a local file becomes an empty `File`, which leads to the general title
    // and leaves the starting point unset.
    const auto library = missingLibrary.isLocalFile () ? missingLibrary.getLocalFile () : juce::File ();

    ZTNativeChooser::Request request;
    request.title = chooserTitleFor (library);
    if (library.getFullPathName ().isNotEmpty ())
        request.startingPoint = library.getParentDirectory ();
    request.patterns = chooserPatterns;
    // The chooser belongs to the component that holds this dialog, or to the dialog itself while
    // it has no parent.
    request.parent = getParentComponent () != nullptr ? getParentComponent () : this;

    // The callback holds a bare `this`, which relies on the chooser being a member that closes
    // with the dialog. An empty answer opens nothing and leaves the dialog up for another try.
    libraryChooser.show (request,
                         [this] (const juce::File& chosen)
                         {
                             if (chosen != juce::File ())
                                 openChosen (chosen);
                         });
}

void ZTFindMissingSampleLibraryModal::openChosen (const juce::File& chosen)
{
    // The opener may show a question over this dialog; this one goes once the file is handed on.
    juce::Component::SafePointer<ZTFindMissingSampleLibraryModal> safeThis (this);
    processor.getFileManager ().openFile (juce::URL (chosen), true, true,
                                          ZTSampleLoadingStatus::contextUserAction);
    // Null when opening the file has already destroyed this dialog; then there is nothing left to
    // close.
    if (safeThis != nullptr)
        closeThroughManager ();
}

void ZTFindMissingSampleLibraryModal::paint (juce::Graphics& g)
{
    fillDialogFace (
        g, getLocalBounds ().toFloat (),
        getLookAndFeel ().findColour (juce::ResizableWindow::backgroundColourId).withAlpha (0.95f));
}

// At 320 x 250 the margins leave 230 in height, and 150 + 10 + 30 + 10 + 30 uses all of it.
// Another row or a longer message needs a taller dialog.
void ZTFindMissingSampleLibraryModal::resized ()
{
    auto area = getLocalBounds ().reduced (20, 10);
    messageLabel.setBounds (area.removeFromTop (150));
    area.removeFromTop (10);
    locateButton.setBounds (area.removeFromTop (30));
    area.removeFromTop (10);
    abortButton.setBounds (area.removeFromTop (30));
}
