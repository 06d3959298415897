// The pitch-bend and mod-wheel strips dragged in a real window move the processor's wheel state
// and queue the messages the next block plays; the level meter and the voice count read the
// processor's engine status on their timers.
#include "ZTPerformanceViewTestSupport.h"

#include "support/ZTScopedTemporaryHome.h"
#include "ui/ZTEngineMeters.h"
#include "ui/ZTWheels.h"

namespace
{
/** The wheel messages the next block would play, taken out of the state. */
std::vector<juce::MidiMessage> takeQueued (ZTPitchBendModWheelState& state)
{
    // The buffer starts empty, so whatever it holds after the call came from the state's queue.
    // The call also drains that queue: a second call returns only what was queued since the first,
    // which lets a test check one gesture at a time.
    juce::MidiBuffer midi;
    state.trackPitchBendAndModWheel (midi, 512);
    std::vector<juce::MidiMessage> messages;
    for (const auto event : midi)
        messages.push_back (event.getMessage ());
    return messages;
}

/** The first row inside the strip's outline whose middle differs from the strip's background. */
int barTop (juce::Component& strip)
{
    const auto picture = ZTUiTest::snapshot (strip);
    const auto background = strip.findColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId);
    // The first and last rows are left out because the outline would count as a difference. Only
    // the middle column is read, and the margin of 10 ignores small colour differences. The result
    // is -1 when no row stands out.
    for (int y = 1; y < picture.getHeight () - 1; ++y)
        if (ZTUiTest::channelDistance (picture.getPixelAt (picture.getWidth () / 2, y), background) > 10)
            return y;
    return -1;
}

// Member order matters. The temporary home must be in place before the processor is constructed
// and must outlive it, and `state` refers into the processor, so it has to come after it.
struct Wheels : public ::testing::Test
{
    ZTScopedTemporaryHome home;
    ZTControlTest::ProgramLookAndFeel lookAndFeel;
    ZTAudioProcessor processor;
    ZTPitchBendModWheelState& state = processor.getPitchBendModWheelState ();
};
} // namespace

TEST_F (Wheels, DraggingThePitchBendStripBendsAndReleasingSpringsBack)
{
    ZTPitchBendSlider wheel (state);
    wheel.setSize (16, 106);
    ZTUiTest::DesktopWindow window (wheel);
    const juce::Point<float> centre (8.0f, 53.0f);

    window.move (centre);
    window.press (centre);
    // The target lies 200 pixels above the strip, so many of the 20 steps fall beyond the top and
    // the value has to be held at 1.
    window.dragTo ({8.0f, -200.0f}, juce::ModifierKeys::leftButtonModifier, 20);
    EXPECT_FLOAT_EQ (state.getPitchBend (), 1.0f);
    ZTUiTest::savePng (ZTUiTest::snapshot (wheel), "pitch-bend-wheel-up.png");
    EXPECT_LE (barTop (wheel), 2) << "the bar sits at the top of the strip";

    auto queued = takeQueued (state);
    ASSERT_FALSE (queued.empty ());
    EXPECT_EQ (std::count_if (queued.begin (), queued.end (),
                              [] (auto& m) { return m.getPitchWheelValue () == 16383; }),
               1)
        << "however far the mouse goes, full bend is sent once";
    EXPECT_EQ (queued.back ().getPitchWheelValue (), 16383);
    EXPECT_EQ (queued.back ().getChannel (), 1);

    window.release ({8.0f, -200.0f});
    EXPECT_FLOAT_EQ (state.getPitchBend (), 0.0f);
    queued = takeQueued (state);
    ASSERT_EQ (queued.size (), 1u);
    // Full bend is 16383, and half of that in whole numbers is 8191, one below MIDI's nominal
    // centre of 8192.
    EXPECT_EQ (queued[0].getPitchWheelValue (), 8191) << "the centre the strip sends";
    EXPECT_NEAR (barTop (wheel), 51, 2) << "the bar is back in the middle";

    // The bend is already 0 here, so the release changes nothing and must not repeat the centre
    // message.
    window.click (centre);
    EXPECT_TRUE (takeQueued (state).empty ()) << "a release at the centre sends nothing more";
}

