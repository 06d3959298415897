/*
 * Shows one store product and runs the action that fits its state: download, update or load. The
 * button and the "more" menu both read the product's installed libraries and its update flag, so
 * these must be current before either is set up. A download goes from startDownload to the online
 * manager and comes back through downloadProgressChanged and downloadFinished, which on success
 * loads the library and closes the page. The downloading flag ties the layout, the dismissal lock
 * and the cancelling on close together. Answers from menus, dialogs and the cover load arrive
 * later, so their callbacks hold weak pointers to the page.
 */
#include "dialogs/ZTSampleStoreLibraryDetailModal.h"

#include "dialogs/ZTDesktop.h"
#include "dialogs/ZTEditorHost.h"
#include "dialogs/ZTLibraryBrowser.h"
#include "dialogs/ZTLoginModal.h"
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTSpecifySampleLibraryLocationModal.h"
#include "dialogs/ZTStoreIcons.h"
#include "dialogs/ZTYesNoModal.h"
#include "online/ZTOnlineSettings.h"
#include "processor/ZTAudioProcessor.h"

namespace
{
/** Texts of the catalog are shown as they are, but no label lays out a novel on each paint. */
constexpr int longestShownText = 2000;

// The cut counts characters and the dots come on top: a text of 2500 characters becomes 2000 plus
// "...", 2003 in all, while one of exactly 2000 stays whole.
juce::String shown (const juce::String& text)
{
    return text.length () > longestShownText ? text.substring (0, longestShownText) + "..." : text;
}

void setUpLabel (ZTLabel& label, float height, juce::uint32 colour)
{
    label.setFontHeightOverride (height);
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    label.setJustificationType (juce::Justification::topLeft);
    label.setBorderSize ({});
}
} // namespace

ZTSampleStoreLibraryDetailModal::ZTSampleStoreLibraryDetailModal (
    ZTAudioProcessor& processorToUse, ZTLibraryBrowser* browser,
    std::shared_ptr<ZTStoreProduct> productToShow)
    : processor (processorToUse), onlineManager (processorToUse.getOnlineManager ()),
      libraryBrowser (browser), product (std::move (productToShow))
{
    // The product is dereferenced without further checks from here on, so a caller must not pass
    // null; the assertion reports it in debug builds only.
    jassert (product != nullptr);

    ZTStoreIcons::setUpImageButton (backButton, ZTStoreIcons::backArrow ());
    ZTStoreIcons::setUpImageButton (moreButton, ZTStoreIcons::moreDots ());
    coverImage.setImagePlacement (juce::RectanglePlacement::centred);

    setUpLabel (titleLabel, 26.0f, 0xff555555);
    setUpLabel (publisherLabel, 16.0f, 0xff808080);
    setUpLabel (shortDescriptionLabel, 16.0f, 0xff808080);
    titleLabel.setText (shown (product->title).toUpperCase (), juce::dontSendNotification);
    publisherLabel.setText (shown (product->publisherName).toUpperCase (), juce::dontSendNotification);
    shortDescriptionLabel.setText (shown (product->shortDescription), juce::dontSendNotification);

    longDescription.setMultiLine (true, true);
    longDescription.setReadOnly (true);
    longDescription.setCaretVisible (false);
    longDescription.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    longDescription.setColour (juce::TextEditor::textColourId, juce::Colour (0xff555555));
    longDescription.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    // Unlike the labels, this text is set in full, since the editor can scroll. The false keeps
    // the editor from sending a change message.
    longDescription.setText (product->longDescription, false);

    for (auto* child : std::initializer_list<juce::Component*>{
             &backButton, &coverImage, &titleLabel, &publisherLabel, &shortDescriptionLabel, &longDescription,
             &actionButton, &progressBar, &moreButton})
        addAndMakeVisible (child);
    progressBar.setVisible (false);
    for (auto* button : std::initializer_list<juce::Button*>{&backButton, &moreButton, &actionButton})
        button->addListener (this);

    // The cover load can finish after the page is gone. The pointer turns null then, and the
    // callback does nothing.
    juce::Component::SafePointer<ZTSampleStoreLibraryDetailModal> self (this);
    // No address, no cover (and no request).
    if (product->thumbnail.isNotEmpty ())
        showCover (product->getThumbnail ().isValid ()
                       ? product->getThumbnail ()
                       : product->getThumbnailAsync (onlineManager.getTaskRunner (),
                                                     [self]
                                                     {
                                                         if (self != nullptr)
                                                             self->showCover (self->product->thumbnailImage);
                                                     }));
    updateActionButton ();
    // Registered last, when the widgets that the manager's callbacks touch are set up.
    onlineManager.addListener (this);
}

ZTSampleStoreLibraryDetailModal::~ZTSampleStoreLibraryDetailModal ()
{
    onlineManager.removeListener (this);
}

void ZTSampleStoreLibraryDetailModal::showCover (const juce::Image& image)
{
    coverImage.setImage (image);
}

void ZTSampleStoreLibraryDetailModal::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

