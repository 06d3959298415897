#pragma once

#include <array>
#include <cstddef>

/** The last value of every controller number: row 0 on any channel, rows 1..16 per MIDI
    channel. Zones test their controller windows against row 0; the global modulators read the
    channel rows.

    Audio thread only (the engine's block); fixed storage. */
class ZTControllerTable
{
public:
    static constexpr int numChannels = 16;
    static constexpr int numControllers = 128;

    /** Records a controller message. The channel's own row always takes the value; row 0 takes
        it too. Returns false when the value repeats the last value of that controller on any
        channel: such a message triggers nothing. Channels outside 1..16 and controllers outside
        0..127 change nothing and return false. */
    bool update (int channel, int controller, int value) noexcept;

    /** The last value on any channel (channel 0) or on one channel (1..16); 0 outside. */
    int get (int channel, int controller) const noexcept;

    /** Row 0, in the form the zones' window tests take. */
    const int* getAnyChannelRow() const noexcept { return rows[0].data(); }

    /** The row of one channel, 1..16: numControllers values. */
    const int* getChannelRow (int channel) const noexcept { return rows[(size_t) channel].data(); }

private:
    static bool isValid (int channel, int controller) noexcept
    {
        return channel >= 0 && channel <= numChannels && controller >= 0 && controller < numControllers;
    }

    std::array<std::array<int, numControllers>, numChannels + 1> rows {};
};
