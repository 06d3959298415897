#pragma once

// The sample editor over a real processor, in a real window: a preset of sine zones, a stand-in
// for the instrument's window, and what the processor plays, measured.

#include "ui/ZTUiTestSupport.h"

#include "dialogs/ZTEditorHost.h"
#include "dialogs/ZTModalManager.h"
#include "dialogs/ZTYesNoModal.h"
#include "foundation/ZTIdentifiers.h"
#include "processor/ZTAudioProcessor.h"
#include "sampleeditor/ZTSampleEditor.h"
#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"
#include "support/ZTTestSignals.h"
#include "ui/ZTLookAndFeel.h"

#include <gtest/gtest.h>

namespace ZTSampleEditorTest
{
namespace ids = ZTIdentifiers;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;

/** The instrument's window as the editor sees it: it records what it was asked to do. */
class FakeWindow : public juce::Component, public ZTEditorHost
{
public:
    FakeWindow ()
    {
        setLookAndFeel (&lookAndFeel);
        addChildComponent (overlay);
    }
    ~FakeWindow () override
    {
        overlay.closeAll ();
        setLookAndFeel (nullptr);
    }

    void show (juce::Component& content)
    {
        addAndMakeVisible (content, 0);
        shown = &content;
        setSize (1024, 768);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    void resized () override
    {
        if (shown != nullptr)
            shown->setBounds (getLocalBounds ());
        overlay.setBounds (getLocalBounds ());
    }

    ZTModalManager& getModalManager () override { return overlay; }
    void setCurrentView (int view, bool) override { calls.add ("view " + juce::String (view)); }
    int getCurrentView () const override { return 3; }
    void togglePresetEditor () override { calls.add ("toggle"); }
    void refreshForCurrentPreset () override { calls.add ("refresh"); }
    void applyPresetEditorSize () override {}
    void updateAspectRules () override {}
    void fitHeightToAspect () override {}
    void showPresetXml () override { calls.add ("xml"); }
    void openPresetFile () override { calls.add ("open"); }
    void openBundleFolder () override { calls.add ("bundle"); }
    void savePresetAs () override { calls.add ("save"); }
    void saveBundleAs () override {}
    void saveSfzAs () override {}

    ZTLookAndFeel lookAndFeel;
    ZTModalManager overlay;
    juce::Component* shown = nullptr;
    juce::StringArray calls;
};

/** One sine zone of the preset: its file's frequency and its attributes. */
struct Zone
{
    juce::String file;
    double frequency;
    juce::String attributes;
};

/** A processor with a preset of sine zones loaded, and the editor on it in a real window. */
class EditorFixture : public ::testing::Test
{
public:
    void SetUp () override
    {
        folder.createDirectory ();
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void TearDown () override
    {
        window.reset ();
        host.overlay.closeAll ();
        editor.reset ();
    }

    juce::File writeSine (const juce::String& name, double frequency, int length = 88200, int loopStart = -1,
                          int loopEnd = -1, int channels = 1)
    {
        ZTTestSine sine;
        sine.frequency = frequency;
        sine.lengthInSamples = length;
        sine.loopStart = loopStart;
        sine.loopEnd = loopEnd;
        sine.numChannels = channels;
        return writeSineFile (folder.getChildFile (name), sine);
    }

    /** Groups as lists of zones; a group's name is given as its first entry's file when it
        starts with "#". */
    void loadPreset (const std::vector<std::vector<Zone>>& groups, const juce::String& groupsAttributes = {})
    {
        juce::String xml = "<Zentaro><groups " + groupsAttributes + ">";
        int index = 0;
        for (const auto& zones : groups)
        {
            xml << "<group name='Group " << index++ << "'>";
            for (const auto& zone : zones)
            {
                if (!folder.getChildFile (zone.file).existsAsFile ())
                    writeSine (zone.file, zone.frequency);
                xml << "<sample path='" << zone.file
                    << "' rootNote='60' attack='0' release='0.005' sustain='1' " << zone.attributes << "/>";
            }
            xml << "</group>";
        }
        xml << "</groups></Zentaro>";
        auto document = juce::parseXML (xml);
        ASSERT_NE (document, nullptr);
        auto& files = processor.getFileManager ();
        ASSERT_TRUE (files.loadStateFromXML (document, {}, {}, {}, "Editing", folder.getFullPathName (), 3));
        ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return !files.isLoadInProgress (); }));
        processor.getUndoManager ().clearUndoHistory ();
        if (editor != nullptr)
            editor->refresh ();
    }

