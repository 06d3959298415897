/*
 * Checks how pitch bend and mod wheel values travel both ways through the state. Wheel events in a
 * block given to trackPitchBendAndModWheel update the stored values and reach the listeners, while
 * values queued with a millisecond stamp update the state at once and come out as MIDI in the next
 * block. The stamps are passed in by hand, so the timing cases need no real clock. Each test that
 * adds a listener removes it at its end. The last test runs both directions on two threads; the
 * others stay on one.
 */
#include "processor/ZTPitchBendModWheelState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
struct Heard
{
    // True for a bend and false for the mod wheel, so a single list keeps both kinds in arrival
    // order.
    bool pitchBend;
    int channel;
    float value;
};

// Appends to a plain vector without a lock, so it suits tests that notify on their own thread; the
// two-thread test has its own listener with atomics.
class RecordingListener : public ZTPitchBendModWheelState::Listener
{
public:
    void pitchBendChanged (ZTPitchBendModWheelState&, int channel, float value) override { heard.push_back ({ true, channel, value }); }
    void modWheelChanged (ZTPitchBendModWheelState&, int channel, float value) override { heard.push_back ({ false, channel, value }); }
    std::vector<Heard> heard;
};

struct Placed
{
    int position;
    juce::MidiMessage message;
};

// Copies the messages out of the buffer, so that a test can index them, which the buffer's
// iterator does not allow.
std::vector<Placed> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<Placed> events;
    for (const auto m : midi)
        events.push_back ({ m.samplePosition, m.getMessage() });
    return events;
}
} // namespace

TEST (ZTPitchBendModWheelState, PitchWheelValuesFromTheBlock)
{
    const struct
    {
        int wheel;
        // The expected value is 2 x wheel / 16383 - 1. The 14-bit range has no exact middle: wheel
        // 8192 gives 16384 / 16383 - 1 = 1 / 16383, not zero.
        float expected;
    } cases[] { { 8192, 1.0f / 16383.0f }, { 0, -1.0f }, { 16383, 1.0f }, { 4096, -1.0f + 8192.0f / 16383.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wheel);
        // A fresh state starts at 0, so every case counts as a change, even 8192 with its tiny
        // offset, and must be told once.
        ZTPitchBendModWheelState state;
        RecordingListener listener;
        state.addListener (&listener);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::pitchWheel (3, c.wheel), 17);
        state.trackPitchBendAndModWheel (midi, 64);

        EXPECT_FLOAT_EQ (state.getPitchBend(), c.expected);
        // ASSERT rather than EXPECT: it leaves the test before heard[0] is read from an empty
        // list.
        ASSERT_EQ (listener.heard.size(), 1u);
        EXPECT_TRUE (listener.heard[0].pitchBend);
        EXPECT_EQ (listener.heard[0].channel, 3);
        EXPECT_EQ (midi.getNumEvents(), 1); // the block's own events stay as they are
        state.removeListener (&listener);
    }
}

TEST (ZTPitchBendModWheelState, ModWheelFollowsControllerOneOnItsChannelOnly)
{
    ZTPitchBendModWheelState state;
    RecordingListener listener;
    state.addListener (&listener);
    EXPECT_EQ (state.getPitchBend(), 0.0f);
    EXPECT_EQ (state.getModWheel(), 0.0f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (5, 2, 90), 0);   // not the mod wheel
    midi.addEvent (juce::MidiMessage::controllerEvent (5, 1, 127), 1);
    // One mod wheel value is shared by the channels: channel 6 repeats the 1.0 that channel 5 has
    // just set, so the single notification names channel 5.
    midi.addEvent (juce::MidiMessage::controllerEvent (6, 1, 127), 2);  // unchanged value: untold
    midi.addEvent (juce::MidiMessage::noteOn (5, 1, 0.5f), 3);
    state.trackPitchBendAndModWheel (midi, 64);

    EXPECT_EQ (state.getModWheel(), 1.0f);
    ASSERT_EQ (listener.heard.size(), 1u);
    EXPECT_FALSE (listener.heard[0].pitchBend);
    EXPECT_EQ (listener.heard[0].channel, 5);
    EXPECT_EQ (listener.heard[0].value, 1.0f);
    state.removeListener (&listener);
}

