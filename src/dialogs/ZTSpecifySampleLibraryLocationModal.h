#pragma once

#include "dialogs/ZTModal.h"
#include "ui/ZTLabel.h"

#include <functional>

class ZTAudioProcessor;

/**
    Asks for the folder that holds the instrument libraries: step 2 of the welcome, and shown
    whenever the library folder is not set or has gone. Choosing a folder makes it the library
    folder at once and closes the dialog; cancelling the chooser keeps it.

    The folder chooser goes through a seam, so tests answer it and a headless run never blocks.
*/
class ZTSpecifySampleLibraryLocationModal : public ZTModal, public juce::Button::Listener
{
public:
    /** Shows a folder chooser titled `title`, starting in `start`, over `parent`; answers the
        chosen folder, or an empty File when the user cancelled. */
    using FolderChooser =
        std::function<void (juce::Component& parent, const juce::String& title, const juce::File& start,
                            std::function<void (juce::File)> onChosen)>;

    /** Test seam: every dialog built from now on asks this chooser; empty restores the
        desktop's own. */
    static void setFolderChooser (FolderChooser chooser);

    ZTSpecifySampleLibraryLocationModal (ZTAudioProcessor& processor, bool welcomeFlow);
    ~ZTSpecifySampleLibraryLocationModal () override;

    static constexpr int width = 320, height = 240;

    void buttonClicked (juce::Button*) override;
    void paint (juce::Graphics&) override;
    void resized () override;

    ZTLabel& getTitleLabel () noexcept { return titleLabel; }
    ZTLabel& getMessageLabel () noexcept { return messageLabel; }
    juce::TextButton& getChooseButton () noexcept { return chooseButton; }

    void folderChosen (const juce::File& folder);

private:
    ZTAudioProcessor& processor;
    ZTLabel titleLabel, messageLabel;
    juce::TextButton chooseButton{"Choose Location..."};
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZTSpecifySampleLibraryLocationModal)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSpecifySampleLibraryLocationModal)
};
