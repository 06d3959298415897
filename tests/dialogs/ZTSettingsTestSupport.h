#pragma once

// What the settings screens' tests share: a real processor over a fresh home folder, an editor
// stand-in holding the overlay in a real window, a sine preset to play, the settings file as
// another process would read it, and rendering through processBlock.
#include "ui/ZTUiTestSupport.h"

#include "dialogs/ZTModalManager.h"
#include "foundation/ZTSettingsFiles.h"
#include "processor/ZTAudioProcessor.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"
#include "support/ZTTestSignals.h"
#include "ui/ZTLookAndFeel.h"
#include "ui/ZTNumericInput.h"

#include <gtest/gtest.h>

namespace ZTSettingsTest
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** What the editor is to the overlay: a dark parent with the overlay as its last child. */
class EditorStandIn : public juce::Component
{
public:
    EditorStandIn ()
    {
        setLookAndFeel (&lookAndFeel);
        addChildComponent (overlay);
        setSize (812, 420);
    }
    ~EditorStandIn () override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2a2a30)); }
    void resized () override { overlay.setBounds (getLocalBounds ()); }

    ZTLookAndFeel lookAndFeel;
    ZTModalManager overlay;
};

inline juce::TextEditor* findEditor (juce::Component& root)
{
    for (auto* child : root.getChildren ())
    {
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child); editor != nullptr && editor->isShowing ())
            return editor;
        if (auto* nested = findEditor (*child))
            return nested;
    }
    return nullptr;
}

class SettingsScreenTest : public ::testing::Test
{
public:
    SettingsScreenTest ()
    {
        processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void TearDown () override
    {
        parent.overlay.closeAll ();
        window.reset ();
    }

    /** Shows the dialog through the overlay in a real window, as the main menu would. */
    template <typename DialogType> std::shared_ptr<DialogType> open (int width, int height)
    {
        if (window == nullptr)
            window = std::make_unique<ZTUiTest::DesktopWindow> (parent);
        auto dialog = std::make_shared<DialogType> (processor);
        parent.overlay.showModal (dialog, width, height, true);
        ZTUiTest::DesktopWindow::pump ();
        return dialog;
    }

    juce::Point<float> centreOf (juce::Component& child) const
    {
        return parent.getLocalArea (&child, child.getLocalBounds ()).getCentre ().toFloat ();
    }

    void clickOn (juce::Component& child)
    {
        window->click (centreOf (child));
        ZTUiTest::DesktopWindow::pump ();
    }

    void doubleClickOn (juce::Component& child)
    {
        window->pause ();
        window->doubleClick (centreOf (child));
        ZTUiTest::DesktopWindow::pump (60);
        window->pause ();
    }

    /** Clicks a slider's number box, types into the editor it opens and presses Return, all
        before the message loop runs again, then lets the editor close. */
    void typeIntoSlider (juce::Slider& slider, const juce::String& text)
    {
        slider.showTextBox ();
        typeIntoOpenEditor (slider, text);
    }

    /** Clicks a numeric input's value without moving, as a user opens it for typing, types and
        presses Return. */
    void typeIntoNumericInput (ZTNumericInput& input, const juce::String& text)
    {
        window->pause ();
        window->click (centreOf (input.getSlider ()));
        typeIntoOpenEditor (input, text);
        window->pause ();
    }

    /** Types over the whole text of the editor open inside `owner` and presses Return. */
    static void typeIntoOpenEditor (juce::Component& owner, const juce::String& text)
    {
        auto* editor = findEditor (owner);
        ASSERT_NE (editor, nullptr) << "the value opens for typing";
        editor->selectAll ();
        ZTUiTest::DesktopWindow::type (*editor, text);
        ZTUiTest::DesktopWindow::key (*editor, juce::KeyPress::returnKey);
        juce::Component::SafePointer<juce::TextEditor> openEditor (editor);
        EXPECT_TRUE (ZTRunMessageLoopUntil (
            [&openEditor] { return openEditor == nullptr || !openEditor->isShowing (); }));
        ZTUiTest::DesktopWindow::pump ();
    }

    /** What another process would read from the settings file on disk now. */
    juce::String onDisk (const juce::String& key)
    {
        juce::PropertiesFile file (processor.getSettingsFiles ().getFile (),
                                   ZTSettingsFiles::makeOptions (false));
        return file.getValue (key, "absent");
    }

    /** A preset of one looped sine zone over every key. */
    void loadSinePreset (double frequency = 441.0, const juce::String& groupAttributes = {})
    {
        folder.createDirectory ();
        ZTTestSine sine;
        sine.frequency = frequency;
        sine.lengthInSamples = (int)sampleRate;
        sine.loopStart = 0;
        sine.loopEnd = (int)sampleRate; // a whole number of periods of 441 Hz
        writeSineFile (folder.getChildFile ("sine.wav"), sine);
        auto preset =
            juce::parseXML ("<Zentaro><groups " + groupAttributes +
                            "><group><sample path='sine.wav' rootNote='60' loNote='0' hiNote='127' "
                            "loopEnabled='true' loopStart='0' loopEnd='44100' attack='0' release='0.01' "
                            "sustain='1'/></group></groups></Zentaro>");
        auto& files = processor.getFileManager ();
        ASSERT_TRUE (files.loadStateFromXML (preset, {}, {}, {}, "Sine", folder.getFullPathName (), 3));
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return !files.isLoadInProgress (); }));
    }

    /** Renders blocks with the given events in the first block; channel 0 of the main output. */
    juce::AudioBuffer<float> render (int numBlocks, const juce::MidiBuffer& firstMidi = {})
    {
        juce::AudioBuffer<float> heard (1, numBlocks * blockSize);
        juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels (), blockSize);
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi = firstMidi;
            processor.processBlock (block, midi);
            heard.copyFrom (0, b * blockSize, block, 0, 0, blockSize);
        }
        return heard;
    }

    static juce::MidiBuffer events (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent (m, 0);
        return midi;
    }

    const ZTScopedTemporaryHome home;
    juce::File folder = home.getTemporaryFolder ().getChildFile ("preset");
    ZTAudioProcessor processor;
    EditorStandIn parent;
    std::unique_ptr<ZTUiTest::DesktopWindow> window;
};
} // namespace ZTSettingsTest