TEST (ZTPitchBendModWheelState, StripMessagesCarryTheirValues)
{
    const struct
    {
        float value;
        // (value + 1) / 2 x 16383 with the fraction cut off: 0.0 gives 8191.5 and so 8191, 0.5
        // gives 12287.25 and so 12287.
        int wheel;
    } bends[] { { -1.0f, 0 }, { 0.0f, 8191 }, { 1.0f, 16383 }, { 0.5f, 12287 } };
    for (const auto& c : bends)
    {
        const auto message = ZTPitchBendModWheelState::pitchBendMessage (c.value);
        EXPECT_TRUE (message.isPitchWheel());
        EXPECT_EQ (message.getChannel(), 1);
        EXPECT_EQ (message.getPitchWheelValue(), c.wheel) << c.value;
    }

    const struct
    {
        float value;
        // Cut off as well, not rounded: 0.5 x 127 = 63.5 becomes 63.
        int controllerValue;
    } wheels[] { { 0.0f, 0 }, { 0.5f, 63 }, { 1.0f, 127 } };
    for (const auto& c : wheels)
    {
        const auto message = ZTPitchBendModWheelState::modWheelMessage (c.value);
        EXPECT_TRUE (message.isControllerOfType (1));
        EXPECT_EQ (message.getControllerValue(), c.controllerValue) << c.value;
    }
}

TEST (ZTPitchBendModWheelState, QueuedStripMessagesLandInTheNextBlockInTheirTiming)
{
    const struct
    {
        // The first stamp maps to sample 0 and the others to numSamples x (stamp - first) / (last
        // - first + 1), rounded. The added 1 keeps a lone message from dividing by zero. Unsigned
        // subtraction carries the wrapping case: 4 - 0xfffffffa is 10, so 110 x 10 / 11 = 100.
        std::vector<juce::uint32> stamps;
        int numSamples;
        std::vector<int> positions;
    } cases[] {
        { { 1000 }, 256, { 0 } },
        { { 1000, 1010 }, 256, { 0, 233 } },            // 256 x 10 / 11 = 232.7
        { { 1000, 1010 }, 11, { 0, 10 } },
        { { 5000, 5001, 5002 }, 4, { 0, 1, 3 } },       // 4 / 3 steps: 1.33 and 2.67
        { { 0xfffffffa, 4 }, 110, { 0, 100 } },          // the millisecond counter wraps
    };

    for (const auto& c : cases)
    {
        ZTPitchBendModWheelState state;
        for (size_t i = 0; i < c.stamps.size(); ++i)
            state.queueModWheelAt ((float) i / 10.0f, c.stamps[i]);

        juce::MidiBuffer midi;
        state.trackPitchBendAndModWheel (midi, c.numSamples);
        const auto events = eventsOf (midi);
        ASSERT_EQ (events.size(), c.positions.size());
        for (size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ (events[i].position, c.positions[i]) << "message " << i << " of block " << c.numSamples;
            // The values 0, 0.1 and 0.2 arrive as 0, 12 and 25, which shows that the messages kept
            // their order.
            EXPECT_EQ (events[i].message.getControllerValue(), (int) ((float) i / 10.0f * 127.0f));
        }

        // The queue was handed over whole.
        EXPECT_EQ (state.getNumQueuedMessages(), 0);
        // A second block must stay empty, or a strip move would be sent twice.
        juce::MidiBuffer next;
        state.trackPitchBendAndModWheel (next, c.numSamples);
        EXPECT_TRUE (next.isEmpty());
    }
}

