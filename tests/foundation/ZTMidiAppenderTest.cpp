/*
 * Feeds the same events to a juce::MidiBuffer by two routes, addEvent and ZTMidiAppender, and
 * compares the stored bytes. Each route starts from its own copy of the start buffer, so neither
 * affects the other. The storage holds times and lengths beside the messages, so a wrong position
 * or order shows up as well as a wrong byte. Copying a range from another buffer is compared in
 * the same way.
 */
#include "foundation/ZTMidiAppender.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Event
{
    std::vector<juce::uint8> bytes;
    int time;
};

juce::MidiBuffer throughAddEvent (const juce::MidiBuffer& start, const std::vector<Event>& events)
{
    auto buffer = start;
    for (const auto& e : events)
        buffer.addEvent (e.bytes.data(), (int) e.bytes.size(), e.time);
    return buffer;
}

juce::MidiBuffer throughAppender (const juce::MidiBuffer& start, const std::vector<Event>& events)
{
    auto buffer = start;
    ZTMidiAppender appender (buffer);
    for (const auto& e : events)
        appender.add (e.bytes.data(), (int) e.bytes.size(), e.time);
    return buffer;
}

std::vector<juce::uint8> bytesOf (const juce::MidiBuffer& buffer)
{
    return { buffer.data.begin(), buffer.data.end() };
}
} // namespace

// The appender is a faster way to the same bytes: every sequence, in order or not, with
// messages addEvent trims or keeps whole, leaves the buffer exactly as addEvent does.
TEST (ZTMidiAppender, LeavesTheBufferAsAddEventWould)
{
    const Event on { { 0x90, 60, 100 }, 0 }, off { { 0x80, 60, 0 }, 0 };
    // Takes the event by value, so `on` and `off` keep time 0 for the burst.
    const auto at = [] (Event e, int time) {
        e.time = time;
        return e;
    };

    juce::MidiBuffer empty, holding;
    // The event at 40 lets a case add before it, at its own time and after it.
    holding.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 40);

    struct Case
    {
        const char* name;
        const juce::MidiBuffer* start;
        std::vector<Event> events;
    };
    const Case cases[] = {
        { "in order", &empty, { at (on, 0), at (off, 3), at (on, 3), at (off, 90) } },
        { "a burst at one time", &empty, { on, off, on, off, on, off } },
        { "out of order", &empty, { at (on, 50), at (off, 10), at (on, 50), at (off, 5), at (on, 60) } },
        { "after and before what the buffer held", &holding, { at (on, 10), at (off, 40), at (on, 41) } },
        { "trimmed and running-status bytes",
          &empty,
          { { { 0x90, 61, 90, 0x33, 0x44 }, 2 }, { { 61, 90 }, 4 }, at (on, 5) } },
        { "system exclusive", &empty, { { { 0xf0, 1, 2, 3, 0xf7 }, 1 }, { { 0xf0, 1, 2 }, 2 }, at (on, 2) } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (bytesOf (throughAppender (*c.start, c.events)), bytesOf (throughAddEvent (*c.start, c.events)))
            << c.name;
}

TEST (ZTMidiAppender, CopiesARangeMovedByItsOffset)
{
    juce::MidiBuffer source;
    // Events lie at 0, 7 and so on up to 98. The range from 20 with length 50 takes those at 21 to
    // 63 and moves them to 1 to 43; the event at 70 sits exactly on the end and stays out.
    for (int t = 0; t < 100; t += 7)
        source.addEvent (juce::MidiMessage::noteOn (1 + t % 16, t, (juce::uint8) 64), t);

    juce::MidiBuffer expected, actual;
    expected.addEvents (source, 20, 50, -20);
    ZTMidiAppender (actual).addEvents (source, 20, 50, -20);
    EXPECT_EQ (bytesOf (actual), bytesOf (expected));

    juce::MidiBuffer all;
    // A length of -1 means up to the end of the source.
    ZTMidiAppender (all).addEvents (source, 0, -1, 0);
    EXPECT_EQ (bytesOf (all), bytesOf (source));
}
