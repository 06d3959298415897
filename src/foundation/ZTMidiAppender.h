#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>
#include <limits>

/**
    Adds events to a MIDI buffer in time order at a constant cost each. The buffer's own addEvent
    looks for its place from the front, so copying a block of n events costs n² / 2 steps: a
    burst of 512 notes took most of a millisecond in each copy. The appender remembers the time
    of the buffer's last event and writes an event that is not earlier straight at the end,
    where addEvent would also have put it (after the events of the same time); an earlier event
    goes through addEvent. The buffer ends up byte for byte as addEvent would leave it.

    Allocates only when the buffer must grow, like addEvent. Any thread; one buffer, one writer.
*/
class ZTMidiAppender
{
public:
    explicit ZTMidiAppender (juce::MidiBuffer& target) noexcept
        : buffer (target), lastTime (target.isEmpty() ? std::numeric_limits<int>::min() : target.getLastEventTime())
    {
    }

    void add (const juce::uint8* bytes, int numBytes, int samplePosition) noexcept
    {
        if (numBytes <= 0 || numBytes > (int) std::numeric_limits<juce::uint16>::max()
            || samplePosition < lastTime || ! isWholeEvent (bytes, numBytes))
        {
            const auto sizeBefore = buffer.data.size();
            buffer.addEvent (bytes, numBytes, samplePosition);
            if (buffer.data.size() != sizeBefore)
                lastTime = juce::jmax (lastTime, samplePosition);
            return;
        }

        constexpr auto headerSize = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
        auto& data = buffer.data;
        const auto offset = data.size();
        data.insertMultiple (offset, 0, headerSize + numBytes);

        auto* d = data.begin() + offset;
        juce::writeUnaligned<juce::int32> (d, samplePosition);
        juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16) numBytes);
        std::memcpy (d + headerSize, bytes, (size_t) numBytes);
        lastTime = samplePosition;
    }

    /** The events of `source` from startSample for numSamples (all when negative), moved by
        delta, as the buffer's addEvents would add them. */
    void addEvents (const juce::MidiBuffer& source, int startSample, int numSamples, int delta) noexcept
    {
        for (auto i = source.findNextSamplePosition (startSample); i != source.cend(); ++i)
        {
            const auto metadata = *i;
            if (numSamples >= 0 && metadata.samplePosition >= startSample + numSamples)
                break;
            add (metadata.data, metadata.numBytes, metadata.samplePosition + delta);
        }
    }

private:
    /** addEvent trims a message to the length its status byte gives; the fast path takes only
        messages that need no trimming, so both paths store the same bytes. */
    static bool isWholeEvent (const juce::uint8* bytes, int numBytes) noexcept
    {
        const auto first = bytes[0];
        if (first == 0xf0 || first == 0xf7 || first == 0xff)
            return false; // system exclusive and meta events: left to addEvent's own rules
        const auto status = (first & 0x80) != 0 ? first : 0;
        return status != 0 && juce::MidiMessage::getMessageLengthFromFirstByte (status) == numBytes;
    }

    juce::MidiBuffer& buffer;
    int lastTime;
};
