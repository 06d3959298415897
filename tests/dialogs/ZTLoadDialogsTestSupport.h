/*
 * Puts the load-time dialogs into a small working window, so that tests can click them and take
 * pictures. The processor creates a fake editor holding the overlay, one loading dialog that is
 * kept and reused, and the dialog builder; the file manager reaches them through the editor's
 * hooks, the tests through the fixture's accessors. Helpers start a load, pump the message loop
 * until the load or a dialog has reached the wanted state, and turn components into window
 * positions for clicks. Window, editor and processor refer to one another in that order and have
 * to be taken down in it.
 */
#pragma once

#include "support/ZTMessageLoop.h"
#include "dialogs/ZTLoadDialogs.h"
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTSampleLoadingModal.h"
#include "processor/ZTAudioProcessor.h"
#include "support/ZTTestSampleFiles.h"
#include "support/ZTTestZones.h"
#include "ui/ZTLookAndFeel.h"
#include "ui/ZTUiTestSupport.h"

#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

/**
    What the instrument's window is to the load-time dialogs: the overlay as its last child, the
    main screen's kept loading dialog, and the builder the file manager's delegate finds through
    the window's hooks.
*/
class ZTFakeLoadEditor : public juce::AudioProcessorEditor, public ZTFileManagerPluginDelegate::EditorHooks
{
public:
    // The builder keeps working on the overlay passed here, so the overlay has to be declared
    // before it: members are built in the order of their declaration.
    explicit ZTFakeLoadEditor (ZTAudioProcessor& p)
        : juce::AudioProcessorEditor (p),
          loadingDialog (std::make_shared<ZTSampleLoadingModal> (p, p.getFileManager ().getLoadingStatus ())),
          loadDialogs (p, overlay)
    {
        setLookAndFeel (&lookAndFeel);
        // Added hidden; it becomes visible only when a dialog is shown on it.
        addChildComponent (overlay);
        // Comes after the overlay was added, because setting the size calls resized, which gives
        // the overlay its bounds.
        setSize (812, 375);
    }

    // The look is a member and is destroyed before the component base, so the component has to let
    // go of it first.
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
        // The same dialog object is shown for each load, so a reference from the fixture's dialog
        // () stays good while the editor lives.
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
    // The caller owns the new editor; the fixture keeps it in a unique_ptr.
    juce::AudioProcessorEditor* createEditor () override { return new ZTFakeLoadEditor (*this); }
    bool hasEditor () const override { return true; }

    // JUCE returns the editor that is already active if there is one, so the old one has to be
    // closed before this is called again. Otherwise two owners would hold one editor.
    ZTFakeLoadEditor* openEditor () { return dynamic_cast<ZTFakeLoadEditor*> (createEditorIfNeeded ()); }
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
        // The window was built on a reference to the editor, so it goes first.
        window.reset ();
        editor.reset ();
    }

    ZTFileManager& files () { return processor->getFileManager (); }
    ZTSampleLoadingStatus& status () { return files ().getLoadingStatus (); }
    // This and dialog () reach into the editor and need it open.
    ZTModalManager& overlay () { return editor->overlay; }
    ZTSampleLoadingModal& dialog () { return *editor->loadingDialog; }

    // The preset is passed as its own library. True means that the load has started well; its
    // samples may still be loading, which is what waitForRest is for.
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
        // Each step runs only if the one before it worked. The held zone must be 1 or more: for 2,
        // the log has to show names[1] followed by ": OK".
        return loadPreset (zones.preset) && gate.waitForReader () &&
               ZTRunMessageLoopUntil (
                   [&] {
                       return dialog ().getLogView ().getText ().contains (zones.names[heldZone - 1] +
                                                                           ": OK");
                   });
    }

    /** The load has ended and its verification has run, and the dialog has come to rest. */
    bool waitForRest (int timeoutMs = ZTHungAfterMs)
    {
        return ZTRunMessageLoopUntil (
            [this]
            {
                // A finished load alone is not enough, since the verification follows it and may
                // open dialogs. All four must hold in the same pass of the loop.
                return !files ().isSampleLoadRunning () && status ().verified &&
                       !status ().isVerificationDue () && !dialog ().isLoading ();
            },
            timeoutMs);
    }

    // Compares addresses only. A dialog still on the stack counts as not shown while the overlay
    // is hidden.
    bool isShown (ZTModal& modal)
    {
        for (int i = 0; i < overlay ().getNumModals (); ++i)
            if (overlay ().getModal (i) == &modal)
                return overlay ().isVisible ();
        return false;
    }

    juce::Image picture (const juce::String& name)
    {
        // Lets waiting layout and painting happen before the picture is taken.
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
        // Counts along one pixel row; the tolerance of 60 lets blended pixels count as filled.
        // With 90 of 360 pixels filled the result is 0.25.
        for (int x = area.getX (); x < area.getRight (); ++x)
            filled += ZTUiTest::channelDistance (pixels.getPixelColour (x, y),
                                                 juce::Colour (ZTLoadDialogsInWindow::barColour)) < 60
                          ? 1
                          : 0;
        return (double)filled / (double)area.getWidth ();
    }

    // Near the top left corner of the 812 by 375 window, which the dialog has to leave free.
    void clickOutside () { window->click ({5.0f, 5.0f}); }

    void clickOn (juce::Component& child)
    {
        window->click (editor->getLocalArea (&child, child.getLocalBounds ()).getCentre ().toFloat ());
    }

    // The row's position is taken relative to the list, scrolling included, so the row has to be
    // in view to be hit.
    void clickOnRow (juce::ListBox& list, int row)
    {
        window->click (editor->getLocalArea (&list, list.getRowPosition (row, true)).getCentre ().toFloat ());
    }

    /** The topmost dialog on the overlay when it is of that kind. */
    template <typename Modal> int countShown ()
    {
        // Counts through the whole stack, including dialogs covered by others and whether or not
        // the overlay is visible.
        int count = 0;
        for (int i = 0; i < overlay ().getNumModals (); ++i)
            count += dynamic_cast<Modal*> (overlay ().getModal (i)) != nullptr ? 1 : 0;
        return count;
    }

    template <typename Modal> Modal* topModal ()
    {
        // Null when the overlay is hidden or empty, or when another kind of dialog lies on top.
        return overlay ().isVisible () ? dynamic_cast<Modal*> (overlay ().getTopModal ()) : nullptr;
    }

    template <typename Modal> Modal* waitForTopModal (int timeoutMs = ZTHungAfterMs)
    {
        ZTRunMessageLoopUntil ([this] { return topModal<Modal> () != nullptr; }, timeoutMs);
        // Asks again after the wait, so a time-out gives null and callers have to check before
        // using the result.
        return topModal<Modal> ();
    }

    static int countLines (const juce::String& text, const juce::String& ending)
    {
        int count = 0;
        for (const auto& line : juce::StringArray::fromLines (text))
            count += line.endsWith (ending) ? 1 : 0;
        return count;
    }

    // The order matters: members are destroyed in reverse, so even without TearDown the window
    // goes before the editor, the editor before the processor, and the folders last.
    ZTScopedTemporaryHome home;
    ZTScopedTempFolder temp;
    std::unique_ptr<ZTProcessorWithLoadEditor> processor;
    std::unique_ptr<ZTFakeLoadEditor> editor;
    std::unique_ptr<ZTUiTest::DesktopWindow> window;
};