TEST_F (Wheels, PitchBendFromMidiMovesTheStripWithoutQueuing)
{
    ZTPitchBendSlider wheel (state);
    wheel.setSize (16, 106);
    ZTUiTest::DesktopWindow window (wheel);
    juce::MidiBuffer incoming;
    incoming.addEvent (juce::MidiMessage::pitchWheel (1, 0), 0);
    state.trackPitchBendAndModWheel (incoming, 512);
    // The strip follows the state only once the message loop runs, so the test waits for it. A
    // wheel value of 0 is the lowest MIDI can send and maps to -1.
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return wheel.getValue () == -1.0f; }));
    // Checked after the strip has moved, so a message queued by that movement would show up.
    // Queuing it would echo the incoming bend back into the next block.
    EXPECT_EQ (state.getNumQueuedMessages (), 0);
    EXPECT_GE (barTop (wheel), 100) << "the bar goes to the bottom";
}

TEST_F (Wheels, TheModWheelStaysWhereReleasedAndQueuesControllerOne)
{
    ZTModWheelSlider wheel (state);
    wheel.setSize (16, 106);
    ZTUiTest::DesktopWindow window (wheel);

    // The drag ends far below the 106-pixel strip, so the value has to stop at 0.
    window.drag ({8.0f, 2.0f}, {8.0f, 300.0f});
    EXPECT_FLOAT_EQ (state.getModWheel (), 0.0f) << "dragged from the top to the bottom";
    auto queued = takeQueued (state);
    ASSERT_FALSE (queued.empty ());
    for (const auto& message : queued)
        EXPECT_TRUE (message.isControllerOfType (1));
    EXPECT_EQ (queued.back ().getControllerValue (), 0);

    EXPECT_DOUBLE_EQ (wheel.getValue (), 0.0) << "no spring-back";

    // With a synchronous notification the listeners run before `setValue` returns, so the queue
    // can be read without running the message loop.
    wheel.setValue (0.5, juce::sendNotificationSync);
    queued = takeQueued (state);
    ASSERT_EQ (queued.size (), 1u);
    // 0.5 * 127 is 63.5, which is cut down to 63.
    EXPECT_EQ (queued[0].getControllerValue (), 63);
    ZTUiTest::DesktopWindow::pump ();
    ZTUiTest::savePng (ZTUiTest::snapshot (wheel), "mod-wheel-half.png");
    EXPECT_NEAR (barTop (wheel), 53, 4) << "the bar fills the lower half";

    juce::MidiBuffer incoming;
    incoming.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0);
    state.trackPitchBendAndModWheel (incoming, 512);
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return wheel.getValue () == 1.0; }))
        << "controller 1 from MIDI moves it";
    EXPECT_EQ (state.getNumQueuedMessages (), 0);
}

TEST (ZTVolumeMeter, ShowsTheLastPeaksAndAClipMark)
{
    ZTControlTest::ProgramLookAndFeel lookAndFeel;
    ZTEngineStatus status;
    ZTVolumeMeter meter (&status);
    meter.setSize (19, 108); // bars of 100 pixels from y 4, at x 5 and 10
    ZTUiTest::DesktopWindow window (meter);
    struct Case
    {
        // Peaks go in as linear levels, and the lit heights are in pixels of a 100-pixel bar.
        float left, right;
        int litLeft, litRight;
        bool clipLeft, clipRight;
    };
    // A peak of 0.9998 gives 99.98 pixels, cut to 99, and no clip mark, while exactly 1.0 sets the
    // mark. A peak of 3.0 is held at 100 pixels. The silent case comes after a clipped one, so it
    // also shows that the bar and the mark go out again.
    const Case cases[] = {
        {0.5f, 0.0f, 50, 0, false, false},
        {1.0f, 0.9998f, 100, 99, true, false},
        {3.0f, 0.25f, 100, 25, true, false},
        {0.0f, 0.0f, 0, 0, false, false},
    };
    const auto isLit = [] (juce::Colour c) { return c.getBrightness () > 0.9f; };
    const auto isRed = [] (juce::Colour c) { return c.getRed () > 200 && c.getGreen () < 60; };
    int index = 0;
    for (const auto& c : cases)
    {
        status.outputPeakLeft = c.left;
        status.outputPeakRight = c.right;
        // Declared outside the lambdas, which capture it by reference: `litHeight` measures the
        // newest snapshot, and the checks after the wait use the very picture that matched.
        juce::Image picture;
        const auto litHeight = [&] (int x)
        {
            int lit = 0;
            // Red counts as lit because a clip mark can be too dark for `isLit`: a red of 201 has
            // a brightness of about 0.79. Without it a clipped bar could measure short.
            for (int y = 4; y < 104; ++y)
                lit += isLit (picture.getPixelAt (x, y)) || isRed (picture.getPixelAt (x, y)) ? 1 : 0;
            return lit;
        };
        // The meter picks up new peaks on its timer, so snapshots are retaken until both bars are
        // within one pixel. Columns 6 and 11 lie one pixel inside the bars.
        ASSERT_TRUE (ZTRunMessageLoopUntil (
            [&]
            {
                picture = ZTUiTest::snapshot (meter);
                return std::abs (litHeight (6) - c.litLeft) <= 1 &&
                       std::abs (litHeight (11) - c.litRight) <= 1;
            }))
            << c.left << " " << c.right << ": " << litHeight (6) << " " << litHeight (11);
        EXPECT_EQ (isRed (picture.getPixelAt (6, 6)), c.clipLeft) << c.left;
        EXPECT_EQ (isRed (picture.getPixelAt (11, 6)), c.clipRight) << c.right;
        const auto unlit = picture.getPixelAt (6, 4);
        if (c.litLeft == 0)
            EXPECT_TRUE (unlit.getBrightness () > 0.3f && !isLit (unlit))
                << "an empty bar is half-transparent white";
        ZTUiTest::savePng (picture, "volume-meter-" + juce::String (index++) + ".png");
    }
}

