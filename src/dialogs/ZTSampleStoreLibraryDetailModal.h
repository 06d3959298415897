#pragma once

#include "dialogs/ZTModal.h"
#include "online/ZTOnlineManager.h"
#include "ui/ZTLabel.h"

#include <memory>

class ZTAudioProcessor;
class ZTLibraryBrowser;

/**
    The product page: one store product with its cover, texts and one action that follows the
    product's state on this machine (download, load, or update to the store's newer version),
    plus a "more" menu that adds reveal and delete. While a download runs a progress bar takes
    the action button's place and the page cannot be dismissed; closing it then cancels the
    downloads.

    The cover loads on the online manager's worker like the grid's thumbnails: nothing here
    touches the network on the message thread. Message thread only.
*/
class ZTSampleStoreLibraryDetailModal : public ZTModal,
                                        public juce::Button::Listener,
                                        public ZTOnlineManager::Listener
{
public:
    enum MenuItem
    {
        menuDelete = 1,
        menuLoad = 3,
        menuReveal = 5,
        menuUpdate = 6,
        menuDownload = 7
    };

    ZTSampleStoreLibraryDetailModal (ZTAudioProcessor& processor, ZTLibraryBrowser* libraryBrowser,
                                     std::shared_ptr<ZTStoreProduct> product);
    ~ZTSampleStoreLibraryDetailModal () override;

    void paint (juce::Graphics&) override;
    void resized () override;
    void modalClosing () override;
    void buttonClicked (juce::Button*) override;

    void downloadProgressChanged (const juce::String& productId, double progress) override;
    void downloadFinished (bool success, const juce::String& productId, const juce::String& message) override;

    void updateActionButton ();
    void loadLibrary ();
    void startDownload (bool isUpdate);
    /** The "more" menu as it would show now (the action button's text is set again too). */
    juce::PopupMenu buildMoreMenu ();
    void handleMenuResult (int itemId);
    void deleteLibraryConfirmed (bool yes);

    bool isDownloading () const noexcept { return downloading; }
    double getProgress () const noexcept { return progress; }
    const std::shared_ptr<ZTStoreProduct>& getProduct () const noexcept { return product; }
    juce::TextButton& getActionButton () noexcept { return actionButton; }
    juce::ImageButton& getBackButton () noexcept { return backButton; }
    juce::ImageButton& getMoreButton () noexcept { return moreButton; }
    juce::ProgressBar& getProgressBar () noexcept { return progressBar; }
    juce::ImageComponent& getCoverImage () noexcept { return coverImage; }
    ZTLabel& getTitleLabel () noexcept { return titleLabel; }

    /** The dialog sizes this page asks for. */
    static constexpr int locationDialogWidth = 320, locationDialogHeight = 200;
    static constexpr int loginDialogWidth = 400;

private:
    void actionClicked ();
    void revealFirstLibrary ();
    void showCover (const juce::Image& image);
    void setDownloadingState (bool isDownloading);

    ZTAudioProcessor& processor;
    ZTOnlineManager& onlineManager;
    // The overlay outlives the library view, so the page must notice when the view has gone.
    juce::Component::SafePointer<ZTLibraryBrowser> libraryBrowser;
    std::shared_ptr<ZTStoreProduct> product;
    juce::ImageButton backButton;
    juce::ImageComponent coverImage;
    ZTLabel titleLabel, publisherLabel, shortDescriptionLabel;
    juce::TextEditor longDescription;
    juce::TextButton actionButton;
    bool downloading = false;
    double progress = 0.0;
    juce::ProgressBar progressBar{progress};
    juce::ImageButton moreButton;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZTSampleStoreLibraryDetailModal)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSampleStoreLibraryDetailModal)
};