// Cuts the area from the top down, so the order of the calls is the layout. At 550 x 300 the
// margin leaves 530 x 280 and the button row takes 36, leaving 244. The cover gets (530 - 10) / 2
// = 260 of the width and the texts get the other 260. The rows and gaps above the long description
// add up to 167, so it keeps 77 in height.
void ZTSampleStoreLibraryDetailModal::resized ()
{
    auto area = getLocalBounds ().reduced (10);
    auto top = area.removeFromTop (36);
    backButton.setBounds (top.removeFromLeft (46));
    moreButton.setBounds (top.removeFromRight (46));

    coverImage.setBounds (area.removeFromLeft ((area.getWidth () - 10) / 2));
    area.removeFromLeft (10);
    publisherLabel.setBounds (area.removeFromTop (16));
    titleLabel.setBounds (area.removeFromTop (30));
    area.removeFromTop (5);
    shortDescriptionLabel.setBounds (area.removeFromTop (50));
    area.removeFromTop (15);
    const auto actionArea = area.removeFromTop (36);
    // Button and progress bar share one slot: the one not in use gets an empty rectangle. This
    // reads the downloading flag, so a change of the flag needs a new layout.
    actionButton.setBounds (downloading ? juce::Rectangle<int> () : actionArea);
    progressBar.setBounds (downloading ? actionArea : juce::Rectangle<int> ());
    area.removeFromTop (15);
    longDescription.setBounds (area);
}

// The update case is tested first because an installed product with a newer version meets the
// second condition too and would otherwise read "LOAD". Call this after each change to the
// installed libraries or the version.
void ZTSampleStoreLibraryDetailModal::updateActionButton ()
{
    if (!product->installedLibraries.isEmpty () && product->isUpdateAvailable ())
        actionButton.setButtonText ("UPDATE TO v" + product->version.toString ());
    else if (!product->installedLibraries.isEmpty ())
        actionButton.setButtonText ("LOAD");
    else
        actionButton.setButtonText ("DOWNLOAD");
}

void ZTSampleStoreLibraryDetailModal::buttonClicked (juce::Button* button)
{
    if (button == &backButton)
        closeThroughManager ();
    else if (button == &actionButton)
        actionClicked ();
    else if (button == &moreButton)
    {
        // The menu returns at once and answers later, when the page may have been deleted, so the
        // callback checks for that before it passes the result on.
        juce::WeakReference<ZTSampleStoreLibraryDetailModal> self (this);
        buildMoreMenu ().showMenuAsync (juce::PopupMenu::Options ().withMousePosition (),
                                        [self] (int result)
                                        {
                                            if (auto* page = self.get ())
                                                page->handleMenuResult (result);
                                        });
    }
}

// The order of the tests is the order of what is needed. Loading an up-to-date library needs
// neither a location nor a login, so it goes first. A download needs a usable library location,
// then a login, and a missing one opens its dialog in place of the download. This method does not
// start the download after either dialog. Without a manager no dialog can be shown and the click
// has no effect.
void ZTSampleStoreLibraryDetailModal::actionClicked ()
{
    auto* manager = getManager ();
    if (!product->installedLibraries.isEmpty () && !product->isUpdateAvailable ())
        loadLibrary ();
    else if (processor.getFileManager ().getLoadingStatus ().libraryLocationStatus.load () != 0)
    {
        if (manager != nullptr)
            manager->showModal (std::make_shared<ZTSpecifySampleLibraryLocationModal> (processor, false),
                                locationDialogWidth, locationDialogHeight, true);
    }
    else if (onlineManager.isLoggedIn ())
        startDownload (product->isUpdateAvailable ());
    else if (manager != nullptr)
        manager->showModal (std::make_shared<ZTLoginModal> (processor, onlineManager, false),
                            loginDialogWidth, ZTLoginModal::heightFor (*manager), true);
}

// Switches the editor's view if the library browser still exists, then opens the library and
// closes the page. The browser is optional here: the library is opened without it too.
void ZTSampleStoreLibraryDetailModal::loadLibrary ()
{
    if (libraryBrowser != nullptr)
        libraryBrowser->getEditor ().setCurrentView (1, false);
    processor.getFileManager ().openProductLibrary (product->id);
    closeThroughManager ();
}

// If the flag were set after the call, the end reported by a refused download would be
// overwritten, and the page would stay locked with a progress bar that nothing ends. Zeroing the
// progress keeps the bar from starting where the last download stopped.
void ZTSampleStoreLibraryDetailModal::startDownload (bool isUpdate)
{
    // The state comes first: a download refused at once reports its end from inside this call.
    progress = 0.0;
    setDownloadingState (true);
    onlineManager.downloadProduct (product->id, isUpdate);
}

// Keeps what depends on the flag in step with it. The flag is stored first because resized reads
// it to decide whether the button or the bar gets the slot.
void ZTSampleStoreLibraryDetailModal::setDownloadingState (bool isDownloading)
{
    downloading = isDownloading;
    actionButton.setVisible (!downloading);
    progressBar.setVisible (downloading);
    setDismissable (!downloading);
    resized ();
    repaint ();
}