TEST (ZTVoiceCountOverlay, CountsThePlayersTheProcessorReportsWhileShown)
{
    const ZTScopedTemporaryHome home;
    ZTControlTest::ProgramLookAndFeel lookAndFeel;
    ZTAudioProcessor processor;
    ASSERT_TRUE (ZTPerformanceTest::loadTonePreset (
        processor, home.getTemporaryFolder ().getChildFile ("preset"), 0, 127, 44100 * 4));

    juce::Component page;
    page.setSize (300, 120);
    ZTVoiceCountOverlay overlay (&processor.getEngineStatus ());
    overlay.setMaxVoices (64);
    // `addChildComponent` leaves the overlay hidden, unlike `addAndMakeVisible`, so the hidden
    // state can be checked first.
    page.addChildComponent (overlay);
    overlay.setBounds (page.getLocalBounds ());
    EXPECT_FALSE (overlay.isCounting ()) << "hidden, it does not count";
    overlay.setVisible (true);
    EXPECT_TRUE (overlay.isCounting ());
    EXPECT_EQ (overlay.getText (), "Voices: 0/64");
    ZTUiTest::DesktopWindow window (page);
    // The overlay covers the whole page, so finding the page at its middle means the overlay
    // declines the hit.
    EXPECT_EQ (page.getComponentAt (150, 60), &page) << "clicks go through to the controls under it";

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    notes.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 1);
    notes.addEvent (juce::MidiMessage::noteOn (1, 67, 1.0f), 2);
    processor.processBlock (buffer, notes);
    // The number of players per note is not assumed but read from the status. No further block is
    // processed, so it stays put while the overlay catches up.
    const auto playing = processor.getEngineStatus ().wavePlayersInUse.load ();
    // A count of 0 would match the text already shown, and the wait below would prove nothing.
    ASSERT_GT (playing, 0);
    const auto expected = "Voices: " + juce::String (playing) + "/64";
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return overlay.getText () == expected; }))
        << overlay.getText ();
    ZTUiTest::DesktopWindow::pump ();
    const auto picture = ZTUiTest::snapshot (page);
    ZTUiTest::savePng (picture, "voice-count-overlay.png");
    // The pixel near the corner serves as the background colour, so the bounds enclose whatever
    // differs from it, here the text.
    const auto text = ZTUiTest::inkBounds (picture, picture.getPixelAt (2, 2));
    EXPECT_NEAR (text.getCentreX (), 150, 8) << "the count is centred";
    EXPECT_NEAR (text.getCentreY (), 60, 6);
    EXPECT_FALSE (text.isEmpty ());

    overlay.setVisible (false);
    EXPECT_FALSE (overlay.isCounting ());
}
