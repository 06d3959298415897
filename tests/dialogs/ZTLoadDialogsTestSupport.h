#pragma once

#include "dialogs/ZTLoadDialogs.h"
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTSampleLoadingModal.h"
#include "processor/ZTAudioProcessor.h"
#include "support/ZTTestSampleFiles.h"
#include "ui/ZTLookAndFeel.h"
#include "ui/ZTUiTestSupport.h"

#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/**
    What the instrument's window is to the load-time dialogs: the overlay as its last child, the
    main screen's kept loading dialog, and the builder the file manager's delegate finds through
    the window's hooks.
*/
class ZTFakeLoadEditor : public juce::AudioProcessorEditor, public ZTFileManagerPluginDelegate::EditorHooks
{
public:
    explicit ZTFakeLoadEditor (ZTAudioProcessor& p)
        : juce::AudioProcessorEditor (p),
          loadingDialog (std::make_shared<ZTSampleLoadingModal> (p, p.getFileManager ().getLoadingStatus ())),
          loadDialogs (p, overlay)
    {
        setLookAndFeel (&lookAndFeel);
        addChildComponent (overlay);
        setSize (812, 375);
    }

    ~ZTFakeLoadEditor () override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff3c4650));
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.setFont (40.0f);
        g.drawText ("ZENTARO", getLocalBounds ().removeFromTop (80), juce::Justification::centred);
    }
    void resized () override { overlay.setBounds (getLocalBounds ()); }

    void refreshForCurrentPreset () override {}
    void sampleLibraryLoadingBegins (const juce::String& name) override
    {
        ZTSampleLoadingModal::showForLoadBegin (loadingDialog, overlay, name);
    }
    void sampleLibraryLoadingEnds () override {}
    void showSampleLoadingModal (bool reset) override
    {
        ZTSampleLoadingModal::showAgain (loadingDialog, overlay, reset);
    }
    ZTFileManagerPluginDelegate::LoadDialogs* getLoadDialogs () override { return &loadDialogs; }

    ZTLookAndFeel lookAndFeel;
    ZTModalManager overlay;
    std::shared_ptr<ZTSampleLoadingModal> loadingDialog;
    ZTLoadDialogs loadDialogs;
};

/** The processor whose editor is the fake window. */
class ZTProcessorWithLoadEditor : public ZTAudioProcessor
{
public:
    juce::AudioProcessorEditor* createEditor () override { return new ZTFakeLoadEditor (*this); }
    bool hasEditor () const override { return true; }

    ZTFakeLoadEditor* openEditor () { return dynamic_cast<ZTFakeLoadEditor*> (createEditorIfNeeded ()); }
};

/** A sample file that holds its reader until the test lets it go: a named pipe. Opening it
    waits for the test's end, so a load stands still on it for as long as the test wants. Let
    go, it reads as a file of no known format. */
class ZTSampleGate
{
public:
    explicit ZTSampleGate (const juce::File& fileToUse) : file (fileToUse)
    {
        file.deleteFile ();
        ok = ::mkfifo (file.getFullPathName ().toRawUTF8 (), 0600) == 0;
    }

    ~ZTSampleGate () { release (); }

    /** Waits until a reader has the pipe open; it then waits in its read. */
    bool waitForReader (int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
        while (ok && writer < 0 && juce::Time::getMillisecondCounter () < end)
        {
            writer = ::open (file.getFullPathName ().toRawUTF8 (), O_WRONLY | O_NONBLOCK);
            if (writer < 0)
                juce::Thread::sleep (2);
        }
        return writer >= 0;
    }

    /** The reader gets bytes of no audio format; later readers find a plain file of the same. */
    void release ()
    {
        if (released)
            return;
        released = true;
        const auto plain = file.getSiblingFile (file.getFileName () + ".plain");
        plain.replaceWithText ("this is not audio");
        // The name goes to a plain file before the pipe's reader is let go, so that no later
        // opening of the name waits on the pipe.
        ::rename (plain.getFullPathName ().toRawUTF8 (), file.getFullPathName ().toRawUTF8 ());
        if (writer >= 0)
        {
            const char junk[] = "this is not audio";
            [[maybe_unused]] auto written = ::write (writer, junk, sizeof (junk));
            ::close (writer);
            writer = -1;
        }
    }

private:
    juce::File file;
    bool ok = false, released = false;
    int writer = -1;
};

/** A preset file of `count` zones in a folder of its own: zone_N.wav files, except the zones
    listed as missing (no file) or unreadable (a file of no audio format). */
struct ZTGeneratedZones
{
    juce::File preset;
    juce::StringArray names; // each zone's file name, in preset order

    static ZTGeneratedZones write (const juce::File& folder, int count, juce::Array<int> missing = {},
                                   juce::Array<int> unreadable = {},
                                   const juce::String& extraRootAttribute = {},
                                   const juce::String& extraRootValue = {})
    {
        ZTGeneratedZones zones;
        folder.createDirectory ();
        ZTTestSine sine;
        sine.lengthInSamples = 256;

        juce::XmlElement root ("Zentaro");
        if (extraRootAttribute.isNotEmpty ())
            root.setAttribute (extraRootAttribute, extraRootValue);
        auto* group = root.createNewChildElement ("groups")->createNewChildElement ("group");
        for (int i = 0; i < count; ++i)
        {
            const auto name = (missing.contains (i)      ? "missing_"
                               : unreadable.contains (i) ? "broken_"
                                                         : "zone_") +
                              juce::String (i).paddedLeft ('0', 4) + ".wav";
            zones.names.add (name);
            if (unreadable.contains (i))
                folder.getChildFile (name).replaceWithText ("RIFF but not really a wave file");
            else if (!missing.contains (i))
                writeSineFile (folder.getChildFile (name), sine);

            auto* sample = group->createNewChildElement ("sample");
            sample->setAttribute ("path", name);
            sample->setAttribute ("rootNote", 36 + i % 60);
            sample->setAttribute ("loNote", 36 + i % 60);
            sample->setAttribute ("hiNote", 36 + i % 60);
            sample->setAttribute ("playbackMode", "memory");
        }
        zones.preset = folder.getChildFile ("Generated.ztpreset");
        root.writeTo (zones.preset);
        return zones;
    }
};