// Storing the number is enough to move the bar: juce::ProgressBar holds a reference to this
// variable and polls it on a timer. Reports for other products are skipped, as the manager's
// listeners are not tied to one product.
void ZTSampleStoreLibraryDetailModal::downloadProgressChanged (const juce::String& productId,
                                                               double newProgress)
{
    if (productId == product->id)
        progress = newProgress;
}

void ZTSampleStoreLibraryDetailModal::downloadFinished (bool success, const juce::String& productId,
                                                        const juce::String& message)
{
    if (productId != product->id)
        return;
    // Comes before the success test so that a failed download also brings back the button and lets
    // the page be dismissed. It must also come before loadLibrary, since closing the page with the
    // flag still set would cancel the downloads.
    setDownloadingState (false);

    if (!success)
    {
        showMessage (message);
        return;
    }
    // The product is refreshed before the tile and the button, which both take their state from
    // it. The id is text here and a number there: "12" becomes 12, and text without a leading
    // number becomes 0.
    onlineManager.refreshProductFromDatabase (productId.getIntValue ());
    if (libraryBrowser != nullptr)
        libraryBrowser->refreshStoreTile (productId);
    updateActionButton ();
    loadLibrary ();
}

// Stops all of the manager's downloads, not just this product's. With no download running here,
// closing leaves the others alone.
void ZTSampleStoreLibraryDetailModal::modalClosing ()
{
    if (downloading)
        onlineManager.cancelAllDownloads ();
}

// An installed product with an update gets both entries, so the installed version can still be
// loaded from here while the action button offers only the update. Reveal and delete need files on
// disk and are added for installed products only.
juce::PopupMenu ZTSampleStoreLibraryDetailModal::buildMoreMenu ()
{
    juce::PopupMenu menu;
    const bool installed = !product->installedLibraries.isEmpty ();
    if (installed && product->isUpdateAvailable ())
    {
        updateActionButton ();
        menu.addItem (menuUpdate, "Update to v" + product->version.toString ());
        menu.addItem (menuLoad, "Load Sample Library...");
    }
    else if (installed)
        menu.addItem (menuLoad, "Load Sample Library...");
    else
        menu.addItem (menuDownload, "Download Sample Library...");

    if (installed)
    {
        menu.addItem (menuReveal, "Reveal in File Browser");
        menu.addSeparator ();
        menu.addItem (menuDelete, "Delete Sample Library...");
    }
    return menu;
}

void ZTSampleStoreLibraryDetailModal::handleMenuResult (int itemId)
{
    switch (itemId)
    {
    case menuDelete:
        if (auto* manager = getManager ())
        {
            // The question stays open while other things happen, so the page may be gone when the
            // answer comes; the answer is then dropped.
            juce::WeakReference<ZTSampleStoreLibraryDetailModal> self (this);
            manager->showModal (std::make_shared<ZTYesNoModal> (
                                    "Are you sure you want to\ndelete this sample library?", "Yes", "No",
                                    [self] (bool yes)
                                    {
                                        if (auto* page = self.get ())
                                            page->deleteLibraryConfirmed (yes);
                                    }),
                                300, 150, true);
        }
        break;
    case menuLoad:
        loadLibrary ();
        break;
    case menuReveal:
        revealFirstLibrary ();
        break;
    case menuUpdate:
        startDownload (true);
        break;
    case menuDownload:
        // Goes through the button so that a download from the menu meets the same location and
        // login tests as a click. triggerClick posts a message, so the action runs after this
        // method has returned.
        actionButton.triggerClick ();
        break;
    // A menu dismissed without a choice gives 0 and ends up here.
    default:
        break;
    }
}

void ZTSampleStoreLibraryDetailModal::revealFirstLibrary ()
{
    if (product->installedLibraries.isEmpty ())
        return;
    const auto url = product->installedLibraries.getReference (0).fileUrl;
    // A URL that is not a local file becomes an empty File, and both branches below then skip it.
    // With several installed libraries only the first is looked at.
    const auto folder = url.isLocalFile () ? url.getLocalFile () : juce::File ();
    if (folder != juce::File () && folder.isDirectory ())
        ZTDesktop::reveal (folder, ZTFileManager::isSampleLibraryPath (folder));
    else if (folder != juce::File ())
        ZTDesktop::reveal (folder, true);
}

// Asks whether the library is in use before touching the files. The product's list is cleared only
// after the deletion has succeeded, so a failed one leaves the button and the tile showing the
// library as installed. After the clearing, the button reads "DOWNLOAD".
void ZTSampleStoreLibraryDetailModal::deleteLibraryConfirmed (bool yes)
{
    if (!yes)
        return;
    auto& files = processor.getFileManager ();
    if (files.isLibraryInUse (product->id))
    {
        showMessage ("You can't delete the currently loaded library.");
        return;
    }
    if (!files.deleteSampleLibrary (product->id))
        return;
    product->installedLibraries.clear ();
    updateActionButton ();
    if (libraryBrowser != nullptr)
        libraryBrowser->refreshStoreTile (product->id);
}
