#pragma once

#include "modulation/ZTModulationData.h"

#include <array>

/** The equal-power pan law of the players: a pan position of -1 (left) .. 1 (right) becomes a
    channel gain sin(x pi/2) on the right and cos(x pi/2) on the left, x = p / 2 + 1/2, read from
    1024 points of the oscillators' sine table (every fourth of its 4096) with rounding to the
    nearest point instead of calling trigonometric functions on the audio thread.

    The table is built at static initialisation; every function here is allocation-free. */
class ZTPanLaw
{
public:
    static constexpr int tableSize = 1024;
    enum Channel { left = 0, right = 1 };

    /** The gain of one channel (left for 0, right otherwise) for a position, limited to -1 .. 1. */
    static float getGain (int channel, float position) noexcept;

    /** The product of the gains of three positions (zone, group, instrument). */
    static float getGain (int channel, float first, float second, float third) noexcept
    {
        return getGain (channel, first) * getGain (channel, second) * getGain (channel, third);
    }

    /** A sound's pan and its group's and the instrument's pans, for one slice. */
    struct Positions
    {
        float sound = 0.0f, group = 0.0f, instrument = 0.0f;
        float gain (int channel) const noexcept { return getGain (channel, sound, group, instrument); }
    };

    /** Both channels' gains of the last positions asked for, kept: a player's pans rarely move
        from one slice to the next, and each pair of gains costs six rounded table look-ups. */
    class GainMemo
    {
    public:
        float gain (int channel, const Positions& positions) noexcept
        {
            if (! known || ! (positions.sound == last.sound && positions.group == last.group
                              && positions.instrument == last.instrument))
            {
                gains = { positions.gain (left), positions.gain (right) };
                last = positions;
                known = true;
            }
            return gains[channel == left ? 0 : 1];
        }

    private:
        Positions last;
        std::array<float, 2> gains {};
        bool known = false;
    };

    /** The three pans of a player's slice, the group's and the instrument's folded with the
        row's PAN entries that address them (null: none); one pass over the row serves both
        channels. */
    static Positions getModulatedPositions (float soundPan, double groupPan, double globalPan,
                                            const ZTModulationData::Row* row, int groupIndex, const int* groupTags,
                                            int groupTagCount) noexcept;

    /** One channel's gain of those positions. */
    static float getModulatedGain (int channel, float soundPan, double groupPan, double globalPan,
                                   const ZTModulationData::Row* row, int groupIndex, const int* groupTags,
                                   int groupTagCount) noexcept
    {
        return getModulatedPositions (soundPan, groupPan, globalPan, row, groupIndex, groupTags, groupTagCount).gain (channel);
    }
};
