#pragma once

#include "database/ZTDatabase.h"
#include "ui/ZTLabel.h"
#include "ui/ZTTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The pane at the right of the file browser that shows the selected sample library: its
    name, its cover image, its location and a "LOAD" button.

    A cover image is decoded only when it is a local file inside reach and its PNG chunks are
    whole (the decoder cannot survive a damaged PNG); anything else leaves the image empty.

    Message thread.
*/
class ZTFileBrowserDetail : public juce::Component, private juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener () = default;
        virtual void loadButtonClicked (const juce::String& path,
                                        const ZTDatabase::SampleLibraryRow& row) = 0;
    };

    ZTFileBrowserDetail ();
    ~ZTFileBrowserDetail () override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Shows the library; the title falls back to the bundle's or the file's name. */
    void setSampleLibrary (const juce::String& path, const ZTDatabase::SampleLibraryRow& row);

    ZTLabel& getTitleLabel () noexcept { return titleLabel; }
    ZTLabel& getFilePathLabel () noexcept { return filePathLabel; }
    juce::TextButton& getLoadButton () noexcept { return loadButton; }
    juce::ImageComponent& getCoverImage () noexcept { return coverImage; }
    const juce::String& getPath () const noexcept { return path; }

    void paint (juce::Graphics&) override;
    void resized () override;

    static constexpr juce::uint32 edgeColour = 0xffd3d3d3;

private:
    void buttonClicked (juce::Button*) override;
    static juce::Image loadCover (const juce::URL& coverArtUrl);

    juce::ListenerList<Listener> listeners;
    ZTDatabase::SampleLibraryRow record;
    juce::String path;
    ZTLabel titleLabel{"Title"};
    ZTLabel filePathLabel{"File Path"};
    ZTTextButton loadButton{"LOAD"};
    juce::ImageComponent coverImage{"Cover"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTFileBrowserDetail)
};