/** The instrument with its fake window open on the desktop, and the folders a test writes. */
class ZTLoadDialogsInWindow : public ::testing::Test
{
public:
    static constexpr juce::uint32 barColour = 0xff3a7bd5;

    void SetUp () override
    {
        processor = std::make_unique<ZTProcessorWithLoadEditor> ();
        openEditor ();
    }

    void TearDown () override
    {
        closeEditor ();
        processor.reset ();
    }

    void openEditor ()
    {
        editor.reset (processor->openEditor ());
        window = std::make_unique<ZTUiTest::DesktopWindow> (*editor);
    }

    void closeEditor ()
    {
        window.reset ();
        editor.reset ();
    }

    ZTFileManager& files () { return processor->getFileManager (); }
    ZTSampleLoadingStatus& status () { return files ().getLoadingStatus (); }
    ZTModalManager& overlay () { return editor->overlay; }
    ZTSampleLoadingModal& dialog () { return *editor->loadingDialog; }

    bool loadPreset (const juce::File& preset)
    {
        return files ()
            .loadPresetFromUrl (juce::URL (preset), juce::URL (preset), {}, false,
                                ZTSampleLoadingStatus::contextUserAction)
            .success;
    }

    /** Starts loading the preset and waits until the load stands on the held zone, the line of
        the good zone before it shown. */
    bool loadUpTo (const ZTGeneratedZones& zones, ZTSampleGate& gate, int heldZone)
    {
        return loadPreset (zones.preset) && gate.waitForReader () &&
               ZTRunMessageLoopUntil (
                   [&] {
                       return dialog ().getLogView ().getText ().contains (zones.names[heldZone - 1] +
                                                                           ": OK");
                   });
    }

    /** The load has ended and its verification has run, and the dialog has come to rest. */
    bool waitForRest (int timeoutMs = 20000)
    {
        return ZTRunMessageLoopUntil (
            [this]
            {
                return !files ().isSampleLoadRunning () && status ().verified &&
                       !status ().isVerificationDue () && !dialog ().isLoading ();
            },
            timeoutMs);
    }

    bool isShown (ZTModal& modal)
    {
        for (int i = 0; i < overlay ().getNumModals (); ++i)
            if (overlay ().getModal (i) == &modal)
                return overlay ().isVisible ();
        return false;
    }

    juce::Image picture (const juce::String& name)
    {
        ZTUiTest::DesktopWindow::pump ();
        auto image = ZTUiTest::snapshot (*editor);
        ZTUiTest::savePng (image, name);
        return image;
    }

    /** How much of the progress bar's width is drawn in the bar's colour, 0 to 1. */
    double measuredProgress (const juce::Image& image)
    {
        auto& bar = dialog ().getProgressBar ();
        const auto area = editor->getLocalArea (&bar, bar.getLocalBounds ());
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const auto y = area.getY () + 5; // above the percentage text
        int filled = 0;
        for (int x = area.getX (); x < area.getRight (); ++x)
            filled += ZTUiTest::channelDistance (pixels.getPixelColour (x, y),
                                                 juce::Colour (ZTLoadDialogsInWindow::barColour)) < 60
                          ? 1
                          : 0;
        return (double)filled / (double)area.getWidth ();
    }

    void clickOutside () { window->click ({5.0f, 5.0f}); }

    void clickOn (juce::Component& child)
    {
        window->click (editor->getLocalArea (&child, child.getLocalBounds ()).getCentre ().toFloat ());
    }

    void clickOnRow (juce::ListBox& list, int row)
    {
        window->click (editor->getLocalArea (&list, list.getRowPosition (row, true)).getCentre ().toFloat ());
    }

    /** The topmost dialog on the overlay when it is of that kind. */
    template <typename Modal> int countShown ()
    {
        int count = 0;
        for (int i = 0; i < overlay ().getNumModals (); ++i)
            count += dynamic_cast<Modal*> (overlay ().getModal (i)) != nullptr ? 1 : 0;
        return count;
    }

    template <typename Modal> Modal* topModal ()
    {
        return overlay ().isVisible () ? dynamic_cast<Modal*> (overlay ().getTopModal ()) : nullptr;
    }

    template <typename Modal> Modal* waitForTopModal (int timeoutMs = 10000)
    {
        ZTRunMessageLoopUntil ([this] { return topModal<Modal> () != nullptr; }, timeoutMs);
        return topModal<Modal> ();
    }

    static int countLines (const juce::String& text, const juce::String& ending)
    {
        int count = 0;
        for (const auto& line : juce::StringArray::fromLines (text))
            count += line.endsWith (ending) ? 1 : 0;
        return count;
    }

    ZTScopedTemporaryHome home;
    ZTScopedTempFolder temp;
    std::unique_ptr<ZTProcessorWithLoadEditor> processor;
    std::unique_ptr<ZTFakeLoadEditor> editor;
    std::unique_ptr<ZTUiTest::DesktopWindow> window;
};