    void openEditor ()
    {
        editor = std::make_unique<ZTSampleEditor> (processor, host, host.overlay);
        host.show (*editor);
        editor->refresh ();
        window = std::make_unique<ZTUiTest::DesktopWindow> (host);
        ZTUiTest::DesktopWindow::pump ();
    }

    juce::ValueTree groupsTree ()
    {
        return processor.getInstrument ().getPresetTree ().getChildWithName (ids::groups);
    }
    juce::ValueTree group (int index) { return groupsTree ().getChild (index); }
    juce::ValueTree sample (int groupIndex, int index) { return group (groupIndex).getChild (index); }

    /** The centre of a child component, in the window's coordinates. */
    juce::Point<float> centreOf (juce::Component& child) const
    {
        return host.getLocalArea (&child, child.getLocalBounds ()).getCentre ().toFloat ();
    }
    juce::Point<float> inWindow (juce::Component& child, juce::Point<float> local) const
    {
        return host.getLocalPoint (&child, local);
    }

    void click (juce::Component& child)
    {
        window->click (centreOf (child));
        ZTUiTest::DesktopWindow::pump ();
    }

    /** Answers the question on top of the overlay. */
    void answer (bool yes)
    {
        auto* question = dynamic_cast<ZTYesNoModal*> (host.overlay.getTopModal ());
        ASSERT_NE (question, nullptr);
        click (yes ? question->getYesButton () : question->getNoButton ());
    }

    /** Lets the message thread catch up (key index rebuilds, posted refreshes), then closes the
        undo step, as the editor's timer would. */
    void settle ()
    {
        ZTUiTest::DesktopWindow::pump (20);
        // The files of zones an edit brought in open on the load's threads; their sound follows.
        EXPECT_TRUE (ZTRunMessageLoopUntil ([this] { return ! processor.getFileManager ().areSamplesOfEditsLoading (); }));
        processor.getUndoManager ().beginNewTransaction ();
    }

    /** Plays one note for `blocks` blocks and gives the main output; the note is let go and its
        release rendered away afterwards so the next note starts from silence. */
    juce::AudioBuffer<float> playNote (int note, int blocks = 24, float velocity = 0.6f)
    {
        settle ();
        juce::AudioBuffer<float> recorded (2, blockSize * blocks);
        juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels (), blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0);
            processor.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                recorded.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        for (int b = 0; b < 20; ++b)
        {
            processor.processBlock (block, off);
            off.clear ();
        }
        return recorded;
    }

    /** RMS of the left channel after the first two blocks (the attack). */
    double loudnessOf (int note, float velocity = 0.6f)
    {
        const auto out = playNote (note, 24, velocity);
        return ZTTestSignals::rms (out, 0, 2 * blockSize, out.getNumSamples () - 2 * blockSize);
    }

    double pitchOf (int note)
    {
        const auto out = playNote (note, 40);
        return ZTTestSignals::zeroCrossingFrequency (out, 0, 4 * blockSize,
                                                     out.getNumSamples () - 4 * blockSize, sampleRate);
    }

    const ZTScopedTemporaryHome home;
    juce::File folder = home.getTemporaryFolder ().getChildFile ("preset");
    ZTAudioProcessor processor;
    FakeWindow host;
    std::unique_ptr<ZTSampleEditor> editor;
    std::unique_ptr<ZTUiTest::DesktopWindow> window;
};

/** Every item of a menu as "text|on" or "text|off" (with "|key" when it shows a shortcut);
    separators as "-". */
inline juce::StringArray describeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
    {
        const auto& item = it.getItem ();
        items.add (item.isSeparator ? juce::String ("-")
                                    : item.text + "|" + (item.isEnabled ? "on" : "off") +
                                          (item.shortcutKeyDescription.isNotEmpty () ? "|key" : ""));
    }
    return items;
}

constexpr double audible = 0.01;
} // namespace ZTSampleEditorTest
