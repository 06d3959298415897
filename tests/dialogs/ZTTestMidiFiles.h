#pragma once

// Standard MIDI files written byte by byte, so a test can make exactly the file it needs:
// running status, lying chunk lengths, odd headers and all.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ZTTestMidi
{
using Bytes = std::vector<uint8_t>;

inline void appendVariableLength (Bytes& out, uint32_t value)
{
    uint8_t groups[5];
    int count = 0;
    do
    {
        groups[count++] = (uint8_t) (value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (count-- > 0)
        out.push_back ((uint8_t) (groups[count] | (count > 0 ? 0x80 : 0)));
}

inline void appendBigEndian (Bytes& out, uint32_t value, int numBytes)
{
    for (int shift = (numBytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back ((uint8_t) (value >> shift));
}

/** One track's events, each a delta in ticks and its bytes as they stand in the file (so a
    message without its status byte is running status). */
class Track
{
public:
    Track& event (uint32_t delta, std::initializer_list<uint8_t> bytes)
    {
        appendVariableLength (data, delta);
        data.insert (data.end(), bytes);
        return *this;
    }
    Track& on (uint32_t delta, int key, int velocity = 100, int channel = 0)
    {
        return event (delta, { (uint8_t) (0x90 | channel), (uint8_t) key, (uint8_t) velocity });
    }
    Track& off (uint32_t delta, int key, int channel = 0)
    {
        return event (delta, { (uint8_t) (0x80 | channel), (uint8_t) key, 64 });
    }
    Track& tempo (uint32_t delta, uint32_t microsecondsPerQuarter)
    {
        return event (delta, { 0xff, 0x51, 0x03, (uint8_t) (microsecondsPerQuarter >> 16),
                               (uint8_t) (microsecondsPerQuarter >> 8), (uint8_t) microsecondsPerQuarter });
    }
    Track& end (uint32_t delta = 0) { return event (delta, { 0xff, 0x2f, 0x00 }); }

    /** The MTrk chunk; `declaredLength` replaces the true length when it is not negative. */
    Bytes chunk (int64_t declaredLength = -1) const
    {
        Bytes out { 'M', 'T', 'r', 'k' };
        appendBigEndian (out, (uint32_t) (declaredLength >= 0 ? declaredLength : (int64_t) data.size()), 4);
        out.insert (out.end(), data.begin(), data.end());
        return out;
    }

    Bytes data;
};

inline Bytes header (int format, int numTracks, int timeFormat)
{
    Bytes out { 'M', 'T', 'h', 'd', 0, 0, 0, 6 };
    appendBigEndian (out, (uint32_t) format, 2);
    appendBigEndian (out, (uint32_t) numTracks, 2);
    appendBigEndian (out, (uint32_t) (uint16_t) timeFormat, 2);
    return out;
}

/** A whole file: the header and every track's chunk. */
inline Bytes file (int format, int timeFormat, const std::vector<Track>& tracks)
{
    auto out = header (format, (int) tracks.size(), timeFormat);
    for (const auto& track : tracks)
    {
        const auto chunk = track.chunk();
        out.insert (out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

inline juce::File write (const juce::File& destination, const Bytes& bytes)
{
    destination.deleteFile();
    if (bytes.empty())
        destination.create(); // the framework deletes a file it is asked to fill with nothing
    else
        destination.replaceWithData (bytes.data(), bytes.size());
    return destination;
}
} // namespace ZTTestMidi
