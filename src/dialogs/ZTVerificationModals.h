#pragma once

#include "dialogs/ZTModal.h"
#include "dialogs/ZTNativeChooser.h"
#include "ui/ZTLabel.h"
#include "ui/ZTTextButton.h"

#include <functional>

class ZTAudioProcessor;

/**
    Shown after a load when the preset asks, in its root's `minVersion`, for a newer program than
    this one. "Download" opens the program's page on the maker's web site and "Ignore" goes on;
    either way the preset's verification resumes (the missing-sample check). Closed by a click
    outside, the verification stays where it is. Message thread only.
*/
class ZTMinVersionModal : public ZTModal
{
public:
    static constexpr int width = 350, height = 160;

    explicit ZTMinVersionModal (ZTAudioProcessor& processor);

    /** Fills the lines and answers true when `minVersion` names a newer version than this
        program's; false otherwise (the dialog is then not shown). A part that is no number
        counts as 0. */
    bool setRequiredVersion (const juce::String& minVersion);

    /** Opens a web page; the system's browser unless a test puts something else here. */
    std::function<void (const juce::URL&)> openWebPage;

    ZTLabel& getLine (int index) noexcept { return *lines[juce::jlimit (0, 2, index)]; }
    juce::TextButton& getDownloadButton () noexcept { return downloadButton; }
    juce::TextButton& getIgnoreButton () noexcept { return ignoreButton; }

    void paint (juce::Graphics&) override;
    void resized () override;

private:
    void resumeVerification ();

    ZTAudioProcessor& processor;
    ZTLabel firstLine, secondLine, thirdLine;
    ZTLabel* lines[3]{&firstLine, &secondLine, &thirdLine};
    ZTTextButton downloadButton{"Download"}, ignoreButton{"Ignore"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTMinVersionModal)
};

/**
    Shown when a preset restored from the host's saved state cannot find its samples: the
    library has moved or gone. "Locate Sample Library" lets the user choose the library, or a
    preset or archive in its place, and reopens it keeping the instrument's settings; "Abort
    loading" leaves the preset as it is. Message thread only.
*/
class ZTFindMissingSampleLibraryModal : public ZTModal
{
public:
    static constexpr int width = 320, height = 250;
    static constexpr const char* chooserPatterns = "*.ztpreset;*.ztlibrary;*.ztbundle;*.zip";

    ZTFindMissingSampleLibraryModal (ZTAudioProcessor& processor, const juce::URL& missingLibrary);

    /** The message's library name: the URL's last segment with its escapes decoded. */
    static juce::String libraryNameOf (const juce::URL& library);
    /** "Locate the file "<name>"", or "Locate the sample library" for a nameless file. */
    static juce::String chooserTitleFor (const juce::File& library);

    ZTLabel& getMessageLabel () noexcept { return messageLabel; }
    juce::TextButton& getLocateButton () noexcept { return locateButton; }
    juce::TextButton& getAbortButton () noexcept { return abortButton; }

    void paint (juce::Graphics&) override;
    void resized () override;

private:
    void locateLibrary ();
    void openChosen (const juce::File& chosen);

    ZTAudioProcessor& processor;
    ZTLabel messageLabel;
    ZTTextButton locateButton{"Locate Sample Library"}, abortButton{"Abort loading"};
    juce::URL missingLibrary;
    ZTNativeChooser libraryChooser; // closed with the dialog

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTFindMissingSampleLibraryModal)
};
