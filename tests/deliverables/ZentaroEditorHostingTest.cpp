// The plug-ins' window as a host shows it, through the framework's hosting code: it opens at the
// instrument's size, follows a host's resize and content scale without being cropped, and opens
// and closes many times over while another thread keeps the instrument playing.
#include "deliverables/ZentaroDeliverables.h"
#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "ui/ZTUiTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <thread>

namespace
{
/** The host's window: a desktop window that holds the plug-in's view and follows its size. */
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (juce::AudioProcessorEditor& editorToShow) : editor (editorToShow)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setSize (editor.getWidth (), editor.getHeight ());
        setTopLeftPosition (20, 20);
        addToDesktop (0);
        setVisible (true);
    }

    ~HostWindow () override
    {
        removeChildComponent (&editor);
        removeFromDesktop ();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void childBoundsChanged (juce::Component*) override { setSize (editor.getWidth (), editor.getHeight ()); }

private:
    juce::AudioProcessorEditor& editor;
};

/** Plays a held chord block after block on its own thread, as a host's audio thread does, and
    moves a parameter on the way. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& instanceToPlay) : instance (instanceToPlay)
    {
        thread = std::thread ([this] { run (); });
    }

    ~AudioThread ()
    {
        stop = true;
        thread.join ();
    }

    int getBlocks () const { return blocks.load (); }
    float getPeak () const { return peak.load (); }

private:
    void run ()
    {
        juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels (), 256);
        while (!stop)
        {
            // A chord struck every hundred blocks and let go fifty blocks later.
            juce::MidiBuffer midi;
            for (auto note : {60, 64, 67})
                if (blocks % 100 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), 0);
                else if (blocks % 100 == 50)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            buffer.clear ();
            // The host automates the main volume while it plays, as pluginval's editor
            // automation does.
            if (auto* volume = instance.getParameters ()[0])
                volume->setValue (0.5f + 0.25f * (float)std::sin (0.01 * blocks));
            instance.processBlock (buffer, midi);
            peak = juce::jmax (peak.load (), buffer.getMagnitude (0, 0, buffer.getNumSamples ()));
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    juce::AudioPluginInstance& instance;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<float> peak{0.0f};
    std::thread thread;
};

class ZentaroEditorHosting : public ::testing::TestWithParam<ZentaroDeliverable>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> createInstance ()
    {
        const auto& deliverable = GetParam ();
        format = deliverable.makeFormat ();
        auto description = describe (deliverable, *format);
        if (description == nullptr)
            return nullptr;
        juce::String error;
        auto instance = format->createInstanceFromDescription (*description, 44100.0, 256, error);
        if (instance != nullptr)
        {
            instance->enableAllBuses ();
            instance->prepareToPlay (44100.0, 256);
        }
        return instance;
    }

    /** Waits until the plug-in's view has taken its size inside the host's window. */
    static bool waitForSize (juce::AudioProcessorEditor& editor, int width, int height)
    {
        return ZTRunMessageLoopUntil (
            [&] { return editor.getWidth () == width && editor.getHeight () == height; });
    }

    /** The X screen, captured and saved under `name`; invalid when no capture tool runs. The
        capture goes to a file of this program's own first: the other format's test, or a copy
        of this program, captures beside it. */
    static juce::Image captureScreen (const juce::String& name) { return ZTUiTest::saveScreen (name); }

    /** How many pixels of the host window's last column and last row are the host's own black:
        a view drawn smaller than its window leaves them so. */
    static float fractionOfHostBlackAtTheEdges (const juce::Image& screen, juce::Rectangle<int> window)
    {
        // A window larger than the screen is looked at where the screen shows it.
        const auto area = window.getIntersection (screen.getBounds ());
        int black = 0, total = 0;
        auto look = [&] (int x, int y)
        {
            ++total;
            black += screen.getPixelAt (x, y).getARGB () == 0xff000000 ? 1 : 0;
        };
        for (int y = area.getY (); y < area.getBottom (); ++y)
            look (area.getRight () - 2, y);
        for (int x = area.getX (); x < area.getRight (); ++x)
            look (x, area.getBottom () - 2);
        return total > 0 ? (float)black / (float)total : 1.0f;
    }

    const ZTScopedTemporaryHome home;
    std::unique_ptr<juce::AudioPluginFormat> format;
};
} // namespace