TEST (ZTPitchBendModWheelState, QueueingStoresTellsAndForgetsMessagesOlderThan500Ms)
{
    ZTPitchBendModWheelState state;
    RecordingListener listener;
    state.addListener (&listener);

    state.queuePitchBendAt (-0.5f, 10000);
    state.queuePitchBendAt (0.25f, 10200);
    state.queueModWheelAt (0.5f, 10600); // 600 ms after the first, 400 after the second
    // Old messages are dropped while queueing, before any block runs. The dropped bend had already
    // been told, hence three notifications for two queued messages.
    EXPECT_EQ (state.getNumQueuedMessages(), 2);
    EXPECT_EQ (state.getPitchBend(), 0.25f);
    EXPECT_EQ (state.getModWheel(), 0.5f);

    ASSERT_EQ (listener.heard.size(), 3u);
    EXPECT_TRUE (listener.heard[0].pitchBend && listener.heard[1].pitchBend);
    EXPECT_FALSE (listener.heard[2].pitchBend);
    for (const auto& h : listener.heard)
        EXPECT_EQ (h.channel, 1);

    juce::MidiBuffer midi;
    // The remaining stamps are 400 ms apart, a span of 401, so 401 samples make one sample per
    // millisecond and put the second message at 400.
    state.trackPitchBendAndModWheel (midi, 401);
    const auto events = eventsOf (midi);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_TRUE (events[0].message.isPitchWheel());
    EXPECT_EQ (events[0].position, 0);
    EXPECT_TRUE (events[1].message.isControllerOfType (1));
    EXPECT_EQ (events[1].position, 400);

    // A message exactly 500 ms old stays.
    state.queueModWheelAt (0.1f, 20000);
    // The limit is inclusive: the difference is exactly 500, so both messages remain.
    state.queueModWheelAt (0.2f, 20500);
    EXPECT_EQ (state.getNumQueuedMessages(), 2);
    state.removeListener (&listener);
}

TEST (ZTPitchBendModWheelState, AFullQueueLosesItsOldestMessage)
{
    ZTPitchBendModWheelState state;
    const auto count = ZTPitchBendModWheelState::maxQueuedMessages + 10;
    // The stamps are all equal, so age removes nothing and only the size limit can. The modulo
    // keeps the values within 0 to 1.
    for (int i = 0; i < count; ++i)
        state.queueModWheelAt ((float) (i % 128) / 127.0f, 1000);
    EXPECT_EQ (state.getNumQueuedMessages(), ZTPitchBendModWheelState::maxQueuedMessages);

    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    state.trackPitchBendAndModWheel (midi, 512);
    // Messages 0 to 9 made room for the last ten, so number 10 comes first. Equal stamps share one
    // position, where the buffer keeps the order of adding.
    EXPECT_EQ (eventsOf (midi).front().message.getControllerValue(), (int) ((float) 10 / 127.0f * 127.0f));
}

TEST (ZTPitchBendModWheelState, AChangeTheAudioThreadCannotTellWhileAStripNotifiesIsToldNextBlock)
{
    // The strip's notification holds the listener list while the block runs: the block never
    // waits for it, and tells its own change with its next try.
    class BlockingListener : public ZTPitchBendModWheelState::Listener
    {
    public:
        void pitchBendChanged (ZTPitchBendModWheelState&, int channel, float value) override
        {
            // Blocks on the first channel 1 call alone, which comes from the strip; the exchange
            // lets later calls through to be recorded.
            if (channel == 1 && ! blockedOnce.exchange (true))
            {
                inside = true;
                // Holds the strip's notification open until the test thread sets release. A block
                // that waited for the listener list would therefore hang the test here.
                while (! release)
                    std::this_thread::yield();
                return;
            }
            heardChannel = channel;
            heardValue = value;
        }
        void modWheelChanged (ZTPitchBendModWheelState&, int, float) override {}

        std::atomic<bool> blockedOnce { false }, inside { false }, release { false };
        std::atomic<int> heardChannel { 0 };
        std::atomic<float> heardValue { 0.0f };
    };

    ZTPitchBendModWheelState state;
    BlockingListener listener;
    state.addListener (&listener);

    std::thread strip ([&] { state.queuePitchBendAt (0.5f, 1000); });
    // The block must not start until the strip is inside the callback, otherwise the list might
    // still be free and the change told at once.
    while (! listener.inside)
        std::this_thread::yield();

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::pitchWheel (7, 16383), 0);
    state.trackPitchBendAndModWheel (midi, 64);
    // The value is stored at once even though telling it is put off.
    EXPECT_EQ (state.getPitchBend(), 1.0f);
    EXPECT_EQ (listener.heardChannel.load(), 0) << "not told while the list is busy";

    // Has to come before join, since the strip thread cannot finish until it is released.
    listener.release = true;
    strip.join();

    juce::MidiBuffer next;
    // This block carries no wheel event of its own, so channel 7 and 1.0 can only be the change
    // kept from the block before.
    state.trackPitchBendAndModWheel (next, 64);
    EXPECT_EQ (listener.heardChannel.load(), 7);
    EXPECT_EQ (listener.heardValue.load(), 1.0f);
    state.removeListener (&listener);
}
