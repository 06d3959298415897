#pragma once

#include "dialogs/ZTModal.h"
#include "online/ZTVersionCheck.h"
#include "ui/ZTLabel.h"

#include <functional>

/**
    The dialog that offers a newer release: its version as the title, the release notes, and
    "Download" (the program's page in the desktop's web browser) or "Cancel" (which stores
    "Don't ask again"). The window shows it at 500 x 280 when its first tick's lookup found a
    newer version. Message thread.
*/
class ZTVersionChecker : public ZTModal
{
public:
    /** How a web page is opened; the desktop's browser by default, tests give their own. */
    using PageOpener = std::function<bool (const juce::URL&)>;

    ZTVersionChecker (juce::PropertySet& settings, const ZTVersionCheck::Offer& offer);

    void setPageOpener (PageOpener opener) { openPage = std::move (opener); }

    /** The desktop's web browser on the address, started with an argument vector (no shell). */
    static bool openInDesktopBrowser (const juce::URL& page);

    void paint (juce::Graphics&) override;
    void resized () override;

    ZTLabel title, question, caption;
    juce::TextEditor releaseNotes;
    juce::TextButton downloadButton{"Download"}, cancelButton{"Cancel"};
    juce::ToggleButton dontAskAgain{"Don't ask again"};

private:
    void download ();
    void cancel ();

    ZTVersionCheck check;
    PageOpener openPage = openInDesktopBrowser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTVersionChecker)
};