TEST_P (ZentaroEditorHosting, OpensResizesAndClosesFiftyTimesWhilePlaying)
{
    const auto bundle = demoBundle ();
    ASSERT_TRUE (bundle.isDirectory ()) << "The demo library could not be made";
    const auto libraryFolder = home.getAppDataFolder ().getChildFile ("Quenfold/Zentaro/Sample Libraries");
    ASSERT_TRUE (libraryFolder.createDirectory ());
    ASSERT_TRUE (bundle.copyDirectoryTo (libraryFolder.getChildFile (bundle.getFileName ())));
    auto instance = createInstance ();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor ());
    // The instance opens the demo library by itself: wait until its first knob names a parameter.
    ASSERT_TRUE (ZTRunMessageLoopUntil (
        [&] { return instance->getParameters ()[2]->getName (100) == "Brightness"; }));

    AudioThread audio (*instance);
    const int desktopWindowsBefore = juce::Desktop::getInstance ().getNumComponents ();
    juce::Point<int> expected{812, 375};
    for (int round = 0; round < 50; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded ());
        ASSERT_NE (editor, nullptr) << round;
        {
            // Each window opens at the size the last one was left at.
            HostWindow window (*editor);
            ASSERT_TRUE (waitForSize (*editor, expected.x, expected.y))
                << round << ": " << editor->getWidth () << " x " << editor->getHeight ();

            // The host drags its window larger; the view follows at the instrument's ratio. A
            // VST 2 host has no way to resize a plug-in's view: the view resizes itself.
            if (GetParam ().hasBuses)
            {
                const int width = 900 + (round % 5) * 50;
                const auto before = expected;
                editor->setSize (width, 500);
                ASSERT_TRUE (ZTRunMessageLoopUntil (
                    [&] { return editor->getWidth () != before.x && editor->getWidth () >= 900; }))
                    << round << ": " << editor->getWidth () << " x " << editor->getHeight ();
                EXPECT_NEAR ((double)editor->getWidth () / editor->getHeight (), 812.0 / 375.0, 0.01)
                    << round;
                expected = {editor->getWidth (), editor->getHeight ()};
            }
        }
        editor.reset ();
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
    }
    EXPECT_EQ (juce::Desktop::getInstance ().getNumComponents (), desktopWindowsBefore);

    EXPECT_GT (audio.getBlocks (), 50);
    EXPECT_GT (audio.getPeak (), 0.01f) << "the demo library played while the windows came and went";
}

TEST_P (ZentaroEditorHosting, FollowsTheHostsContentScaleWithoutCropping)
{
    // Not a first start, and a library folder in place: no first-run dialog covers the window.
    const auto settingsFolder = home.getAppDataFolder ().getChildFile ("Quenfold/Zentaro");
    ASSERT_TRUE (settingsFolder.getChildFile ("Sample Libraries").createDirectory ());
    settingsFolder.getChildFile ("Zentaro.xml")
        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                          "  <VALUE name=\"welcomeScreenAlreadyShown\" val=\"1\"/>\n</PROPERTIES>\n");
    auto instance = createInstance ();
    ASSERT_NE (instance, nullptr);

    // The formats' copies of this test run at once and put their windows, each wider than the
    // screen at twice the size, on the same pixels: each waits for the other to be done, so
    // neither measures the other's window.
    juce::InterProcessLock screenLock ("ZentaroHostingScreenEdges");
    const juce::InterProcessLock::ScopedLockType onTheScreenAlone (screenLock);

    for (const float scale : {1.0f, 1.5f, 2.0f})
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded ());
        ASSERT_NE (editor, nullptr);
        {
            HostWindow window (*editor);
            ASSERT_TRUE (waitForSize (*editor, 812, 375))
                << editor->getWidth () << " x " << editor->getHeight ();

            // The call a host's content-scale request reaches.
            editor->setScaleFactor (scale);
            const int width = juce::roundToInt (812 * scale), height = juce::roundToInt (375 * scale);
            EXPECT_TRUE (ZTRunMessageLoopUntil (
                [&] {
                    return std::abs (editor->getWidth () - width) <= 1 &&
                           std::abs (editor->getHeight () - height) <= 1;
                }))
                << scale << ": " << editor->getWidth () << " x " << editor->getHeight ();
            // The screen is shared with other test programs, whose windows may cover this one
            // for a moment: the picture is taken again a few times before the edges count.
            float hostBlack = 1.0f;
            for (int attempt = 0; attempt < 5 && hostBlack >= 0.5f; ++attempt)
            {
                window.toFront (false);
                juce::MessageManager::getInstance ()->runDispatchLoopUntil (300);
                const auto screen = captureScreen (juce::String (GetParam ().name) + "-editor-scale-" +
                                                   juce::String (scale) + ".png");
                if (!screen.isValid ())
                    GTEST_SKIP () << "no screen capture tool";
                hostBlack = fractionOfHostBlackAtTheEdges (screen, editor->getScreenBounds ());
            }
            EXPECT_LT (hostBlack, 0.5f) << scale;
        }
        editor.reset ();
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, ZentaroEditorHosting, ::testing::ValuesIn (zentaroDeliverables ()),
                          [] (const auto& info) { return std::string (info.param.name); });
